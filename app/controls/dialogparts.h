// The pieces the tabbed dialogs are built from: the captioned group with a
// rounded border, the tab strip over a stack of pages, and one page of it.
#pragma once

#include <QRect>
#include <QString>

class QStackedWidget;
class QWidget;
class TPanelEx;
class TTabControlEx;

TPanelEx *MakeGroupBox(QWidget *parent, const QString &caption, QRect geometry);
TTabControlEx *MakeDialogTabs(QWidget *parent, QRect geometry);
// A new page at the end of the stack, open at the top where the tabs sit.
TPanelEx *AddTabPage(QStackedWidget *pages);
