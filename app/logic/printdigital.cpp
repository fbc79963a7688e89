/*
 * Lays out, fills and prints the logic view's landscape page. DigitalPageLayout cuts the page into
 * its areas from the page size and fifths of an inch at the printer's resolution. DigitalPageRows
 * turns the record's channel configuration into the lines of the row table. DrawDigitalPage
 * paints, in order, a white background, the display's own traces, the page stamp, the row table
 * and the eleven-column summary. PrintDigitalPage passes that drawing to PrintLandscapePage and
 * builds the layout inside the callback, where the page's size and resolution are known.
 */
#include "printdigital.h"

#include "digitaldata.h"
#include "printanalog.h"
#include "record.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// Reads at most `size` bytes and stops at the first NUL, so a name that fills its buffer with no
// terminator still ends at the buffer's end.
QString Name(const char *text, int size) {
  return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, static_cast<size_t>(size))));
}

void Box(QPainter &p, int left, int top, int right, int bottom, const QString &text,
         const QColor &color) {
  // QRect built from two points includes both corners, so right and bottom are turned into
  // exclusive edges by subtracting one.
  const QRect box(QPoint(left, top), QPoint(right - 1, bottom - 1));
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(box);
  // With no text only the frame is drawn, as for the empty edge-and-pattern box of an interpreter
  // row.
  if (text.isEmpty()) return;
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

TDigitalPageLayout DigitalPageLayout(QSize page, int dpiX, int dpiY, int screenDpiY) {
  TDigitalPageLayout l;
  // Clamping the resolutions to 1 keeps the divisions below from taking a zero. At 300 dpi d and e
  // are 60, and the table ends and the traces begin at left = 300 + 180 = 480.
  const int Px = std::max(dpiX, 1), Py = std::max(dpiY, 1);
  const int W = page.width(), H = page.height();
  const int d = Px / 5, e = Py / 5;
  // Printer pixels per screen pixel, never below 1; 600 dpi on a 96 dpi screen gives 6.25.
  l.Scale = std::max(1.0, static_cast<double>(Py) / std::max(screenDpiY, 1));
  // The traces stop above a ruler e high, a gap of e, the summary Py / 2 high and the bottom
  // margin e. That puts the summary at H - e - Py / 2 to H - e.
  const int left = Px + 3 * d, right = W - 2 * d, bottom = H - 3 * e - Py / 2;
  l.Signal = QRect(QPoint(left, e), QPoint(right - 1, bottom - 1));
  l.Ruler = QRect(QPoint(left, bottom), QPoint(right - 1, bottom + e - 1));
  l.Table = QRect(QPoint(d, e), QPoint(left - 1, bottom - 1));
  l.Summary = QRect(QPoint(left, H - e - Py / 2), QPoint(right - 1, H - e - 1));
  l.Stamp = QRect(QPoint(d, H - e - Py / 2), QPoint(d + Px - 1, H - e - 1));
  l.BoxWidth = d;
  l.NameWidth = Px;
  // Eleven equal columns across the summary; the max with 0 keeps a page too narrow for it at zero
  // width.
  l.ColumnWidth = std::max(l.Summary.width(), 0) / 11;
  l.ColumnTop = l.Summary.top() + Py / 20;
  return l;
}

std::vector<TDigitalPageRow> DigitalPageRows(const TVELK &r, const TDigitalData &display) {
  std::vector<TDigitalPageRow> rows;
  auto trigger = [&r](int channel, TDigitalPageRow &row) {
    // Only the record's edge channel shows a letter: DigitalEdgeType 0, 1 and 2 become R, F and C,
    // and any other type or channel becomes "-".
    static const char *const kEdges[] = {"R", "F", "C"};
    row.Edge = channel == r.EdgeChannel && r.DigitalEdgeType < 3
                   ? QString::fromLatin1(kEdges[r.DigitalEdgeType])
                   : QStringLiteral("-");
    const uint8_t level = r.ChPattern[channel];
    // Pattern levels 0 and 1 print as digits; every other level prints as "-".
    row.Pattern = level == 0   ? QStringLiteral("0")
                  : level == 1 ? QStringLiteral("1")
                               : QStringLiteral("-");
  };
  // PrintedRows yields positions in ChConfig. Rows whose ids fall outside the interpreter slots or
  // the channels are skipped, so the result can hold fewer rows than it yields.
  for (int i : display.PrintedRows()) {
    const uint32_t w = r.ChConfig[i];
    const int id = static_cast<int>(w & kChIdMask);
    TDigitalPageRow row;
    if ((w & kChKindMask) == kChIntp) {
      const int slot = id - kIntpIdBase;
      if (slot < 0 || slot >= kMaxInterpreters) continue;
      row.Kind = TDigitalPageRow::rkInterpreter;
      row.Number = slot + 1;
      // For an interpreter the kChHidden bit is read as "expanded"; it does not hide the row.
      row.Expanded = (w & kChHidden) != 0; // an interpreter's flag: expanded
      // A slot with no interpreter keeps an empty name but still gets its row.
      if (r.Interpreters[slot]) row.Name = Name(r.Interpreters[slot]->Name, kChNameSize + 1);
    } else {
      if (id >= kMaxChannels) continue;
      row.Kind =
          (w & kChKindMask) == kChMember ? TDigitalPageRow::rkMember : TDigitalPageRow::rkChannel;
      row.Number = id + 1;
      row.Name = Name(r.ChName[id], kChNameSize);
      trigger(id, row);
    }
    rows.push_back(row);
  }
  return rows;
}

std::pair<int, int> DigitalTableRow(const TDigitalPageLayout &l, int k, int n) {
  const int e = l.Table.top();
  // h is the exact row height as a fraction. Each boundary is rounded from k x h, so consecutive
  // rows meet with no gap and the rounding error does not add up. For a table 1000 high with n =
  // 3, rows span 0-333, 333-667 and 667-1000 below Table.top().
  const double h = static_cast<double>(l.Table.bottom() + 1 - e) / std::max(n, 1);
  return {static_cast<int>(RoundHalfUp(k * h)) + e, static_cast<int>(RoundHalfUp(h + k * h)) + e};
}

void DrawDigitalPage(QPainter &p, const TDigitalPageLayout &l, const TDigitalPageTexts &t,
                     TDigitalData &display, const QPaintDevice *screen) {
  p.save();
  p.fillRect(p.viewport(), Qt::white);
  // The display paints its traces and ruler over the whole viewport first; the table and summary
  // are drawn on top of it.
  display.Print(p, p.viewport(), screen);

  DrawPageStamp(p, l.Stamp, l.Scale, t.When, t.Device);

  // The row table. Every row can be hidden: no rows, no table.
  const int n = static_cast<int>(t.Rows.size());
  // With every row hidden the table is left out entirely, which also keeps DigitalTableRow from
  // being called with n = 0.
  if (n > 0) {
    p.save();
    p.setBrush(Qt::white);
    p.setFont(PageFont(l.Scale, 9, false));
    // Number [d, 2d], name [2d, dpiX + d], edge and pattern d wide each.
    const int d = l.BoxWidth, x0 = l.Table.left();
    // Left to right: the number box d wide, the name box up to NameWidth from the table's edge,
    // then the edge and pattern boxes of d each.
    const int xNumber = x0 + d, xEdge = x0 + l.NameWidth, xPattern = xEdge + d, xEnd = xPattern + d;
    // The inner frame is inset by the truncated scale and by at least one pixel, so it stays apart
    // from the outer frame at any resolution.
    const int inset = std::max(1, static_cast<int>(l.Scale));
    for (int k = 0; k < n; ++k) {
      const TDigitalPageRow &row = t.Rows[static_cast<size_t>(k)];
      const auto [top, bottom] = DigitalTableRow(l, k, n);
      const bool interpreter = row.Kind == TDigitalPageRow::rkInterpreter;
      const QString number =
          interpreter ? QStringLiteral("B%1").arg(row.Number) : QString::number(row.Number);
      Box(p, x0, top, xNumber, bottom, number, Qt::black);
      // Members and open buses: a second frame inside the number box.
      if (row.Kind == TDigitalPageRow::rkMember || (interpreter && row.Expanded)) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(x0 + inset, top + inset),
                         QPoint(xNumber - 1 - inset, bottom - 1 - inset)));
        // Box fills its rectangle with the current brush, so the white brush is restored for the
        // boxes that follow.
        p.setBrush(Qt::white);
      }
      Box(p, xNumber, top, xEdge, bottom, row.Name, Qt::black);
      if (interpreter) {
        // An interpreter has no edge or pattern, so a single empty box spans both columns.
        Box(p, xEdge, top, xEnd, bottom, {}, Qt::black);
      } else {
        Box(p, xEdge, top, xPattern, bottom, row.Edge, Bgr(0x0000B9));
        Box(p, xPattern, top, xEnd, bottom, row.Pattern, Bgr(0xC80000));
      }
    }
    p.restore();
  }

  // The settings summary, eleven columns.
  p.save();
  // Clipping to the summary cuts off any text that runs past its frame.
  p.setClipRect(l.Summary);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(l.Summary.adjusted(0, 0, -1, -1));
  p.setFont(PageFont(l.Scale, 9, false));
  QRect column(l.Summary.left(), l.ColumnTop, l.ColumnWidth, l.Summary.bottom() - l.ColumnTop);
  for (const QString &text : t.Columns) {
    // Each text is laid out by PageLines in its own column, and the rectangle then moves right by
    // one column width, giving up to eleven columns.
    PageLines(p, column, column.top(), text);
    column.translate(l.ColumnWidth, 0);
  }
  p.restore();
  // This matches the outer save at the start, after the summary's own save has been undone.
  p.restore();
}

bool PrintDigitalPage(QPrinter &printer, const TDigitalPageTexts &texts, TDigitalData &display,
                      const QPaintDevice *screen) {
  // The display's marks are scaled against this resolution: that of the given screen device, or
  // the display widget's own when none is given.
  const int screenDpiY = screen ? screen->logicalDpiY() : display.logicalDpiY();
  const bool printed =
      PrintLandscapePage(printer, QStringLiteral("VELK print: Digital"), display.PaintLocked,
                         [&](QPainter &p, QSize page, int dpiX, int dpiY) {
                           DrawDigitalPage(p, DigitalPageLayout(page, dpiX, dpiY, screenDpiY),
                                           texts, display, screen ? screen : &display);
                         });
  // Schedules a repaint of the display once the print job has returned.
  display.update();
  return printed;
}
