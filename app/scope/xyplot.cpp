#include "xyplot.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Pixel coordinates stay within a range the raster engine handles.
constexpr double kLimit = 1 << 22;

// RoundHalfUp for the trace's inner loop, on a value already held to +-kLimit:
// shifted to be positive, where truncation is floor, and without branches,
// since the fractions of successive samples are random. Only a fraction within
// about 1e-9 of one half may round the other way.
inline int RoundPixel(double t) {
  return static_cast<int>(t + (kLimit + 0.5)) - static_cast<int>(kLimit);
}

QPen MakePen(const QColor &color, bool dotted = false) {
  QPen pen(color);
  pen.setWidth(1);
  if (dotted) {
    pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::FlatCap);
  }
  return pen;
}

QString Label(int64_t value) {
  return QString::number(value);
}

} // namespace

TXYPlot::TXYPlot(QWidget *parent) : QWidget(parent) {
  resize(100, 100);
}

bool TXYPlot::Render(QPainter &p, const QRect &area) {
  if (!CanPaint()) return false;
  if (OnLendSamples) OnLendSamples();
  const int W = area.width(), H = area.height(), RS = RulerSize;
  PrintScale = 1.0;
  PixelsPerCodeX = (W * 0.95 - RS) / RangeX;
  PixelsPerCodeY = (H * 0.95 - RS) / RangeY;
  const TPlotRect plot{RS, 0, W, H - RS};
  fCx = plot.left + plot.Width() * 0.5;
  fCy = plot.Mid();

  p.save();
  p.translate(area.topLeft());
  p.setBackgroundMode(Qt::TransparentMode);
  DrawXYPlot(p, plot, dmScreen);
  if (RS > 0) {
    DrawRulerH(p, {RS, H - RS, W, H}, dmScreen);
    DrawRulerV(p, {0, 0, RS, H - RS}, dmScreen);
    DrawChInfo(p, {0, H - RS, RS, H}, dmScreen);
  }
  p.restore();
  return true;
}

bool TXYPlot::ValuesAt(int x, int y, int32_t &a, int32_t &b) const {
  const auto usable = [](double s) { return s > 0 && std::isfinite(s); };
  if (!usable(PixelsPerCodeX) || !usable(PixelsPerCodeY)) return false;
  const auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  a = clamp32(RoundHalfUp((RoundHalfUp((width() - RulerSize) * 0.5) - x) / PixelsPerCodeX));
  b = clamp32(RoundHalfUp((RoundHalfUp((height() - RulerSize) * 0.5) - y) / PixelsPerCodeY));
  return true;
}

void TXYPlot::paintEvent(QPaintEvent *) {
  if (!CanPaint()) return;
  PaintOffscreen(this, [this](QPainter &p) { Render(p, rect()); });
}

std::array<TXYPlot::TCursorMark, 3> TXYPlot::CursorMarks() const {
  return {{{CursorZEn, CursorZA, CursorZB, CursorZColor, 'Z'},
           {CursorYEn, CursorYA, CursorYB, CursorYColor, 'Y'},
           {CursorXEn, CursorXA, CursorXB, CursorXColor, 'X'}}};
}

void TXYPlot::DrawXYPlot(QPainter &p, const TPlotRect &r, TDrawMode mode) {
  p.save();
  p.setClipRect(r.ToQRect());
  p.fillRect(r.ToQRect(), Bgr(BackColor));
  if (ShowGrid) DrawGrid(p, r, mode);
  DrawPlot(p, r, mode);
  for (const TCursorMark &c : CursorMarks()) {
    if (!c.en) continue;
    p.setPen(MakePen(Bgr(c.color)));
    const int x = Px(fCx - PixelsPerCodeX * c.a);
    const int y = Px(fCy - PixelsPerCodeY * c.b);
    p.drawLine(x, r.top, x, r.bottom - 1);
    p.drawLine(r.left, y, r.right - 1, y);
  }
  p.restore();
}

void TXYPlot::DrawGrid(QPainter &p, const TPlotRect &r, TDrawMode) {
  const QColor color = Bgr(GridColor);
  p.setPen(MakePen(color));
  const int x0 = Px(fCx), y0 = Px(fCy);
  p.drawLine(x0, r.top, x0, r.bottom - 1);
  p.drawLine(r.left, y0, r.right - 1, y0);
  if (GridDiv <= 0) return;
  p.setPen(MakePen(color, true));
  const double step = static_cast<double>(HalfRange) / GridDiv;
  for (int i = 1; i <= 19; ++i) {
    for (int sign : {1, -1}) {
      const int x = Px(fCx + sign * i * step * PixelsPerCodeX);
      if (x >= r.left && x < r.right) p.drawLine(x, r.top, x, r.bottom - 1);
      const int y = Px(fCy + sign * i * step * PixelsPerCodeY);
      if (y >= r.top && y < r.bottom) p.drawLine(r.left, y, r.right - 1, y);
    }
  }
}

namespace {

// The trace's pixels, written straight into an image of the plot's size: a
// 1-pixel line from each point to the next (both ends included), solid or dotted
// (one pixel on, two off, the pattern running on along the path). A painter's
// polyline through half a million short segments took more than twice as long.
class TTraceRaster {
public:
  TTraceRaster(QImage &image, QRgb colour, bool dotted)
      : fBits(reinterpret_cast<QRgb *>(image.bits())),
        fStride(static_cast<int>(image.bytesPerLine() / 4)), fW(image.width()), fH(image.height()),
        fColour(colour), fDotted(dotted) {}

  void Point(int x, int y) {
    if (fDotted && fCount++ % 3 != 0) return;
    if (static_cast<unsigned>(x) < static_cast<unsigned>(fW) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(fH))
      fBits[static_cast<ptrdiff_t>(y) * fStride + x] = fColour;
  }

  // From (x0, y0) up to, not including, (x1, y1): one pixel a step along the
  // longer axis, both coordinates in 16.16 fixed point (the longer one moves by
  // exactly one), rounded.
  void Line(int x0, int y0, int x1, int y1) {
    int64_t n = std::max(std::abs(int64_t{x1} - x0), std::abs(int64_t{y1} - y0));
    if (n > 4 * (fW + fH)) {
      if (!Clip(x0, y0, x1, y1)) return;
      n = std::max(std::abs(int64_t{x1} - x0), std::abs(int64_t{y1} - y0));
    }
    if (n == 0) return;
    const bool inside = std::min(x0, x1) >= 0 && std::max(x0, x1) < fW && std::min(y0, y1) >= 0 &&
                        std::max(y0, y1) < fH;
    const int steps = static_cast<int>(n);
    const int64_t sx = Slope(x1 - x0, steps), sy = Slope(y1 - y0, steps);
    int64_t x = (int64_t{x0} << 16) + 0x8000, y = (int64_t{y0} << 16) + 0x8000;
    if (inside && !fDotted) {
      // The longer axis moves by exactly one pixel a step: only the other one
      // is counted in fixed point.
      const ptrdiff_t stride = fStride;
      if (std::abs(x1 - x0) == steps) {
        QRgb *column = fBits + x0;
        const int dir = x1 > x0 ? 1 : -1;
        for (int k = 0; k < steps; ++k, column += dir, y += sy)
          column[static_cast<ptrdiff_t>(y >> 16) * stride] = fColour;
      } else {
        QRgb *row = fBits + static_cast<ptrdiff_t>(y0) * stride;
        const ptrdiff_t dir = y1 > y0 ? stride : -stride;
        for (int k = 0; k < steps; ++k, row += dir, x += sx)
          row[x >> 16] = fColour;
      }
    } else {
      for (int k = 0; k < steps; ++k, x += sx, y += sy)
        Point(static_cast<int>(x >> 16), static_cast<int>(y >> 16));
    }
  }

private:
  // d / steps in 16.16 fixed point, truncated toward zero (|d| <= steps). The
  // short segments that make up nearly all of a dense trace multiply by a
  // rounded-up reciprocal instead of dividing: with steps below 256 the error of
  // the reciprocal, times the numerator, stays below 2^32, so the quotient is
  // exact. A division per segment was most of a noisy trace's time.
  static int64_t Slope(int d, int steps) {
    if (steps < kReciprocals) {
      const uint64_t q = (static_cast<uint64_t>(d < 0 ? -d : d) * Reciprocals()[steps]) >> 16;
      return d < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    }
    return (int64_t{d} * 65536) / steps;
  }
  static constexpr int kReciprocals = 256;
  // ceil(2^32 / s) for s in 1..255.
  static const uint64_t *Reciprocals() {
    static const auto table = [] {
      std::array<uint64_t, kReciprocals> t{};
      for (int s = 1; s < kReciprocals; ++s)
        t[s] = ((uint64_t{1} << 32) + s - 1) / s;
      return t;
    }();
    return table.data();
  }

  // A segment far longer than the plot is cut to the plot and a margin
  // (Liang-Barsky); false when it misses the plot. Only samples far outside
  // the range give such segments; the dots along them need not line up.
  bool Clip(int &x0, int &y0, int &x1, int &y1) const {
    const double fx = x0, fy = y0, dx = double(x1) - x0, dy = double(y1) - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {fx + 2, fW + 1 - fx, fy + 2, fH + 1 - fy};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
      if (t0 > t1) return false;
    }
    const int nx0 = static_cast<int>(std::lround(fx + t0 * dx));
    const int ny0 = static_cast<int>(std::lround(fy + t0 * dy));
    x1 = static_cast<int>(std::lround(fx + t1 * dx));
    y1 = static_cast<int>(std::lround(fy + t1 * dy));
    x0 = nx0;
    y0 = ny0;
    return true;
  }

  QRgb *fBits;
  int fStride, fW, fH;
  QRgb fColour;
  bool fDotted;
  uint32_t fCount = 0;
};

// The path through samples from..to-1 in plot coordinates: a line from each
// point to the next; NaN samples are passed over. With `closeEnd` the last
// point is drawn too (a line leaves out its end). False when no sample is a
// number.
bool RasterPath(TTraceRaster &raster, const float *a, const float *b, int64_t from, int64_t to,
                double cx, double cy, double sx, double sy, bool closeEnd) {
  bool first = true;
  int lastX = 0, lastY = 0;
  for (int64_t i = from; i < to; ++i) {
    double tx = cx + sx * a[i], ty = cy - sy * b[i];
    if (!(tx == tx) || !(ty == ty)) continue;
    tx = std::min(std::max(tx, -kLimit), kLimit);
    ty = std::min(std::max(ty, -kLimit), kLimit);
    const int x = RoundPixel(tx), y = RoundPixel(ty);
    if (first) {
      first = false;
    } else {
      // Runs of samples on one pixel cost nothing.
      if (x == lastX && y == lastY) continue;
      raster.Line(lastX, lastY, x, y);
    }
    lastX = x;
    lastY = y;
  }
  if (!first && closeEnd) raster.Point(lastX, lastY);
  return !first;
}

// Paths at least this long are drawn in two halves at once.
constexpr int64_t kSplitPath = 131072;

} // namespace

void TXYPlot::DrawPlot(QPainter &p, const TPlotRect &r, TDrawMode) {
  if (!DataA || !DataB || FirstSample < 0 || SampleCount <= 0) return;
  const int64_t from = FirstSample;
  const int64_t to = std::min<int64_t>(from + SampleCount, DataLength);
  if (from >= to || r.Width() <= 0 || r.Height() <= 0) return;
  const QSize size(r.Width(), r.Height());
  if (fTrace.size() != size) fTrace = QImage(size, QImage::Format_ARGB32_Premultiplied);
  fTrace.fill(Qt::transparent);
  const QRgb colour = Bgr(Color).rgba();
  // Plot coordinates: the image's origin is the plot's corner.
  const double cx = fCx - r.left, cy = fCy - r.top, sx = PixelsPerCodeX, sy = PixelsPerCodeY;
  const float *a = DataA, *b = DataB;
  bool drawn;
  if (to - from < kSplitPath) {
    TTraceRaster raster(fTrace, colour, !DataValid);
    drawn = RasterPath(raster, a, b, from, to, cx, cy, sx, sy, true);
  } else {
    // A dense trace (every sample a new pixel) costs a pass over every pixel of
    // every segment; the second half of the path goes to a second image on its
    // own thread. It starts at the last number before the middle, so the
    // segment across the cut is drawn by it and the pixels are those of one
    // pass (only the dotted pen's pattern restarts at the cut).
    if (fTraceHalf.size() != size) fTraceHalf = QImage(size, QImage::Format_ARGB32_Premultiplied);
    fTraceHalf.fill(Qt::transparent);
    const int64_t mid = from + (to - from) / 2;
    int64_t join = mid - 1;
    while (join > from && (std::isnan(a[join]) || std::isnan(b[join])))
      --join;
    bool second = false;
    std::thread half([&] {
      TTraceRaster raster(fTraceHalf, colour, !DataValid);
      second = RasterPath(raster, a, b, join, to, cx, cy, sx, sy, true);
    });
    TTraceRaster raster(fTrace, colour, !DataValid);
    const bool firstHalf = RasterPath(raster, a, b, from, mid, cx, cy, sx, sy, false);
    half.join();
    drawn = firstHalf || second;
    // Both images hold nothing but the trace's colour on transparent black.
    const int64_t words = static_cast<int64_t>(fTrace.bytesPerLine() / 4) * fTrace.height();
    auto *dst = reinterpret_cast<uint32_t *>(fTrace.bits());
    const auto *src = reinterpret_cast<const uint32_t *>(fTraceHalf.constBits());
    for (int64_t i = 0; i < words; ++i)
      dst[i] |= src[i];
  }
  if (drawn) p.drawImage(r.left, r.top, fTrace);
}

void TXYPlot::DrawRulerH(QPainter &p, const TPlotRect &r, TDrawMode mode) {
  const QColor back = Bgr(RulerBackColor), text = Bgr(RulerTextColor);
  const TVoltageScale scale = VoltageRulerScale(HalfScaleA, GridDiv);
  const QFont bold = TAnalogData::RulerFont(mode, 0);
  const QFont normal = TAnalogData::RulerFont(mode, 0, false);
  const int wide = 100; // label boxes centred on their x
  const int cx = Px(fCx);
  p.fillRect(r.ToQRect(), back);
  p.save();
  p.setClipRect(r.ToQRect());
  p.setFont(bold);
  p.setPen(MakePen(text));
  p.setBrush(text);
  const QPoint zero[3] = {{cx, r.top}, {cx - 3, r.top + 3}, {cx + 3, r.top + 3}};
  p.drawPolygon(zero, 3);
  p.setBrush(Qt::NoBrush);
  DrawFittedLabel(p, r.ToQRect(), QRect(cx - wide, r.top, 2 * wide, r.Height()),
                  Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("0"));
  if (GridDiv > 0) {
    const double step = static_cast<double>(HalfRange) / GridDiv;
    for (int i = 1; i <= 19; ++i) {
      const int64_t d = RoundHalfUp(i * step * PixelsPerCodeX);
      for (int sign : {1, -1}) {
        const int x = static_cast<int>(std::clamp<int64_t>(cx + sign * d, -(1 << 22), 1 << 22));
        // Only ticks on the ruler are labelled (a label is moved inside it).
        if (x < r.left || x >= r.right) continue;
        p.drawLine(x, r.top, x, r.top + 2);
        DrawFittedLabel(p, r.ToQRect(), QRect(x - wide, r.top, 2 * wide, r.Height()),
                        Qt::AlignHCenter | Qt::AlignBottom,
                        Label(static_cast<int64_t>(sign) * i * scale.Step));
      }
    }
  }
  for (const TCursorMark &c : CursorMarks()) {
    if (!c.en) continue;
    const QColor color = Bgr(c.color);
    const int x = Px(fCx - PixelsPerCodeX * c.a);
    p.setPen(MakePen(color));
    p.setBrush(color);
    const QPoint tri[3] = {{x, r.top}, {x - 3, r.top + 3}, {x + 3, r.top + 3}};
    p.drawPolygon(tri, 3);
    p.setBrush(Qt::NoBrush);
    DrawMarkerLetter(p, mlTime, c.letter, x, r.top, PrintScale, PrintScale);
  }
  p.restore();

  // Header: a square at the right end with the unit, the multiplier above it.
  const int size = RulerSize;
  const QRect head(r.right - size, r.top, size, r.Height());
  p.save();
  p.setClipRect(r.ToQRect());
  p.fillRect(head, back);
  p.setPen(text);
  p.setFont(bold);
  DrawFittedLabel(p, head, QRect(head.center().x() - wide, r.top, 2 * wide, r.Height()),
                  Qt::AlignHCenter | Qt::AlignBottom, QString::fromLatin1(scale.Unit));
  if (std::strlen(scale.Multiplier) > 2) {
    p.setFont(normal);
    const QFontMetrics fm(normal, p.device());
    p.drawText(
        QRect(head.center().x() - wide, r.top + size / 2 - fm.height(), 2 * wide, fm.height()),
        Qt::AlignHCenter | Qt::AlignBottom, QString::fromLatin1(scale.Multiplier));
  }
  p.restore();
}

void TXYPlot::DrawRulerV(QPainter &p, const TPlotRect &r, TDrawMode mode) {
  const QColor back = Bgr(RulerBackColor), text = Bgr(RulerTextColor);
  const TVoltageScale scale = VoltageRulerScale(HalfScaleB, GridDiv);
  const QFont bold = TAnalogData::RulerFont(mode, 0);
  const QFont normal = TAnalogData::RulerFont(mode, 0, false);
  const QFontMetrics fm(bold, p.device()), fmNormal(normal, p.device());
  const int wide = r.Width() * 4;
  const int tip = r.right - 1;
  const int cy = Px(fCy);
  p.fillRect(r.ToQRect(), back);
  p.save();
  p.setClipRect(r.ToQRect());
  p.setFont(bold);
  p.setPen(MakePen(text));
  p.setBrush(text);
  const QPoint zero[3] = {{tip, cy}, {tip - 3, cy - 3}, {tip - 3, cy + 3}};
  p.drawPolygon(zero, 3);
  p.setBrush(Qt::NoBrush);
  const QString zeroText = QStringLiteral("0");
  p.drawText(r.left + (r.Width() - fm.horizontalAdvance(zeroText)) / 2, cy + fm.ascent() / 2,
             zeroText);
  if (GridDiv > 0) {
    const double step = static_cast<double>(HalfRange) / GridDiv;
    const int h = fm.height();
    for (int i = 1; i <= 19; ++i) {
      const int64_t d = RoundHalfUp(i * step * PixelsPerCodeY);
      for (int sign : {1, -1}) {
        const int y = static_cast<int>(std::clamp<int64_t>(cy - sign * d, -(1 << 22), 1 << 22));
        if (y < r.top || y >= r.bottom) continue;
        p.drawLine(r.right - 3, y, r.right - 1, y);
        DrawFittedLabel(p, r.ToQRect(),
                        QRect(r.left - wide, sign > 0 ? y : y - h, r.Width() + 2 * wide, h),
                        Qt::AlignHCenter | (sign > 0 ? Qt::AlignTop : Qt::AlignBottom),
                        Label(static_cast<int64_t>(sign) * i * scale.Step));
      }
    }
  }
  for (const TCursorMark &c : CursorMarks()) {
    if (!c.en) continue;
    const QColor color = Bgr(c.color);
    const int y = Px(fCy - PixelsPerCodeY * c.b);
    p.setPen(MakePen(color));
    p.setBrush(color);
    const QPoint tri[3] = {{tip, y}, {tip - 3, y - 3}, {tip - 3, y + 3}};
    p.drawPolygon(tri, 3);
    p.setBrush(Qt::NoBrush);
    DrawMarkerLetter(p, mlLevel, c.letter, r.right - 10, y, PrintScale, PrintScale);
  }
  p.restore();

  // Header bands: the unit, then the multiplier when it is more than "x1".
  p.save();
  const int band = fm.height();
  p.fillRect(QRect(r.left, r.top, r.Width(), band), back);
  p.setPen(text);
  p.setFont(bold);
  DrawFittedLabel(p, r.ToQRect(), QRect(r.left - wide, r.top, r.Width() + 2 * wide, band),
                  Qt::AlignCenter, QString::fromLatin1(scale.Unit));
  if (std::strlen(scale.Multiplier) > 2) {
    const int band2 = fmNormal.height();
    p.fillRect(QRect(r.left, r.top + band, r.Width(), band2), back);
    p.setFont(normal);
    DrawFittedLabel(p, r.ToQRect(), QRect(r.left - wide, r.top + band, r.Width() + 2 * wide, band2),
                    Qt::AlignCenter, QString::fromLatin1(scale.Multiplier));
  }
  p.restore();
}

void TXYPlot::DrawChInfo(QPainter &p, const TPlotRect &r, TDrawMode mode) {
  p.fillRect(r.ToQRect(), Bgr(RulerBackColor));
  p.save();
  p.setClipRect(r.ToQRect());
  p.setPen(MakePen(Bgr(RulerTextColor)));
  p.drawLine(r.left + 2, r.bottom - 3, r.right - 3, r.top + 2);
  p.setFont(TAnalogData::RulerFont(mode, 0));
  p.setPen(Bgr(ColorB));
  p.drawText(r.ToQRect(), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("B"));
  p.setPen(Bgr(ColorA));
  p.drawText(r.ToQRect(), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("A"));
  p.restore();
}

void TXYPlot::mousePressEvent(QMouseEvent *e) {
  const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
  const int W = width(), H = height(), RS = RulerSize;
  const bool bottomRuler = x > RS && y > H - RS;
  const bool leftRuler = x < RS && y < H - RS;
  if (bottomRuler || leftRuler) {
    if (OnRulerClick) OnRulerClick(e->button(), e->modifiers(), 0, 0);
    return;
  }
  if (x > RS && x < W && y < H - RS && OnMouseDown)
    OnMouseDown(e->button(), e->modifiers(), x - RS, y);
}

void TXYPlot::mouseReleaseEvent(QMouseEvent *e) {
  if (OnMouseUp)
    OnMouseUp(e->button(), e->modifiers(), static_cast<int>(e->position().x()),
              static_cast<int>(e->position().y()));
}

void TXYPlot::mouseMoveEvent(QMouseEvent *e) {
  if (OnMouseMove)
    OnMouseMove(e->buttons(), e->modifiers(), static_cast<int>(e->position().x()),
                static_cast<int>(e->position().y()));
}
