// The XY control painted into images and the XY window on a record made by hand:
// pixels are checked where the plot puts them, clicks and the status strip.
//
// Geometry of the fixture: 220 x 220 with 20-pixel rulers, so the plot is
// (20, 0) - (220, 200) with its centre at (120, 100); RangeX = RangeY = 189 give
// one pixel per code (220 x 0.95 - 20 = 189), so code (a, b) lands on pixel
// (120 + a, 100 - b).
#include "formxyplot.h"
#include "pixels.h"
#include "xyplot.h"

#include "format.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr int W = 220, H = 220, RS = 20, Cx = 120, Cy = 100;
constexpr uint32_t kSentinel = 0x00123456;
constexpr uint32_t kBack = 0xFFFFFF, kGrid = 0xC0C0C0, kTrace = 0xFF0000;
constexpr uint32_t kRulerBack = 0xE1FFFF, kRulerText = 0x606060;
constexpr uint32_t kCurX = 0x0000FF, kCurY = 0x800000, kCurZ = 0x00C000;

class XYPlot : public testing::Test {
protected:
  void SetUp() override {
    p.resize(W, H);
    p.RulerSize = RS;
    p.BackColor = kBack;
    p.GridColor = kGrid;
    p.Color = kTrace;
    p.RulerBackColor = kRulerBack;
    p.RulerTextColor = kRulerText;
    p.CursorXColor = kCurX;
    p.CursorYColor = kCurY;
    p.CursorZColor = kCurZ;
    p.ShowGrid = false;
    p.HalfRange = 128;
    p.HalfScaleA = p.HalfScaleB = 5000;
    p.GridDiv = 5;
    p.RangeX = p.RangeY = 189;
  }
  void Lend(const std::vector<float> &a, const std::vector<float> &b) {
    p.DataA = a.data();
    p.DataB = b.data();
    p.DataLength = static_cast<uint32_t>(std::min(a.size(), b.size()));
    p.SampleCount = static_cast<int32_t>(p.DataLength);
  }
  // Renders into a fresh image filled with the sentinel; false when nothing was drawn.
  bool Paint(int w = W, int h = H) {
    image = QImage(w, h, QImage::Format_RGB32);
    image.fill(ToRgb(kSentinel));
    QPainter painter(&image);
    return p.Render(painter, image.rect());
  }
  bool Is(int x, int y, uint32_t bgr) const { return image.pixel(x, y) == ToRgb(bgr); }

  TXYPlot p;
  QImage image;
};

TEST_F(XYPlot, CircleFromSinesInQuadratureLandsOnItsPixels) {
  constexpr int n = 720;
  constexpr double radius = 60;
  std::vector<float> a(n), b(n);
  for (int i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * i / n;
    a[i] = static_cast<float>(radius * std::cos(t));
    b[i] = static_cast<float>(radius * std::sin(t));
  }
  Lend(a, b);
  ASSERT_TRUE(Paint());
  EXPECT_DOUBLE_EQ(p.PixelsPerCodeX, 1.0);
  EXPECT_DOUBLE_EQ(p.PixelsPerCodeY, 1.0);
  for (int i = 0; i < n; ++i) {
    const int x = static_cast<int>(RoundHalfUp(Cx + a[i])),
              y = static_cast<int>(RoundHalfUp(Cy - b[i]));
    ASSERT_TRUE(Is(x, y, kTrace)) << "sample " << i << " at " << x << "," << y;
  }
  // The four ends of the axes; B up is drawn up.
  EXPECT_TRUE(Is(Cx + 60, Cy, kTrace));
  EXPECT_TRUE(Is(Cx - 60, Cy, kTrace));
  EXPECT_TRUE(Is(Cx, Cy - 60, kTrace));
  EXPECT_TRUE(Is(Cx, Cy + 60, kTrace));
  // Nothing inside the ring or outside it.
  int stray = 0;
  for (int y = 0; y < H - RS; ++y)
    for (int x = RS; x < W; ++x) {
      const double r = std::hypot(x - Cx, y - Cy);
      if ((r < 58 || r > 62) && !Is(x, y, kBack)) ++stray;
    }
  EXPECT_EQ(stray, 0);
}

TEST_F(XYPlot, ScalesFollowSizeAndRange) {
  struct {
    int w, h, rulers;
    int32_t rangeX, rangeY;
    float a, b;
  } const cases[] = {
      {220, 220, 20, 189, 189, 50, 40},   // one pixel per code
      {220, 220, 20, 378, 189, -80, -70}, // half a pixel per code across
      {420, 220, 20, 189, 189, 90, 0},    // wider: (420 x 0.95 - 20) / 189 across
      {220, 320, 0, 256, 256, -30, 90},   // no rulers: the plot is the whole control
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rulers " << c.rulers);
    p.RulerSize = c.rulers;
    p.RangeX = c.rangeX;
    p.RangeY = c.rangeY;
    const std::vector<float> a{0, c.a}, b{0, c.b};
    Lend(a, b);
    ASSERT_TRUE(Paint(c.w, c.h));
    const double sx = (c.w * 0.95 - c.rulers) / c.rangeX, sy = (c.h * 0.95 - c.rulers) / c.rangeY;
    EXPECT_DOUBLE_EQ(p.PixelsPerCodeX, sx);
    EXPECT_DOUBLE_EQ(p.PixelsPerCodeY, sy);
    const double cx = c.rulers + (c.w - c.rulers) / 2.0, cy = (c.h - c.rulers) / 2.0;
    const int x0 = static_cast<int>(RoundHalfUp(cx)), y0 = static_cast<int>(RoundHalfUp(cy));
    EXPECT_TRUE(Is(x0, y0, kTrace)) << "the centre";
    EXPECT_TRUE(Is(static_cast<int>(RoundHalfUp(cx + sx * c.a)),
                   static_cast<int>(RoundHalfUp(cy - sy * c.b)), kTrace));
  }
}

TEST_F(XYPlot, EqualSignalsDrawARisingDiagonal) {
  std::vector<float> v;
  for (int i = -80; i <= 80; i += 4)
    v.push_back(static_cast<float>(i));
  Lend(v, v);
  ASSERT_TRUE(Paint());
  for (int d : {-80, -41, 0, 37, 80})
    EXPECT_TRUE(Is(Cx + d, Cy - d, kTrace)) << d;
  EXPECT_TRUE(Is(Cx - 40, Cy - 40, kBack)) << "upper left stays empty";
  EXPECT_TRUE(Is(Cx + 40, Cy + 40, kBack)) << "lower right stays empty";
}

TEST_F(XYPlot, SamplesOfOtherSettingsAreDrawnDotted) {
  // A horizontal line of 121 pixels through two points, then a vertical one.
  const std::vector<float> a{-60, 60, 60}, b{0, 0, 60};
  Lend(a, b);
  for (bool valid : {true, false}) {
    p.DataValid = valid;
    ASSERT_TRUE(Paint());
    int across = 0, up = 0;
    for (int x = Cx - 60; x <= Cx + 60; ++x)
      across += Is(x, Cy, kTrace);
    for (int y = Cy - 60; y <= Cy; ++y)
      up += Is(Cx + 60, y, kTrace);
    if (valid) {
      EXPECT_EQ(across, 121);
      EXPECT_EQ(up, 61);
    } else {
      EXPECT_NEAR(across, 40, 1) << "one pixel in three";
      EXPECT_NEAR(up, 20, 1);
    }
  }
}

TEST_F(XYPlot, PointsPastTheLentSamplesAreNeverDrawn) {
  // Four samples in the buffers, two of them lent: the other two would draw a
  // line to the right.
  const std::vector<float> a{0, 0, 70, 70}, b{0, 50, 50, 0};
  Lend(a, b);
  p.DataLength = 2;
  p.SampleCount = 4;
  ASSERT_TRUE(Paint());
  EXPECT_TRUE(Is(Cx, Cy - 50, kTrace));
  EXPECT_TRUE(Is(Cx + 35, Cy - 50, kBack));
  EXPECT_TRUE(Is(Cx + 70, Cy - 25, kBack));

  p.FirstSample = 1; // from sample 1: one point only
  ASSERT_TRUE(Paint());
  EXPECT_TRUE(Is(Cx, Cy - 50, kTrace));
  EXPECT_TRUE(Is(Cx, Cy - 25, kBack));

  p.FirstSample = 2; // nothing left
  ASSERT_TRUE(Paint());
  EXPECT_TRUE(Is(Cx, Cy - 50, kBack));

  // The window's hook runs first: it may take the buffers away.
  p.FirstSample = 0;
  p.OnLendSamples = [this] { p.DataB = nullptr; };
  ASSERT_TRUE(Paint());
  EXPECT_TRUE(Is(Cx, Cy - 50, kBack));
}

TEST_F(XYPlot, FarAndNaNSamplesLeaveThePlotOrArePassedOver) {
  // A sample a billion codes to the right draws a line to the plot's edge; a NaN
  // one draws nothing and the path goes on from the point before it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> a{0, 1e9f, 0, nan, 0}, b{0, 0, 0, 5, -50};
  Lend(a, b);
  ASSERT_TRUE(Paint());
  for (int x : {Cx, Cx + 50, W - 1})
    EXPECT_TRUE(Is(x, Cy, kTrace)) << x;
  EXPECT_TRUE(Is(Cx, Cy + 50, kTrace));
  EXPECT_TRUE(Is(Cx, Cy + 25, kTrace));
  EXPECT_TRUE(Is(Cx, Cy - 5, kBack));
}

TEST_F(XYPlot, ALongPathIsDrawnWhole) {
  // Long paths are drawn in two halves at once: the segment across the middle
  // belongs to the picture, also when NaN samples sit at the cut, and the last
  // sample's pixel is drawn once the whole path is.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr size_t n = 300000, mid = n / 2;
  for (bool nanAtCut : {false, true}) {
    std::vector<float> a(n, -60), b(n, 0);
    for (size_t i = mid; i < n; ++i) {
      a[i] = 60;
      b[i] = 40;
    }
    a[n - 1] = 60;
    b[n - 1] = -70;
    if (nanAtCut)
      for (size_t i = mid - 3; i < mid + 2; ++i)
        a[i] = nan;
    Lend(a, b);
    ASSERT_TRUE(Paint()) << nanAtCut;
    for (int x : {-60, -30, 0, 30})
      EXPECT_TRUE(Is(Cx + x, Cy - (x + 60) / 3, kTrace)) << x << " " << nanAtCut;
    EXPECT_TRUE(Is(Cx + 60, Cy - 40, kTrace));
    EXPECT_TRUE(Is(Cx + 60, Cy + 70, kTrace)) << "the end of the path";
    EXPECT_TRUE(Is(Cx, Cy + 30, kBack));
  }
}

TEST_F(XYPlot, GridCursorsAndRulers) {
  p.ShowGrid = true;
  p.CursorXEn = true;
  p.CursorXA = -50; // A = +50
  p.CursorXB = 30;
  p.CursorZEn = true;
  p.CursorZA = 20;
  p.CursorZB = -60;
  ASSERT_TRUE(Paint());
  // Solid centre lines; dotted ones every HalfRange / GridDiv = 25.6 codes.
  EXPECT_TRUE(Is(Cx, 10, kGrid));
  EXPECT_TRUE(Is(Cx, 11, kGrid));
  EXPECT_TRUE(Is(30, Cy, kGrid));
  int dotted = 0;
  const int gx = static_cast<int>(RoundHalfUp(Cx + 2 * 25.6));
  for (int y = 5; y < 25; ++y)
    dotted += Is(gx, y, kGrid);
  EXPECT_GT(dotted, 3);
  EXPECT_LT(dotted, 20) << "a dotted line";
  // Cursor X at A = 50, B = 30; Z at A = -20, B = -60.
  EXPECT_TRUE(Is(Cx + 50, 5, kCurX));
  EXPECT_TRUE(Is(200, Cy - 30, kCurX));
  EXPECT_TRUE(Is(Cx - 20, 5, kCurZ));
  EXPECT_TRUE(Is(200, Cy + 60, kCurZ));
  EXPECT_TRUE(Is(Cx + 50, Cy - 30, kCurX)) << "X on top of the crossing";
  // Ruler marks: the cursor triangles at the top of the bottom ruler and at the
  // right edge of the left ruler; the zero triangles in the ruler text colour.
  EXPECT_TRUE(Is(Cx + 50, H - RS + 1, kCurX));
  EXPECT_TRUE(Is(RS - 1, Cy - 30, kCurX));
  EXPECT_TRUE(Is(Cx, H - RS + 1, kRulerText));
  EXPECT_TRUE(Is(RS - 1, Cy, kRulerText));
  EXPECT_TRUE(Is(W - 3, H - 12, kRulerBack)) << "bottom ruler";
  EXPECT_TRUE(Is(3, 150, kRulerBack)) << "left ruler";
  // The corner's diagonal from (2, 217) to (17, 202).
  EXPECT_TRUE(Is(2, H - 3, kRulerText));
  EXPECT_TRUE(Is(RS - 3, H - RS + 2, kRulerText));
}

TEST_F(XYPlot, NothingIsPaintedWithoutARange) {
  const std::vector<float> a{0, 10}, b{0, 10};
  Lend(a, b);
  for (auto range : {&TXYPlot::RangeX, &TXYPlot::RangeY}) {
    p.RangeX = p.RangeY = 189;
    p.*range = 0;
    EXPECT_FALSE(Paint());
    EXPECT_TRUE(Is(Cx, Cy, kSentinel));
    EXPECT_TRUE(Is(5, 5, kSentinel));
  }
}

// --- The window on a record made by hand (no library: 128 codes half range,
// texts in codes) ---

class XYWindow : public testing::Test {
protected:
  void SetUp() override {
    r.BuffLength = 400;
    r.SamplesA.assign(400, 0.0f);
    r.SamplesB.assign(400, 0.0f);
    r.Colors.AnalogChM = kTrace;
    r.Colors.AnalogBack = kBack;
    r.Colors.AnalogGrid = kGrid;
    r.Colors.AnalogCurX = kCurX;
    r.Colors.AnalogCurY = kCurY;
    r.Colors.AnalogCurZ = kCurZ;
    w = std::make_unique<TfrmXYPlot>(r);
  }
  void Press(Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mousePress(w->XYPlot, button, mods, at);
    QTest::mouseRelease(w->XYPlot, button, mods, at);
  }
  QPoint Centre() const {
    const TXYPlot &p = *w->XYPlot;
    return {p.RulerSize + static_cast<int>(RoundHalfUp((p.width() - p.RulerSize) * 0.5)),
            static_cast<int>(RoundHalfUp((p.height() - p.RulerSize) * 0.5))};
  }
  int TracePixels() const {
    const QImage shot = w->XYPlot->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        n += shot.pixel(x, y) == ToRgb(kTrace);
    return n;
  }

  TVELK r;
  std::unique_ptr<TfrmXYPlot> w;
};

TEST_F(XYWindow, ClicksBeforeAnyPaintPlaceNoCursor) {
  // Never shown: no range and no scales.
  Press(Qt::LeftButton, Centre());
  Press(Qt::RightButton, Centre() + QPoint(30, 30));
  EXPECT_FALSE(w->XYPlot->CursorXEn);
  EXPECT_FALSE(w->XYPlot->CursorYEn);
  int32_t a = 7, b = 7;
  EXPECT_FALSE(w->XYPlot->ValuesAt(10, 10, a, b));

  // Shown but not yet painted: a range, still no scales.
  w->show();
  Press(Qt::LeftButton, Centre());
  EXPECT_FALSE(w->XYPlot->CursorXEn);
}

TEST_F(XYWindow, ClicksSetAndRemoveCursors) {
  w->show();
  EXPECT_EQ(w->XYPlot->RangeX, 256);
  EXPECT_EQ(w->XYPlot->GridDiv, 5);
  w->XYPlot->grab(); // a paint sets the scales
  // A cursor never set reads 0 on both channels; the distance of two is 0.
  EXPECT_EQ(w->pCPosChAValue->Caption(), "0V");
  EXPECT_EQ(w->pCPosChBValue->Caption(), "0V");
  EXPECT_EQ(w->pDistValue->Caption(), "0V");

  Press(Qt::LeftButton, Centre());
  EXPECT_TRUE(w->XYPlot->CursorXEn);
  EXPECT_EQ(w->XYPlot->CursorXA, 0);
  EXPECT_EQ(w->XYPlot->CursorXB, 0);
  EXPECT_EQ(w->pCPosChAValue->Caption(), "0V");
  EXPECT_EQ(w->pCPosChBValue->Caption(), "0V");

  // Right of and above the centre: A positive (stored negated), B positive.
  const double sx = w->XYPlot->PixelsPerCodeX, sy = w->XYPlot->PixelsPerCodeY;
  Press(Qt::RightButton, Centre() + QPoint(40, -20));
  EXPECT_TRUE(w->XYPlot->CursorYEn);
  EXPECT_EQ(w->XYPlot->CursorYA, RoundHalfUp(-40 / sx));
  EXPECT_EQ(w->XYPlot->CursorYB, RoundHalfUp(20 / sy));
  Press(Qt::LeftButton, Centre() + QPoint(-10, 0), Qt::ShiftModifier);
  EXPECT_TRUE(w->XYPlot->CursorZEn);
  EXPECT_EQ(w->XYPlot->CursorZA, RoundHalfUp(10 / sx));
  EXPECT_FALSE(w->XYPlot->CursorXA != 0) << "X stays where it was";

  w->CyclePosCursor(); // X -> Y
  EXPECT_EQ(w->pCPosLabel->Caption(), "Y");
  EXPECT_EQ(w->pCPosChAValue->Caption(), FormatVoltage(r, r.GainChA, -w->XYPlot->CursorYA));
  EXPECT_EQ(w->pCPosChBValue->Caption(), FormatVoltage(r, r.GainChB, w->XYPlot->CursorYB));
  EXPECT_EQ(w->pDistValue->Caption(), FormatVoltage(r, r.GainChA, std::abs(w->XYPlot->CursorYA)));
  w->ToggleDistChannel();
  EXPECT_EQ(w->pDistCh->Caption(), "B");
  EXPECT_EQ(w->pDistValue->Caption(), FormatVoltage(r, r.GainChB, std::abs(w->XYPlot->CursorYB)));

  // The cursor letters move on X, Y, Z, skipping the other one's.
  w->CycleDistCursor(0); // X -> Z (Y is the other)
  EXPECT_EQ(w->XYDistFrom, 'Z');
  w->CycleDistCursor(0); // Z -> X
  EXPECT_EQ(w->XYDistFrom, 'X');
  w->CycleDistCursor(1); // Y -> Z
  EXPECT_EQ(w->XYDistTo, 'Z');

  // A click on a ruler removes the cursor of its button.
  const TXYPlot &p = *w->XYPlot;
  Press(Qt::RightButton, QPoint(p.RulerSize + 50, p.height() - 5));
  EXPECT_FALSE(p.CursorYEn);
  EXPECT_EQ(p.CursorYA, 0);
  EXPECT_EQ(p.CursorYB, 0);
  Press(Qt::MiddleButton, QPoint(5, 40)); // the left ruler
  EXPECT_FALSE(p.CursorZEn);
  EXPECT_TRUE(p.CursorXEn);
}

TEST_F(XYWindow, PaintsTheBuffersTheRecordHoldsNow) {
  w->show();
  EXPECT_EQ(TracePixels(), 1) << "all samples at the centre";
  // A capture swaps new buffers into the record; the next paint reads them
  // without being told.
  std::vector<float> a(400), b(400);
  for (int i = 0; i < 400; ++i) {
    const double t = 2 * std::numbers::pi * i / 400;
    a[i] = static_cast<float>(80 * std::cos(t));
    b[i] = static_cast<float>(80 * std::sin(t));
  }
  r.SamplesA.swap(a);
  r.SamplesB.swap(b);
  const int circle = TracePixels();
  EXPECT_GT(circle, 300);
  EXPECT_EQ(w->XYPlot->DataA, r.SamplesA.data());
  // A record longer than its buffers: only what they hold is read.
  r.BuffLength = 100000;
  w->UpdatePlot();
  EXPECT_EQ(TracePixels(), circle);
  EXPECT_EQ(w->XYPlot->DataLength, 400u);
  // Buffers not yet made: nothing drawn.
  r.SamplesB.clear();
  EXPECT_EQ(TracePixels(), 0);
}

} // namespace
