/*
 * Gives frameless windows and dialogs a painted title strip, caption buttons, dragging and edge
 * resizing, all through one TWindowFrame event filter installed on the window and, for
 * drag-anywhere, on its content panel. The filter repaints the caption, re-places the buttons and
 * content panel on resize, and turns left presses into a platform move or resize. Where the
 * platform cannot, it tracks the pointer itself through fDragging or fResizing until the release.
 * SetCaptionButtons and SetResizable both recompute fButtonCorner, which decides where the strip
 * stops dragging and where the caption text ends. The free functions at the end bring a stored
 * window rectangle onto the screens that exist.
 */
#include "windowframe.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "panelex.h"
#include "pictures.h"
#include "record.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {
// All caption buttons share this size, so each shown button takes kButtonW + kButtonGap = 18
// pixels of the button corner.
constexpr int kButtonW = 16, kButtonH = 14, kButtonGap = 2;
// Caption buttons' distance from the top and the right of the window.
constexpr int kButtonTop = 3, kButtonRight = 2;

// Buttons start hidden, and SetCaptionButtons shows the ones asked for. They take no focus, so a
// click never moves keyboard focus away from the window's controls.
TBitmapButton *MakeCaptionButton(QWidget *window, TGlyph glyph) {
  auto *b = new TBitmapButton(window);
  b->resize(kButtonW, kButtonH);
  b->SetShape(TBitmapButton::bsRect);
  b->SetBitmap(GlyphPicture(glyph, 12, 0x000000));
  b->SetTabStop(false);
  b->setFocusPolicy(Qt::NoFocus);
  b->SetBorderColor(kFrameDark);
  b->SetBorderOver(kFrameLight);
  b->SetBackColor(kWindowColor);
  b->hide();
  return b;
}
} // namespace

TWindowFrame::TWindowFrame(QWidget *window, TKind kind)
    : QObject(window), fWindow(window), fKind(kind) {
  // Without the system frame, the window's own fill in kWindowColor forms the strip behind the
  // painted caption. The filter installed here is what makes the strip, edges and buttons work at
  // all.
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  QPalette pal = window->palette();
  pal.setColor(QPalette::Window, FromBGR(kWindowColor));
  window->setPalette(pal);
  window->setAutoFillBackground(true);
  window->installEventFilter(this);

  fClose = MakeCaptionButton(window, TGlyph::Close);
  fMinimize = MakeCaptionButton(window, TGlyph::Minimize);
  fMaximize = MakeCaptionButton(window, TGlyph::Maximize);
  fClose->setToolTip(QStringLiteral("Close"));
  fMinimize->setToolTip(QStringLiteral("Minimize"));
  fMaximize->setToolTip(QStringLiteral("Maximize"));
  connect(fClose, &TBitmapButton::clicked, window, &QWidget::close);
  // This window only: the other main window stays where it is.
  connect(fMinimize, &TBitmapButton::clicked, window, &QWidget::showMinimized);
  // The glyph and tooltip change in the WindowStateChange case, not here, so they also follow a
  // state change made any other way.
  connect(fMaximize, &TBitmapButton::clicked, this, [this] {
    if (fWindow->isMaximized())
      fWindow->showNormal();
    else
      fWindow->showMaximized();
  });
  // Dialogs get only the close button and keep their size. Secondary windows get close and
  // minimize, main windows maximize too, and both are resizable. SetResizable runs
  // SetCaptionButtons again, so the button corner takes the edge margin.
  if (kind == fkDialog) {
    SetCaptionButtons(cbClose);
  } else {
    SetCaptionButtons(cbClose | cbMinimize | (kind == fkMain ? cbMaximize : 0));
    SetResizable(true);
  }
}

void TWindowFrame::SetResizable(bool on) {
  fResizable = on;
  // Hover over the edges shows the sizing cursors.
  if (on) fWindow->setMouseTracking(true);
  // Re-applies the buttons now shown, because the right margin of the button corner and the button
  // positions depend on fResizable.
  SetCaptionButtons((fClose->isHidden() ? 0 : cbClose) | (fMinimize->isHidden() ? 0 : cbMinimize) |
                    (fMaximize->isHidden() ? 0 : cbMaximize));
}

// Exact corner pairs are checked first; any other set containing a side edge, such as the left
// edge alone, gets the straight arrow.
Qt::CursorShape TWindowFrame::EdgeCursor(Qt::Edges edges) {
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
    return Qt::SizeFDiagCursor;
  if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
    return Qt::SizeBDiagCursor;
  if (edges & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
  if (edges & (Qt::TopEdge | Qt::BottomEdge)) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

void TWindowFrame::SetCaption(const QString &caption) {
  fCaption = caption;
  fWindow->setWindowTitle(caption);
  // Only the strip is repainted; the window title set above is what task bars show.
  fWindow->update(0, 0, fWindow->width(), kStripHeight);
}

void TWindowFrame::SetCaptionButtons(int buttons) {
  fClose->setVisible(buttons & cbClose);
  fMinimize->setVisible(buttons & cbMinimize);
  fMaximize->setVisible(buttons & cbMaximize);
  int n = 0;
  for (int b : {cbClose, cbMinimize, cbMaximize})
    if (buttons & b) ++n;
  // The corner covers every shown button plus the right margin: three buttons on a resizable
  // window give 3 * 18 + 5 = 59 pixels, and one close button on a dialog gives 18 + 2 = 20. With
  // no buttons it is 0, so the whole strip drags.
  const int right = fResizable ? kEdge + 1 : kButtonRight;
  fButtonCorner = n ? n * (kButtonW + kButtonGap) + right : 0;
  PlaceChildren();
}

void TWindowFrame::SetButtonCorner(int pixels) {
  // Only the stored width changes; nothing is re-placed or repainted here, and a later
  // SetCaptionButtons or SetResizable call overwrites it.
  fButtonCorner = pixels;
}

void TWindowFrame::SetDragAnywhere(bool on) {
  fDragAnywhere = on;
  // The content panel is filtered as well, so presses on its free areas reach MousePress. A panel
  // made later by Content gets the filter there.
  if (fContent) fContent->installEventFilter(this);
}

TPanelEx *TWindowFrame::Content() {
  if (!fContent) {
    fContent = new TPanelEx(fWindow);
    fContent->SetFaceColor(kPanelColor);
    fContent->SetBevel(true, kFrameLight, kFrameDark);
    // Lowered under the caption buttons, which PlaceChildren raises, so the panel never hides
    // them.
    fContent->lower();
    if (fDragAnywhere) fContent->installEventFilter(this);
    PlaceChildren();
  }
  return fContent;
}

void TWindowFrame::SetContentMargins(QMargins margins) {
  fContentMargins = margins;
  PlaceChildren();
}

void TWindowFrame::PlaceChildren() {
  const int w = fWindow->width();
  // On a resizable window the buttons and the content panel stay off the edges,
  // or they would take the presses meant for resizing.
  const int top = fResizable ? kEdge : kButtonTop;
  // Buttons go right to left in the order close, maximize, minimize, skipping hidden ones. On an
  // 800-pixel resizable window, close sits at x 779, maximize at 761 and minimize at 743.
  int x = w - (fResizable ? kEdge + 1 : kButtonRight) - kButtonW;
  for (TBitmapButton *b : {fClose, fMaximize, fMinimize}) {
    if (b->isHidden()) continue;
    b->move(x, top);
    b->raise();
    x -= kButtonW + kButtonGap;
  }
  if (!fContent) return;
  QMargins m = fContentMargins;
  // Each margin is raised to at least kEdge, so the default (2, 18, 2, 2) becomes (4, 18, 4, 4).
  if (fResizable)
    m = QMargins(std::max(m.left(), kEdge), std::max(m.top(), kEdge), std::max(m.right(), kEdge),
                 std::max(m.bottom(), kEdge));
  fContent->setGeometry(fWindow->rect().marginsRemoved(m));
}

bool TWindowFrame::IsActiveLook() const {
  return fWindow->isActiveWindow();
}

bool TWindowFrame::InDragArea(QPoint pos) const {
  if (fDragAnywhere) return fWindow->rect().contains(pos);
  // The strip is the top 20 pixels, minus the button corner at its right end.
  return pos.y() >= 0 && pos.y() < kStripHeight && pos.x() >= 0 &&
         pos.x() < fWindow->width() - fButtonCorner;
}

void TWindowFrame::Paint() {
  QPainter p(fWindow);
  QFont f = fWindow->font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(FromBGR(IsActiveLook() ? kCaptionActive : kCaptionInactive));
  // The text box starts 4 pixels in and ends 4 pixels before the button corner, so a long caption
  // is clipped before it reaches the buttons.
  p.drawText(QRect(4, 2, fWindow->width() - 8 - fButtonCorner, kStripHeight - 4),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fCaption);
}

Qt::Edges TWindowFrame::EdgesAt(QPoint pos) const {
  Qt::Edges edges;
  // A maximized or full-screen window has no edges, so presses there fall through to dragging or
  // to the children.
  if (!fResizable || fWindow->isMaximized() || fWindow->isFullScreen()) return edges;
  if (!fWindow->rect().contains(pos)) return edges;
  if (pos.x() < kEdge) edges |= Qt::LeftEdge;
  if (pos.x() >= fWindow->width() - kEdge) edges |= Qt::RightEdge;
  if (pos.y() < kEdge) edges |= Qt::TopEdge;
  if (pos.y() >= fWindow->height() - kEdge) edges |= Qt::BottomEdge;
  return edges;
}

// Only left presses are taken. Edges are tested only for presses on the window itself; a press
// elsewhere in the drag area starts a move. Returning true consumes the press, so a child under
// the drag area never sees it.
bool TWindowFrame::MousePress(QWidget *source, QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return false;
  const QPoint pos = source->mapTo(fWindow, e->position().toPoint());
  QWindow *handle = fWindow->windowHandle();
  if (source == fWindow) {
    if (Qt::Edges edges = EdgesAt(pos)) {
      // When the platform starts the resize, it tracks the pointer itself. Otherwise the start
      // geometry and the pointer are kept for ResizeTo on each move.
      if (handle && handle->startSystemResize(edges)) return true;
      fResizing = edges;
      fResizeStart = fWindow->geometry();
      fDragStart = e->globalPosition().toPoint();
      return true;
    }
  }
  if (!InDragArea(pos)) return false;
  // Wayland allows no client-side moves; the compositor moves the window itself.
  if (handle && handle->startSystemMove()) return true;
  fDragging = true;
  fDragStart = e->globalPosition().toPoint();
  fWindowStart = fWindow->pos();
  return true;
}

// Works from the geometry and pointer saved at the press, not from the last move. Example: a
// window at left 100 with width 400 (right 499) and minimum width 200, whose left edge is dragged
// 300 pixels right: the left becomes min(400, 499 + 1 - 200) = 300, leaving width 200.
void TWindowFrame::ResizeTo(QPoint global) {
  const QPoint d = global - fDragStart;
  // The lower bound keeps at least 9 by 9 pixels, so opposite edges can never cross.
  const QSize low = fWindow->minimumSize().expandedTo(QSize(2 * kEdge + 1, 2 * kEdge + 1));
  const QSize high = fWindow->maximumSize();
  QRect r = fResizeStart;
  // The edge held follows the pointer; the opposite one stays where it was.
  if (fResizing & Qt::LeftEdge)
    r.setLeft(
        std::clamp(r.left() + d.x(), r.right() + 1 - high.width(), r.right() + 1 - low.width()));
  if (fResizing & Qt::RightEdge)
    r.setRight(
        std::clamp(r.right() + d.x(), r.left() - 1 + low.width(), r.left() - 1 + high.width()));
  if (fResizing & Qt::TopEdge)
    r.setTop(
        std::clamp(r.top() + d.y(), r.bottom() + 1 - high.height(), r.bottom() + 1 - low.height()));
  if (fResizing & Qt::BottomEdge)
    r.setBottom(
        std::clamp(r.bottom() + d.y(), r.top() - 1 + low.height(), r.top() - 1 + high.height()));
  fWindow->setGeometry(r);
}

bool TWindowFrame::eventFilter(QObject *watched, QEvent *event) {
  // Objects that are not widgets are ignored. The cases check which widget sent the event, because
  // the content panel may be filtered too.
  auto *source = qobject_cast<QWidget *>(watched);
  if (!source) return false;
  switch (event->type()) {
  case QEvent::Paint:
    if (source == fWindow) Paint();
    break;
  case QEvent::Resize:
    if (source == fWindow) PlaceChildren();
    break;
  case QEvent::ActivationChange:
  case QEvent::WindowTitleChange:
    // Activation changes the caption colour that IsActiveLook picks, so only the strip is
    // repainted.
    if (source == fWindow) fWindow->update(0, 0, fWindow->width(), kStripHeight);
    break;
  case QEvent::WindowStateChange:
    if (source == fWindow) {
      fMaximize->SetBitmap(
          GlyphPicture(fWindow->isMaximized() ? TGlyph::Restore : TGlyph::Maximize, 12, 0));
      fMaximize->setToolTip(fWindow->isMaximized() ? QStringLiteral("Restore")
                                                   : QStringLiteral("Maximize"));
    }
    break;
  case QEvent::MouseButtonPress:
    return MousePress(source, static_cast<QMouseEvent *>(event));
  case QEvent::MouseButtonDblClick:
    // Double-clicking the strip of a main window toggles maximize through the button, as long as
    // that button is shown.
    if (source == fWindow && fKind == fkMain && !fMaximize->isHidden() &&
        InDragArea(static_cast<QMouseEvent *>(event)->position().toPoint())) {
      fMaximize->Click();
      return true;
    }
    break;
  case QEvent::ChildPolished:
    // A child of the window shows its own cursor (arrow unless it has one), never
    // the sizing cursor the window shows over its edges.
    if (source == fWindow && fResizable)
      if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
          child && !child->testAttribute(Qt::WA_SetCursor))
        child->setCursor(Qt::ArrowCursor);
    break;
  case QEvent::MouseMove: {
    auto *e = static_cast<QMouseEvent *>(event);
    // During a hand resize or drag, moves arrive for the widget that took the press, and they are
    // consumed while the left button is held.
    if (fResizing && (e->buttons() & Qt::LeftButton)) {
      ResizeTo(e->globalPosition().toPoint());
      return true;
    }
    if (fDragging && (e->buttons() & Qt::LeftButton)) {
      fWindow->move(fWindowStart + e->globalPosition().toPoint() - fDragStart);
      return true;
    }
    // Hover over the window itself with no button held sets the sizing cursor. Off the edges the
    // cursor is unset, so the window's default shows.
    if (source == fWindow && fResizable && e->buttons() == Qt::NoButton) {
      const Qt::CursorShape shape = EdgeCursor(EdgesAt(e->position().toPoint()));
      if (shape == Qt::ArrowCursor)
        fWindow->unsetCursor();
      else
        fWindow->setCursor(shape);
    }
    break;
  }
  case QEvent::MouseButtonRelease:
    // The release that ends a hand resize or drag is consumed too. After a platform move or resize
    // neither flag is set, and the release passes on.
    if (fResizing) {
      fResizing = {};
      return true;
    }
    if (fDragging) {
      fDragging = false;
      return true;
    }
    break;
  default:
    break;
  }
  return false;
}

TFrameWindow::TFrameWindow(TWindowFrame::TKind kind, QWidget *parent)
    : QWidget(parent, Qt::Window), fFrame(new TWindowFrame(this, kind)) {}

TFrameDialog::TFrameDialog(QWidget *parent)
    : QDialog(parent), fFrame(new TWindowFrame(this, TWindowFrame::fkDialog)) {}

void TFrameDialog::keyPressEvent(QKeyEvent *e) {
  // Only Enter or Return without any modifier goes to EnterPressed; other keys, including Esc,
  // take QDialog's handling.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      e->modifiers() == Qt::NoModifier) {
    EnterPressed();
    return;
  }
  QDialog::keyPressEvent(e); // Esc rejects
}

QRect ClampToScreens(const QRect &window, const QList<QRect> &screens) {
  // With no screens, the rectangle is returned unchanged.
  if (screens.isEmpty()) return window;
  QRect best = screens.first();
  // bestArea starts at 0, so only a screen that actually overlaps replaces the first one. A window
  // on no screen lands on the first, which the overload below makes the primary screen.
  qint64 bestArea = 0;
  for (const QRect &s : screens) {
    const QRect i = s.intersected(window);
    const qint64 area = i.isEmpty() ? 0 : qint64(i.width()) * i.height();
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  // The size is bounded to the screen first, so the moves below can bring the rectangle fully
  // inside. Right and bottom are pulled in first, then left and top.
  QRect r(window.topLeft(), window.size().boundedTo(best.size()));
  if (r.right() > best.right()) r.moveRight(best.right());
  if (r.bottom() > best.bottom()) r.moveBottom(best.bottom());
  if (r.left() < best.left()) r.moveLeft(best.left());
  if (r.top() < best.top()) r.moveTop(best.top());
  return r;
}

QRect ClampToScreens(const QRect &window) {
  QList<QRect> areas;
  // The primary screen goes first, so a window overlapping no screen comes back on it.
  if (QScreen *primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
  for (QScreen *s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) areas << s->availableGeometry();
  return ClampToScreens(window, areas);
}

TRect32 BoundsOf(const QWidget &window) {
  // The normal geometry is used when valid, so a maximized window stores the place it restores to.
  // Right and bottom lie just past the last pixel.
  const QRect g = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool PlaceAt(QWidget &window, const TRect32 &bounds) {
  // Width and height are computed in 64 bits, so extreme stored values cannot overflow. An empty
  // or inverted place, or one over 100000 pixels either way, is refused.
  const int64_t w = int64_t{bounds.Right} - bounds.Left, h = int64_t{bounds.Bottom} - bounds.Top;
  if (w <= 0 || h <= 0 || w > 100000 || h > 100000) return false;
  QRect want(bounds.Left, bounds.Top, static_cast<int>(w), static_cast<int>(h));
  // The place is grown to the window's minimum size before it is clamped onto a screen.
  want.setSize(want.size().expandedTo(window.minimumSize()));
  window.setGeometry(ClampToScreens(want));
  return true;
}
