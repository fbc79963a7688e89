// The window frame: caption and window title, the drag strip without the button
// corner, dragging, resizing by the edges, the active caption colour and where
// restored windows go.
#include "bitmapbutton.h"
#include "helpers.h"
#include "panelex.h"
#include "windowframe.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(Frame, CaptionIsTheWindowTitle) {
  TFrameWindow w;
  w.SetCaption(QStringLiteral("Analog (Dorian) - DEMO"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Analog (Dorian) - DEMO"));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
}

// On a 200-pixel-wide dialog, the strip is rows 0 to 19 minus the right `corner` pixels. A corner
// of 20 ends the strip at x = 179, 30 at x = 169 and 50 at x = 149.
TEST(Frame, DragAreaIsTheTopStripWithoutTheButtonCorner) {
  TFrameDialog d;
  d.resize(200, 100);
  struct Case {
    int corner;
    QPoint pos;
    bool drags;
  } cases[] = {
      {20, {5, 5}, true},    {20, {179, 5}, true},  {20, {180, 5}, false},  {20, {199, 0}, false},
      {20, {5, 19}, true},   {20, {5, 20}, false},  {20, {100, 60}, false}, {30, {169, 5}, true},
      {30, {170, 5}, false}, {50, {150, 5}, false}, {50, {149, 5}, true},
  };
  for (const Case &c : cases) {
    d.Frame()->SetButtonCorner(c.corner);
    EXPECT_EQ(d.Frame()->InDragArea(c.pos), c.drags)
        << "corner " << c.corner << " at " << c.pos.x() << "," << c.pos.y();
  }
  EXPECT_EQ(TFrameDialog().Frame()->ButtonCorner(), 20) << "a dialog's close button corner";
}

TEST(Frame, DraggingTheStripMovesTheWindow) {
  TFrameDialog d;
  d.setGeometry(100, 100, 200, 100);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const QPoint start = d.pos();
  // Positions are local to the dialog. Pressing at (50, 8) and moving to (80, 28) moves the window
  // by (30, 20).
  SendMouse(d, QEvent::MouseButtonPress, {50, 8}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(d, QEvent::MouseMove, {80, 28}, Qt::NoButton, Qt::LeftButton);
  SendMouse(d, QEvent::MouseButtonRelease, {80, 28}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));

  // Below the strip nothing moves.
  SendMouse(d, QEvent::MouseButtonPress, {50, 60}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(d, QEvent::MouseMove, {90, 90}, Qt::NoButton, Qt::LeftButton);
  SendMouse(d, QEvent::MouseButtonRelease, {90, 90}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(d.pos(), start + QPoint(30, 20));

  // The input box drags by its panel too.
  d.Frame()->SetDragAnywhere(true);
  QWidget *panel = d.Content();
  SendMouse(*panel, QEvent::MouseButtonPress, {50, 40}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(*panel, QEvent::MouseMove, {40, 45}, Qt::NoButton, Qt::LeftButton);
  SendMouse(*panel, QEvent::MouseButtonRelease, {40, 45}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(d.pos(), start + QPoint(20, 25));
}

TEST(Frame, EdgesAndCornersShowTheirCursorsAndNoChildCoversThem) {
  // The edges are 4 pixels wide on a 300x200 window: columns 0 to 3 and 296 to 299, rows 0 to 3
  // and 196 to 199. A corner pixel gets both its edges and a diagonal cursor.
  TFrameWindow w; // default content margins: 2 pixels, less than the edge
  w.setGeometry(100, 100, 300, 200);
  auto *inside = new QWidget(w.Frame()->Content());
  inside->setGeometry(w.Frame()->Content()->rect()); // a child filling the panel
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const Qt::Edges L = Qt::LeftEdge, R = Qt::RightEdge, T = Qt::TopEdge, B = Qt::BottomEdge;
  const struct {
    QPoint pos;
    Qt::Edges edges;
    Qt::CursorShape cursor;
  } cases[] = {
      {{0, 100}, L, Qt::SizeHorCursor},       {{3, 100}, L, Qt::SizeHorCursor},
      {{4, 100}, {}, Qt::ArrowCursor},        {{299, 100}, R, Qt::SizeHorCursor},
      {{296, 100}, R, Qt::SizeHorCursor},     {{295, 100}, {}, Qt::ArrowCursor},
      {{150, 0}, T, Qt::SizeVerCursor},       {{150, 3}, T, Qt::SizeVerCursor},
      {{150, 199}, B, Qt::SizeVerCursor},     {{150, 195}, {}, Qt::ArrowCursor},
      {{0, 0}, L | T, Qt::SizeFDiagCursor},   {{299, 199}, R | B, Qt::SizeFDiagCursor},
      {{298, 2}, R | T, Qt::SizeBDiagCursor}, {{1, 197}, L | B, Qt::SizeBDiagCursor},
      {{150, 100}, {}, Qt::ArrowCursor},      {{300, 100}, {}, Qt::ArrowCursor},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(w.Frame()->EdgesAt(c.pos), c.edges) << c.pos.x() << "," << c.pos.y();
    SendMouse(w, QEvent::MouseMove, c.pos, Qt::NoButton, Qt::NoButton);
    // The cursor is checked only over an edge. Points with no edge just move the mouse.
    if (!c.edges) continue;
    EXPECT_EQ(w.cursor().shape(), c.cursor) << c.pos.x() << "," << c.pos.y();
  }
  EXPECT_EQ(inside->cursor().shape(), Qt::ArrowCursor) << "the contents never show sizing";
  // Every pixel of the edges belongs to the window itself (no button, no panel).
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 200; ++y)
      if (w.Frame()->EdgesAt({x, y})) {
        ASSERT_EQ(w.childAt(x, y), nullptr) << x << "," << y;
      }
  // A dialog reports no edges anywhere, so it cannot be resized.
  EXPECT_FALSE(TFrameDialog().Frame()->EdgesAt({0, 0})) << "dialogs keep their size";
}

TEST(Frame, PressAndMoveOnAnEdgeResizesByHandNeverBelowTheMinimum) {
  TFrameWindow w;
  w.setMinimumSize(250, 150);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Each case starts from this geometry. The minimum is 250x150. Moving the right edge by (40, 7)
  // changes only the width, to 340.
  const QRect start(100, 100, 300, 200);
  const struct {
    const char *what;
    QPoint press, move;
    QRect after;
  } cases[] = {
      {"right", {299, 100}, {40, 7}, {100, 100, 340, 200}},
      {"left", {0, 100}, {-30, 10}, {70, 100, 330, 200}},
      {"bottom", {150, 199}, {5, 25}, {100, 100, 300, 225}},
      {"top", {150, 2}, {0, -20}, {100, 80, 300, 220}},
      {"bottom-right", {299, 199}, {10, 10}, {100, 100, 310, 210}},
      {"top-left", {1, 1}, {-10, -10}, {90, 90, 310, 210}},
      {"left inwards past the minimum", {0, 100}, {200, 0}, {150, 100, 250, 200}},
      {"top-right inwards past the minimum", {299, 0}, {-100, 100}, {100, 150, 250, 150}},
      {"bottom-left inwards past the minimum", {2, 198}, {400, -300}, {150, 100, 250, 150}},
      {"inside: no resize", {150, 100}, {30, 30}, {100, 100, 300, 200}},
  };
  for (const auto &c : cases) {
    w.setGeometry(start);
    SendMouse(w, QEvent::MouseButtonPress, c.press, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, c.press + c.move, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, c.press + c.move, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w.geometry(), c.after) << c.what;
  }
  // After the release a move resizes nothing.
  w.setGeometry(start);
  SendMouse(w, QEvent::MouseMove, {299, 100}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(w.geometry(), start);
}

TEST(Frame, CaptionIsYellowOnlyWhileActive) {
  TFrameWindow a, b;
  a.SetCaption(QStringLiteral("WWWWWW"));
  a.setGeometry(0, 0, 300, 120);
  b.setGeometry(400, 0, 100, 100);
  a.show();
  b.show();
  a.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
  // Rows of the caption text, above the content panel (which has the inactive colour).
  QImage active = Paint(a).copy(0, 0, 200, 16);
  EXPECT_GT(CountPixels(active, kCaptionActive), 5);
  b.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
  QImage inactive = Paint(a).copy(0, 0, 200, 16);
  EXPECT_EQ(CountPixels(inactive, kCaptionActive), 0);
  EXPECT_GT(CountPixels(inactive, 0x9CDBDE), 5);
}

TEST(Frame, CaptionButtonsHaveHintsAndMinimizeActsOnItsWindowOnly) {
  TFrameWindow a, b;
  a.setGeometry(0, 0, 300, 120);
  b.setGeometry(400, 0, 300, 120);
  a.show();
  b.show();
  TWindowFrame &f = *a.Frame();
  EXPECT_EQ(f.CloseButton()->toolTip(), "Close");
  EXPECT_EQ(f.MinimizeButton()->toolTip(), "Minimize");
  EXPECT_EQ(f.MaximizeButton()->toolTip(), "Maximize");
  // The maximize button toggles, and its hint follows the state. Minimizing `a` must leave `b` as
  // it was.
  f.MaximizeButton()->Click();
  EXPECT_TRUE(a.isMaximized());
  EXPECT_EQ(f.MaximizeButton()->toolTip(), "Restore");
  f.MaximizeButton()->Click();
  EXPECT_FALSE(a.isMaximized());
  EXPECT_EQ(f.MaximizeButton()->toolTip(), "Maximize");
  f.MinimizeButton()->Click();
  EXPECT_TRUE(a.windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(b.windowState() & Qt::WindowMinimized);
}

TEST(Frame, DialogBodyAndContentPanel) {
  TFrameDialog d;
  d.resize(120, 80);
  // Content() is called before painting. The rows below check the window colour at row 10, the
  // panel's light top edge at row 18, its face at row 40 and its dark bottom edge at row 77.
  d.Content();
  QImage img = Paint(d);
  EXPECT_EQ(PixelBGR(img, 60, 10), kWindowColor);
  EXPECT_EQ(PixelBGR(img, 60, 18), kFrameLight);
  EXPECT_EQ(PixelBGR(img, 60, 40), kPanelColor);
  EXPECT_EQ(PixelBGR(img, 60, 77), kFrameDark);
}

TEST(Frame, CloseButtonClosesAndEscapeCancels) {
  TFrameDialog d;
  d.resize(120, 80);
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  QSignalSpy clicked(d.Frame()->CloseButton(), &TBitmapButton::clicked);
  // The streamed values are printed only if the click count fails: they show whether the close
  // button could receive the click.
  QTest::mouseClick(d.Frame()->CloseButton(), Qt::LeftButton, {}, {5, 5});
  EXPECT_EQ(clicked.count(), 1) << d.Frame()->CloseButton()->isEnabled()
                                << d.Frame()->CloseButton()->isVisible()
                                << d.Frame()->CloseButton()->geometry().x();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);
  d.show();
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  d.show();
  // Escape hides the dialog, and Return accepts it.
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(Frame, RestoredPositionsAreClampedToTheScreens) {
  const QList<QRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    QRect saved, expected;
  } cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},    // on the first screen
      {{2000, 50, 800, 600}, {2000, 50, 800, 600}},    // on the second
      {{5000, 3000, 800, 600}, {1120, 480, 800, 600}}, // on a screen that is gone
      {{3000, 100, 400, 300}, {2800, 100, 400, 300}},  // half off the right edge
      {{100, -30, 400, 300}, {100, 0, 400, 300}},      // title strip above the top
      {{-100, -50, 2500, 1200}, {0, 0, 1920, 1080}},   // larger than the screen
      {{-900, 200, 1000, 300}, {0, 200, 1000, 300}},   // mostly left of everything
  };
  for (const Case &c : cases)
    EXPECT_EQ(ClampToScreens(c.saved, screens), c.expected)
        << c.saved.x() << "," << c.saved.y() << " " << c.saved.width() << "x" << c.saved.height();
  // With no screens known, the rectangle is returned as saved.
  EXPECT_EQ(ClampToScreens(QRect(10, 10, 50, 50), {}), QRect(10, 10, 50, 50));
}
