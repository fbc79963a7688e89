// The oscilloscope's printed page: its layout at a printer's and a PDF's
// resolution, the boxes, the eleven columns of the strip with readable text,
// and one real PDF file with its one page and the job's title.
#include "analogdata.h"
#include "printanalog.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Printout : public testing::Test {
protected:
  void SetUp() override {
    a.resize(1000);
    b.resize(1000);
    for (int i = 0; i < 1000; ++i) {
      a[i] = static_cast<float>(60 * std::sin(i * 0.03));
      b[i] = i % 200 < 100 ? 40.0f : -40.0f;
    }
    d.resize(400, 300);
    d.LendSamples(a.data(), b.data());
    d.SampleCount = d.VisibleSamples = 1000;
    d.HalfRange = 128;
    d.HalfScaleA = d.HalfScaleB = 5000;
    d.RangeY = 256;
    d.SampleRate = 1e6;
    d.ColorA = 0x0000C0;
    d.ColorB = 0xC00000;
    texts.Device = QStringLiteral("Dorian");
    texts.When = QDateTime(QDate(2026, 12, 13), QTime(12, 0));
    texts.Channels[0] = {true, "Channel A", 0x0000C0, true, "Ref A", 0x0000FF,
                         "1V", "DC",        "1:1",    "0V", false};
    texts.Channels[1] = {false, "Channel B", 0xC00000, false, "Ref B", 0xFF0000,
                         "2V",  "AC",        "1:10",   "0V",  true};
    for (int i = 0; i < 11; ++i)
      texts.Columns[i] = QStringLiteral("Column %1\nvalue %1").arg(i + 1);
  }

  // A page image of w x h pixels at dpi, with the page drawn on it.
  QImage Page(int w, int h, int dpi, TPageLayout &layout) {
    QImage page(w, h, QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    page.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    page.fill(Qt::white);
    layout = AnalogPageLayout(page.size(), dpi, dpi, 96);
    QPainter p(&page);
    DrawAnalogPage(p, layout, texts, d);
    return page;
  }
  static int Dark(const QImage &image, const QRect &r) {
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
      for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
        if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
  }

  std::vector<float> a, b;
  TAnalogData d;
  TAnalogPageTexts texts;
};

TEST_F(Printout, LayoutAtAPrintersAndAPdfsResolution) {
  // A4 landscape at 300 dpi: half a centimetre is 59 pixels.
  const TPageLayout l = AnalogPageLayout(QSize(3508, 2480), 300, 300, 96);
  EXPECT_EQ(l.Plot, QRect(QPoint(300 + 60 + 59, 59), QPoint(3508 - 59 - 1, 2480 - 59 - 210 - 1)));
  EXPECT_EQ(l.Date, QRect(QPoint(60, 2480 - 60 - 150), QPoint(359, 2480 - 60 - 1)));
  EXPECT_EQ(l.Strip, QRect(QPoint(420, 2270), QPoint(3508 - 60 - 1, 2419)));
  EXPECT_EQ(l.ColumnWidth, l.Strip.width() / 11);
  EXPECT_DOUBLE_EQ(l.Scale, 300.0 / 96);
  EXPECT_EQ(l.ChannelBoxes[0].bottom() + 1, l.ChannelBoxes[1].top()) << "split in the middle";
  // A 72-dpi page is coarser than the screen: its fonts keep the screen's size.
  EXPECT_DOUBLE_EQ(AnalogPageLayout(QSize(842, 595), 72, 72, 96).Scale, 1.0);
  EXPECT_GT(PageFont(1.0, 9, false).pixelSize(), 0);
}

TEST_F(Printout, BoxesColumnsAndTextOnThePage) {
  for (const auto &[w, h, dpi] : {std::tuple{3508, 2480, 300}, std::tuple{842, 595, 72}}) {
    SCOPED_TRACE(dpi);
    TPageLayout l;
    const QImage page = Page(w, h, dpi, l);
    // Channel A's box is outlined; channel B is off: its half stays empty.
    const QRect boxA = l.ChannelBoxes[0], boxB = l.ChannelBoxes[1];
    EXPECT_EQ(qGray(page.pixel(boxA.center().x(), boxA.top())), 0);
    EXPECT_EQ(qGray(page.pixel(boxA.left(), boxA.center().y())), 0);
    EXPECT_GT(Dark(page, boxA.adjusted(2, 2, -2, -2)), 0) << "channel A's settings";
    EXPECT_EQ(Dark(page, boxB), 0) << "no box for a channel that is off";
    // The strip's outline and text in each of its eleven columns.
    EXPECT_EQ(qGray(page.pixel(l.Strip.center().x(), l.Strip.top())), 0);
    for (int c = 0; c < 11; ++c) {
      const QRect column(l.Strip.left() + c * l.ColumnWidth + 2, l.Strip.top() + 2,
                         l.ColumnWidth - 4, l.Strip.height() - 4);
      EXPECT_GT(Dark(page, column), 0) << "column " << c + 1;
    }
    EXPECT_GT(Dark(page, l.Date), 0) << "date and device";
    // The plot's frame and a trace inside it.
    EXPECT_LT(qGray(page.pixel(l.Plot.right(), l.Plot.center().y())), 128);
    EXPECT_GT(Dark(page, l.Plot.adjusted(dpi / 5 + 3, 3, -3, -dpi / 5 - 3)), 0);
  }
}

TEST_F(Printout, APdfFileWithOnePageAndTheJobsTitle) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  d.PaintLocked = false;
  ASSERT_TRUE(PrintAnalogPage(printer, texts, d, 96));
  EXPECT_FALSE(d.PaintLocked) << "the screen paints again";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
                pdf.count("/Type /Page "),
            1);
  // The title is written as UTF-16 with its byte-order mark.
  QByteArray title("\xFE\xFF", 2);
  for (QChar c : QStringLiteral("VELK print: Analog"))
    title += QByteArray(1, '\0') + c.toLatin1();
  EXPECT_TRUE(pdf.contains(title));
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(Printout, AJobThatCannotStartClearsTheLock) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QStringLiteral("/nonexistent-folder/page.pdf"));
  EXPECT_FALSE(PrintAnalogPage(printer, texts, d, 96));
  EXPECT_FALSE(d.PaintLocked);
}

} // namespace
