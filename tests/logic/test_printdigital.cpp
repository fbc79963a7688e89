// The logic printout on an emulated analyzer: the page painted into 300-dpi and
// 72-dpi images (the row table with its trigger settings, the eleven columns of
// the summary, the page stamp) and once into a real PDF through a printer; the
// table with every row hidden, the rows of channels the clock does not sample,
// the display's lock after a failed job, and a full record drawn at printer
// resolution with a bounded number of primitives.
#include "listing_fixture.h"

#include "analogdata.h"
#include "colors.h"
#include "digitaldata.h"
#include "printanalog.h"
#include "printdigital.h"
#include "rows.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>

namespace {

// Pixels within a rectangle close to a colour (text is antialiased).
int CountNear(const QImage &image, const QRect &r, uint32_t bgr, int tolerance = 60) {
  // A pixel matches when the red, green and blue differences together stay within the tolerance.
  // With the default of 60, a pixel off by 20 in each channel still counts, and one off by 61 in a
  // single channel does not.
  const QColor want = FromBGR(bgr);
  int n = 0;
  // Clipping to the image keeps pixelColor inside its bounds. A rectangle wholly off the image
  // yields an empty box, so the count is 0.
  const QRect box = r.intersected(image.rect());
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
              std::abs(c.blue() - want.blue()) <=
          tolerance)
        ++n;
    }
  return n;
}

// The size is in whole pixels: 3300 x 2550 at 300 dpi and 792 x 612 at 72 dpi. The dots-per-meter
// values make QPainter report the same dpi as the pixel size implies.
QImage Page(int dpi) {
  // Letter, landscape.
  QImage page(11 * dpi, 17 * dpi / 2, QImage::Format_RGB32);
  page.setDotsPerMeterX(qRound(dpi / 0.0254));
  page.setDotsPerMeterY(qRound(dpi / 0.0254));
  page.fill(Qt::white);
  return page;
}

// The image only serves as a 96-dpi reference device for the drawing code. Its single pixel is
// never read.
QImage Screen96() {
  QImage screen(1, 1, QImage::Format_RGB32);
  screen.setDotsPerMeterX(qRound(96 / 0.0254));
  screen.setDotsPerMeterY(qRound(96 / 0.0254));
  return screen;
}

// A paint device that only counts what is drawn on it: points of lines and
// polygons, rectangles, texts and pictures.
class TCountingEngine : public QPaintEngine {
public:
  // Declaring every feature makes QPainter hand each primitive straight to this engine instead of
  // emulating it. That keeps the count tied to what the drawing code asks for.
  TCountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState &) override {}
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++Primitives; }
  // Polygons and lines count their vertices or segments, not the calls. A filled four-point band
  // adds 4.
  void drawPolygon(const QPointF *, int n, PolygonDrawMode) override { Primitives += n; }
  void drawPolygon(const QPoint *, int n, PolygonDrawMode) override { Primitives += n; }
  void drawLines(const QLineF *, int n) override { Primitives += n; }
  void drawLines(const QLine *, int n) override { Primitives += n; }
  void drawRects(const QRectF *, int n) override { Primitives += n; }
  void drawRects(const QRect *, int n) override { Primitives += n; }
  // A path counts its elements, so a curve made of many segments weighs as much as the segments it
  // contains.
  void drawPath(const QPainterPath &path) override { Primitives += path.elementCount(); }
  // A text item counts once, however many characters it holds.
  void drawTextItem(const QPointF &, const QTextItem &) override { ++Primitives; }
  Type type() const override { return QPaintEngine::User; }
  // The count grows over the whole painter session and is never reset. One device measures one
  // page.
  int64_t Primitives = 0;
};

class TCountingDevice : public QPaintDevice {
public:
  TCountingDevice(QSize size, int dpi) : fSize(size), fDpi(dpi) {}
  // paintEngine is const, which is why the engine member is mutable.
  QPaintEngine *paintEngine() const override { return &Engine; }
  mutable TCountingEngine Engine;

protected:
  // Millimetres come from pixels as width x 25.4 / dpi in integer arithmetic. For example, 6600 px
  // at 600 dpi gives 279, with the 0.4 truncated.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth:
      return fSize.width();
    case PdmHeight:
      return fSize.height();
    case PdmWidthMM:
      return fSize.width() * 254 / (10 * fDpi);
    case PdmHeightMM:
      return fSize.height() * 254 / (10 * fDpi);
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return fDpi;
    case PdmDepth:
      return 32;
    case PdmNumColors:
      return INT_MAX;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      // The ratio is 1, so the scaled value equals the scale factor itself.
      return static_cast<int>(devicePixelRatioFScale());
    default:
      return 0;
    }
  }

private:
  QSize fSize;
  int fDpi;
};

class PrintDigitalTest : public LogicWindowFixture {
protected:
  TDigitalData &D() { return *window->DisplayD; }
  // The rows of the table by kind and number, "3", "B1", "m5".
  static QStringList Labels(const std::vector<TDigitalPageRow> &rows) {
    QStringList out;
    for (const TDigitalPageRow &r : rows)
      out << (r.Kind == TDigitalPageRow::rkInterpreter ? QStringLiteral("B%1").arg(r.Number)
              : r.Kind == TDigitalPageRow::rkMember    ? QStringLiteral("m%1").arg(r.Number)
                                                       : QString::number(r.Number));
    return out;
  }
};

TEST_F(PrintDigitalTest, TheTableListsThePrintedRowsWithTheirTriggerSettings) {
  Open("Brisk", 1000, 0); // 16 channels sampled at the fastest clock
  const int open = MakeInterpreter({4, 5}, kIntpBus, "Open");
  MakeInterpreter({8, 9}, kIntpBus, "Closed");
  ToggleExpanded(R().ChConfig, open);
  HideChannel(R().ChConfig, 2);
  // Channel indices are zero-based and labels one-based. EdgeChannel 0 is row "1", ChPattern[1] is
  // "2", and ChPattern[3] is "4", the third row once hidden index 2 is skipped. ChPattern[5] lands
  // on member m6 of the expanded bus.
  R().EdgeChannel = 0;
  R().DigitalEdgeType = 1;
  R().ChPattern[1] = 1;
  R().ChPattern[3] = 0;
  R().ChPattern[5] = 1;
  window->RefreshAll();
  // Row positions follow the label order: 0 "1", 1 "2", 2 "4", 3 "B1", 4 "m5", 5 "m6", 8 "B2". The
  // collapsed B2 leaves out channels 9 and 10.
  const std::vector<TDigitalPageRow> rows = DigitalPageRows(R(), D());
  const QStringList labels = Labels(rows);
  // Channels 16-31 are not sampled at this clock: not printed.
  EXPECT_EQ(labels.join(QLatin1Char(' ')),
            QStringLiteral("1 2 4 B1 m5 m6 7 8 B2 11 12 13 14 15 16"));
  EXPECT_EQ(rows.size(), D().PrintedRows().size()) << "the same rows as the traces";
  EXPECT_EQ(rows[0].Edge, QStringLiteral("F"));
  EXPECT_EQ(rows[0].Pattern, QStringLiteral("-"));
  EXPECT_EQ(rows[1].Edge, QStringLiteral("-"));
  EXPECT_EQ(rows[1].Pattern, QStringLiteral("1"));
  EXPECT_EQ(rows[2].Pattern, QStringLiteral("0"));
  EXPECT_TRUE(rows[3].Expanded);
  EXPECT_EQ(rows[3].Name, QStringLiteral("Open"));
  EXPECT_EQ(rows[5].Pattern, QStringLiteral("1")) << "channel 6, member of the open bus";
  EXPECT_FALSE(rows[8].Expanded);
  EXPECT_EQ(rows[8].Name, QStringLiteral("Closed"));
  // On paper: the open bus's number box framed twice, the closed one's once.
  QImage page = Page(300);
  const QImage screen = Screen96();
  const TDigitalPageLayout l = DigitalPageLayout(page.size(), 300, 300, 96);
  {
    QPainter p(&page);
    DrawDigitalPage(p, l, window->PageTexts(), D(), &screen);
  }
  // The inset is the scale truncated to whole pixels: 3 at 300 dpi, where the scale is 3.125. A
  // second frame line there shows up as pure black halfway down the row.
  const int inset = static_cast<int>(l.Scale);
  auto innerFrame = [&](int row) {
    const auto [top, bottom] = DigitalTableRow(l, row, static_cast<int>(rows.size()));
    return ToBGR(page.pixelColor(l.Table.left() + inset, (top + bottom) / 2)) == 0u;
  };
  EXPECT_TRUE(innerFrame(3)) << "B1, open";
  EXPECT_TRUE(innerFrame(4)) << "a member";
  EXPECT_FALSE(innerFrame(8)) << "B2, closed";
  EXPECT_FALSE(innerFrame(0)) << "a channel";
  // Edge type 3 prints a dash on the edge channel's row as well.
  R().DigitalEdgeType = 3;
  EXPECT_EQ(DigitalPageRows(R(), D())[0].Edge, QStringLiteral("-")) << "no edge set";
}

TEST_F(PrintDigitalTest, ThePageAt300And72Dpi) {
  Open("Brisk", 1000);
  R().EdgeChannel = 0;
  R().DigitalEdgeType = 0;
  R().ChPattern[1] = 1;
  window->RefreshAll();
  TDigitalPageTexts texts = window->PageTexts();
  // Without a clock argument all 32 channels are sampled, so every one has a text row.
  EXPECT_EQ(texts.Rows.size(), 32u);
  EXPECT_EQ(texts.Columns[0].section(QLatin1Char('\n'), 0, 0), QStringLiteral("Sampling clock"));
  EXPECT_EQ(texts.Columns[10].count(QLatin1Char('\n')), 1);
  const QImage screen = Screen96();
  for (int dpi : {300, 72}) {
    SCOPED_TRACE(dpi);
    QImage page = Page(dpi);
    const TDigitalPageLayout l = DigitalPageLayout(page.size(), dpi, dpi, 96);
    // At 72 dpi the raw ratio would be 0.75. The scale never drops below 1.
    EXPECT_DOUBLE_EQ(l.Scale, dpi == 300 ? 300 / 96.0 : 1.0) << "the real ratio, at least 1";
    {
      QPainter p(&page);
      DrawDigitalPage(p, l, texts, D(), &screen);
    }
    EXPECT_DOUBLE_EQ(D().PrintScale, l.Scale) << "traces and table at one scale";
    // d and e are 60 at 300 dpi and 14 at 72 dpi. The table's right edge is then x = 479 and x =
    // 113.
    const int d = dpi / 5, e = dpi / 5;
    EXPECT_EQ(l.Table, QRect(QPoint(d, e), QPoint(dpi + 3 * d - 1, l.Signal.bottom())));
    // Row table: 32 rows, each framed; the first row's boxes.
    const auto [top0, bottom0] = DigitalTableRow(l, 0, 32);
    const auto [top31, bottom31] = DigitalTableRow(l, 31, 32);
    // The rows share the table height exactly. The first starts at its top, and the last ends one
    // pixel below the signal area.
    EXPECT_EQ(top0, e);
    EXPECT_EQ(bottom31, l.Signal.bottom() + 1);
    EXPECT_EQ(ToBGR(page.pixelColor(d + d / 2, top0)), 0x000000u) << "the top frame";
    EXPECT_EQ(ToBGR(page.pixelColor(d + d / 2, top31)), 0x000000u) << "the last row's frame";
    // The edge box spans x from dpi + d to dpi + 2d, and the pattern box the next d pixels. The
    // probes stay inside the frame lines: at 300 dpi, edge0 covers x 361 to 418 and pattern0 x 421
    // to 478.
    const QRect edge0(QPoint(dpi + d + 1, top0 + 1), QPoint(dpi + 2 * d - 2, bottom0 - 2));
    const QRect pattern0(edge0.translated(d, 0));
    const auto [top1, bottom1] = DigitalTableRow(l, 1, 32);
    const QRect pattern1(QPoint(pattern0.left(), top1 + 1), QPoint(pattern0.right(), bottom1 - 2));
    EXPECT_GT(CountNear(page, edge0, 0x0000B9), 0) << "R on the edge channel";
    EXPECT_GT(CountNear(page, pattern1, 0xC80000), 0) << "1 for channel 2";
    // The summary: framed, a text in each of the eleven columns.
    EXPECT_EQ(ToBGR(page.pixelColor(l.Summary.left(), l.Summary.center().y())), 0u);
    EXPECT_EQ(ToBGR(page.pixelColor(l.Summary.right(), l.Summary.center().y())), 0u);
    for (int c = 0; c < 11; ++c) {
      // Each column is shrunk by 2 pixels on every side so the frame lines are not counted.
      // Tolerance 150 lets antialiased grey text pass.
      const QRect column(l.Summary.left() + c * l.ColumnWidth + 2, l.Summary.top() + 2,
                         l.ColumnWidth - 4, l.Summary.height() - 4);
      EXPECT_GT(CountNear(page, column, 0x000000, 150), 0) << "column " << c + 1;
    }
    // The stamp: the date on its first line.
    const int line = QFontMetrics(PageFont(l.Scale, 11, false), &page).height();
    const QRect dateLine(l.Stamp.left(), l.Stamp.top(), l.Stamp.width(), line);
    EXPECT_GT(CountNear(page, dateLine, 0x000000, 150), 0);
    // The traces in their area.
    EXPECT_GT(CountNear(page, l.Signal, R().Colors.DigitalCh[0], 30), 0);
  }
  // Painting the page directly never leaves the display locked.
  EXPECT_FALSE(D().PaintLocked);
}

TEST_F(PrintDigitalTest, APageWithEveryRowHiddenHasNoTable) {
  Open("Brisk", 1000);
  // Only words of channel kind get the hidden bit; other kinds are left as they are.
  for (uint32_t &w : R().ChConfig)
    if ((w & kChKindMask) == kChChannel) w |= kChHidden;
  window->RefreshAll();
  const TDigitalPageTexts texts = window->PageTexts();
  EXPECT_TRUE(texts.Rows.empty());
  QImage page = Page(72);
  const QImage screen = Screen96();
  const TDigitalPageLayout l = DigitalPageLayout(page.size(), 72, 72, 96);
  {
    QPainter p(&page);
    DrawDigitalPage(p, l, texts, D(), &screen);
  }
  // The table area must hold no dark pixel at all, not even a frame.
  EXPECT_EQ(CountNear(page, l.Table, 0x000000, 150), 0);
  EXPECT_GT(CountNear(page, l.Summary, 0x000000, 150), 0) << "the rest of the page is there";
}

TEST_F(PrintDigitalTest, AFullRecordAtPrinterResolutionIsDrawnPerColumn) {
  Open("Brisk", 1000);
  std::vector<uint32_t> &s = R().DigitalSamples[0];
  // The buffer grows to the record length but never shrinks. The fixed seed makes every run draw
  // the same levels.
  s.resize(std::max<size_t>(s.size(), 524288));
  std::mt19937 random(7);
  for (uint32_t &w : s)
    w = static_cast<uint32_t>(random());
  R().BuffLength = 524288;
  window->BufferLengthChanged();
  window->ZoomAll();
  ASSERT_EQ(D().VisibleSamples, 524288u);
  const QImage screen = Screen96();
  // 6600 x 5100 pixels is landscape letter at 600 dpi. Against the 96-dpi screen this gives the
  // scale 600 / 96 = 6.25.
  TCountingDevice device(QSize(6600, 5100), 600);
  {
    QPainter p(&device);
    D().Print(p, QRect(0, 0, 6600, 5100), &screen);
  }
  EXPECT_DOUBLE_EQ(D().PrintScale, 6.25);
  // A few thousand primitives for the page, whatever the record's length:
  // random levels change in every pixel column, so each row is one filled band.
  EXPECT_LT(device.Engine.Primitives, 5000);
  // Each of the 32 channels must give at least one four-point shape.
  EXPECT_GE(device.Engine.Primitives, 32 * 4) << "every channel drawn";
}

TEST_F(PrintDigitalTest, PrintsOnePdfPageWithItsJobName) {
  Open("Brisk", 1000);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("logic.pdf"));
  // The hook stands in for the print dialog. It sends the job to a PDF file and accepts it.
  DialogHooks().Print = [&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return true;
  };
  window->bPrint->Click();
  // The file is read right after the click, so the job has finished within it and the lock must
  // already be released.
  EXPECT_FALSE(D().PaintLocked);
  QFile pdf(file);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The trailing character is required so that "/Type /Pages" is not counted. The file must hold
  // exactly one page object.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
            1);
  // The title in the document information, as UTF-16.
  QByteArray title;
  // Each character becomes a zero byte followed by its code, which matches big-endian UTF-16 for
  // these ASCII characters.
  for (QChar c : QStringLiteral("VELK print: Digital")) {
    title.append('\0');
    title.append(static_cast<char>(c.unicode()));
  }
  EXPECT_TRUE(bytes.contains(title));
}

TEST_F(PrintDigitalTest, AJobThatCannotStartUnlocksTheDisplayAndSaysSo) {
  Open("Brisk", 1000);
  DialogHooks().Print = [&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot open its output and the job cannot start.
    printer.setOutputFileName(QStringLiteral("/nonexistent/folder/logic.pdf"));
    return true;
  };
  window->bPrint->Click();
  EXPECT_FALSE(D().PaintLocked);
  EXPECT_EQ(window->lMessage->text(), QStringLiteral("Print failed."));
}

} // namespace
