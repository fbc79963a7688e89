// TFFTData, the spectrum picture: the magnitude traces of channels A and B over
// the frequency axis, the grid, the frequency ruler along the bottom, a level
// ruler on each side (dB or volts) and the cursor lines X, Y and T.
//
// The control owns no data. The spectrum window lends it the float plot copies
// of the magnitudes (bins 0..N/2) and copies the view, scales, colours and
// cursors into the public fields before a repaint; everything is read at paint
// time. Magnitudes are converter codes; FullScale codes are 0 dB.
//
// One drawing path serves the screen, a test's QImage and a printer page:
// Render(painter, area, mode). On screen the picture is drawn into an off-screen
// image and copied to the widget in one step.
#pragma once

#include "analogdata.h" // TDrawMode, Bgr, Px

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;
class QPaintDevice;

// What a spectrum was computed with: transform size (N), type and window.
struct TFFTSettings {
  uint32_t Size = 0;
  uint8_t Type = 0;
  uint8_t Window = 0;
  bool operator==(const TFFTSettings &) const = default;
};

// A step of the grid and the rulers over an axis of pixelsPerUnit: a line every
// Step units (StepPixels pixels). Valid is false when no step exists (no scale:
// zero, negative or not finite). Power is the step's power of 1000 before the
// 1-2-5 factors (0 for 1 unit, 1 for 1000 units, -1 for 1/1000 ...).
struct TAxisStep {
  bool Valid = false;
  double Step = 0;
  double StepPixels = 0;
  int Power = 0;
};
// Starts from the power of 1000 that gives at least one pixel (powers below 0
// only with allowFractions), then brings the spacing to `lo` pixels or more and
// back to `hi` or less with the factors 2, 5, 10, 20, 50, 100, 200, 500. Every
// loop is bounded: a zero or endless scale gives an invalid step.
TAxisStep AxisStep(double pixelsPerUnit, double lo, double hi, bool allowFractions);

// Frequency label "%1.1f%s" in the unit of the step's power ("Hz", "kHz",
// "MHz", "GHz"); steps below 0.1 of the unit get the decimals they need.
QString FrequencyLabel(double hertz, const TAxisStep &step);
// A level in dB for a ruler label with its own sign: "-20", "2.5", "0" (never
// "-0"); one decimal unless the step is whole.
QString DecibelLabel(double dB, double step);
// The level of a magnitude against full scale, 20·log10(magnitude ÷ fullScale),
// written with its own sign and up to two decimals: "-6.02dB", "2.1dB", "0dB";
// "?dB" for a magnitude or full scale of 0 (or one not finite).
QString LevelText(double magnitude, double fullScale);

class TFFTData : public QWidget {
public:
  explicit TFFTData(QWidget *parent = nullptr);

  // Published properties: colours are 0x00BBGGRR.
  uint32_t BackColor = 0xFFFFFF, GridColor = 0xC0C0C0;
  uint32_t RulerBackColor = 15987699, RulerTextColor = 6316128;
  uint32_t RulerBackAColor = 14811135, RulerBackBColor = 14811135;
  uint32_t RulerTextAColor = 6316128, RulerTextBColor = 6316128;
  uint32_t ColorA = 0x0000C0, ColorB = 0xC00000;
  uint32_t CursorXColor = 0x0000FF, CursorYColor = 0xFF0000, CursorTColor = 0x008000;
  bool CursorXEn = false, CursorYEn = false, CursorTEn = false;
  bool ShowGrid = true;
  int RulerHeight = 20;
  int RulerWidthL = 25, RulerWidthR = 25;

  // Events. Mouse events get plot-relative x and y; OnRulerClick the buttons
  // of a press on the frequency ruler; OnUnitClick the side (0 left, 1 right)
  // of a press on a level ruler's unit text. A press in the lower-left corner
  // swaps the drawing order of the traces.
  using TMouseEvent = std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)>;
  TMouseEvent OnMouseDown, OnMouseUp, OnMouseMove;
  std::function<void(Qt::MouseButtons)> OnRulerClick;
  std::function<void(int side)> OnUnitClick;

  // Public fields, filled by the window before a repaint.
  bool PaintLocked = false;
  bool ChannelAOnTop = true;
  // Magnitudes per bin; DataCount entries each (N/2 + 1), never read beyond.
  const float *DataA = nullptr, *DataB = nullptr;
  uint32_t DataCount = 0;
  bool DataValidA = false, DataValidB = false;
  // The settings the lent data were computed with, and the current ones: a
  // trace is drawn solid only when it is valid and the two agree.
  TFFTSettings ResultSettings, CurrentSettings;
  uint32_t PointCount = 0;  // bins available: N/2
  double SampleRate = 0;    // Hz
  double FullScale = 128;   // codes drawn as 0 dB
  double VoltsPerCodeA = 0; // millivolts per code
  double VoltsPerCodeB = 0;
  QString UnitTextA = QStringLiteral("V"), UnitTextB = QStringLiteral("V");
  uint32_t FirstPoint = 0, VisiblePoints = 0;
  double RangeY = 128; // codes (linear) or RangeY ÷ FullScale × 100 dB (log) over the plot
  double OffsetY = 0;  // codes or dB
  bool LogScale = true;
  bool ShowA = true, ShowB = true;
  uint32_t CursorXBin = 0, CursorYBin = 0, CursorTBin = 0;
  int PrinterDpiX = 0, PrinterDpiY = 0;
  double PrintScaleX = 1.0, PrintScaleY = 1.0;

  // Lends the plot copies (count entries each); nullptr for a channel without one.
  void LendData(const float *a, const float *b, uint32_t count) {
    DataA = a;
    DataB = b;
    DataCount = count;
  }
  // Whether a trace of the lent data is drawn solid.
  bool SolidA() const { return DataValidA && ResultSettings == CurrentSettings; }
  bool SolidB() const { return DataValidB && ResultSettings == CurrentSettings; }

  int GetDisplayWidth() const { return width() - RulerWidthL - RulerWidthR; }
  int GetDisplayHeight() const { return height() - RulerHeight; }
  // The bin under a plot-relative x (within 0 .. PointCount), by the scales of
  // the last screen paint.
  uint32_t BinAt(int x) const;

  // Whether a screen paint draws anything: not locked, bins to show and a
  // vertical range.
  bool CanPaint() const {
    return !PaintLocked && VisiblePoints != 0 && RangeY > 0 && FullScale > 0;
  }

  // The shared drawing path. Screen: the whole control (plot, rulers, corners)
  // as if it were area.size() large, placed at area.topLeft(); false and
  // nothing drawn when CanPaint() is false. Printer: the printout of Print.
  bool Render(QPainter &p, const QRect &area, TDrawMode mode, unsigned channels = 3);
  // Plot, rulers and a frame into area of a printer page (any QPainter); the
  // reference device gives the screen resolution (null: this control).
  // channels is a bit set (1 = A, 2 = B).
  void Print(QPainter &p, const QRect &area, unsigned channels,
             const QPaintDevice *reference = nullptr);

  // Scales of the last paint: pixels per bin and pixels per code (linear) or dB.
  double ScaleX = 0, ScaleY = 0;

  static QFont RulerFont(TDrawMode mode, int printerDpiY);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;

private:
  struct TArea {
    int left = 0, top = 0, right = 0, bottom = 0; // right, bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
  };

  void SetScales(const TArea &plot);
  void DrawPlot(QPainter &p, const TArea &r, unsigned channels, TDrawMode mode);
  void DrawGrid(QPainter &p, const TArea &r, TDrawMode mode);
  void DrawTrace(QPainter &p, const TArea &r, TDrawMode mode, const float *data, uint32_t color,
                 bool solid);
  void DrawCursor(QPainter &p, const TArea &r, TDrawMode mode, uint32_t bin, uint32_t color);
  void DrawRulerF(QPainter &p, const TArea &r, const TArea &plot, TDrawMode mode);
  void DrawRulerV(QPainter &p, const TArea &r, const TArea &plot, TDrawMode mode, int side);
  void DrawCorner(QPainter &p, const TArea &r, int side);

  TAxisStep FrequencyStep(const TArea &plot, TDrawMode mode) const;
  TAxisStep LevelStep(double voltsPerCode, TDrawMode mode) const;
  // The row of a level: codes (linear) or dB (log).
  double LevelRow(const TArea &r, double level) const;
  // The column of a frequency in hertz.
  double FrequencyColumn(const TArea &r, double hertz) const;
  bool HorizontalGrid() const;
};
