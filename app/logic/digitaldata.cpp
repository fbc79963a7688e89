#include "digitaldata.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

namespace {

// Channel-configuration words: kind in bits 10-12, flags in bits 8-9, id below.
constexpr uint32_t kKindMask = 0x1C00, kFlagMask = 0x300, kIdMask = 0xFF;
constexpr uint32_t kKindAbsent = 4u << 10, kKindChannel = 5u << 10, kKindIntp = 6u << 10,
                   kKindMember = 7u << 10;
constexpr uint32_t kExpanded = 0x100;

// Cells narrower than this many pixels merge into a band: a hexagon needs two
// pixels at each end, and a text would never fit.
constexpr double kNarrowCell = 3.0;

// Truncation toward zero, held within the range of Px.
constexpr int64_t kPxLimit = 1 << 22;
int Trunc(double v) {
  if (!(v > -kPxLimit)) return -kPxLimit; // NaN too
  if (v > kPxLimit) return kPxLimit;
  return static_cast<int>(v);
}

// Flat caps leave out the last point of a line or polyline, so every line here
// is given as "from here up to there", the end not drawn.
QPen MakePen(const QColor &color, int width, bool dotted = false) {
  QPen pen(color);
  pen.setWidth(width);
  pen.setCapStyle(Qt::FlatCap);
  if (dotted) pen.setStyle(Qt::DotLine);
  return pen;
}

// A trace's polyline, built point by point with the points that change nothing
// left out: repeats, the middle of a straight horizontal or vertical run, and a
// vertical back-and-forth already drawn in its column. The pixels are those of
// the full polyline.
class TPolyline {
public:
  void Reserve(qsizetype n) { fPoints.reserve(n); }
  void Add(int x, int y) {
    const QPoint q(x, y);
    const qsizetype n = fPoints.size();
    if (n > 0 && fPoints[n - 1] == q) return;
    if (n >= 2) {
      const QPoint a = fPoints[n - 2], b = fPoints[n - 1];
      if (a.y() == y && b.y() == y && a.x() <= b.x() && b.x() <= x) {
        fPoints[n - 1] = q;
        return;
      }
      if (a.x() == x && b.x() == x) {
        if ((a.y() <= b.y() && b.y() <= y) || (a.y() >= b.y() && b.y() >= y)) {
          fPoints[n - 1] = q;
          return;
        }
        if (n >= 3 && fPoints[n - 3].x() == x && q == a) {
          fPoints.removeLast(); // a -> b -> a -> b ends at b as a -> b does
          return;
        }
      }
    }
    fPoints.append(q);
  }
  void Draw(QPainter &p) const {
    if (fPoints.size() < 2) return;
    p.drawPolyline(fPoints);
    // The raster engine leaves out the first point of a polyline that starts
    // upwards with flat caps; it is part of the trace.
    p.drawPoint(fPoints.first());
  }

private:
  QPolygon fPoints;
};

// Time base of grid and ruler over an area W pixels wide at F pixels per second:
// a tick every P pixels, U ticks per second, tick k labelled k x L in unit m.
struct TTimeBase {
  bool Valid = false;
  double P = 0, U = 1, L = 1;
  int m = 1;
};

const char *const kUnitNames[] = {"ks", "s", "ms", "us", "ns"};
constexpr int kLastUnit = 4;

TTimeBase MakeTimeBase(double F, double W) {
  TTimeBase t;
  // No rate, no scale or no width: no ticks (the loops below would not end).
  if (!(F > 0) || !std::isfinite(F) || !(W > 0)) return t;
  double U = 1, L = 1, P = F;
  int i = 0, m = 1;
  while (P >= 1000 && m < kLastUnit) {
    U *= 1000;
    P = F / U;
    ++m;
  }
  double N = W / P;
  if (N > 20) {
    U *= 0.001;
    P = F / U;
    N = W / P;
    --m;
  }
  for (int guard = 0; N < 5 && guard < 64; ++guard) {
    if (W / (F / (2 * U)) >= 5) {
      U *= 2;
      L *= 0.5;
      break;
    }
    if (W / (F / (5 * U)) >= 5) {
      U *= 5;
      L *= 0.2;
      break;
    }
    U *= 10;
    if (++i == 2) {
      L *= 100;
      m = std::min(m + 1, kLastUnit);
    } else {
      L *= 0.1;
    }
    N = W / (F / U);
  }
  t.P = F / U;
  if (!(t.P > 0) || !std::isfinite(t.P)) return t;
  t.Valid = true;
  t.U = U;
  t.L = L;
  t.m = std::clamp(m, 0, kLastUnit);
  return t;
}

} // namespace

QString TDigitalData::TickLabel(double value, double L, int unit) {
  // The first pass labels the tick at T as -0 x L: it reads "0".
  if (value == 0) value = 0;
  unit = std::clamp(unit, 0, 4);
  char text[64];
  const char *format = L >= 1 ? "%1.0f%s" : L >= 0.1 ? "%1.1f%s" : "%1.2f%s";
  std::snprintf(text, sizeof text, format, value, kUnitNames[unit]);
  return QString::fromLatin1(text);
}

namespace {

// Letters below the ruler's cursor markers: polylines of (dx, dy) pairs.
struct TStroke {
  int n;
  int pts[10];
};
struct TLetter {
  char letter;
  int count;
  TStroke strokes[2];
};
const TLetter kLetters[] = {
    {'Z', 1, {{4, {-2, 5, 2, 5, -2, 9, 3, 9}}}},
    {'Y', 1, {{5, {-2, 5, 0, 7, 2, 5, 0, 7, 0, 10}}}},
    {'X', 2, {{2, {-2, 5, 3, 10}}, {2, {2, 5, -3, 10}}}},
};

// Characters FormatText would write, without formatting.
int TextLength(uint32_t value, int bits, uint8_t dispMode) {
  switch (dispMode) {
  case 0:
    return bits >= 1 && bits <= 16 ? (bits + 3) / 4 : 0;
  case 1: {
    char text[16];
    return std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
  }
  case 2:
    return 1;
  default:
    return 0;
  }
}

} // namespace

TDigitalData::TDigitalData(QWidget *parent) : QWidget(parent) {
  resize(200, 100);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// --- Channel configuration ---

int TDigitalData::ChConfigIndex(int channel) const {
  const int count = std::clamp(ChConfigCount, 0, kChConfigCount);
  if (!ChConfig) return ChConfigCount;
  for (int i = 0; i < count; ++i) {
    const uint32_t w = ChConfig[i], kind = w & kKindMask;
    if (kind != kKindIntp && kind != kKindAbsent && static_cast<int>(w & kIdMask) == channel)
      return i;
  }
  return ChConfigCount;
}

uint32_t TDigitalData::GetChConfigType(int channel) const {
  const int i = ChConfigIndex(channel);
  return ChConfig && i >= 0 && i < std::min(ChConfigCount, kChConfigCount) ? ChConfig[i] & kKindMask
                                                                           : 0;
}

uint32_t TDigitalData::GetChConfigParam(int channel) const {
  const int i = ChConfigIndex(channel);
  return ChConfig && i >= 0 && i < std::min(ChConfigCount, kChConfigCount) ? ChConfig[i] & kFlagMask
                                                                           : 0;
}

std::vector<int> TDigitalData::VisibleRows() const {
  std::vector<int> rows;
  if (!ChConfig) return rows;
  const int count = std::clamp(ChConfigCount, 0, kChConfigCount);
  bool parentExpanded = false; // the last channel or interpreter row is an open bus
  for (int i = 0; i < count; ++i) {
    const uint32_t w = ChConfig[i], kind = w & kKindMask;
    if (kind == kKindChannel) {
      parentExpanded = false;
      if ((w & kFlagMask) == 0) rows.push_back(i);
    } else if (kind == kKindIntp) {
      parentExpanded = (w & kExpanded) != 0;
      rows.push_back(i);
    } else if (kind == kKindMember && (w & kFlagMask) == 0 && parentExpanded) {
      rows.push_back(i);
    }
  }
  return rows;
}

std::vector<int> TDigitalData::PrintedRows() const {
  std::vector<int> rows = VisibleRows();
  std::erase_if(rows, [this](int i) {
    const uint32_t w = ChConfig[i];
    return (w & kKindMask) != kKindIntp && static_cast<int>(w & kIdMask) >= UsableChannels;
  });
  return rows;
}

int64_t TDigitalData::SampleAt(int x) const {
  // Before the first paint there is no scale: every column is the first sample.
  if (!(PixelsPerSample > 0)) return FirstSample;
  return RoundHalfUp(x / PixelsPerSample) + FirstSample;
}

// --- Painting ---

void TDigitalData::paintEvent(QPaintEvent *) {
  if (PaintLocked) return;
  PaintOffscreen(this, [this](QPainter &p) { Render(p, rect(), dmScreen); });
}

void TDigitalData::Render(QPainter &p, const QRect &area, TDrawMode mode) {
  if (PaintLocked) return;
  if (mode == dmPrinter) {
    Print(p, area);
    return;
  }
  const int W = area.width(), H = area.height();
  if (W <= 0 || H <= 0) return;
  const uint32_t visible = VisibleSamples == 0 ? 2 : VisibleSamples;
  // One visible sample or a single column gives no scale: the background alone,
  // rather than a division by zero.
  PixelsPerSample = visible > 1 && W > 1 ? (W - 1) / static_cast<double>(visible - 1) : 0;
  PrintScale = 1.0;
  fColumns.Valid = false;

  const int rh = std::clamp(RulerHeight, 0, H);
  p.save();
  p.translate(area.topLeft());
  p.setBackgroundMode(Qt::TransparentMode);
  p.fillRect(QRect(0, 0, W, H), Bgr(BackColor));
  if (PixelsPerSample > 0) {
    DrawDigital(p, dmScreen, PixelsPerSample, {0, 0, W, H - rh});
    if (rh > 0) DrawRuler(p, dmScreen, PixelsPerSample, {0, H - rh, W, H});
  } else if (rh > 0) {
    p.fillRect(QRect(0, H - rh, W, rh), Bgr(RulerBackColor));
  }
  p.restore();
}

void TDigitalData::Print(QPainter &p, const QRect &area, const QPaintDevice *reference) {
  const QPaintDevice *device = p.device();
  const int dpiX = device ? device->logicalDpiX() : 300;
  const int dpiY = device ? device->logicalDpiY() : 300;
  const QPaintDevice *screen = reference ? reference : this;
  // Printer pixels per screen pixel, the real ratio; a printer coarser than the
  // screen draws its marks at screen size.
  PrintScale = std::max(1.0, static_cast<double>(dpiY) / std::max(1, screen->logicalDpiY()));
  const int left = area.left() + dpiX + 3 * (dpiX / 5);
  const int top = area.top() + dpiY / 5;
  const int right = area.left() + area.width() - 2 * (dpiX / 5);
  const int bottom = area.top() + area.height() - 3 * (dpiY / 5) - dpiY / 2;
  if (right <= left || bottom <= top) return;
  const uint32_t visible = VisibleSamples == 0 ? 2 : VisibleSamples;
  const double pps = static_cast<double>(right - left) / visible;
  fColumns.Valid = false;

  p.save();
  p.setBackgroundMode(Qt::TransparentMode);
  DrawDigital(p, dmPrinter, pps, {left, top, right, bottom});
  DrawRuler(p, dmPrinter, pps, {left, bottom, right, bottom + dpiY / 5});
  p.setPen(MakePen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(left, top, right - left - 1, bottom - top - 1);
  p.restore();
}

bool TDigitalData::CursorColumn(uint32_t position, double pixelsPerSample, const TPlotRect &r,
                                int &x) const {
  // In double and checked against the view before it becomes a pixel: a cursor
  // far outside the view is skipped, never wrapped into it.
  const double dx = (static_cast<double>(position) - FirstSample) * pixelsPerSample;
  const double v = r.left + static_cast<double>(RoundHalfUp(dx));
  if (!(v >= r.left) || !(v < r.right)) return false;
  x = static_cast<int>(v);
  return true;
}

void TDigitalData::DrawCursorLine(QPainter &p, TDrawMode mode, double pixelsPerSample,
                                  const TPlotRect &r, uint32_t position, uint32_t color) {
  int x = 0;
  if (!CursorColumn(position, pixelsPerSample, r, x)) return;
  p.setPen(MakePen(Bgr(color), mode == dmPrinter ? 3 : 1));
  p.drawLine(x, r.top, x, r.bottom);
}

void TDigitalData::DrawDigital(QPainter &p, TDrawMode mode, double pixelsPerSample,
                               const TPlotRect &r) {
  fColumns.Valid = false; // samples may have changed under the same buffer since the last paint
  const bool printer = mode == dmPrinter;
  const std::vector<int> rows = printer ? PrintedRows() : VisibleRows();
  int printerRow = 0;
  if (printer && !rows.empty())
    printerRow = static_cast<int>(RoundHalfUp(r.Height() / static_cast<double>(rows.size())));
  if (SampleCount == 0 || !Data || !(pixelsPerSample > 0) || r.Width() <= 0) return;

  p.save();
  p.setClipRect(r.ToQRect(), Qt::IntersectClip);
  if (ShowGrid && SampleRate != 0) DrawGrid(p, pixelsPerSample, r);
  if (CursorTEn) DrawCursorLine(p, mode, pixelsPerSample, r, CursorTPos, CursorTColor);

  int y = r.top;
  for (int i : rows) {
    int h = printer ? printerRow : RowHeights ? RowHeights[i] : 0;
    if (!printer && !RowHeights && !rows.empty())
      h = static_cast<int>(RoundHalfUp(r.Height() / static_cast<double>(rows.size())));
    h = std::max(h, 0);
    if (y >= r.bottom) break;
    const TPlotRect row{r.left, y, r.right, y + h};
    const uint32_t w = ChConfig[i], id = w & kIdMask;
    if (h > 0) {
      if ((w & kKindMask) == kKindIntp)
        DrawDigitalIntp(p, static_cast<int>(id) - IntpIdBase, mode, pixelsPerSample, row);
      else
        DrawDigitalCh(p, static_cast<int>(id), mode, pixelsPerSample, row);
    }
    y += h;
  }

  if (CursorZEn) DrawCursorLine(p, mode, pixelsPerSample, r, CursorZPos, CursorZColor);
  if (CursorYEn) DrawCursorLine(p, mode, pixelsPerSample, r, CursorYPos, CursorYColor);
  if (CursorXEn) DrawCursorLine(p, mode, pixelsPerSample, r, CursorXPos, CursorXColor);
  p.restore();
}

const TDigitalData::TColumns &TDigitalData::Columns(const TPlotRect &r) {
  const uint32_t visible = VisibleSamples == 0 ? 2 : VisibleSamples;
  const int width = r.Width();
  TColumns &c = fColumns;
  if (c.Valid && c.Data == Data && c.Index == Index && c.SampleCount == SampleCount &&
      c.FirstSample == FirstSample && c.Visible == visible && c.Width == width)
    return c;
  c.Valid = true;
  c.Data = Data;
  c.Index = Index;
  c.SampleCount = SampleCount;
  c.FirstSample = FirstSample;
  c.Visible = visible;
  c.Width = width;
  c.Count = 0;
  if (!Data || FirstSample >= SampleCount || width <= 0) return c;

  c.First.resize(width);
  c.Last.resize(width);
  c.Changed.resize(width);
  const uint32_t n = std::min(visible, SampleCount - FirstSample);
  const double per = static_cast<double>(visible) / width;
  const int64_t k = RoundHalfUp(per);
  const uint32_t *d = Data + FirstSample;
  const bool indexed = Index && Index->Covers(Data, SampleCount);
  int col = 0;
  for (; col < width; ++col) {
    const int64_t idx = RoundHalfUp(col * per);
    if (idx >= n) break;
    const int64_t last = std::min<int64_t>(idx + k, n - 1);
    const uint32_t first = d[idx];
    c.First[col] = first;
    c.Last[col] = d[last];
    if (indexed) {
      // One query answers for every channel of the column.
      c.Changed[col] = Index->ChangesIn(FirstSample + static_cast<uint32_t>(idx),
                                        FirstSample + static_cast<uint32_t>(last));
    } else {
      // Without an index: the column's samples against its first, ended once
      // every channel has been seen to change.
      uint32_t m = 0;
      for (int64_t j = idx + 1; j <= last && m != ~0u; ++j)
        m |= d[j] ^ first;
      c.Changed[col] = m;
    }
  }
  c.Count = col;
  return c;
}

void TDigitalData::DrawDigitalCh(QPainter &p, int channel, TDrawMode mode, double pixelsPerSample,
                                 const TPlotRect &r) {
  // Channels the current clock does not sample keep their row but get no trace.
  if (channel < 0 || channel >= kMaxChannels || channel >= UsableChannels) return;
  if (!Data || FirstSample >= SampleCount || !(pixelsPerSample > 0) || r.Width() <= 0 ||
      r.Height() <= 0)
    return;
  const bool printer = mode == dmPrinter;
  const int h = r.Height();
  const int y1 = Trunc(r.top + h / 6.0), y0 = Trunc(r.bottom - h / 6.0);
  const uint32_t bit = 1u << channel;
  auto level = [&](uint32_t word) { return (word & bit) ? y1 : y0; };

  p.save();
  p.setClipRect(r.ToQRect(), Qt::IntersectClip);
  p.setPen(MakePen(Bgr(ChColors ? ChColors[channel] : 0), printer ? 3 : 1, !DataValid));
  p.setBrush(Qt::NoBrush);

  TPolyline line;
  QVector<QRect> blocks;
  if (pixelsPerSample >= 0.5) {
    // One step per sample. A printer page narrower than the record in view
    // takes the columns below too: its cost is the page's width, not the record.
    const uint32_t visible = VisibleSamples == 0 ? 2 : VisibleSamples;
    const uint32_t n = std::min(visible, SampleCount - FirstSample);
    const uint32_t *d = Data + FirstSample;
    auto column = [&](uint32_t l) { return Px(r.left + l * pixelsPerSample); };
    int x = column(0);
    line.Add(x, level(d[0]));
    for (uint32_t l = 0; l < n; ++l) {
      const int next = column(l + 1);
      const int y = level(d[l]);
      line.Add(x, y);
      line.Add(next, y);
      x = next;
    }
  } else {
    // One step per pixel column, from the column table all channels share.
    const TColumns &c = Columns(r);
    line.Reserve(2 * c.Count + 2);
    // A run of columns the channel changes in is a block from one level to the
    // other: every column's stroke covers y1 .. y0. With a solid pen the run is
    // filled in one step and the line crosses it once: the same pixels for a
    // fraction of the strokes (a fast channel at zoom-all changes in every column).
    const bool fillRuns = !DataValid ? false : FillChangedRuns;
    if (c.Count > 0) line.Add(r.left, level(c.First[0]));
    for (int col = 0; col < c.Count; ++col) {
      const int x = r.left + col;
      const int first = level(c.First[col]), last = level(c.Last[col]);
      if (fillRuns && (c.Changed[col] & bit)) {
        int end = col + 1;
        while (end < c.Count && (c.Changed[end] & bit))
          ++end;
        if (end - col >= 2) {
          const int endLevel = level(c.Last[end - 1]);
          line.Add(x, first);
          line.Add(x, endLevel);
          line.Add(r.left + end, endLevel);
          blocks.append(QRect(x, std::min(y1, y0), end - col, std::abs(y0 - y1) + 1));
          col = end - 1;
          continue;
        }
      }
      if (!(c.Changed[col] & bit)) {
        line.Add(x, first);
        line.Add(x + 1, first);
      } else if (first != last) {
        // Through the first level: when neighbouring columns overlap by a
        // sample, the line may arrive at the last level already, and a column
        // the channel changed in would show no edge.
        line.Add(x, first);
        line.Add(x, last);
        line.Add(x + 1, last);
      } else {
        // A pulse that begins and ends inside the column: a one-column spike.
        line.Add(x, first == y1 ? y0 : y1);
        line.Add(x, first);
        line.Add(x + 1, first);
      }
    }
  }
  for (const QRect &b : blocks)
    p.fillRect(b, p.pen().color());
  line.Draw(p);
  p.restore();
}

// --- Interpreter rows ---

namespace {

// Draws the segments of one interpreter row: value cells, the RS-232 idle line
// and bands where cells are too narrow to draw one by one.
struct TCellPainter {
  QPainter &p;
  TPlotRect r;
  int y1, y0, ym;
  bool rs232;
  uint32_t mask;
  int bits;
  uint8_t dispMode;
  QFontMetrics fm;
  int avgChar;
  const QBrush bandBrush;
  bool band = false;
  double bandFrom = 0, bandTo = 0;

  // The segment [D, x] of the value prev; last: it runs to the view's end.
  void Segment(double D, double x, uint32_t prev, bool last) {
    const bool idle = rs232 && !(prev & kIntpInFrame);
    if (x - D < kNarrowCell && !(last && D <= r.left) && (!idle || band)) {
      Narrow(D, x);
      return;
    }
    Flush();
    Cell(D, x, prev, last);
  }

  void Narrow(double D, double x) {
    if (!band) bandFrom = D;
    band = true;
    bandTo = x;
  }

  // The band: both value levels with the area between hatched.
  void Flush() {
    if (!band) return;
    band = false;
    const int a = Px(bandFrom), b = std::max(Px(bandTo), a + 1);
    if (y0 - y1 > 1) p.fillRect(QRect(a, y1 + 1, b - a, y0 - y1 - 1), bandBrush);
    p.drawLine(a, y1, b, y1);
    p.drawLine(a, y0, b, y0);
  }

  void Cell(double D, double x, uint32_t prev, bool last) {
    const int rd = Px(D), rx = Px(x);
    if (rs232 && !(prev & kIntpInFrame)) {
      p.drawLine(rd, ym, rx + 1, ym); // the line is idle
      return;
    }
    if (last && D <= r.left) {
      p.drawLine(r.left, y1, r.right + 1, y1);
      p.drawLine(r.left, y0, r.right + 1, y0);
    } else if (last) {
      const QPoint open[] = {{r.right, y1}, {rd + 2, y1}, {rd, ym}, {rd + 2, y0}, {r.right, y0}};
      p.drawPolyline(open, 5);
    } else if (D <= r.left) {
      const QPoint open[] = {{rd, y1}, {rx - 2, y1}, {rx, ym}, {rx - 2, y0}, {rd - 1, y0}};
      p.drawPolyline(open, 5);
    } else {
      const QPoint hexagon[] = {{rd, ym},     {rd + 2, y1}, {rx - 2, y1}, {rx, ym},
                                {rx - 2, y0}, {rd + 2, y0}, {rd, ym}};
      p.drawPolyline(hexagon, 7);
    }
    // The text only where it fits; formatted only then.
    const bool error = rs232 && (prev & kIntpFramingError);
    const int chars = error ? 3 : TextLength(prev & mask, bits, dispMode);
    if (chars <= 0 || !(std::fabs(x - D) > 1.1 * chars * avgChar)) return;
    const QString text =
        error ? QStringLiteral("ERR") : TDigitalData::FormatText(prev & mask, bits, dispMode);
    const int cx = Px(D + (x - D) / 2);
    const int baseline = Trunc(y1 + std::abs(y0 - y1) / 2.0 + fm.ascent() / 2);
    p.drawText(cx - fm.horizontalAdvance(text) / 2, baseline, text);
  }
};

} // namespace

void TDigitalData::DrawDigitalIntp(QPainter &p, int interpreter, TDrawMode mode,
                                   double pixelsPerSample, const TPlotRect &r) {
  if (interpreter < 0 || interpreter >= kMaxInterpreters || !IntpDefs || !IntpData) return;
  const TIntpDef *def = (*IntpDefs)[interpreter].get();
  if (!def || !(pixelsPerSample > 0) || r.Width() <= 0 || r.Height() <= 0) return;
  // The words are read where the record keeps them now, and never beyond the
  // record or the array.
  const std::vector<uint32_t> &words = (*IntpData)[interpreter];
  const uint32_t available =
      static_cast<uint32_t>(std::min<size_t>(words.size(), static_cast<size_t>(SampleCount)));
  if (FirstSample >= available) return;
  const uint32_t visible = VisibleSamples == 0 ? 2 : VisibleSamples;
  const uint32_t n = std::min(visible, available - FirstSample);
  const uint32_t *w = words.data() + FirstSample;
  const uint32_t last = n - 1;
  // A record that ends inside the view closes its last cell there.
  const bool viewEnd = n == visible;

  const bool printer = mode == dmPrinter;
  const bool rs232 = def->Type == kIntpRS232;
  const int h = r.Height();
  const QColor color = Bgr(IntpColors ? IntpColors[interpreter] : 0);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(printer ? std::max(1, Trunc(9 * PrintScale)) : 11);

  p.save();
  p.setClipRect(r.ToQRect(), Qt::IntersectClip);
  p.setPen(MakePen(color, printer ? 3 : 1, !DataValid));
  p.setBrush(Qt::NoBrush);
  p.setFont(font);
  const QFontMetrics fm(font, p.device());
  TCellPainter cells{p,
                     r,
                     Trunc(r.top + h / 6.0),
                     Trunc(r.bottom - h / 6.0),
                     Trunc(r.top + h / 2.0),
                     rs232,
                     rs232 ? 0xFFu : 0xFFFFFFFFu,
                     rs232 ? 8 : def->Bus.Width,
                     def->DispMode(),
                     fm,
                     std::max(1, fm.averageCharWidth()),
                     QBrush(color, Qt::Dense4Pattern)};
  auto X = [&](uint32_t i) { return r.left + i * pixelsPerSample; };

  const std::span<const uint32_t> starts =
      Index && Index->CoversInterpreter(interpreter, words.data(), available)
          ? Index->CellStarts(interpreter)
          : std::span<const uint32_t>();
  if (!starts.empty()) {
    // From the cell starts: one binary search per cell drawn and per pixel of a
    // band, whatever the number of cells in the view.
    const uint32_t end = FirstSample + last;
    auto cellOf = [&](uint32_t s) {
      return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), s) -
                                 starts.begin()) -
             1;
    };
    auto nextStart = [&](size_t c) {
      return c + 1 < starts.size() ? std::min(starts[c + 1], end) : end;
    };
    const uint32_t pixel = static_cast<uint32_t>(
        std::clamp(std::ceil(1 / pixelsPerSample), 1.0, static_cast<double>(UINT32_MAX)));
    uint32_t pos = FirstSample;
    while (pos < end) {
      uint32_t next = nextStart(cellOf(pos));
      const double D = X(pos - FirstSample), x = X(next - FirstSample);
      const uint32_t word = w[pos - FirstSample] & ~kIntpRepeated;
      if (x - D >= kNarrowCell || (pos == FirstSample && next == end) ||
          (rs232 && !(word & kIntpInFrame))) {
        cells.Segment(D, x, word, next == end && viewEnd);
        pos = next;
        continue;
      }
      // Narrow cells from here on: a pixel at a time to the next wide one.
      pos = next;
      while (pos < end) {
        const uint32_t cellEnd = nextStart(cellOf(pos));
        if (X(cellEnd - FirstSample) - X(pos - FirstSample) >= kNarrowCell) break;
        const uint32_t target =
            static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(pos) + pixel, end));
        pos = std::min(std::max(cellEnd, starts[cellOf(target)]), end);
      }
      cells.Narrow(D, X(pos - FirstSample));
    }
  } else {
    // Every visible sample: a segment closes where a new value starts.
    uint32_t prev = w[0] & ~kIntpRepeated, from = 0;
    for (uint32_t i = 1; i <= last; ++i) {
      const uint32_t v = w[i];
      if (v != prev || i == last || (v & kIntpRepeated)) {
        cells.Segment(X(from), X(i), prev, i == last && viewEnd);
        from = i;
        prev = v & ~kIntpRepeated;
      }
    }
  }
  cells.Flush();
  p.restore();
}

QString TDigitalData::FormatText(uint32_t value, int bits, uint8_t dispMode) {
  char text[16] = {};
  switch (dispMode) {
  case 0:
    if (bits >= 1 && bits <= 4)
      std::snprintf(text, sizeof text, "%01X", value & 0xF);
    else if (bits >= 5 && bits <= 8)
      std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    else if (bits >= 9 && bits <= 12)
      std::snprintf(text, sizeof text, "%03X", value & 0xFFF);
    else if (bits >= 13 && bits <= 16)
      std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return QString::fromLatin1(text);
  case 1:
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
    return QString::fromLatin1(text);
  case 2:
    return QString(QChar(static_cast<ushort>(value & 0xFF)));
  default:
    return QString();
  }
}

// --- Grid and ruler ---

template <class TTick>
void TDigitalData::ForEachTick(double pixelsPerSample, const TPlotRect &r, TTick tick) const {
  if (!(SampleRate > 0) || !std::isfinite(SampleRate)) return;
  const TTimeBase tb = MakeTimeBase(SampleRate * pixelsPerSample, r.Width());
  if (!tb.Valid) return;
  // Ticks counted from the T cursor, within the record's length either side of
  // it and inside [left, right].
  const double Tx = (static_cast<double>(CursorTPos) - FirstSample) * pixelsPerSample;
  const double N = SampleCount * tb.U / SampleRate;
  double kFrom = std::ceil(-Tx / tb.P), kTo = std::floor((r.Width() - Tx) / tb.P);
  kFrom = std::max(kFrom, std::floor(-N) + 1);
  kTo = std::min(kTo, std::ceil(N) - 1);
  for (double k = kFrom; k <= kTo && k - kFrom < 10000; ++k) {
    const int x = Px(r.left + Tx + k * tb.P);
    if (x >= r.left && x <= r.right) tick(x, k, tb);
  }
}

void TDigitalData::DrawGrid(QPainter &p, double pixelsPerSample, const TPlotRect &r) {
  if (!ShowGrid || SampleRate == 0) return;
  p.save();
  p.setPen(MakePen(Bgr(GridColor), 1, true));
  ForEachTick(pixelsPerSample, r, [&](int x, double k, const TTimeBase &) {
    if (k != 0) p.drawLine(x, r.top, x, r.bottom);
  });
  p.restore();
}

void TDigitalData::DrawRulerMarker(QPainter &p, double pixelsPerSample, const TPlotRect &r,
                                   uint32_t position, uint32_t color, char letter) {
  int v = 0;
  if (!CursorColumn(position, pixelsPerSample, r, v)) return;
  const double s = PrintScale;
  const int t = r.top, d = Trunc(3 * s);
  const QColor c = Bgr(color);
  p.setPen(MakePen(c, 1));
  p.setBrush(c);
  const QPoint triangle[3] = {{v, t}, {v - d, t + d}, {v + d, t + d}};
  p.drawPolygon(triangle, 3);
  p.setBrush(Qt::NoBrush);
  for (const TLetter &l : kLetters) {
    if (l.letter != letter) continue;
    for (int k = 0; k < l.count; ++k) {
      const TStroke &st = l.strokes[k];
      QPolygon stroke;
      for (int j = 0; j < st.n; ++j)
        stroke.append(QPoint(v + Trunc(st.pts[2 * j] * s), t + Trunc(st.pts[2 * j + 1] * s)));
      p.drawPolyline(stroke);
    }
  }
}

void TDigitalData::DrawRuler(QPainter &p, TDrawMode mode, double pixelsPerSample,
                             const TPlotRect &r) {
  const bool printer = mode == dmPrinter;
  p.save();
  p.setClipRect(r.ToQRect(), Qt::IntersectClip);
  p.fillRect(r.ToQRect(), printer ? QColor(Qt::white) : Bgr(RulerBackColor));
  if (SampleRate == 0 || !(pixelsPerSample > 0)) {
    p.restore();
    return;
  }
  if (Data && SampleCount > 0) {
    QFont font(printer ? QStringLiteral("Arial") : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(std::max(1, Trunc(11 * PrintScale)));
    p.setFont(font);
    p.setPen(printer ? QColor(Qt::black) : Bgr(RulerTextColor));
    const int half = std::max(r.Height(), 1) * 8;
    ForEachTick(pixelsPerSample, r, [&](int x, double k, const TTimeBase &tb) {
      const QString text = TickLabel(k * tb.L, tb.L, tb.m);
      const QRect box =
          DrawFittedLabel(p, r.ToQRect(), QRect(x - half, r.top, 2 * half, r.Height()),
                          Qt::AlignHCenter | Qt::AlignBottom, text);
      if (RulerBoxes) RulerBoxes->push_back(box);
    });
  }
  if (CursorTEn) DrawRulerMarker(p, pixelsPerSample, r, CursorTPos, CursorTColor, 'T');
  if (CursorZEn) DrawRulerMarker(p, pixelsPerSample, r, CursorZPos, CursorZColor, 'Z');
  if (CursorYEn) DrawRulerMarker(p, pixelsPerSample, r, CursorYPos, CursorYColor, 'Y');
  if (CursorXEn) DrawRulerMarker(p, pixelsPerSample, r, CursorXPos, CursorXColor, 'X');
  p.restore();
}

// --- Mouse ---

void TDigitalData::mousePressEvent(QMouseEvent *e) {
  const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
  if (y > height() - RulerHeight) {
    if (OnRulerClick) OnRulerClick(e->button(), e->modifiers(), 0, 0);
    return;
  }
  // Only a press on a sample of the record; before the first paint there is no
  // scale to tell.
  if (OnMouseDown && PixelsPerSample > 0 && SampleAt(x) < static_cast<int64_t>(SampleCount))
    OnMouseDown(e->button(), e->modifiers(), x, y);
}

void TDigitalData::mouseReleaseEvent(QMouseEvent *e) {
  if (OnMouseUp)
    OnMouseUp(e->button(), e->modifiers(), static_cast<int>(e->position().x()),
              static_cast<int>(e->position().y()));
}

void TDigitalData::mouseMoveEvent(QMouseEvent *e) {
  if (OnMouseMove)
    OnMouseMove(e->buttons(), e->modifiers(), static_cast<int>(e->position().x()),
                static_cast<int>(e->position().y()));
}
