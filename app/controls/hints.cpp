/*
 * Installs one application-wide event filter that answers every tooltip event with the widget's
 * own tooltip text, in the configured colours and for kShowMs.
 */
#include "hints.h"

#include "colors.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

THintHandler::THintHandler(QObject *parent) : QObject(parent) {
  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::ToolTipBase, FromBGR(kColor));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(palette);
  qApp->installEventFilter(this);
}

THintHandler::~THintHandler() {
  // Checks that the application still exists, in case the handler is destroyed after it.
  if (qApp) qApp->removeEventFilter(this);
}

bool THintHandler::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::ToolTip) return false;
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || w->toolTip().isEmpty()) return false;
  auto *help = static_cast<QHelpEvent *>(event);
  QToolTip::showText(help->globalPos(), w->toolTip(), w, {}, kShowMs);
  // Returning true stops Qt's own tooltip handling. Widgets with no tooltip text fall through to
  // it instead.
  return true;
}
