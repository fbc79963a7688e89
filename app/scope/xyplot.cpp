#include "xyplot.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QColor Bgr(uint32_t c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Pixel coordinates stay within a range the raster engine handles.
constexpr double kLimit = 1 << 22;

int Px(double v) {
  return static_cast<int>(std::clamp<int64_t>(RoundHalfUp(v), -(1 << 22), 1 << 22));
}

// RoundHalfUp for the trace's inner loop, on a value already held to +-kLimit.
inline int RoundPixel(double t) {
  const int i = static_cast<int>(t); // toward zero
  const double f = i > t ? i - 1.0 : static_cast<double>(i);
  return static_cast<int>(t - f < 0.5 ? f : f + 1);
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
  const qreal ratio = devicePixelRatioF();
  QImage image(size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  {
    QPainter ip(&image);
    Render(ip, rect());
  }
  QPainter wp(this);
  wp.drawImage(0, 0, image);
}

void TXYPlot::DrawXYPlot(QPainter &p, const TPlotRect &r, TDrawMode mode) {
  p.save();
  p.setClipRect(r.ToQRect());
  p.fillRect(r.ToQRect(), Bgr(BackColor));
  if (ShowGrid) DrawGrid(p, r, mode);
  DrawPlot(p, r, mode);
  struct {
    bool en;
    int32_t a, b;
    uint32_t color;
  } const cursors[] = {{CursorZEn, CursorZA, CursorZB, CursorZColor},
                       {CursorYEn, CursorYA, CursorYB, CursorYColor},
                       {CursorXEn, CursorXA, CursorXB, CursorXColor}};
  for (const auto &c : cursors) {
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

void TXYPlot::DrawPlot(QPainter &p, const TPlotRect &, TDrawMode) {
  if (!DataA || !DataB || FirstSample < 0 || SampleCount <= 0) return;
  const int64_t from = FirstSample;
  const int64_t to = std::min<int64_t>(from + SampleCount, DataLength);
  if (from >= to) return;
  p.setPen(MakePen(Bgr(Color), !DataValid));
  const double cx = fCx, cy = fCy, sx = PixelsPerCodeX, sy = PixelsPerCodeY;
  QPolygon line;
  int lastX = 0, lastY = 0;
  for (int64_t i = from; i < to; ++i) {
    double tx = cx + sx * DataA[i], ty = cy - sy * DataB[i];
    if (!(tx == tx) || !(ty == ty)) continue; // NaN samples are passed over
    tx = std::clamp(tx, -kLimit, kLimit);
    ty = std::clamp(ty, -kLimit, kLimit);
    const int x = RoundPixel(tx), y = RoundPixel(ty);
    if (!line.isEmpty() && x == lastX && y == lastY) continue;
    line.append(QPoint(x, y));
    lastX = x;
    lastY = y;
  }
  // The raster engine leaves out the end pixel of an open polyline: the last
  // sample is drawn as a point of its own.
  if (line.size() > 1) p.drawPolyline(line);
  if (!line.isEmpty()) p.drawPoint(line.last());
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
  p.drawText(QRect(cx - wide, r.top, 2 * wide, r.Height()), Qt::AlignHCenter | Qt::AlignBottom,
             QStringLiteral("0"));
  if (GridDiv > 0) {
    const double step = static_cast<double>(HalfRange) / GridDiv;
    for (int i = 1; i <= 19; ++i) {
      const int64_t d = RoundHalfUp(i * step * PixelsPerCodeX);
      for (int sign : {1, -1}) {
        const int x = static_cast<int>(std::clamp<int64_t>(cx + sign * d, -(1 << 22), 1 << 22));
        p.drawLine(x, r.top, x, r.top + 2);
        p.drawText(QRect(x - wide, r.top, 2 * wide, r.Height()), Qt::AlignHCenter | Qt::AlignBottom,
                   Label(static_cast<int64_t>(sign) * i * scale.Step));
      }
    }
  }
  struct {
    bool en;
    int32_t a;
    uint32_t color;
    char letter;
  } const cursors[] = {{CursorZEn, CursorZA, CursorZColor, 'Z'},
                       {CursorYEn, CursorYA, CursorYColor, 'Y'},
                       {CursorXEn, CursorXA, CursorXColor, 'X'}};
  for (const auto &c : cursors) {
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
  p.drawText(QRect(head.center().x() - wide, r.top, 2 * wide, r.Height()),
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
        p.drawLine(r.right - 3, y, r.right - 1, y);
        p.drawText(QRect(r.left - wide, sign > 0 ? y : y - h, r.Width() + 2 * wide, h),
                   Qt::AlignHCenter | (sign > 0 ? Qt::AlignTop : Qt::AlignBottom),
                   Label(static_cast<int64_t>(sign) * i * scale.Step));
      }
    }
  }
  struct {
    bool en;
    int32_t b;
    uint32_t color;
    char letter;
  } const cursors[] = {{CursorZEn, CursorZB, CursorZColor, 'Z'},
                       {CursorYEn, CursorYB, CursorYColor, 'Y'},
                       {CursorXEn, CursorXB, CursorXColor, 'X'}};
  for (const auto &c : cursors) {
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
  p.drawText(QRect(r.left - wide, r.top, r.Width() + 2 * wide, band), Qt::AlignCenter,
             QString::fromLatin1(scale.Unit));
  if (std::strlen(scale.Multiplier) > 2) {
    const int band2 = fmNormal.height();
    p.fillRect(QRect(r.left, r.top + band, r.Width(), band2), back);
    p.setFont(normal);
    p.drawText(QRect(r.left - wide, r.top + band, r.Width() + 2 * wide, band2), Qt::AlignCenter,
               QString::fromLatin1(scale.Multiplier));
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
