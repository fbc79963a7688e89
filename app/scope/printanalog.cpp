/*
 * Builds and draws the analog printout. AnalogPageLayout turns the page size and resolution into
 * rectangles. DrawAnalogPage paints the plot, the stamp, the channel boxes and the strip into
 * those rectangles. PrintLandscapePage wraps a single-page printer job and keeps the display's
 * paint lock set for the job's duration. PrintAnalogPage joins the three parts and asks the
 * display to repaint afterwards.
 */
#include "printanalog.h"

#include "analogdata.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// Half a centimetre in pixels at dpi.
int HalfCentimetre(int dpi) {
  // 0.3937… is inches per centimetre, so 600 dpi gives 118 px.
  return static_cast<int>(dpi * 0.5 * 0.39370078740157477);
}

} // namespace

// Each '\n'-separated part takes one font height, including empty parts, which is how "\n\n" makes
// a blank line.
int PageLines(QPainter &p, const QRect &r, int y, const QString &text) {
  const int line = p.fontMetrics().height();
  for (const QString &l : text.split(QLatin1Char('\n'))) {
    p.drawText(QRect(r.left(), y, r.width(), line), Qt::AlignHCenter | Qt::AlignTop, l);
    y += line;
  }
  return y;
}

void DrawPageStamp(QPainter &p, const QRect &box, double scale, const QDateTime &when,
                   const QString &device) {
  p.save();
  p.setClipRect(box);
  p.setFont(PageFont(scale, 11, false));
  p.setPen(Qt::black);
  const QString text = when.toString(QStringLiteral("yyyy/MM/dd hh:mm")) + QStringLiteral("\n\n") +
                       device + QStringLiteral("\nTORVASK");
  PageLines(p, box, box.top(), text);
  p.restore();
}

QFont PageFont(double scale, int points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  // The pixel size is scale × points, at least 1. For example, scale 6.25 and 11 points give 68
  // px.
  f.setPixelSize(std::max(1, static_cast<int>(scale * points)));
  f.setBold(bold);
  return f;
}

// Px and Py are one inch in device pixels. A left column one inch wide starts at Px/5. The plot
// lies to its right with half-centimetre margins and stops above a bottom band of Py/5 + Py/2. At
// 600 dpi the column spans x 120..719, the plot starts at 600 + 120 + 118 = 838, and the strip
// starts at 840.
TPageLayout AnalogPageLayout(QSize page, int dpiX, int dpiY, int screenDpiY) {
  TPageLayout l;
  const int Px = std::max(dpiX, 1), Py = std::max(dpiY, 1);
  const int W = page.width(), H = page.height();
  // For example, 600/96 gives 6.25, and a 72 dpi page against a 96 dpi screen stays at 1.
  l.Scale = std::max(1.0, static_cast<double>(Py) / std::max(screenDpiY, 1));
  const int mx = HalfCentimetre(Px), my = HalfCentimetre(Py);
  l.Plot = QRect(QPoint(Px + Px / 5 + mx, my), QPoint(W - mx - 1, H - my - (Py / 5 + Py / 2) - 1));
  l.Date = QRect(QPoint(Px / 5, H - Py / 5 - Py / 2), QPoint(Px / 5 + Px - 1, H - Py / 5 - 1));
  // The channel boxes split the space between top and bottom into an upper half and a lower half.
  const int top = Py / 5, bottom = H - 3 * (Py / 5) - Py / 2, middle = top + (bottom - top) / 2;
  l.ChannelBoxes[0] = QRect(QPoint(Px / 5, top), QPoint(Px / 5 + Px - 1, middle - 1));
  l.ChannelBoxes[1] = QRect(QPoint(Px / 5, middle), QPoint(Px / 5 + Px - 1, bottom - 1));
  l.Strip =
      QRect(QPoint(Px + 2 * (Px / 5), H - Py / 5 - Py / 2), QPoint(W - Px / 5 - 1, H - Py / 5 - 1));
  // A negative strip width counts as 0, and the strip is split into eleven equal columns.
  l.ColumnWidth = std::max(l.Strip.width(), 0) / 11;
  l.ColumnTop = l.Strip.top() + Py / 20;
  return l;
}

void DrawAnalogPage(QPainter &p, const TPageLayout &l, const TAnalogPageTexts &t,
                    TAnalogData &display) {
  p.save();
  p.fillRect(p.viewport(), Qt::white);
  display.Print(p, l.Plot, 3);

  DrawPageStamp(p, l.Date, l.Scale, t.When, t.Device);

  // Channel boxes: only for channels that are on.
  for (int c = 0; c < 2; ++c) {
    const TAnalogPageChannel &ch = t.Channels[c];
    if (!ch.On) continue;
    const QRect box = l.ChannelBoxes[c];
    p.save();
    p.setClipRect(box);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Shrinking by one keeps the 1 px outline inside the clip rectangle.
    p.drawRect(box.adjusted(0, 0, -1, -1)); // the outline inside the box
    p.setFont(PageFont(l.Scale, 11, true));
    const int line = p.fontMetrics().height();
    // Text starts one line below the box top, leaving a blank line.
    int y = box.top() + line;
    p.setPen(Bgr(ch.Color));
    y = PageLines(p, box, y, ch.Name);
    if (ch.RefOn) {
      p.setPen(Bgr(ch.RefColor));
      y = PageLines(p, box, y, ch.RefName);
    }
    y += line;
    p.setFont(PageFont(l.Scale, 9, false));
    p.setPen(Qt::black);
    PageLines(
        p, box, y,
        QStringLiteral("Gain\n") + ch.Gain + QStringLiteral("/div\n\nCoupling\n") + ch.Coupling +
            QStringLiteral("\n\nProbe\n") + ch.Probe + QStringLiteral("\n\nPosition\n") +
            ch.Position +
            (ch.Invert ? QStringLiteral("\n\nInvert\nYES") : QStringLiteral("\n\nInvert\nNO")));
    p.restore();
  }

  // The information strip, eleven columns.
  p.save();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(l.Strip.adjusted(0, 0, -1, -1));
  p.setClipRect(l.Strip);
  p.setFont(PageFont(l.Scale, 11, false));
  QRect column(l.Strip.left(), l.ColumnTop, l.ColumnWidth, l.Strip.bottom() - l.ColumnTop);
  // Columns step by ColumnWidth. Text is clipped only at the strip's edge, not at each column's
  // edge.
  for (const QString &text : t.Columns) {
    PageLines(p, column, column.top(), text);
    column.translate(l.ColumnWidth, 0);
  }
  p.restore();
  // This restore matches the save at the start of the page.
  p.restore();
}

bool PrintLandscapePage(QPrinter &printer, const QString &jobName, bool &paintLocked,
                        const std::function<void(QPainter &, QSize, int, int)> &draw) {
  printer.setDocName(jobName);
  printer.setPageOrientation(QPageLayout::Landscape);
  // Cleared however the job ends, so the display never stays blank.
  struct TUnlock {
    // The destructor clears the flag on every return, including when begin() fails.
    bool &locked;
    ~TUnlock() { locked = false; }
  } unlock{paintLocked};
  paintLocked = true;
  QPainter p;
  if (!p.begin(&printer)) return false;
  // The page size is in device pixels at the printer's resolution, so the layout gets true pixel
  // counts.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  draw(p, page.size(), printer.logicalDpiX(), printer.logicalDpiY());
  // Returns whether the painter finished the job.
  return p.end();
}

bool PrintAnalogPage(QPrinter &printer, const TAnalogPageTexts &texts, TAnalogData &display,
                     int screenDpiY) {
  const bool printed = PrintLandscapePage(
      printer, QStringLiteral("VELK print: Analog"), display.PaintLocked,
      [&](QPainter &p, QSize page, int dpiX, int dpiY) {
        DrawAnalogPage(p, AnalogPageLayout(page, dpiX, dpiY, screenDpiY), texts, display);
      });
  // Printing set the display's scales for the page: the screen's come back
  // with the next paint.
  display.update();
  return printed;
}
