// The owner-drawn controls: 3-D colours, what the mouse, keys and focus do to a
// button, the label's hover events and embossed text, the panel's open side and
// the tab strip's hit test.
#include "bitmapbutton.h"
#include "helpers.h"
#include "hints.h"
#include "labelex.h"
#include "panelex.h"
#include "tabcontrolex.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

// The table fits a light colour of about 1.5 times each channel, capped at 255, and a dark one of
// two thirds, truncated: 0x80 gives 0xC0 and 0x55, 0x10 gives 0x18 and 0x0A, and 0xD4 gives 0xFF
// and 0x8D.
TEST(Shading, LightAndDarkColoursOfTheBase) {
  struct Case {
    uint32_t base, light, dark;
  } cases[] = {
      {0x00C8D0D4, 0x00FFFFFF, 0x00858A8D}, // each channel capped at 255
      {0x00808080, 0x00C0C0C0, 0x00555555}, {0x00302010, 0x00483018, 0x0020150A},
      {0x00000000, 0x00000000, 0x00000000}, {0x00FFFFFF, 0x00FFFFFF, 0x00AAAAAA},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Light3D(c.base), c.light) << std::hex << c.base;
    EXPECT_EQ(Dark3D(c.base), c.dark) << std::hex << c.base;
  }
}

// Gives the button distinct colours (back, face, outline and hover outline) so each painted pixel
// shows which of them it came from. The spies count the clicked, mouseDown and mouseUp signals
// from the moment the fixture is built.
class ButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    button.SetShape(TBitmapButton::bsRect);
    button.SetBackColor(0x0000FF);
    button.SetButtonColor(0x808080);
    button.SetBorderColor(0x000000);
    button.SetBorderOver(0xFF0000);
  }
  TBitmapButton button;
  QSignalSpy clicks{&button, &TBitmapButton::clicked};
  QSignalSpy downs{&button, &TBitmapButton::mouseDown};
  QSignalSpy ups{&button, &TBitmapButton::mouseUp};
};

TEST_F(ButtonTest, DefaultsOfANewButton) {
  TBitmapButton b;
  EXPECT_EQ(b.size(), QSize(75, 25));
  // 13160660 is 0x00C8D0D4, the first base of the shading table.
  EXPECT_EQ(b.ButtonColor(), 13160660u);
  EXPECT_TRUE(b.isEnabled());
  EXPECT_FALSE(b.IsPressed());
}

// On the 75x25 button, row 1 and column 1 are the top and left edge, row 23 and column 73 the
// bottom and right edge, and row 0 the outline.
TEST_F(ButtonTest, EdgeIsLightAboveAndDarkBelowAndSwapsWhilePressed) {
  QImage up = Paint(button);
  EXPECT_EQ(PixelBGR(up, 37, 1), Light3D(0x808080));
  EXPECT_EQ(PixelBGR(up, 1, 12), Light3D(0x808080));
  EXPECT_EQ(PixelBGR(up, 37, 23), Dark3D(0x808080));
  EXPECT_EQ(PixelBGR(up, 73, 12), Dark3D(0x808080));
  EXPECT_EQ(PixelBGR(up, 37, 0), 0x000000u) << "outline in BorderColor";
  EXPECT_EQ(PixelBGR(up, 10, 8), 0x808080u) << "face in ButtonColor";

  // Pressing swaps the edges. Setting the button flat then paints both rows in the face colour.
  QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
  QImage down = Paint(button);
  EXPECT_EQ(PixelBGR(down, 37, 1), Dark3D(0x808080));
  EXPECT_EQ(PixelBGR(down, 37, 23), Light3D(0x808080));

  button.SetFlat(true);
  QImage flat = Paint(button);
  EXPECT_EQ(PixelBGR(flat, 37, 1), 0x808080u);
  EXPECT_EQ(PixelBGR(flat, 37, 23), 0x808080u);
}

// With rounded corners the two corner pixels show the back colour, while the middle of the top row
// still shows the outline.
TEST_F(ButtonTest, RoundedCornersShowTheBackColour) {
  button.SetShape(TBitmapButton::bsRounded);
  QImage img = Paint(button);
  EXPECT_EQ(PixelBGR(img, 0, 0), 0x0000FFu);
  EXPECT_EQ(PixelBGR(img, 74, 24), 0x0000FFu);
  EXPECT_EQ(PixelBGR(img, 37, 0), 0x000000u);
}

TEST_F(ButtonTest, ClickIsAPressAndAReleaseInside) {
  QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
  EXPECT_TRUE(button.IsPressed());
  EXPECT_EQ(downs.count(), 1);
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, {12, 10});
  EXPECT_FALSE(button.IsPressed());
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(ups.count(), 1);
  EXPECT_EQ(clicks.count(), 1);

  // Released outside: the mouse-up event, but no click.
  QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
  QTest::mouseRelease(&button, Qt::LeftButton, {}, {200, 10});
  EXPECT_EQ(ups.count(), 2);
  EXPECT_EQ(clicks.count(), 1);

  // A release without a press is no mouse-up event.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, {10, 10});
  EXPECT_EQ(ups.count(), 2);
}

// A disabled button ignores the mouse, the Return key and the enter event alike, so none of the
// spies counts anything.
TEST_F(ButtonTest, PressingADisabledButtonDoesNothing) {
  button.setEnabled(false);
  QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
  QTest::mouseRelease(&button, Qt::LeftButton, {}, {10, 10});
  QTest::keyClick(&button, Qt::Key_Return);
  SendEnter(button);
  EXPECT_FALSE(button.IsPressed());
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(downs.count(), 0);
  EXPECT_EQ(ups.count(), 0);
  EXPECT_EQ(clicks.count(), 0);
}

TEST_F(ButtonTest, HoverChangesTheOutlineAndLeavingReleases) {
  QSignalSpy enters(&button, &TBitmapButton::mouseEntered);
  QSignalSpy leaves(&button, &TBitmapButton::mouseLeft);
  SendEnter(button);
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(enters.count(), 1);
  EXPECT_EQ(PixelBGR(Paint(button), 37, 0), 0xFF0000u) << "BorderOver while hovered";

  // Leaving while pressed ends both the press and the hover, and the outline returns to
  // BorderColor.
  QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
  SendLeave(button);
  EXPECT_FALSE(button.IsPressed());
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(leaves.count(), 1);
  EXPECT_EQ(PixelBGR(Paint(button), 37, 0), 0x000000u);
}

TEST_F(ButtonTest, FocusAndTheEnterKey) {
  // The button needs a shown, active window before it can take the keyboard focus.
  QWidget window;
  button.setParent(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QTest::mousePress(&button, Qt::LeftButton, {}, {10, 10});
  EXPECT_TRUE(button.hasFocus()) << "a click takes the focus";
  EXPECT_TRUE(button.IsFocused());
  QTest::mouseRelease(&button, Qt::LeftButton, {}, {10, 10});
  // Drops the click made by the press and release above, so the count below holds only the two
  // keys.
  clicks.clear();

  QTest::keyClick(&button, Qt::Key_Return);
  QTest::keyClick(&button, Qt::Key_Enter);
  EXPECT_EQ(clicks.count(), 2);

  // The dotted focus outline in BorderColor sits inside the edge.
  QImage focused = Paint(button);
  // Column 3, rows 3 to 21, lies just inside the edge. It holds black pixels only while the focus
  // outline is drawn.
  EXPECT_GT(CountPixels(focused.copy(3, 3, 1, 19), 0x000000), 0);

  SendEnter(button);
  button.clearFocus();
  EXPECT_FALSE(button.IsFocused());
  EXPECT_FALSE(button.IsHovered()) << "losing the focus ends the hover";
  EXPECT_EQ(CountPixels(Paint(button).copy(3, 3, 1, 19), 0x000000), 0);
  // The window is a local and is destroyed first. Unparenting the fixture's button first keeps the
  // window's destructor from deleting a widget it does not own.
  button.setParent(nullptr);
}

TEST_F(ButtonTest, PictureDisabledPictureAndTransparentColour) {
  QPixmap red(8, 8), blue(8, 8);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  button.SetBitmap(red);
  button.SetDisBitmap(blue);
  // The 8x8 picture is centred, so pixel (37, 12) lies inside it. Red reads as 0x0000FF in the
  // 0x00BBGGRR form, and the disabled picture's blue reads as 0xFF0000.
  EXPECT_EQ(PixelBGR(Paint(button), 37, 12), 0x0000FFu);
  button.setEnabled(false);
  EXPECT_EQ(PixelBGR(Paint(button), 37, 12), 0xFF0000u);
  button.setEnabled(true);

  // The bottom-left colour of the picture is see-through when Transparent.
  QImage framed(8, 8, QImage::Format_RGB32);
  framed.fill(Qt::magenta);
  QPainter(&framed).fillRect(2, 2, 4, 4, Qt::green);
  button.SetBitmap(QPixmap::fromImage(framed));
  EXPECT_EQ(PixelBGR(Paint(button), 34, 9), ToBGR(Qt::magenta));
  button.SetTransparent(true);
  QImage img = Paint(button);
  EXPECT_EQ(PixelBGR(img, 34, 9), 0x808080u);
  EXPECT_EQ(PixelBGR(img, 37, 12), ToBGR(Qt::green));
}

TEST_F(ButtonTest, DisabledCaptionIsEmbossedInTheLightColour) {
  button.SetCaption(QStringLiteral("MMMM"));
  button.SetTextColor(0x000000);
  // Inside the edge, only the light copy of the caption is lighter than the face.
  auto lighter = [&] {
    QImage img = Paint(button).copy(3, 3, 69, 19);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        n += img.pixelColor(x, y).red() > 0x80;
    return n;
  };
  EXPECT_EQ(lighter(), 0);
  button.setEnabled(false);
  EXPECT_GT(lighter(), 10) << "the caption's light copy one pixel down and right";
}

TEST(Label, HoverEventsAndWideCaption) {
  TLabelEx label(QStringLiteral("plain"));
  QSignalSpy over(&label, &TLabelEx::mouseOver);
  QSignalSpy out(&label, &TLabelEx::mouseOut);
  SendEnter(label);
  SendLeave(label);
  EXPECT_EQ(over.count(), 1);
  EXPECT_EQ(out.count(), 1);
  EXPECT_EQ(label.Text(), QStringLiteral("plain"));
  // A caption with characters outside ASCII must come back unchanged from Text().
  label.SetWideCaption(QStringLiteral("\u00B5s \u2126"));
  EXPECT_EQ(label.Text(), QStringLiteral("\u00B5s \u2126"));
}

// With a red back colour, the only black pixels are the caption's. Once disabled, the caption is
// drawn grey over white.
TEST(Label, DisabledTextIsWhiteUnderGrey) {
  TLabelEx label(QStringLiteral("WWWW"));
  label.resize(60, 20);
  label.SetColor(0x0000FF);
  label.SetTextColor(0x000000);
  QImage enabled = Paint(label);
  EXPECT_GT(CountPixels(enabled, 0x000000), 0);
  EXPECT_EQ(CountPixels(enabled, 0x808080), 0);
  label.setEnabled(false);
  QImage disabled = Paint(label);
  EXPECT_EQ(CountPixels(disabled, 0x000000), 0);
  EXPECT_GT(CountPixels(disabled, 0x808080), 0);
  EXPECT_GT(CountPixels(disabled, 0xFFFFFF), 0);
}

TEST(Panel, TheOpenSideHasNoBorder) {
  struct Case {
    TPanelEx::TBorderOpen open;
    QPoint openMid;
  } cases[] = {{TPanelEx::boLeft, {0, 20}},
               {TPanelEx::boTop, {30, 0}},
               {TPanelEx::boRight, {59, 20}},
               {TPanelEx::boBottom, {30, 39}}};
  // The middle pixels of the left, top, right and bottom sides of the 60x40 panel.
  const QPoint mids[] = {{0, 20}, {30, 0}, {59, 20}, {30, 39}};
  // Both border styles are checked. For each open side, only that side's middle pixel shows the
  // face colour and the other three keep the border.
  for (TPanelEx::TBorderStyle style : {TPanelEx::pbsSharp, TPanelEx::pbsRounded}) {
    TPanelEx panel;
    panel.resize(60, 40);
    panel.SetFaceColor(0x00FF00);
    panel.SetBorderColor(0x0000FF);
    panel.SetBorderStyle(style);
    QImage closed = Paint(panel);
    for (QPoint m : mids)
      EXPECT_EQ(PixelBGR(closed, m.x(), m.y()), 0x0000FFu);
    for (const Case &c : cases) {
      panel.SetBorderOpen(c.open);
      QImage img = Paint(panel);
      for (QPoint m : mids)
        EXPECT_EQ(PixelBGR(img, m.x(), m.y()), m == c.openMid ? 0x00FF00u : 0x0000FFu)
            << "style " << style << " open " << c.open << " at " << m.x() << "," << m.y();
    }
  }
}

TEST(Panel, HeaderAndBevel) {
  TPanelEx panel;
  panel.resize(60, 40);
  panel.SetFaceColor(kPanelColor);
  panel.SetHeaderColor(0x0000FF);
  panel.SetHeaderHeight(12);
  QImage img = Paint(panel);
  EXPECT_EQ(PixelBGR(img, 30, 6), 0x0000FFu);
  EXPECT_EQ(PixelBGR(img, 30, 20), kPanelColor);

  // A header height of 0 removes the header, so row 0 shows the bevel's light top edge.
  panel.SetHeaderHeight(0);
  panel.SetBevel(true, kFrameLight, kFrameDark);
  img = Paint(panel);
  EXPECT_EQ(PixelBGR(img, 30, 0), kFrameLight);
  EXPECT_EQ(PixelBGR(img, 0, 20), kFrameLight);
  EXPECT_EQ(PixelBGR(img, 30, 39), kFrameDark);
  EXPECT_EQ(PixelBGR(img, 59, 20), kFrameDark);
}

class TabsTest : public ::testing::Test {
protected:
  // The "-" entry is a separator. The strip is painted once before any test reads the tab
  // positions.
  void SetUp() override {
    tabs.SetTabs({QStringLiteral("General"), QStringLiteral("-"), QStringLiteral("Colors")});
    tabs.resize(200, 22);
    Paint(tabs);
  }
  TTabControlEx tabs;
  QSignalSpy changes{&tabs, &TTabControlEx::changed};
};

TEST_F(TabsTest, TabsArePaddedTextsSideBySide) {
  EXPECT_EQ(tabs.TabLeft(0), 0);
  // Each tab is as wide as its text plus 20 pixels, and the tabs follow each other from x = 0. An
  // index past the last tab gives -1.
  EXPECT_EQ(tabs.TabWidth(0), QFontMetrics(tabs.font()).horizontalAdvance("General") + 20);
  EXPECT_EQ(tabs.TabLeft(1), tabs.TabWidth(0));
  EXPECT_EQ(tabs.TabLeft(2), tabs.TabLeft(1) + tabs.TabWidth(1));
  EXPECT_EQ(tabs.TabLeft(3), -1);
}

TEST_F(TabsTest, ClickingATabMakesItActive) {
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, {tabs.TabLeft(2) + 3, 5});
  EXPECT_EQ(tabs.Active(), 2);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).toInt(), 2);
}

TEST_F(TabsTest, SeparatorsBottomStripAndEmptyRightChangeNothing) {
  // None of these points may change the active tab: the separator, rows 18 to 21 of the 22-pixel
  // strip, and the empty space right of the last tab.
  const QPoint misses[] = {{tabs.TabLeft(1) + 2, 5},                     // the "-" entry
                           {tabs.TabLeft(2) + 3, 18},                    // the bottom 4 pixels
                           {tabs.TabLeft(2) + tabs.TabWidth(2) + 5, 5}}; // past the last tab
  for (QPoint p : misses) {
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, p);
    EXPECT_EQ(tabs.Active(), 0) << p.x() << "," << p.y();
  }
  QTest::mouseClick(&tabs, Qt::RightButton, {}, {tabs.TabLeft(2) + 3, 5});
  EXPECT_EQ(tabs.Active(), 0) << "right button";
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(TabsTest, ActiveTabIsOpenBelowAndOthersInTheirColour) {
  QImage img = Paint(tabs);
  const int x0 = tabs.TabLeft(0) + 3, x2 = tabs.TabLeft(2) + 3;
  // 12632256 is 0xC0C0C0 and 8421504 is 0x808080.
  EXPECT_EQ(PixelBGR(img, x0, 19), 12632256u) << "the active tab runs into the strip";
  EXPECT_EQ(PixelBGR(img, x2, 4), 8421504u) << "TabColorU";
  EXPECT_EQ(PixelBGR(img, x2, 1), 0u) << "outlined in BorderColor";
}

TEST(Hints, EveryTooltipIsLightYellowAndShowsTheWidgetsText) {
  // Creating the handler gives every tooltip a light-yellow base.
  THintHandler hints;
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFF, 0xFF, 0x80));
  QWidget w;
  w.resize(100, 40);
  w.show();
  // A text set at a refresh (as the readouts' hints are) is the one shown.
  w.setToolTip(QStringLiteral("Cursor X position (time)"));
  // A tooltip event is sent by hand, so the tooltip shows without waiting for the mouse to rest.
  QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&w, &e);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Cursor X position (time)"));
  QToolTip::hideText();
}
