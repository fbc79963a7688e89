// The digital display control painted into images: pixels are checked where the
// control puts things.
//
// Geometry of the fixture: 201 pixels wide, rows of 30 pixels over a 20-pixel
// ruler. 201 visible samples give one pixel per sample; in row n the high level
// is at y = 30n + 5, the low level at 30n + 25, the middle at 30n + 15.
#include "digitaldata.h"
#include "pixels.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 201, RowH = 30, RH = 20, Rows = 3, H = Rows * RowH + RH, RulerTop = H - RH;
constexpr uint32_t kSentinel = 0x00123456;
constexpr uint32_t kBack = 0xFFFFFF, kGrid = 0xC0C0C0, kRulerBack = 0xF0F0F0, kRulerText = 0x606060;
constexpr uint32_t kCurX = 0x0000FF, kCurY = 0x800000, kCurZ = 0x008000, kCurT = 0xFF00FF;

uint32_t ChColor(int ch) {
  return 0x0000C0u | static_cast<uint32_t>(ch) << 16;
}
uint32_t IntpColor(int slot) {
  return 0x00A000u | static_cast<uint32_t>(slot);
}
constexpr uint32_t Ch(int ch) {
  return 0x1400u | static_cast<uint32_t>(ch);
}
constexpr uint32_t Intp(int slot, bool expanded = false) {
  return 0x1800u | static_cast<uint32_t>(32 + slot) | (expanded ? 0x100u : 0u);
}
constexpr uint32_t Member(int ch) {
  return 0x1C00u | static_cast<uint32_t>(ch);
}
int Y1(int row) {
  return row * RowH + 5;
}
int Y0(int row) {
  return row * RowH + 25;
}
int Ym(int row) {
  return row * RowH + 15;
}

class DigitalData : public testing::Test {
protected:
  void SetUp() override {
    d.resize(W, H);
    d.RulerHeight = RH;
    d.BackColor = kBack;
    d.GridColor = kGrid;
    d.RulerBackColor = kRulerBack;
    d.RulerTextColor = kRulerText;
    d.CursorXColor = kCurX;
    d.CursorYColor = kCurY;
    d.CursorZColor = kCurZ;
    d.CursorTColor = kCurT;
    d.CursorTEn = false;
    d.ShowGrid = false;
    d.SampleRate = 0;
    for (int i = 0; i < kMaxChannels; ++i)
      chColors[i] = ChColor(i);
    for (int i = 0; i < kMaxInterpreters; ++i)
      intpColors[i] = IntpColor(i);
    rowHeights.fill(RowH);
    d.ChColors = chColors.data();
    d.IntpColors = intpColors.data();
    d.RowHeights = rowHeights.data();
    d.IntpDefs = &defs;
    d.IntpData = &words;
    Config({Ch(0), Ch(3), Ch(5)});
    SetSamples(201, 0);
  }

  void Config(std::initializer_list<uint32_t> list) {
    config.fill(0);
    std::copy(list.begin(), list.end(), config.begin());
    d.ChConfig = config.data();
    d.ChConfigCount = kChConfigCount;
  }

  void SetSamples(uint32_t count, uint32_t value) {
    s.assign(count, value);
    d.Data = s.data();
    d.SampleCount = d.VisibleSamples = count;
    d.FirstSample = 0;
  }

  // A bus (width bits, display mode) or an RS-232 decoder in slot 0.
  void Interpreter(uint8_t type, int width, uint8_t mode, std::vector<uint32_t> w) {
    defs[0] = std::make_unique<TIntpDef>();
    defs[0]->Type = type;
    defs[0]->Bus.Width = width;
    defs[0]->Bus.DispMode = defs[0]->RS232.DispMode = mode;
    words[0] = std::move(w);
  }

  QImage Paint(int width = W, int height = H) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(ToRgb(kSentinel));
    QPainter p(&image);
    d.Render(p, QRect(0, 0, width, height), dmScreen);
    p.end();
    Save(image);
    return image;
  }

  // VELK_TEST_IMAGES=FOLDER keeps the pictures for a look.
  static void Save(const QImage &image, const char *suffix = "") {
    if (const char *dir = std::getenv("VELK_TEST_IMAGES"))
      image.save(QString::fromLocal8Bit(dir) + "/" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + suffix + ".png");
  }

  static bool Is(const QImage &image, int x, int y, uint32_t bgr) {
    return image.pixel(x, y) == ToRgb(bgr);
  }
  static int Count(const QImage &image, int l, int t, int r, int b, uint32_t bgr) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        n += Is(image, x, y, bgr);
    return n;
  }
  // Columns of a row where the colour shows (a trace's footprint).
  static std::vector<int> Columns(const QImage &image, int row, uint32_t bgr) {
    std::vector<int> cols;
    for (int x = 0; x < image.width(); ++x)
      if (Count(image, x, row * RowH, x + 1, row * RowH + RowH, bgr) > 0) cols.push_back(x);
    return cols;
  }

  TDigitalData d;
  std::vector<uint32_t> s;
  std::array<uint32_t, kChConfigCount> config{};
  std::array<int32_t, kChConfigCount> rowHeights{};
  std::array<uint32_t, kMaxChannels> chColors{};
  std::array<uint32_t, kMaxInterpreters> intpColors{};
  TIntpDefs defs;
  std::array<std::vector<uint32_t>, kMaxInterpreters> words;
};

TEST_F(DigitalData, ChannelLevelsAndStepEdges) {
  // Channel 0 high over samples 50-119, channel 3 (second row) high from 150.
  for (uint32_t i = 0; i < 201; ++i)
    s[i] = (i >= 50 && i < 120 ? 1u : 0u) | (i >= 150 ? 8u : 0u);
  const QImage image = Paint();
  ASSERT_DOUBLE_EQ(d.PixelsPerSample, 1.0);
  const struct {
    int x, y;
    uint32_t color;
  } expected[] = {
      {10, Y0(0), ChColor(0)},  {10, Y1(0), kBack},       {80, Y1(0), ChColor(0)},
      {80, Y0(0), kBack},       {50, Ym(0), ChColor(0)},  {49, Ym(0), kBack},
      {51, Ym(0), kBack},       {120, Ym(0), ChColor(0)}, {140, Y0(0), ChColor(0)},
      {100, Y0(1), ChColor(3)}, {150, Ym(1), ChColor(3)}, {190, Y1(1), ChColor(3)},
      {100, Ym(2), kBack},      {100, Y0(2), ChColor(5)}, {100, RulerTop + 5, kRulerBack},
  };
  for (const auto &e : expected)
    EXPECT_TRUE(Is(image, e.x, e.y, e.color)) << e.x << "," << e.y;
  // The edges run the whole way from one level to the other.
  EXPECT_EQ(Count(image, 50, Y1(0), 51, Y0(0) + 1, ChColor(0)), Y0(0) - Y1(0) + 1);
  EXPECT_EQ(Count(image, 0, 0, W, H, ChColor(0)), 201 + 2 * (Y0(0) - Y1(0)));
}

TEST_F(DigitalData, WidgetPaintsThePictureOfRender) {
  for (uint32_t i = 0; i < 201; ++i)
    s[i] = i * 7;
  d.SampleRate = 1000;
  d.ShowGrid = d.CursorTEn = true;
  const QImage rendered = Paint();
  const QImage grabbed = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), rendered.size());
  EXPECT_TRUE(grabbed == rendered);
}

TEST_F(DigitalData, OneSamplePulseAtZoomAllIsASpike) {
  // 524288 samples into 201 columns: channel 3 has a single one-sample pulse,
  // channel 0 a level change; with the index and by scanning alike.
  for (const bool indexed : {true, false})
    for (const uint32_t at : {1u, 4096u, 300001u, 524286u}) {
      SetSamples(524288, 0);
      s[at] = 8;
      for (uint32_t i = 200000; i < s.size(); ++i)
        s[i] |= 1;
      TLogicIndex index;
      index.Build(s.data(), 524288);
      d.Index = indexed ? &index : nullptr;
      const QImage image = Paint();
      const std::vector<int> high = Columns(image, 1, ChColor(3));
      ASSERT_EQ(high.size(), 201u) << at;
      EXPECT_EQ(Count(image, 0, Y1(1), W, Y1(1) + 1, ChColor(3)), 1)
          << at << (indexed ? " indexed" : " scanned") << ": one column reaches the high level";
      const int spike =
          static_cast<int>(std::find_if(high.begin(), high.end(),
                                        [&](int x) { return Is(image, x, Y1(1), ChColor(3)); }) -
                           high.begin());
      EXPECT_EQ(Count(image, spike, Y1(1), spike + 1, Y0(1) + 1, ChColor(3)), Y0(1) - Y1(1) + 1);
      EXPECT_NEAR(spike, at / (524288.0 / 201), 1.0) << at;
      // The level change is one edge, not a spike.
      EXPECT_EQ(Count(image, 0, Ym(0), W, Ym(0) + 1, ChColor(0)), 1) << at;
    }
}

TEST_F(DigitalData, ChannelFasterThanAColumnFillsEveryColumn) {
  // Counter bits of periods 2 to 512 samples at 2608 samples per column: the
  // channel changes in every column, so every column shows both levels joined.
  SetSamples(524288, 0);
  for (uint32_t i = 0; i < s.size(); ++i)
    s[i] = i;
  TLogicIndex index;
  index.Build(s.data(), 524288);
  for (const bool indexed : {true, false})
    for (const int bit : {0, 4, 5, 8}) {
      Config({Ch(bit)});
      d.Index = indexed ? &index : nullptr;
      const QImage image = Paint();
      int full = 0;
      for (int x = 0; x < W; ++x)
        full += Count(image, x, Y1(0), x + 1, Y0(0) + 1, ChColor(bit)) == Y0(0) - Y1(0) + 1;
      EXPECT_EQ(full, W) << "bit " << bit << (indexed ? " indexed" : " scanned");
    }
}

TEST_F(DigitalData, ColumnsFromTheIndexMatchTheScan) {
  // Random channels of all speeds: the picture is the same with and without the index.
  SetSamples(40000, 0);
  uint32_t seed = 3, level = 0;
  for (uint32_t &v : s) {
    seed = seed * 1103515245u + 12345u;
    level ^= (seed >> 8) & (seed >> 16) & 0x29u;
    v = level;
  }
  Config({Ch(0), Ch(3), Ch(5)});
  for (uint32_t first : {0u, 777u}) {
    d.FirstSample = first;
    d.VisibleSamples = 40000 - first - 333;
    d.Index = nullptr;
    const QImage scanned = Paint();
    TLogicIndex index;
    index.Build(s.data(), 40000);
    d.Index = &index;
    const QImage indexed = Paint();
    EXPECT_TRUE(scanned == indexed) << first;
    d.Index = nullptr;
  }
}

TEST_F(DigitalData, FilledRunsArePixelForPixelTheStrokes) {
  // Channels of every speed, some changing in every column at zoom-all: the
  // runs drawn as blocks give exactly the picture of one stroke per column.
  SetSamples(40000, 0);
  for (uint32_t i = 0; i < 40000; ++i)
    s[i] = i ^ (i >> 7 & 0x100u);
  s[12345] |= 0x80000u; // a one-sample pulse
  Config({Ch(0), Ch(2), Ch(5), Ch(8), Ch(12), Ch(19)});
  TLogicIndex index;
  index.Build(s.data(), 40000);
  d.Index = &index;
  for (uint32_t visible : {40000u, 3000u, 900u}) {
    d.VisibleSamples = visible;
    d.FillChangedRuns = false;
    const QImage strokes = Paint();
    d.FillChangedRuns = true;
    const QImage filled = Paint();
    EXPECT_TRUE(strokes == filled) << visible;
  }
}

TEST_F(DigitalData, CursorsOrderAndPlaces) {
  d.CursorXEn = d.CursorYEn = d.CursorZEn = d.CursorTEn = true;
  d.CursorXPos = d.CursorYPos = 60;
  d.CursorZPos = 100;
  d.CursorTPos = 140;
  const QImage image = Paint();
  EXPECT_TRUE(Is(image, 60, 10, kCurX)) << "X is drawn last, over Y";
  EXPECT_TRUE(Is(image, 60, Y0(0), kCurX)) << "cursor lines cover the traces";
  EXPECT_TRUE(Is(image, 100, 40, kCurZ));
  EXPECT_TRUE(Is(image, 140, 10, kCurT));
  EXPECT_TRUE(Is(image, 140, Y0(0), ChColor(0))) << "traces cover the T line";
  EXPECT_EQ(Count(image, 0, 0, W, 1, kCurY), 0);

  // Cursors outside the view draw nothing, however far they are.
  d.FirstSample = 0;
  d.CursorXPos = 0xFFFFFFFFu;
  d.CursorZPos = 201;
  d.FirstSample = 50;
  d.CursorTPos = 10;
  d.SampleCount = 400;
  s.resize(400);
  d.Data = s.data();
  const QImage moved = Paint();
  EXPECT_EQ(Count(moved, 0, 0, W, H, kCurX), 0);
  EXPECT_EQ(Count(moved, 0, 0, W, H, kCurT), 0);
  EXPECT_TRUE(Is(moved, 151, 10, kCurZ));
}

TEST_F(DigitalData, DottedWhileTheRecordDoesNotMatchTheSettings) {
  for (const bool valid : {true, false}) {
    d.DataValid = valid;
    const int n = Count(Paint(), 10, Y0(0), 110, Y0(0) + 1, ChColor(0));
    if (valid)
      EXPECT_EQ(n, 100);
    else
      EXPECT_TRUE(n > 30 && n < 70) << n << " of 100 pixels along the level";
  }
}

TEST_F(DigitalData, BusTextsOnlyWhereTheyFit) {
  // Bus values: one cell of 120 samples, then cells of 8 samples. Text pixels
  // are what a bus with text has and the same bus of 17 bits (no text in
  // hexadecimal) has not.
  std::vector<uint32_t> w(201);
  for (uint32_t i = 0; i < 201; ++i)
    w[i] = i < 20 ? 0x1 : i < 140 ? 0xA5 : 0x10 + (i - 140) / 8;
  Config({Intp(0), Ch(3)});
  auto textPixels = [&](uint8_t mode, int l, int r) {
    Interpreter(kIntpBus, 8, mode, w);
    const QImage with = Paint();
    Interpreter(kIntpBus, 17, 0, w);
    const QImage without = Paint();
    int n = 0;
    for (int y = 0; y < RowH; ++y)
      for (int x = l; x < r; ++x)
        n += with.pixel(x, y) != without.pixel(x, y);
    return n;
  };
  const struct {
    const char *name;
    uint8_t mode;
    int l, r;
    bool text;
  } cases[] = {
      {"wide cell, hexadecimal", 0, 20, 140, true},
      {"wide cell, decimal", 1, 20, 140, true},
      {"wide cell, ASCII", 2, 20, 140, true},
      {"narrow cells, hexadecimal", 0, 141, 200, false},
      {"narrow cells, decimal", 1, 141, 200, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(textPixels(c.mode, c.l, c.r) > 0, c.text) << c.name;

  // The wide cell is a closed hexagon: points at the middle on both ends, the
  // levels between.
  Interpreter(kIntpBus, 8, 0, w);
  const QImage image = Paint();
  EXPECT_TRUE(Is(image, 20, Ym(0), IntpColor(0)));
  EXPECT_TRUE(Is(image, 140, Ym(0), IntpColor(0)));
  EXPECT_FALSE(Is(image, 20, Y1(0), IntpColor(0)));
  EXPECT_TRUE(Is(image, 60, Y1(0), IntpColor(0)));
  EXPECT_TRUE(Is(image, 60, Y0(0), IntpColor(0)));
}

TEST_F(DigitalData, ValueOverTheWholeViewIsTwoLinesWithItsText) {
  Config({Intp(0)});
  Interpreter(kIntpBus, 4, 0, std::vector<uint32_t>(201, 0x7));
  const QImage image = Paint();
  EXPECT_EQ(Count(image, 0, Y1(0), W, Y1(0) + 1, IntpColor(0)), W);
  EXPECT_EQ(Count(image, 0, Y0(0), W, Y0(0) + 1, IntpColor(0)), W);
  // The text "7" sits around the middle column.
  const int between = (Y0(0) - Y1(0) - 3) * 11;
  EXPECT_LT(Count(image, 95, Y1(0) + 2, 106, Y0(0) - 1, kBack), between);
  EXPECT_EQ(Count(image, 0, Y1(0) + 2, 90, Y0(0) - 1, kBack), 90 * (Y0(0) - Y1(0) - 3));
}

TEST_F(DigitalData, SerialIdleLineCharactersAndFramingErrors) {
  // Idle 0-39, 'A' 40-99, 'A' again 100-139 (bit 30), idle 140-149, 0x55
  // with a framing error 150-200.
  std::vector<uint32_t> w(201, 0);
  for (uint32_t i = 40; i < 140; ++i)
    w[i] = kIntpInFrame | 'A' | (i == 100 ? kIntpRepeated : 0u);
  for (uint32_t i = 150; i < 201; ++i)
    w[i] = kIntpInFrame | kIntpFramingError | 0x55;
  Config({Intp(0)});
  Interpreter(kIntpRS232, 0, 0, w);
  const QImage image = Paint();
  EXPECT_EQ(Count(image, 0, Ym(0), 40, Ym(0) + 1, IntpColor(0)), 40) << "idle line";
  EXPECT_EQ(Count(image, 0, Y1(0), 40, Y1(0) + 1, IntpColor(0)), 0);
  EXPECT_EQ(Count(image, 141, Ym(0), 150, Ym(0) + 1, IntpColor(0)), 9);
  // Two cells for the repeated character: their ends meet at the middle.
  EXPECT_TRUE(Is(image, 100, Ym(0), IntpColor(0)));
  EXPECT_FALSE(Is(image, 100, Y1(0), IntpColor(0)));

  // The texts: "41" twice and "ERR", measured by the extent of their pixels
  // (smoothed: all that is not background).
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  const QFontMetrics fm(font, &image);
  auto textWidth = [&](int l, int r) {
    int lo = r, hi = l - 1;
    for (int x = l; x < r; ++x)
      if (Count(image, x, Y1(0) + 2, x + 1, Y0(0) - 1, kBack) < Y0(0) - Y1(0) - 3) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    return hi - lo + 1;
  };
  EXPECT_NEAR(textWidth(45, 96), fm.boundingRect(QStringLiteral("41")).width(), 2);
  EXPECT_NEAR(textWidth(155, 196), fm.boundingRect(QStringLiteral("ERR")).width(), 2);
}

TEST_F(DigitalData, NarrowCellsMergeIntoABand) {
  // A counter bus at 16 samples per pixel: every cell is far below a pixel.
  SetSamples(16 * 200 + 1, 0);
  std::vector<uint32_t> w(s.size());
  for (uint32_t i = 0; i < w.size(); ++i)
    w[i] = i & 0xFF;
  Config({Intp(0)});
  Interpreter(kIntpBus, 8, 0, w);
  TLogicIndex index;
  index.Build(s.data(), static_cast<uint32_t>(s.size()));
  index.BuildInterpreter(0, words[0]);
  for (const bool indexed : {false, true}) {
    d.Index = indexed ? &index : nullptr;
    const QImage image = Paint();
    EXPECT_GE(Count(image, 0, Y1(0), W, Y1(0) + 1, IntpColor(0)), W - 1) << indexed;
    EXPECT_GE(Count(image, 0, Y0(0), W, Y0(0) + 1, IntpColor(0)), W - 1) << indexed;
    const int inside = Count(image, 0, Y1(0) + 1, W, Y0(0), IntpColor(0));
    EXPECT_GT(inside, W * (Y0(0) - Y1(0) - 1) / 4) << indexed << ": the band is filled";
  }
}

TEST_F(DigitalData, IndexedCellsMatchTheWalk) {
  // Cells of every width from 1 to 40 samples at 0.25 and 2 pixels per sample.
  std::vector<uint32_t> w;
  for (uint32_t len = 1, v = 0; w.size() < 3000; ++len, ++v)
    for (uint32_t k = 0; k < len % 40 + 1; ++k)
      w.push_back(kIntpInFrame | (v & 0xFF) | (k == 0 && v % 5 == 0 ? kIntpRepeated : 0u));
  for (uint32_t i = 0; i < w.size(); i += 97)
    w[i] = 0;
  SetSamples(static_cast<uint32_t>(w.size()), 0);
  Config({Intp(0)});
  for (const uint8_t type : {kIntpBus, kIntpRS232})
    for (const uint32_t visible : {801u, 101u}) {
      Interpreter(type, 8, 0, w);
      d.FirstSample = 37;
      d.VisibleSamples = visible;
      d.Index = nullptr;
      const QImage walked = Paint();
      TLogicIndex index;
      index.Build(s.data(), static_cast<uint32_t>(s.size()));
      index.BuildInterpreter(0, words[0]);
      d.Index = &index;
      const QImage indexed = Paint();
      EXPECT_TRUE(walked == indexed) << int(type) << " " << visible;
      Save(walked, "_walked");
    }
}

TEST_F(DigitalData, NothingPastTheEndOfTheRecord) {
  for (uint32_t i = 0; i < 201; ++i)
    s[i] = i % 20 < 10 ? 1 : 0;
  std::vector<uint32_t> w(201, 0x3);
  Config({Ch(0), Intp(0)});
  Interpreter(kIntpBus, 4, 0, w);
  d.SampleCount = 100; // the view goes on to 201
  const QImage image = Paint();
  EXPECT_GT(Count(image, 0, 0, 100, RowH, ChColor(0)), 0);
  EXPECT_EQ(Count(image, 102, 0, W, H, ChColor(0)), 0);
  EXPECT_EQ(Count(image, 102, 0, W, H, IntpColor(0)), 0);
  // A first sample at or past the end: no trace at all.
  d.FirstSample = 100;
  const QImage after = Paint();
  EXPECT_EQ(Count(after, 0, 0, W, H, ChColor(0)), 0);
  EXPECT_EQ(Count(after, 0, 0, W, H, IntpColor(0)), 0);
}

TEST_F(DigitalData, DegenerateViewsPaintWithoutTraces) {
  for (uint32_t i = 0; i < 201; ++i)
    s[i] = i & 1;
  const struct {
    const char *name;
    uint32_t visible, first, count;
    int width;
    bool data, traces;
  } cases[] = {
      {"VisibleSamples 0 is painted as 2", 0, 0, 201, W, true, true},
      {"one visible sample", 1, 0, 201, W, true, false},
      {"a control one pixel wide", 201, 0, 201, 1, true, false},
      {"a control without width", 201, 0, 201, 0, true, false},
      {"no samples", 201, 0, 0, W, true, false},
      {"no buffer", 201, 0, 201, W, false, false},
      {"first sample past the end", 201, 500, 201, W, true, false},
  };
  for (const auto &c : cases) {
    d.VisibleSamples = c.visible;
    d.FirstSample = c.first;
    d.SampleCount = c.count;
    d.Data = c.data ? s.data() : nullptr;
    d.CursorTEn = true;
    d.SampleRate = 1000;
    const QImage image = Paint(c.width, H);
    EXPECT_EQ(Count(image, 0, 0, image.width(), H, ChColor(0)) > 0, c.traces) << c.name;
    if (c.visible == 0) {
      EXPECT_DOUBLE_EQ(d.PixelsPerSample, 200.0) << c.name;
    }
  }
}

TEST_F(DigitalData, RowsOfChannelsNotSampledKeepTheirPlace) {
  for (uint32_t &v : s)
    v = 0xFFFFFFFF;
  Config({Ch(20), Ch(3), Ch(17)});
  d.UsableChannels = 16;
  const QImage image = Paint();
  EXPECT_EQ(Count(image, 0, 0, W, H, ChColor(20)), 0);
  EXPECT_EQ(Count(image, 0, 0, W, H, ChColor(17)), 0);
  EXPECT_EQ(Count(image, 0, Y1(1), W, Y1(1) + 1, ChColor(3)), W) << "channel 3 in the second row";
}

TEST_F(DigitalData, RowsFollowTheChannelConfiguration) {
  // A hidden channel, an expanded bus with its members, an absent channel and a
  // collapsed bus whose members take no row; words past 32 are walked too.
  for (uint32_t &v : s)
    v = 0xFFFFFFFF;
  Config({Ch(1) | 0x100, Intp(0, true), Member(4), Member(6), 0x1000 | 9, Intp(1), Member(7),
          Member(8)});
  config[36] = Ch(30);
  Interpreter(kIntpBus, 2, 0, std::vector<uint32_t>(201, 1));
  defs[1] = std::make_unique<TIntpDef>(*defs[0]);
  words[1] = words[0];
  d.resize(W, 5 * RowH + RH);
  const QImage image = Paint(W, 5 * RowH + RH);
  EXPECT_EQ(Columns(image, 0, IntpColor(0)).size(), static_cast<size_t>(W));
  EXPECT_TRUE(Is(image, 50, Y1(1), ChColor(4)));
  EXPECT_TRUE(Is(image, 50, Y1(2), ChColor(6)));
  EXPECT_EQ(Columns(image, 3, IntpColor(1)).size(), static_cast<size_t>(W));
  EXPECT_TRUE(Is(image, 50, Y1(4), ChColor(30)));
  for (int ch : {1, 7, 8, 9})
    EXPECT_EQ(Count(image, 0, 0, W, image.height(), ChColor(ch)), 0) << ch;

  EXPECT_EQ(d.ChConfigIndex(4), 2);
  EXPECT_EQ(d.ChConfigIndex(9), kChConfigCount) << "an absent channel has no row word";
  EXPECT_EQ(d.GetChConfigType(6), 0x1C00u);
  EXPECT_EQ(d.GetChConfigParam(1), 0x100u);
}

TEST_F(DigitalData, RulerLabelsAndMarkers) {
  // 40 kHz at one pixel per sample: a tick every 40 pixels, labelled in ms.
  d.SampleRate = 40000;
  d.CursorTEn = d.CursorXEn = true;
  d.CursorTPos = 100;
  d.CursorXPos = 40;
  d.ShowGrid = true;
  const QImage image = Paint();
  // The grid: every tick but the one at T.
  EXPECT_GT(Count(image, 140, 0, 141, RulerTop, kGrid), 10);
  EXPECT_EQ(Count(image, 120, 0, 121, RulerTop, kGrid), 0);
  EXPECT_EQ(Count(image, 100, 0, 101, RulerTop, kGrid), 0);
  // Markers: the T triangle, the X triangle and its letter.
  EXPECT_TRUE(Is(image, 100, RulerTop + 1, kCurT));
  EXPECT_TRUE(Is(image, 40, RulerTop + 1, kCurX));
  EXPECT_GT(Count(image, 36, RulerTop + 5, 44, RulerTop + 10, kCurX), 4);

  // The label at T reads "0ms", drawn as the control draws its labels.
  QImage label(W, RH, QImage::Format_RGB32);
  label.fill(ToRgb(kRulerBack));
  {
    QPainter p(&label);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(ToRgb(kRulerText)));
    p.drawText(QRect(100 - 160, 0, 320, RH), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("0ms"));
  }
  int text = 0;
  for (int y = 5; y < RH; ++y)
    for (int x = 94; x < 107; ++x) {
      ASSERT_EQ(image.pixel(x, RulerTop + y), label.pixel(x, y)) << x << "," << y;
      text += label.pixel(x, y) != ToRgb(kRulerBack);
    }
  EXPECT_GT(text, 10);

  // Without a time base: no labels, no markers, no grid.
  d.SampleRate = 0;
  const QImage bare = Paint();
  EXPECT_EQ(Count(bare, 0, RulerTop, W, H, kRulerBack), W * RH);
  EXPECT_EQ(Count(bare, 0, 0, W, RulerTop, kGrid), 0);
  // Without samples the markers stay, the labels go.
  d.SampleRate = 40000;
  d.SampleCount = 0;
  const QImage empty = Paint();
  EXPECT_TRUE(Is(empty, 100, RulerTop + 1, kCurT));
  EXPECT_EQ(Count(empty, 0, RulerTop, W, H, kRulerText), 0);
}

TEST_F(DigitalData, RulerLabelsAtTheEndsStayInsideTheRuler) {
  // Ticks at both edges of the control (one every 40 pixels from column 0 to
  // column 200), with short labels and with the long ones far from T.
  std::vector<QRect> boxes;
  d.RulerBoxes = &boxes;
  d.SampleRate = 40000;
  d.CursorTEn = true;
  SetSamples(8001, 0);
  for (uint32_t first : {0u, 200u, 7800u}) {
    SCOPED_TRACE(first);
    d.CursorTPos = 0;
    d.FirstSample = first;
    d.VisibleSamples = 201;
    boxes.clear();
    Paint();
    ASSERT_GE(boxes.size(), 5u);
    for (const QRect &b : boxes) {
      EXPECT_GE(b.left(), 0);
      EXPECT_LT(b.right(), W);
      EXPECT_GE(b.top(), RulerTop);
      EXPECT_LT(b.bottom(), H);
    }
  }
}

TEST_F(DigitalData, MouseClicks) {
  int downs = 0, rulers = 0, rulerX = -1, rulerY = -1;
  d.OnMouseDown = [&](Qt::MouseButtons, Qt::KeyboardModifiers, int, int) { ++downs; };
  d.OnRulerClick = [&](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    ++rulers;
    rulerX = x;
    rulerY = y;
  };
  auto click = [&](int x, int y) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &e);
  };
  click(40, 50);
  EXPECT_EQ(downs, 0) << "no scale before the first paint";
  Paint();
  click(40, RulerTop + 5);
  EXPECT_EQ(rulers, 1);
  EXPECT_EQ(rulerX, 0);
  EXPECT_EQ(rulerY, 0);
  click(40, 50);
  EXPECT_EQ(downs, 1);
  d.SampleCount = 150;
  click(160, 50);
  EXPECT_EQ(downs, 1) << "right of the last sample";
  click(149, 50);
  EXPECT_EQ(downs, 2);
}

TEST_F(DigitalData, FormatText) {
  const struct {
    uint32_t value;
    int bits;
    uint8_t mode;
    const char *text;
  } cases[] = {
      {0x1A, 4, 0, "A"},   {0x1A5, 8, 0, "A5"}, {0xABCD, 12, 0, "BCD"},  {0x1ABCD, 16, 0, "ABCD"},
      {0xFFFF, 17, 0, ""}, {5, 0, 0, ""},       {65535, 16, 1, "65535"}, {0xFFFFFFFF, 32, 1, "-1"},
      {0x141, 8, 2, "A"},  {7, 8, 3, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TDigitalData::FormatText(c.value, c.bits, c.mode), QString::fromLatin1(c.text))
        << c.value << "/" << c.bits << "/" << int(c.mode);
}

TEST_F(DigitalData, RulerLabels) {
  // The tick at T reads 0, also when the leftward pass makes it -0 x step.
  EXPECT_EQ(TDigitalData::TickLabel(-0.0 * 0.5, 0.5, 2), QStringLiteral("0.0ms"));
  EXPECT_EQ(TDigitalData::TickLabel(-0.0, 2, 3), QStringLiteral("0us"));
  EXPECT_EQ(TDigitalData::TickLabel(2.5, 0.5, 2), QStringLiteral("2.5ms"));
  EXPECT_EQ(TDigitalData::TickLabel(-0.05, 0.05, 4), QStringLiteral("-0.05ns"));
  EXPECT_EQ(TDigitalData::TickLabel(3, 1, 9), QStringLiteral("3ns")) << "unit held to the table";
}

TEST_F(DigitalData, PrintsOntoAPage) {
  // 192 dpi against a 96 dpi screen: marks twice as large, traces 3 pixels
  // wide; the plot at (192 + 3 x 38, 38) to (width - 76, height - 114 - 96).
  // The collapsed bus's members take no row: two rows share the plot.
  for (uint32_t i = 0; i < 201; ++i)
    s[i] = i >= 100 ? 1 : 0;
  Config({Ch(0), Intp(0), Member(1), Member(2)});
  Interpreter(kIntpBus, 2, 0, std::vector<uint32_t>(201, 2));
  QImage page(1200, 900, QImage::Format_RGB32);
  page.setDotsPerMeterX(qRound(192 / 0.0254));
  page.setDotsPerMeterY(qRound(192 / 0.0254));
  page.fill(QColor(Qt::white));
  QImage screen(1, 1, QImage::Format_RGB32);
  screen.setDotsPerMeterX(qRound(96 / 0.0254));
  screen.setDotsPerMeterY(qRound(96 / 0.0254));
  d.PaintLocked = true; // the window locks the screen while it prints
  QPainter p(&page);
  d.Print(p, page.rect(), &screen);
  p.end();
  Save(page);
  EXPECT_EQ(d.PrintScale, 2.0);
  const int left = 192 + 3 * 38, top = 38, right = 1200 - 76, bottom = 900 - 114 - 96;
  EXPECT_TRUE(Is(page, left, 300, 0x000000));
  EXPECT_TRUE(Is(page, right - 1, 300, 0x000000));
  EXPECT_TRUE(Is(page, 600, top, 0x000000));
  const int rowH = static_cast<int>(RoundHalfUp((bottom - top) / 2.0));
  const int high = top + rowH / 6;
  EXPECT_EQ(Count(page, left + 100, high - 1, left + 101, high + 2, ChColor(0)), 0) << "low first";
  EXPECT_EQ(Count(page, right - 100, high - 1, right - 99, high + 2, ChColor(0)), 3)
      << "then high, 3 pixels wide";
  EXPECT_GT(Count(page, left, top + rowH, right, bottom, IntpColor(0)), 0) << "the bus row";

  // The same onto a PDF page.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("digital.pdf"));
  {
    QPdfWriter pdf(file);
    pdf.setResolution(300);
    QPainter pp(&pdf);
    d.Print(pp, QRect(0, 0, pdf.width(), pdf.height()), &screen);
  }
  EXPECT_GT(QFileInfo(file).size(), 1000);
}

} // namespace
