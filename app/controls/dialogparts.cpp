/*
 * Builds the parts of the tabbed dialogs in the shared colours: a rounded, bold-captioned group in
 * the panel colour, a tab strip over a page stack, and a page open at the top.
 */
#include "dialogparts.h"

#include "colors.h"
#include "panelex.h"
#include "tabcontrolex.h"

#include <QStackedWidget>

TPanelEx *MakeGroupBox(QWidget *parent, const QString &caption, QRect geometry) {
  auto *g = new TPanelEx(parent);
  g->SetFaceColor(kPanelColor);
  g->SetHeaderColor(kPanelColor);
  g->SetBorderColor(kFrameDark);
  g->SetBorderStyle(TPanelEx::pbsRounded);
  g->SetCaption(caption);
  g->SetCaptionPadding(6);
  g->SetCaptionTop(2);
  g->SetHeaderHeight(18);
  QFont f = g->font();
  f.setBold(true);
  g->setFont(f);
  g->setGeometry(geometry);
  return g;
}

TTabControlEx *MakeDialogTabs(QWidget *parent, QRect geometry) {
  auto *tabs = new TTabControlEx(parent);
  tabs->setGeometry(geometry);
  tabs->SetTabColor(kPanelColor);
  // Unselected tabs get Dark3D of the panel colour, two thirds of each colour channel.
  tabs->SetTabColorU(Dark3D(kPanelColor));
  tabs->SetBorderColor(0);
  QFont bold = tabs->font();
  bold.setBold(true);
  tabs->SetFont(bold);
  return tabs;
}

TPanelEx *AddTabPage(QStackedWidget *pages) {
  auto *p = new TPanelEx;
  p->SetFaceColor(kPanelColor);
  p->SetBorderColor(0);
  p->SetBorderOpen(TPanelEx::boTop);
  pages->addWidget(p);
  return p;
}
