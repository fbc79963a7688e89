/*
 * Draws the spectrum control (magnitude traces, grid, cursor lines, a frequency ruler, two level
 * rulers and two corner boxes) and routes mouse presses to callbacks by the region they land in.
 * Render is the single entry: on screen it lays the plot out between the ruler sizes, while
 * printer mode goes through Print, which sizes rulers from the page resolution and sets
 * PrintScaleX/Y. SetScales fills ScaleX and ScaleY, which every draw method then reads, so it must
 * run before any drawing. AxisStep picks one spacing per axis that both the grid and the rulers
 * use, so lines and labels coincide.
 */
#include "fftdata.h"

#include "scopeview.h" // RoundHalfUp

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Builds the pen for grid, cursor and trace lines; dotted pens get flat caps so each dot keeps its
// own length.
QPen MakePen(const QColor &color, int width, bool dotted = false) {
  QPen pen(color);
  pen.setWidth(width);
  // One pixel wide: the raster engine's line drawer rather than the stroker.
  pen.setCosmetic(width == 1);
  if (dotted) {
    pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::FlatCap);
  }
  return pen;
}

// "-0" and "-0.0" (a level that rounds to zero from below) are written without
// the sign.
QString Unsigned0(const char *text) {
  const char *digits = text[0] == '-' ? text + 1 : text;
  // strspn counts the leading run of '0' and '.', so "-0.00" becomes "0.00" while "-0.05" keeps
  // its sign; a text without '-' is returned as it is.
  if (digits != text && std::strspn(digits, "0.") == std::strlen(digits))
    return QString::fromLatin1(digits);
  return QString::fromLatin1(text);
}

// The 1-2-5 factors span up to the next power of 1000; when none fits, the loops below settle on
// 500 anyway.
constexpr double kFactors[] = {2, 5, 10, 20, 50, 100, 200, 500};
// More grid lines than this across an axis are not drawn (a step of a pixel or
// less is refused anyway).
constexpr int kMaxLines = 4096;

} // namespace

// Example: ppu 0.01, lo 75, hi 100, no fractions: step 1 gives 0.01 px, so step 1000 (Power 1)
// gives 10 px; factors 2 and 5 stay under 75 and 10 reaches 100, giving Step 10000 over 100 pixels
// with Power 1.
TAxisStep AxisStep(double ppu, double lo, double hi, bool allowFractions) {
  TAxisStep s;
  if (!(ppu > 0) || !std::isfinite(ppu)) return s;
  double step = 1;
  int power = 0;
  // The bound of 100 powers ends the loop for a tiny scale; a spacing still under a pixel then
  // fails the check below.
  while (ppu * step < 1 && power < 100) {
    step *= 1000;
    ++power;
  }
  // Going down keeps the spacing under 1000 pixels, so the division by at most 500 below can reach
  // hi.
  while (allowFractions && ppu * step >= 1000 && power > -100) {
    step /= 1000;
    --power;
  }
  double spacing = ppu * step;
  if (!(spacing >= 1) || !std::isfinite(spacing)) return s;
  // Both adjustments may apply: spacing 10 with lo 35 and hi 40 is raised by 5 to 50, then divided
  // by 2 to 25. So the result can still fall outside lo..hi.
  if (spacing < lo) {
    for (double f : kFactors)
      if (spacing * f >= lo || f == 500) {
        step *= f;
        spacing *= f;
        break;
      }
  }
  if (spacing > hi) {
    for (double f : kFactors)
      if (spacing / f <= hi || f == 500) {
        step /= f;
        spacing /= f;
        break;
      }
  }
  // A division can leave the spacing under one pixel, which gives no valid step.
  if (!(spacing >= 1) || !std::isfinite(spacing) || !(step > 0)) return s;
  s.Valid = true;
  s.Step = step;
  s.StepPixels = spacing;
  // Power stays the power before the factors: a 10000 Hz step keeps Power 1, so its labels are
  // written in kHz.
  s.Power = power;
  return s;
}

QString FrequencyLabel(double hertz, const TAxisStep &step) {
  static const char *const kUnits[] = {"Hz", "kHz", "MHz", "GHz"};
  // The clamp limits the unit to Hz..GHz, including negative powers from a fractional step.
  const int power = std::clamp(step.Power, 0, 3);
  const double div = std::pow(1000.0, power);
  int decimals = 1;
  const double inUnit = step.Step / div;
  if (inUnit > 0 && inUnit < 0.1)
    decimals = std::min(9, static_cast<int>(std::ceil(-std::log10(inUnit) - 1e-9)));
  char text[64];
  std::snprintf(text, sizeof text, "%1.*f%s", decimals, hertz / div, kUnits[power]);
  return Unsigned0(text);
}

QString DecibelLabel(double dB, double step) {
  char text[48];
  // The 1e-9 tolerance treats steps such as 5.0000000001 as whole; a 2.5 dB step writes "-2.5".
  const bool whole = std::fabs(step - std::round(step)) < 1e-9;
  std::snprintf(text, sizeof text, whole ? "%0.0f" : "%0.1f", dB);
  return Unsigned0(text);
}

QString LevelText(double magnitude, double fullScale) {
  if (!(magnitude > 0) || !(fullScale > 0) || !std::isfinite(magnitude) ||
      !std::isfinite(fullScale))
    return QStringLiteral("?dB");
  char text[48];
  // Example: magnitude 64 of 128 is 20·log10(0.5) = -6.0206, written "-6.02dB"; magnitude 128
  // gives "0.00", trimmed to "0". "%.2f" always writes a point, so trimming never eats the zeros
  // of an integer part.
  std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(magnitude / fullScale));
  // Up to two decimals: trailing zeros and a bare point go.
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '0')
    text[--n] = 0;
  if (n > 0 && text[n - 1] == '.') text[--n] = 0;
  return Unsigned0(text) + QStringLiteral("dB");
}

QFont TFFTData::RulerFont(TDrawMode mode, int printerDpiY) {
  QFont f(mode == dmPrinter ? QStringLiteral("Arial") : QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  // A printer font is 11 pixels at 144 dpi scaled to the page, for example 45 pixels at 600 dpi;
  // on screen it is a fixed 9 pixels.
  f.setPixelSize(mode == dmPrinter ? std::max(1, 11 * printerDpiY / 144) : 9);
  f.setBold(mode != dmPrinter);
  return f;
}

TFFTData::TFFTData(QWidget *parent) : QWidget(parent) {
  resize(220, 100);
  // Tracking sends moves without a pressed button to mouseMoveEvent, and so to OnMouseMove.
  setMouseTracking(true);
}

// Uses the current widget width minus the rulers, the same formula SetScales applies to the screen
// plot. x ÷ scale is rounded by RoundHalfUp, added to FirstPoint and clamped to 0..PointCount. A
// display one pixel wide or less gives scale 0 and returns FirstPoint.
uint32_t TFFTData::BinAt(int x) const {
  const double scale =
      (GetDisplayWidth() - 1) / static_cast<double>(std::max<uint32_t>(VisiblePoints, 2) - 1);
  if (!(scale > 0)) return std::min(FirstPoint, PointCount);
  const int64_t bin = static_cast<int64_t>(FirstPoint) + RoundHalfUp(x / scale);
  return static_cast<uint32_t>(std::clamp<int64_t>(bin, 0, PointCount));
}

void TFFTData::SetScales(const TArea &plot) {
  // Two bins at least span the plot; a single one would divide by zero.
  ScaleX = (plot.Width() - 1) / static_cast<double>(std::max<uint32_t>(VisiblePoints, 2) - 1);
  // In log mode RangeY is turned into dB: RangeY 128 with FullScale 128 spans 100 dB, so ScaleY is
  // height ÷ 100 pixels per dB.
  const double range = LogScale ? RangeY / FullScale * 100.0 : RangeY;
  ScaleY = range > 0 ? plot.Height() / range : 0;
}

double TFFTData::LevelRow(const TArea &r, double level) const {
  // Log: OffsetY dB below 0 dB lies on the top row, and levels fall downwards (ScaleY 2, level -20
  // dB, offset 0 puts the line on row top + 40). Linear: code 0 plus offset lies on the bottom
  // row.
  return LogScale ? r.top - (level + OffsetY) * ScaleY : r.bottom - 1 - (level + OffsetY) * ScaleY;
}

double TFFTData::FrequencyColumn(const TArea &r, double hertz) const {
  // Nyquist (SampleRate ÷ 2) maps to bin PointCount: 250 Hz at 1000 Hz with 512 bins is bin 256.
  const double bin = hertz * 2.0 * PointCount / SampleRate;
  return r.left + (bin - FirstPoint) * ScaleX;
}

TAxisStep TFFTData::FrequencyStep(const TArea &plot, TDrawMode mode) const {
  if (PointCount == 0 || !(SampleRate > 0) || plot.Width() < 2) return {};
  // Pixels per hertz.
  const double P = ScaleX * 2.0 * PointCount / SampleRate;
  // On a page the 75..100 pixel target grows by half the print scale: a 600 dpi page against a 96
  // dpi screen gives k 3.125, or 234..312 pixels.
  const double k = mode == dmPrinter ? std::max(1.0, PrintScaleX / 2) : 1.0;
  return AxisStep(P, 75 * k, 100 * k, false);
}

TAxisStep TFFTData::LevelStep(double voltsPerCode, TDrawMode mode) const {
  const double k = mode == dmPrinter ? std::max(1.0, PrintScaleY / 2) : 1.0;
  if (LogScale) return AxisStep(ScaleY, 35 * k, 100 * k, true);
  if (!(voltsPerCode > 0)) return {};
  // ScaleY is in pixels per code and VoltsPerCode in millivolts, so ×1000 ÷ voltsPerCode gives
  // pixels per volt.
  return AxisStep(ScaleY * 1000.0 / voltsPerCode, 35 * k, 100 * k, true);
}

bool TFFTData::HorizontalGrid() const {
  // With both channels shown on linear scales that differ, one set of level lines cannot match
  // both rulers, so none is drawn.
  return LogScale || !(ShowA && ShowB && VoltsPerCodeA != VoltsPerCodeB);
}

bool TFFTData::Render(QPainter &p, const QRect &area, TDrawMode mode, unsigned channels) {
  if (mode == dmPrinter) {
    Print(p, area, channels);
    return true;
  }
  if (!CanPaint()) return false;
  const int W = area.width(), H = area.height();
  const int RL = std::max(0, RulerWidthL), RR = std::max(0, RulerWidthR),
            RH = std::max(0, RulerHeight);
  // The right ruler takes the last RR columns and the frequency ruler the last RH rows; the plot
  // is what remains.
  const TArea plot{RL, 0, W - RR, H - RH};
  SetScales(plot);
  // Resetting to 1 keeps ticks, pads and step targets at screen size after a Print.
  PrintScaleX = PrintScaleY = 1.0;

  p.save();
  p.translate(area.topLeft());
  p.setBackgroundMode(Qt::TransparentMode);
  if (plot.Width() > 0 && plot.Height() > 0) DrawPlot(p, plot, channels, dmScreen);
  if (plot.Width() > 0 && RH > 0) DrawRulerF(p, {RL, H - RH, W - RR, H}, plot, dmScreen);
  if (plot.Height() > 0) {
    if (RL > 0) DrawRulerV(p, {0, 0, RL, H - RH}, plot, dmScreen, 0);
    // The right ruler is drawn only when it does not overlap the left one on a narrow control.
    if (RR > 0 && W - RR >= RL) DrawRulerV(p, {W - RR, 0, W, H - RH}, plot, dmScreen, 1);
  }
  if (RH > 0 && RL > 0) DrawCorner(p, {0, H - RH, RL, H}, 0);
  if (RH > 0 && RR > 0 && W - RR >= RL) DrawCorner(p, {W - RR, H - RH, W, H}, 1);
  p.restore();
  return true;
}

void TFFTData::paintEvent(QPaintEvent *) {
  if (!CanPaint() || width() <= 0 || height() <= 0) return;
  PaintOffscreen(this, [this](QPainter &p) { Render(p, rect(), dmScreen); });
}

void TFFTData::Print(QPainter &p, const QRect &area, unsigned channels,
                     const QPaintDevice *reference) {
  // The same conditions as CanPaint, except that PaintLocked is not checked.
  if (VisiblePoints == 0 || !(RangeY > 0) || !(FullScale > 0)) return;
  QPaintDevice *device = p.device();
  PrinterDpiX = device ? device->logicalDpiX() : 300;
  PrinterDpiY = device ? device->logicalDpiY() : 300;
  const QPaintDevice *screen = reference ? reference : this;
  // Ratio of page to screen resolution, never below 1: a 600 dpi page against a 96 dpi screen
  // gives 6.25.
  PrintScaleX =
      std::max(1.0, static_cast<double>(PrinterDpiX) / std::max(1, screen->logicalDpiX()));
  PrintScaleY =
      std::max(1.0, static_cast<double>(PrinterDpiY) / std::max(1, screen->logicalDpiY()));

  // Rulers one fifth of an inch; the second level ruler only when both channels
  // are printed with different scales.
  const int mx = PrinterDpiX / 5, my = PrinterDpiY / 5;
  // channels & 3 == 3 means both channels were requested.
  const bool second = (channels & 3) == 3 && ShowA && ShowB && VoltsPerCodeA != VoltsPerCodeB;
  const TArea a{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  TArea plot = a;
  plot.left += mx;
  plot.bottom -= my;
  if (second) plot.right -= mx;
  if (plot.Width() <= 0 || plot.Height() <= 0) return;
  SetScales(plot);

  p.save();
  p.setBackgroundMode(Qt::TransparentMode);
  DrawPlot(p, plot, channels, dmPrinter);
  DrawRulerF(p, {plot.left, plot.bottom, plot.right, a.bottom}, plot, dmPrinter);
  DrawRulerV(p, {a.left, plot.top, plot.left, plot.bottom}, plot, dmPrinter, 0);
  if (second) DrawRulerV(p, {plot.right, plot.top, a.right, plot.bottom}, plot, dmPrinter, 1);
  p.setPen(MakePen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  // The width and height are taken one less, so the frame stays inside the exclusive right and
  // bottom edges.
  p.drawRect(plot.left, plot.top, plot.Width() - 1, plot.Height() - 1);
  p.restore();
}

void TFFTData::DrawPlot(QPainter &p, const TArea &r, unsigned channels, TDrawMode mode) {
  const bool printer = mode == dmPrinter;
  p.save();
  // The clip keeps the traces and cursors off the rulers.
  p.setClipRect(r.ToQRect());
  p.fillRect(r.ToQRect(), printer ? QColor(Qt::white) : Bgr(BackColor));
  if (ShowGrid) DrawGrid(p, r, mode);
  // Order matters: grid, then cursors T, Y, X, then traces, so the traces lie over the cursors and
  // X over the other cursors.
  if (CursorTEn) DrawCursor(p, r, mode, CursorTBin, CursorTColor);
  if (CursorYEn) DrawCursor(p, r, mode, CursorYBin, CursorYColor);
  if (CursorXEn) DrawCursor(p, r, mode, CursorXBin, CursorXColor);
  const bool drawA = (channels & 1) && ShowA, drawB = (channels & 2) && ShowB;
  if (ChannelAOnTop) {
    // The trace drawn last lies on top.
    if (drawB) DrawTrace(p, r, mode, DataB, ColorB, SolidB());
    if (drawA) DrawTrace(p, r, mode, DataA, ColorA, SolidA());
  } else {
    if (drawA) DrawTrace(p, r, mode, DataA, ColorA, SolidA());
    if (drawB) DrawTrace(p, r, mode, DataB, ColorB, SolidB());
  }
  p.restore();
}

void TFFTData::DrawCursor(QPainter &p, const TArea &r, TDrawMode mode, uint32_t bin,
                          uint32_t color) {
  const double dx = (static_cast<double>(bin) - FirstPoint) * ScaleX;
  // The margin of one pixel on each side lets a cursor that rounds onto an edge column still be
  // drawn.
  if (dx < -1 || dx > r.Width()) return;
  const int x = r.left + Px(dx);
  p.setPen(MakePen(Bgr(color), mode == dmPrinter ? 3 : 1));
  p.drawLine(x, r.top, x, r.bottom - 1);
}

void TFFTData::DrawTrace(QPainter &p, const TArea &r, TDrawMode mode, const float *data,
                         uint32_t color, bool solid) {
  if (!data || VisiblePoints > PointCount) return;
  // The end is limited to DataCount so the lent array is never read past; 64 bits keep FirstPoint
  // + VisiblePoints from overflowing.
  const uint64_t end = std::min<uint64_t>(uint64_t{FirstPoint} + VisiblePoints, DataCount);
  if (end <= FirstPoint) return;
  const uint32_t n = static_cast<uint32_t>(end - FirstPoint);
  const float *v = data + FirstPoint;

  // The polyline through every bin, folded per column into its first, highest,
  // lowest and last row: with a solid pen the same pixels as the whole
  // polyline, at a few points per column however many bins share it. Rows fall
  // as levels rise, so a column's extreme rows are those of its extreme levels
  // and only they go through the logarithm. Logarithmic rules: 0 lies on the
  // bottom row; a negative level or NaN keeps the row before it.
  const int ground = r.bottom - 1;
  const double base = r.bottom - 1 - OffsetY * ScaleY, top = r.top - OffsetY * ScaleY;
  // log10 through log2: the C library's log2 is several times faster.
  const double dbPerOctave = 20.0 * std::log10(2.0) * ScaleY, logFull = std::log2(FullScale);
  const bool log = LogScale;
  // In log mode NaN and negative levels fail value >= 0; in linear mode NaN and infinities fail.
  auto defined = [log](float value) { return log ? value >= 0 : std::isfinite(value); };
  // The row of a defined level.
  auto row = [&](float value) {
    if (!log) return Px(base - value * ScaleY);
    return value > 0 ? Px(top - (std::log2(static_cast<double>(value)) - logFull) * dbPerOctave)
                     : ground;
  };
  QPolygon line;
  // Up to four points per column, plus room for the edge columns.
  line.reserve(static_cast<qsizetype>(std::min<uint32_t>(n, 4u * (r.Width() + 2))));
  auto append = [&line](int x, int y) {
    // Equal points in a row are dropped, so a flat column adds one point.
    if (line.isEmpty() || line.last() != QPoint(x, y)) line.append(QPoint(x, y));
  };
  int carry = ground; // the row of the last defined level so far
  uint32_t i = 0;
  while (i < n) {
    // Bins i .. end - 1 share column x: RoundHalfUp(i × ScaleX), i ≥ 0.
    const double t = i * ScaleX;
    const int x = r.left + Px(t);
    uint32_t end = i + 1;
    // Example with ScaleX 0.25: bins 0 and 1 round to column 0, and bins 2..5 (0.5 to 1.25) all
    // round to column 1.
    while (end < n) {
      const double u = end * ScaleX;
      const double f = std::floor(u);
      if (r.left + static_cast<int>(u - f < 0.5 ? f : f + 1) != x) break;
      ++end;
    }
    const int first = defined(v[i]) ? row(v[i]) : carry;
    // In log mode zeros are left out of the extremes, since log2(0) is minus infinity; the zero
    // flag puts them on the ground row instead.
    float lowest = INFINITY, highest = -INFINITY, lastDefined = 0;
    bool any = false, zero = false;
    for (uint32_t k = i; k < end; ++k) {
      const float value = v[k];
      if (!defined(value)) continue;
      any = true;
      lastDefined = value;
      if (log && value == 0) {
        zero = true;
        continue;
      }
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
    const int last = any ? row(lastDefined) : carry;
    int lo = std::min(first, last), hi = std::max(first, last);
    if (lowest <= highest) {
      // The highest level has the smallest row, so it widens lo, and the lowest widens hi.
      lo = std::min(lo, row(highest));
      hi = std::max(hi, row(lowest));
    }
    if (zero) {
      lo = std::min(lo, ground);
      hi = std::max(hi, ground);
    }
    // First, top, bottom, last: the column's vertical span, joined to its neighbours at the first
    // and last bins.
    append(x, first);
    append(x, lo);
    append(x, hi);
    append(x, last);
    // The next column starts from this row when its first bin is undefined.
    carry = last;
    i = end;
  }
  // A trace that is not solid (invalid data, or computed with other settings) is dotted.
  p.setPen(MakePen(Bgr(color), mode == dmPrinter ? 5 : 1, !solid));
  // A single visible column with one row leaves one point after duplicates are dropped.
  if (line.size() == 1)
    p.drawPoint(line[0]);
  else
    p.drawPolyline(line);
}

void TFFTData::DrawGrid(QPainter &p, const TArea &r, TDrawMode mode) {
  const QColor color = mode == dmPrinter ? QColor(Qt::black) : Bgr(GridColor);
  p.setPen(MakePen(color, 1, true));
  const TAxisStep fs = FrequencyStep(r, mode);
  if (fs.Valid) {
    const double f0 = FirstPoint * SampleRate / (2.0 * PointCount);
    // k0 is the first multiple of the step at or above the first visible frequency; the 1e-9 keeps
    // a line lying exactly on it.
    const double k0 = std::ceil(f0 / fs.Step - 1e-9);
    for (int i = 0; i < kMaxLines; ++i) {
      const double x = FrequencyColumn(r, (k0 + i) * fs.Step);
      // The half-pixel allowance still draws a line that rounds onto the last column.
      if (x > r.right - 1 + 0.5) break;
      p.drawLine(Px(x), r.top, Px(x), r.bottom - 1);
    }
  }
  if (!HorizontalGrid()) return;
  // Level lines follow channel A's scale unless only B is shown.
  const double vpc = ShowA || !ShowB ? VoltsPerCodeA : VoltsPerCodeB;
  const TAxisStep ls = LevelStep(vpc, mode);
  if (!ls.Valid) return;
  // Levels (dB, or volts) at the bottom and the top of the plot.
  double atBottom, atTop, toLevel;
  if (LogScale) {
    toLevel = 1;
    atTop = -OffsetY;
    atBottom = -OffsetY - r.Height() / ScaleY;
  } else {
    // The levels are in volts, and toLevel converts back to codes for LevelRow. The top uses
    // Height - 1 because code 0 sits on row bottom - 1.
    toLevel = 1000.0 / vpc; // codes per volt
    atBottom = -OffsetY / toLevel;
    atTop = atBottom + (r.Height() - 1) / ScaleY / toLevel;
  }
  const double k0 = std::ceil(atBottom / ls.Step - 1e-9);
  for (int i = 0; i < kMaxLines; ++i) {
    const double level = (k0 + i) * ls.Step;
    if (level > atTop + 1e-9) break;
    const int y = Px(LevelRow(r, level * toLevel));
    p.drawLine(r.left, y, r.right - 1, y);
  }
}

void TFFTData::DrawRulerF(QPainter &p, const TArea &r, const TArea &plot, TDrawMode mode) {
  const bool printer = mode == dmPrinter;
  p.save();
  p.setClipRect(r.ToQRect());
  if (!printer) p.fillRect(r.ToQRect(), Bgr(RulerBackColor));
  const TAxisStep fs = FrequencyStep(plot, mode);
  if (fs.Valid) {
    p.setFont(RulerFont(mode, PrinterDpiY));
    p.setPen(printer ? QColor(Qt::black) : Bgr(RulerTextColor));
    const QFontMetrics fm = p.fontMetrics();
    const double f0 = FirstPoint * SampleRate / (2.0 * PointCount);
    const double k0 = std::ceil(f0 / fs.Step - 1e-9);
    // Ticks are 3 pixels long, scaled for a page.
    const int tick = std::max(1, static_cast<int>(3 * PrintScaleY));
    const int gap = fm.horizontalAdvance(QLatin1Char(' '));
    int drawnTo = std::numeric_limits<int>::min(); // right end of the last label
    for (int i = 0; i < kMaxLines; ++i) {
      const double hertz = (k0 + i) * fs.Step;
      const double x = FrequencyColumn(plot, hertz);
      if (x > plot.right - 1 + 0.5) break;
      const int xi = Px(x);
      p.drawLine(xi, r.top, xi, r.top + tick - 1);
      const QString label = FrequencyLabel(hertz, fs);
      const int w = fm.horizontalAdvance(label);
      // Centred under the line; the first and the last kept inside the ruler.
      // A label moved in against its neighbour is left out (its tick stays).
      const int x0 = std::max(r.left, std::min(xi - w / 2, r.right - w));
      // A label needs a space's width after the previous one.
      if (x0 < drawnTo + gap) continue;
      p.drawText(x0, r.top + tick + fm.ascent(), label);
      drawnTo = x0 + w;
    }
  }
  p.restore();
}

void TFFTData::DrawRulerV(QPainter &p, const TArea &r, const TArea &plot, TDrawMode mode,
                          int side) {
  const bool printer = mode == dmPrinter, left = side == 0;
  p.save();
  p.setClipRect(r.ToQRect());
  if (!printer) p.fillRect(r.ToQRect(), Bgr(left ? RulerBackAColor : RulerBackBColor));
  const double vpc = left ? VoltsPerCodeA : VoltsPerCodeB;
  const TAxisStep ls = LevelStep(vpc, mode);
  p.setFont(RulerFont(mode, PrinterDpiY));
  p.setPen(printer ? QColor(Qt::black) : Bgr(left ? RulerTextAColor : RulerTextBColor));
  const QFontMetrics fm = p.fontMetrics();
  const int lineH = fm.height();
  // 2 pixels between label and plot, scaled for a page.
  const int pad = std::max(1, static_cast<int>(2 * PrintScaleX));
  auto put = [&](const QString &text, int baseline) {
    const int w = fm.horizontalAdvance(text);
    p.drawText(left ? r.right - pad - w : r.left + pad, baseline, text);
  };

  // The unit at the top, "x100" beneath it when the labels reach 100.
  const QString unit = LogScale ? QStringLiteral("dB") : (left ? UnitTextA : UnitTextB);
  double atBottom = 0, atTop = 0, toLevel = 1;
  bool hundreds = false;
  if (ls.Valid) {
    if (LogScale) {
      atTop = -OffsetY;
      atBottom = -OffsetY - plot.Height() / ScaleY;
    } else {
      toLevel = 1000.0 / vpc;
      atBottom = -OffsetY / toLevel;
      atTop = atBottom + (plot.Height() - 1) / ScaleY / toLevel;
      // Example: levels up to 250 V with a step of 50 show "x100", the step shown as 0.5 and so
      // one decimal, and 200 is written "2.0".
      hundreds = std::max(std::fabs(atBottom), std::fabs(atTop)) >= 100;
    }
  }
  put(unit, r.top + fm.ascent());
  // The unit row, and the "x100" row when used, are kept free of level labels.
  int reserved = lineH;
  if (hundreds) {
    put(QStringLiteral("x100"), r.top + lineH + fm.ascent());
    reserved += lineH;
  }
  if (ls.Valid) {
    const double k0 = std::ceil(atBottom / ls.Step - 1e-9);
    const double shown = hundreds ? ls.Step / 100 : ls.Step;
    const char *format = shown >= 1 ? "%0.0f" : shown >= 0.1 ? "%0.1f" : "%0.2f";
    for (int i = 0; i < kMaxLines; ++i) {
      const double level = (k0 + i) * ls.Step;
      if (level > atTop + 1e-9) break;
      const int y = Px(LevelRow(plot, level * toLevel));
      // Labels centred on their line, kept clear of the unit text.
      const int baseline = std::min(y + fm.ascent() / 2, r.bottom - fm.descent() - 1);
      if (baseline - fm.ascent() < r.top + reserved) continue;
      QString text;
      if (LogScale) {
        text = DecibelLabel(level, ls.Step);
      } else {
        char buf[48];
        std::snprintf(buf, sizeof buf, format, hundreds ? level / 100 : level);
        text = Unsigned0(buf);
      }
      put(text, baseline);
    }
  }
  p.restore();
}

void TFFTData::DrawCorner(QPainter &p, const TArea &r, int side) {
  const bool left = side == 0;
  p.save();
  p.setClipRect(r.ToQRect());
  p.fillRect(r.ToQRect(), Bgr(left ? RulerBackAColor : RulerBackBColor));
  // The letter of the ruler's channel in its trace colour (the ruler's text
  // colour while the channel is hidden); the lower-left one carries a mark when
  // channel A is drawn over B.
  const bool shown = left ? ShowA : ShowB;
  // Corners exist only on screen, so the screen font is used.
  p.setFont(RulerFont(dmScreen, 0));
  p.setPen(shown ? Bgr(left ? ColorA : ColorB) : Bgr(left ? RulerTextAColor : RulerTextBColor));
  p.drawText(r.ToQRect(), Qt::AlignCenter, left ? QStringLiteral("A") : QStringLiteral("B"));
  if (left && ShowA && ShowB) {
    const QColor top = Bgr(ChannelAOnTop ? ColorA : ColorB);
    // A 3×3 mark in the colour of the channel drawn on top.
    p.fillRect(QRect(r.left + 1, r.top + 1, 3, 3), top);
  }
  p.restore();
}

void TFFTData::mousePressEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  const int x = pos.x(), y = pos.y();
  const bool inRulerF = y >= height() - RulerHeight;
  // The regions follow the ruler sizes, so with a ruler of 0 its region is empty.
  const bool inLeft = x < RulerWidthL, inRight = x >= width() - RulerWidthR;
  if (inRulerF && inLeft) {
    ChannelAOnTop = !ChannelAOnTop;
    update();
    return;
  }
  if (inRulerF) {
    // A press in the lower-right corner is ignored.
    if (!inRight && OnRulerClick) OnRulerClick(e->buttons());
    return;
  }
  if (inLeft || inRight) {
    // The unit text: the first two text rows of the ruler.
    if (y < 2 * QFontMetrics(RulerFont(dmScreen, 0)).height() && OnUnitClick)
      OnUnitClick(inLeft ? 0 : 1);
    return;
  }
  // The plot starts at the top, so only x is moved by the left ruler.
  if (OnMouseDown) OnMouseDown(e->buttons(), e->modifiers(), x - RulerWidthL, y);
}

void TFFTData::mouseReleaseEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  // A release reports the released button; press and move report the buttons held.
  if (OnMouseUp) OnMouseUp(e->button(), e->modifiers(), pos.x() - RulerWidthL, pos.y());
}

void TFFTData::mouseMoveEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (OnMouseMove) OnMouseMove(e->buttons(), e->modifiers(), pos.x() - RulerWidthL, pos.y());
}
