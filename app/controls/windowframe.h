// The frame of every window and dialog: no system title bar, a painted caption in
// a 20-pixel title strip (yellow while the window is active), caption buttons at
// the right of the strip and dragging by the rest of the strip. The window title
// the window manager shows (task bars, window lists) is the caption text.
//
// Resizable windows (main and secondary) resize by their 4-pixel edges and the
// corners where two meet: the cursor shows the direction on hover, a left press
// hands the resize to the platform (QWindow::startSystemResize) and, where it
// cannot (the offscreen platform), the frame resizes by hand, never below the
// window's minimum size. Nothing the frame places covers those edges: the content
// panel keeps at least 4 pixels from the sides and the bottom and the caption
// buttons keep clear of the top and the right.
#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>

struct TRect32;

class TBitmapButton;
class TPanelEx;

class TWindowFrame : public QObject {
  Q_OBJECT
public:
  enum TKind { fkMain, fkSecondary, fkDialog };
  enum TCaptionButton { cbNone = 0, cbClose = 1, cbMinimize = 2, cbMaximize = 4 };
  static constexpr int kStripHeight = 20;
  static constexpr int kContentTop = 18;
  static constexpr int kEdge = 4; // width of a resizable window's edges

  // Makes the window frameless and paints/drags for it (an event filter on it).
  TWindowFrame(QWidget *window, TKind kind);

  void SetCaption(const QString &caption);
  QString Caption() const { return fCaption; }
  void SetCaptionButtons(int buttons);
  // Width of the strip's right end that does not drag (where the buttons sit).
  void SetButtonCorner(int pixels);
  int ButtonCorner() const { return fButtonCorner; }
  // The input box drags by any point that no control takes.
  void SetDragAnywhere(bool on);
  // Main and secondary windows can be resized by their 4-pixel edges.
  void SetResizable(bool on);
  bool Resizable() const { return fResizable; }
  // The panel that carries the contents, 18 pixels from the top, framed in 3-D.
  TPanelEx *Content();
  // Where the content panel sits (default: 2 pixels in, below the title strip).
  void SetContentMargins(QMargins margins);
  TBitmapButton *CloseButton() const { return fClose; }
  TBitmapButton *MinimizeButton() const { return fMinimize; }
  TBitmapButton *MaximizeButton() const { return fMaximize; }

  bool InDragArea(QPoint pos) const;
  bool IsActiveLook() const;
  // The edges a window position lies on (none unless resizable and not maximized).
  Qt::Edges EdgesAt(QPoint pos) const;
  // The cursor shown over edges: sizing arrows along them, diagonal in corners.
  static Qt::CursorShape EdgeCursor(Qt::Edges edges);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void PlaceChildren();
  void Paint();
  bool MousePress(QWidget *source, QMouseEvent *e);
  // The hand resize: the window's geometry for the pointer at a global position.
  void ResizeTo(QPoint global);

  QWidget *fWindow;
  TKind fKind;
  QString fCaption;
  int fButtonCorner = 20;
  bool fDragAnywhere = false;
  bool fResizable = false;
  TPanelEx *fContent = nullptr;
  QMargins fContentMargins{2, kContentTop, 2, 2};
  TBitmapButton *fClose = nullptr, *fMinimize = nullptr, *fMaximize = nullptr;
  // Dragging by hand where the platform cannot move windows itself (offscreen).
  bool fDragging = false;
  QPoint fDragStart, fWindowStart;
  // Resizing by hand where the platform cannot (offscreen): the edges held.
  Qt::Edges fResizing;
  QRect fResizeStart;
};

// A main or secondary window with the frame.
class TFrameWindow : public QWidget {
  Q_OBJECT
public:
  explicit TFrameWindow(TWindowFrame::TKind kind = TWindowFrame::fkMain, QWidget *parent = nullptr);
  TWindowFrame *Frame() const { return fFrame; }
  void SetCaption(const QString &caption) { fFrame->SetCaption(caption); }
  QString Caption() const { return fFrame->Caption(); }

private:
  TWindowFrame *fFrame;
};

// A dialog with the frame: Esc cancels, Enter calls EnterPressed (OK by default).
class TFrameDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFrameDialog(QWidget *parent = nullptr);
  TWindowFrame *Frame() const { return fFrame; }
  void SetCaption(const QString &caption) { fFrame->SetCaption(caption); }
  QString Caption() const { return fFrame->Caption(); }
  TPanelEx *Content() const { return fFrame->Content(); }

protected:
  virtual void EnterPressed() { accept(); }
  void keyPressEvent(QKeyEvent *e) override;

private:
  TWindowFrame *fFrame;
};

// Where a window restored from the settings may go: moved (and, when larger,
// shrunk) onto the screen it overlaps most, or onto the first screen when it
// overlaps none, so a window saved on a screen that is gone comes back in view.
QRect ClampToScreens(const QRect &window, const QList<QRect> &screens);
// The same against the available areas of the screens that exist now.
QRect ClampToScreens(const QRect &window);
// A tool window's place as the settings keep it (left, top, right, bottom),
// and the way back: a stored place that is empty (nothing stored yet) changes
// nothing and gives false; any other is clamped onto a screen first.
TRect32 BoundsOf(const QWidget &window);
bool PlaceAt(QWidget &window, const TRect32 &bounds);
