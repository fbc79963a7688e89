#include "printanalog.h"

#include "analogdata.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// Half a centimetre in pixels at dpi.
int HalfCentimetre(int dpi) {
  return static_cast<int>(dpi * 0.5 * 0.39370078740157477);
}

// Lines drawn centred one under the other from y down in rect's width; the y
// below the last line.
int CentredLines(QPainter &p, const QRect &r, int y, const QString &text) {
  const int line = p.fontMetrics().height();
  for (const QString &l : text.split(QLatin1Char('\n'))) {
    p.drawText(QRect(r.left(), y, r.width(), line), Qt::AlignHCenter | Qt::AlignTop, l);
    y += line;
  }
  return y;
}

} // namespace

QFont PageFont(double scale, int points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(1, static_cast<int>(scale * points)));
  f.setBold(bold);
  return f;
}

TPageLayout AnalogPageLayout(QSize page, int dpiX, int dpiY, int screenDpiY) {
  TPageLayout l;
  const int Px = std::max(dpiX, 1), Py = std::max(dpiY, 1);
  const int W = page.width(), H = page.height();
  l.Scale = std::max(1.0, static_cast<double>(Py) / std::max(screenDpiY, 1));
  const int mx = HalfCentimetre(Px), my = HalfCentimetre(Py);
  l.Plot = QRect(QPoint(Px + Px / 5 + mx, my), QPoint(W - mx - 1, H - my - (Py / 5 + Py / 2) - 1));
  l.Date = QRect(QPoint(Px / 5, H - Py / 5 - Py / 2), QPoint(Px / 5 + Px - 1, H - Py / 5 - 1));
  const int top = Py / 5, bottom = H - 3 * (Py / 5) - Py / 2, middle = top + (bottom - top) / 2;
  l.ChannelBoxes[0] = QRect(QPoint(Px / 5, top), QPoint(Px / 5 + Px - 1, middle - 1));
  l.ChannelBoxes[1] = QRect(QPoint(Px / 5, middle), QPoint(Px / 5 + Px - 1, bottom - 1));
  l.Strip =
      QRect(QPoint(Px + 2 * (Px / 5), H - Py / 5 - Py / 2), QPoint(W - Px / 5 - 1, H - Py / 5 - 1));
  l.ColumnWidth = std::max(l.Strip.width(), 0) / 11;
  l.ColumnTop = l.Strip.top() + Py / 20;
  return l;
}

void DrawAnalogPage(QPainter &p, const TPageLayout &l, const TAnalogPageTexts &t,
                    TAnalogData &display) {
  p.save();
  p.fillRect(p.viewport(), Qt::white);
  display.Print(p, l.Plot, 3);

  // Date and device.
  p.save();
  p.setClipRect(l.Date);
  p.setFont(PageFont(l.Scale, 11, false));
  p.setPen(Qt::black);
  const QString date = t.When.toString(QStringLiteral("yyyy/MM/dd hh:mm")) +
                       QStringLiteral("\n\n") + t.Device + QStringLiteral("\nTORVASK");
  CentredLines(p, l.Date, l.Date.top(), date);
  p.restore();

  // Channel boxes: only for channels that are on.
  for (int c = 0; c < 2; ++c) {
    const TAnalogPageChannel &ch = t.Channels[c];
    if (!ch.On) continue;
    const QRect box = l.ChannelBoxes[c];
    p.save();
    p.setClipRect(box);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(box.adjusted(0, 0, -1, -1)); // the outline inside the box
    p.setFont(PageFont(l.Scale, 11, true));
    const int line = p.fontMetrics().height();
    int y = box.top() + line;
    p.setPen(Bgr(ch.Color));
    y = CentredLines(p, box, y, ch.Name);
    if (ch.RefOn) {
      p.setPen(Bgr(ch.RefColor));
      y = CentredLines(p, box, y, ch.RefName);
    }
    y += line;
    p.setFont(PageFont(l.Scale, 9, false));
    p.setPen(Qt::black);
    CentredLines(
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
  for (const QString &text : t.Columns) {
    CentredLines(p, column, column.top(), text);
    column.translate(l.ColumnWidth, 0);
  }
  p.restore();
  p.restore();
}

bool PrintAnalogPage(QPrinter &printer, const TAnalogPageTexts &texts, TAnalogData &display,
                     int screenDpiY) {
  printer.setDocName(QStringLiteral("VELK print: Analog"));
  printer.setPageOrientation(QPageLayout::Landscape);
  display.PaintLocked = true;
  QPainter p;
  const bool started = p.begin(&printer);
  if (started) {
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const TPageLayout layout =
        AnalogPageLayout(page.size(), printer.logicalDpiX(), printer.logicalDpiY(), screenDpiY);
    DrawAnalogPage(p, layout, texts, display);
    p.end();
  }
  // Printing set the display's scales for the page: the screen's come back
  // with the next paint.
  display.PaintLocked = false;
  display.update();
  return started;
}
