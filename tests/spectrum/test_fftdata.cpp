// The spectrum display control painted into images: pixels are checked where
// the control puts things.
//
// Geometry of the fixture: rulers 25 | 201 | 25 pixels wide, plot 200 pixels
// high over a 20-pixel frequency ruler. 256 bins at 512 Hz (1 Hz a bin), 201
// of them visible: one pixel per bin and per hertz. FullScale 128 = RangeY:
// 200/128 pixels per code (linear), 100 dB over the plot, 2 pixels per dB (log).
#include "fftdata.h"
#include "pixels.h"
#include "spectrum.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int W = 251, H = 220, RL = 25, RR = 25, RH = 20;
constexpr int Left = RL, Bottom = H - RH; // plot; bottom exclusive
constexpr uint32_t kSentinel = 0x00123456;
constexpr uint32_t kBack = 0xFFFFFF, kGrid = 0xC0C0C0, kRulerBack = 0xF3F3F3;
constexpr uint32_t kRulerText = 0x202020, kRulerBackA = 0xE1FFFF, kRulerBackB = 0xE1FFFE;
constexpr uint32_t kColorA = 0x0000C0, kColorB = 0xC00000;
constexpr uint32_t kCurX = 0x0000FF, kCurY = 0x800000, kCurT = 0xFF00FF;

class FFTData : public testing::Test {
protected:
  void SetUp() override {
    d.resize(W, H);
    d.RulerHeight = RH;
    d.RulerWidthL = RL;
    d.RulerWidthR = RR;
    d.BackColor = kBack;
    d.GridColor = kGrid;
    d.RulerBackColor = kRulerBack;
    d.RulerTextColor = d.RulerTextAColor = d.RulerTextBColor = kRulerText;
    d.RulerBackAColor = kRulerBackA;
    d.RulerBackBColor = kRulerBackB;
    d.ColorA = kColorA;
    d.ColorB = kColorB;
    d.CursorXColor = kCurX;
    d.CursorYColor = kCurY;
    d.CursorTColor = kCurT;
    d.ShowGrid = false;
    d.PointCount = 256;
    d.SampleRate = 512;
    d.FullScale = d.RangeY = 128;
    d.VoltsPerCodeA = d.VoltsPerCodeB = 5000.0 / 128; // 5 V full scale
    d.FirstPoint = 0;
    d.VisiblePoints = 201;
    d.LogScale = false;
    d.ShowB = false;
    d.ResultSettings = d.CurrentSettings = {512, 0, 4};
    d.DataValidA = d.DataValidB = true;
    SetData(std::vector<float>(257, 0.0f));
  }

  void SetData(std::vector<float> values) {
    a = std::move(values);
    b = a;
    d.LendData(a.data(), b.data(), static_cast<uint32_t>(a.size()));
  }

  QImage Paint(bool *painted = nullptr, int w = W, int h = H) {
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    image.fill(ToRgb(kSentinel));
    QPainter p(&image);
    const bool drew = d.Render(p, QRect(0, 0, w, h), dmScreen);
    p.end();
    if (painted) *painted = drew;
    return image;
  }

  // Rows of column x holding the colour, top to bottom.
  static std::vector<int> Rows(const QImage &img, int x, uint32_t color, int from = 0,
                               int to = Bottom) {
    std::vector<int> rows;
    for (int y = from; y < to; ++y)
      if (img.pixel(x, y) == ToRgb(color)) rows.push_back(y);
    return rows;
  }
  static int CountInRow(const QImage &img, int y, uint32_t color, int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x)
      n += img.pixel(x, y) == ToRgb(color);
    return n;
  }

  std::vector<float> a, b;
  TFFTData d;
};

// A sine of 64 codes (half scale, -6.02 dB) on bin 40 through the real computation.
std::vector<float> SineSpectrum() {
  const uint32_t N = 512;
  std::vector<float> samples(N);
  for (uint32_t n = 0; n < N; ++n)
    samples[n] = static_cast<float>(64 * std::sin(2 * std::numbers::pi * 40 * n / N));
  TSpectrumRequest rq;
  rq.WinSize = 9;
  rq.Window = 0;
  TSpectrum s;
  EXPECT_EQ(ComputeSpectrum(samples.data(), nullptr, N, rq, s), TSpectrumStatus::Done);
  return std::vector<float>(s.MagA.begin(), s.MagA.end());
}

TEST_F(FFTData, SineBinInItsColumnAtLinearAndLogScale) {
  SetData(SineSpectrum());
  ASSERT_NEAR(a[40], 64.0, 1e-3);
  struct Case {
    const char *name;
    bool log;
    uint32_t first, visible;
    double offset;
    int column, peakRow;
  };
  const Case cases[] = {
      // 199 - 64 x 200/128
      {"linear", false, 0, 201, 0, Left + 40, 99},
      // 6.02 dB x 2 pixels per dB
      {"log", true, 0, 201, 0, Left + 40, 12},
      // two pixels per bin from bin 20: bin 40 at 40 pixels
      {"linear, zoomed", false, 20, 101, 0, Left + 40, 99},
      // 20 codes up: 199 - 84 x 200/128 = 67.75
      {"linear, offset", false, 0, 201, 20, Left + 40, 68},
      // raised 10 dB: (6.02 + 10) x 2
      {"log, raised 10 dB", true, 0, 201, -10, Left + 40, 32},
      // scrolled 10 dB: (6.02 - 10) x 2 = -8, above the top: the line leaves at row 0
      {"log, scrolled 10 dB", true, 0, 201, 10, Left + 40, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    d.LogScale = c.log;
    d.FirstPoint = c.first;
    d.VisiblePoints = c.visible;
    d.OffsetY = c.offset;
    const QImage img = Paint();
    const std::vector<int> rows = Rows(img, c.column, kColorA);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), c.peakRow);
    // The neighbours stay far below the peak.
    for (int dx : {-3, 3})
      for (int y : Rows(img, c.column + dx, kColorA))
        EXPECT_GT(y, c.peakRow + 40) << "column " << c.column + dx;
  }
}

TEST_F(FFTData, ZeroBinsSitOnTheFloorAndNegativeOnesKeepThePreviousRow) {
  d.LogScale = true;
  std::vector<float> v(257, 128.0f); // 0 dB: the top row
  v[10] = 0.0f;
  v[20] = -5.0f;
  SetData(v);
  const QImage img = Paint();
  EXPECT_EQ(Rows(img, Left + 5, kColorA), std::vector<int>{0});
  EXPECT_EQ(Rows(img, Left + 10, kColorA).back(), Bottom - 1);
  EXPECT_EQ(Rows(img, Left + 20, kColorA), std::vector<int>{0});
}

TEST_F(FFTData, TraceIsSolidOnlyForValidDataOfTheCurrentSettings) {
  SetData(std::vector<float>(257, 64.0f)); // a flat line on row 99
  struct Case {
    bool valid;
    TFFTSettings current;
    bool solid;
  };
  const Case cases[] = {{true, {512, 0, 4}, true},
                        {false, {512, 0, 4}, false},
                        {true, {1024, 0, 4}, false}, // size
                        {true, {512, 1, 4}, false},  // type
                        {true, {512, 0, 5}, false}}; // window
  for (const Case &c : cases) {
    d.DataValidA = c.valid;
    d.CurrentSettings = c.current;
    const int n = CountInRow(Paint(), 99, kColorA, Left, W - RR);
    if (c.solid)
      EXPECT_EQ(n, 201);
    else
      EXPECT_TRUE(n > 40 && n < 160) << n; // dotted
  }
}

TEST_F(FFTData, TracesShownAndInTheirOrder) {
  SetData(std::vector<float>(257, 64.0f));
  d.ShowB = true;
  EXPECT_EQ(CountInRow(Paint(), 99, kColorA, Left, W - RR), 201);
  d.ChannelAOnTop = false;
  EXPECT_EQ(CountInRow(Paint(), 99, kColorB, Left, W - RR), 201);
  d.ShowB = false;
  EXPECT_EQ(CountInRow(Paint(), 99, kColorA, Left, W - RR), 201);
  d.ShowA = false;
  const QImage none = Paint();
  EXPECT_EQ(CountInRow(none, 99, kColorA, Left, W - RR), 0);
  EXPECT_EQ(CountInRow(none, 99, kColorB, Left, W - RR), 0);
  // More bins in view than there are: nothing is drawn from beyond the data.
  d.ShowA = true;
  d.VisiblePoints = 300;
  EXPECT_EQ(CountInRow(Paint(), 99, kColorA, Left, W - RR), 0);
}

TEST_F(FFTData, GridAndRulers) {
  d.ShowGrid = true;
  d.LogScale = true;
  const QImage img = Paint();
  // 1 pixel per Hz: 1 Hz x 100 = a line every 100 pixels, at 0, 100 and 200 Hz.
  for (int x : {Left, Left + 100, Left + 200})
    EXPECT_GT(Rows(img, x, kGrid).size(), 50u) << x; // dotted
  for (int x : {Left + 50, Left + 150})
    EXPECT_LT(Rows(img, x, kGrid).size(), 8u) << x; // only the crossings
  // 2 pixels per dB: 1 dB x 20 = every 40 pixels (0, -20, ... -80 dB).
  for (int y : {0, 40, 80, 120, 160})
    EXPECT_GT(CountInRow(img, y, kGrid, Left, W - RR), 50) << y;
  EXPECT_LT(CountInRow(img, 60, kGrid, Left, W - RR), 8);

  // Frequency labels under their lines, none between.
  auto inked = [&](int x0, int x1, int y0, int y1, uint32_t back) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        n += img.pixel(x, y) != ToRgb(back);
    return n;
  };
  EXPECT_GT(inked(Left + 90, Left + 111, Bottom, H, kRulerBack), 10);
  EXPECT_EQ(inked(Left + 40, Left + 61, Bottom, H, kRulerBack), 0);
  // Level labels beside the grid rows on both rulers, with the unit at the top.
  EXPECT_GT(inked(0, RL, 36, 45, kRulerBackA), 5);
  EXPECT_EQ(inked(0, RL, 55, 66, kRulerBackA), 0);
  EXPECT_GT(inked(W - RR, W, 36, 45, kRulerBackB), 5);
  EXPECT_GT(inked(0, RL, 0, 10, kRulerBackA), 5);

  // Linear, both channels at different scales: no horizontal lines.
  d.LogScale = false;
  d.ShowB = true;
  d.VoltsPerCodeB = 2 * d.VoltsPerCodeA;
  const QImage lin = Paint();
  for (int y = 0; y < Bottom; ++y)
    EXPECT_LT(CountInRow(lin, y, kGrid, Left, W - RR), 10) << y;
  // One scale: 5 V over 200 px = 40 px/V, 1 V x ... every 40 px from the bottom row.
  d.VoltsPerCodeB = d.VoltsPerCodeA;
  const QImage one = Paint();
  EXPECT_GT(CountInRow(one, Bottom - 1 - 40, kGrid, Left, W - RR), 50);
}

TEST_F(FFTData, AxisStepsAndLabels) {
  struct Case {
    double ppu, lo, hi;
    bool fractions, valid;
    double step;
  };
  const Case cases[] = {
      {1, 75, 100, false, true, 100},       // 1 px/Hz: x100
      {0.01, 75, 100, false, true, 10000},  // 1000 Hz = 10 px: x10
      {200, 75, 100, false, true, 0.5},     // 200 px/Hz: halved
      {2, 35, 100, true, true, 20},         // 2 px/dB: x20
      {5000, 35, 100, true, true, 0.01},    // fractions below 1: 5 px x 10
      {0, 75, 100, false, false, 0},        // no scale: no lines
      {-3, 75, 100, false, false, 0},       //
      {INFINITY, 75, 100, false, false, 0}, //
      {NAN, 75, 100, true, false, 0},       //
      {1e-320, 75, 100, false, false, 0},   // too small for any step
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ppu);
    const TAxisStep s = AxisStep(c.ppu, c.lo, c.hi, c.fractions);
    EXPECT_EQ(s.Valid, c.valid);
    if (c.valid) {
      EXPECT_NEAR(s.Step, c.step, c.step * 1e-12);
    }
  }
  EXPECT_EQ(FrequencyLabel(2500, AxisStep(0.1, 75, 100, false)), "2.5kHz");
  EXPECT_EQ(FrequencyLabel(100, AxisStep(1, 75, 100, false)), "100.0Hz");
  EXPECT_EQ(FrequencyLabel(12.5e6, AxisStep(1e-5, 75, 100, false)), "12.5MHz");
  EXPECT_EQ(FrequencyLabel(0.02, AxisStep(5000, 75, 100, false)), "0.02Hz");
}

// Frequency labels never run into each other, also where the last one is
// moved inside the ruler: no run of text columns is longer than one label.
TEST_F(FFTData, FrequencyLabelsNeverTouch) {
  d.SampleRate = 1e6; // up to 500 kHz: labels like "450.0kHz"
  d.VisiblePoints = d.PointCount;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(9);
  font.setBold(true);
  const int widest = QFontMetrics(font).horizontalAdvance(QStringLiteral("500.0kHz"));
  // The steps of the axis allow lines 60 pixels apart (a 1.2-pixel step times
  // 50), less than a label and a half.
  for (int w = 180; w <= 760; w += 4) {
    SCOPED_TRACE(w);
    d.resize(w, H);
    const QImage image = Paint(nullptr, w, H);
    // Runs of columns with text, a blank column inside a label bridged.
    int run = 0, blank = 2, longest = 0, texts = 0;
    for (int x = RL; x < w - RR; ++x) {
      bool text = false;
      for (int y = Bottom + 4; y < H; ++y)
        text |= image.pixel(x, y) != ToRgb(kRulerBack);
      if (text) {
        if (blank > 1) {
          run = 0;
          ++texts;
        }
        run += blank <= 1 ? blank + 1 : 1;
        blank = 0;
      } else {
        ++blank;
      }
      longest = std::max(longest, run);
    }
    EXPECT_GE(texts, 2);
    EXPECT_LE(longest, widest + 1);
  }
}

TEST_F(FFTData, DecibelTextsCarryTheirOwnSign) {
  struct Case {
    double magnitude;
    const char *text;
  };
  const Case cases[] = {{128 * std::pow(10.0, 2.1 / 20), "2.1dB"}, // above full scale
                        {64, "-6.02dB"},
                        {128, "0dB"},
                        {127.999, "0dB"}, // -0.0001 rounds to 0, no "-0"
                        {12.8, "-20dB"},
                        {0, "?dB"},
                        {-1, "?dB"},
                        {NAN, "?dB"}};
  for (const Case &c : cases)
    EXPECT_EQ(LevelText(c.magnitude, 128), c.text) << c.magnitude;
  EXPECT_EQ(LevelText(64, 0), "?dB");
  EXPECT_EQ(DecibelLabel(-20, 20), "-20");
  EXPECT_EQ(DecibelLabel(10, 10), "10");
  EXPECT_EQ(DecibelLabel(2.5, 0.5), "2.5");
  EXPECT_EQ(DecibelLabel(-0.0, 1), "0");
  EXPECT_EQ(DecibelLabel(-0.04, 0.1), "0.0");

  // A view raised 10 dB above full scale (the top at +10 dB): the lines of
  // 0 and -20 dB 20 and 60 rows down, none on the top row.
  d.LogScale = true;
  d.ShowGrid = true;
  d.OffsetY = -10;
  const QImage img = Paint();
  EXPECT_LT(CountInRow(img, 0, kGrid, Left + 1, W - RR), 8);
  EXPECT_GT(CountInRow(img, 20, kGrid, Left + 1, W - RR), 50);
  EXPECT_GT(CountInRow(img, 60, kGrid, Left + 1, W - RR), 50);
}

TEST_F(FFTData, CursorLines) {
  d.ShowA = false; // the zero trace would cover the bottom row
  d.CursorXEn = d.CursorYEn = d.CursorTEn = true;
  d.CursorXBin = 50;
  d.CursorYBin = 150;
  d.CursorTBin = 100;
  QImage img = Paint();
  EXPECT_EQ(Rows(img, Left + 50, kCurX).size(), size_t(Bottom));
  EXPECT_EQ(Rows(img, Left + 150, kCurY).size(), size_t(Bottom));
  EXPECT_EQ(Rows(img, Left + 100, kCurT).size(), size_t(Bottom));
  // Zoomed from bin 40 at two pixels a bin; Y out of view is not drawn at an edge.
  d.FirstPoint = 40;
  d.VisiblePoints = 101;
  img = Paint();
  EXPECT_EQ(Rows(img, Left + 20, kCurX).size(), size_t(Bottom));
  EXPECT_EQ(Rows(img, Left + 120, kCurT).size(), size_t(Bottom));
  for (int x = Left; x < W - RR; ++x)
    EXPECT_TRUE(Rows(img, x, kCurY).empty()) << x;
  // Disabled cursors are not drawn.
  d.CursorXEn = false;
  EXPECT_TRUE(Rows(Paint(), Left + 20, kCurX).empty());
}

TEST_F(FFTData, DegenerateSizesAndScalesPaintWithoutHanging) {
  d.ShowGrid = true;
  d.ShowB = true;
  d.CursorXEn = true;
  SetData(SineSpectrum());
  struct Case {
    const char *name;
    int w, h;
    double rate;
    uint32_t points, visible;
    bool log;
  };
  const Case cases[] = {
      {"no area", 0, 0, 512, 256, 201, true},
      {"one pixel", 1, 1, 512, 256, 201, false},
      {"rulers only", RL + RR, H, 512, 256, 201, true},
      {"plot one column", RL + RR + 1, H, 512, 256, 201, true},
      {"ruler height only", W, RH, 512, 256, 201, false},
      {"one row", W, RH + 1, 512, 256, 201, true},
      {"no rate", W, H, 0, 256, 201, true},
      {"negative rate", W, H, -512, 256, 201, false},
      {"endless rate", W, H, INFINITY, 256, 201, true},
      {"rate not a number", W, H, NAN, 256, 201, false},
      {"tiny rate", W, H, 1e-300, 256, 201, true},
      {"huge rate", W, H, 1e300, 256, 201, false},
      {"one bin visible", W, H, 512, 256, 1, true},
      {"no bins", W, H, 512, 0, 1, false},
      {"huge image", 8000, 300, 512, 256, 201, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    d.SampleRate = c.rate;
    d.PointCount = c.points;
    d.VisiblePoints = c.visible;
    d.LogScale = c.log;
    bool painted = false;
    const QImage img = Paint(&painted, c.w, c.h);
    EXPECT_TRUE(painted);
  }
  // Nothing to draw: no bins in view, no range, locked.
  d.SampleRate = 512;
  d.PointCount = 256;
  for (int k = 0; k < 3; ++k) {
    d.VisiblePoints = k == 0 ? 0 : 201;
    d.RangeY = k == 1 ? 0 : 128;
    d.PaintLocked = k == 2;
    bool painted = true;
    const QImage img = Paint(&painted);
    EXPECT_FALSE(painted);
    EXPECT_EQ(img.pixel(W / 2, H / 2), ToRgb(kSentinel));
  }
}

TEST_F(FFTData, PrintedOnWhiteWithAFrameAndWideTraces) {
  SetData(std::vector<float>(257, 64.0f));
  d.ShowGrid = true;
  d.BackColor = 0x000000; // the screen background is not printed
  QImage page(1200, 800, QImage::Format_RGB32);
  page.setDotsPerMeterX(11811); // 300 dpi
  page.setDotsPerMeterY(11811);
  page.fill(ToRgb(kSentinel));
  QImage screen(10, 10, QImage::Format_RGB32); // 96 dpi
  screen.setDotsPerMeterX(3780);
  screen.setDotsPerMeterY(3780);
  QPainter p(&page);
  d.Print(p, page.rect(), 1, &screen);
  p.end();
  // Rulers of 60 dots (one fifth of an inch): the plot spans 60 .. 1199 x 0 .. 739.
  const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  EXPECT_EQ(page.pixel(60, 300), black);
  EXPECT_EQ(page.pixel(1199, 300), black);
  EXPECT_EQ(page.pixel(600, 739), black);
  EXPECT_EQ(page.pixel(600, 0), black);
  EXPECT_EQ(page.pixel(101, 701), white);
  // The flat trace half way up (64 of 128 codes), five dots thick.
  int thick = 0;
  for (int y = 300; y < 440; ++y)
    thick += page.pixel(600, y) == ToRgb(kColorA);
  EXPECT_EQ(thick, 5);
}

TEST_F(FFTData, MouseOverPlotRulerAndCorner) {
  d.VisiblePoints = 101; // two pixels a bin
  d.FirstPoint = 10;
  int downX = -1, downY = -1;
  Qt::MouseButtons downButtons, rulerButtons;
  int rulerClicks = 0;
  d.OnMouseDown = [&](Qt::MouseButtons bt, Qt::KeyboardModifiers, int x, int y) {
    downButtons = bt;
    downX = x;
    downY = y;
  };
  d.OnRulerClick = [&](Qt::MouseButtons bt) {
    rulerButtons = bt;
    ++rulerClicks;
  };
  QTest::mouseClick(&d, Qt::RightButton, {}, QPoint(Left + 40, 30));
  EXPECT_EQ(downX, 40);
  EXPECT_EQ(downY, 30);
  EXPECT_EQ(downButtons, Qt::RightButton);
  EXPECT_EQ(d.BinAt(downX), 30u);
  EXPECT_EQ(d.BinAt(-100), 0u);
  EXPECT_EQ(d.BinAt(100000), 256u);
  QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(Left + 40, Bottom + 5));
  EXPECT_EQ(rulerClicks, 1);
  EXPECT_EQ(rulerButtons, Qt::LeftButton);
  EXPECT_EQ(downX, 40); // not a plot press
  EXPECT_TRUE(d.ChannelAOnTop);
  QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(5, Bottom + 5));
  EXPECT_FALSE(d.ChannelAOnTop);
  EXPECT_EQ(rulerClicks, 1);
}

} // namespace
