// TXYPlot, the XY picture: every sample becomes a point at channel A's value
// across and channel B's value up, over a grid, with three crosshair cursors, a
// voltage ruler for A along the bottom, one for B on the left and a corner that
// tells which axis is which.
//
// Like TAnalogData the control owns no data: its window fills the public fields
// and lends the sample buffers. The buffers are asked for at the start of every
// paint (OnLendSamples), so a paint after a capture swapped the record's buffers
// never reads the old ones, and no point past DataLength is ever read.
#pragma once

#include "analogdata.h" // TPlotRect, TDrawMode

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class TXYPlot : public QWidget {
public:
  explicit TXYPlot(QWidget *parent = nullptr);

  // Published properties: colours are 0x00BBGGRR.
  uint32_t BackColor = 0xFFFFFF, GridColor = 0xC0C0C0;
  uint32_t RulerBackColor = 0xE1FFFF, RulerTextColor = 0x606060;
  uint32_t Color = 0xFF0000, ColorA = 0, ColorB = 0;
  uint32_t CursorXColor = 0x0000FF, CursorYColor = 0x800000, CursorZColor = 0x008000;
  bool CursorXEn = false, CursorYEn = false, CursorZEn = false;
  bool ShowGrid = true;
  int RulerSize = 12;

  // Events. OnMouseDown gets plot-relative x; OnRulerClick always gets 0, 0.
  using TMouseEvent = std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)>;
  TMouseEvent OnMouseDown, OnMouseUp, OnMouseMove, OnRulerClick;
  // Called at the start of every paint: the window lends the buffers it holds now
  // (DataA, DataB, DataLength).
  std::function<void()> OnLendSamples;

  // Public fields, filled by the window before a repaint.
  bool PaintLocked = false;
  bool DataValid = true;
  const float *DataA = nullptr, *DataB = nullptr;
  // Samples both buffers hold; points from there on are not drawn.
  uint32_t DataLength = 0;
  double PixelsPerCodeX = 0, PixelsPerCodeY = 0; // set by a paint
  int32_t RangeX = 5, RangeY = 5;
  int32_t HalfRange = 5;
  int32_t HalfScaleA = 5, HalfScaleB = 5;
  int32_t GridDiv = 1;
  int32_t SampleCount = 0, FirstSample = 0;
  // Each cursor's channel-B value (…B) and negated channel-A value (…A) in codes.
  int32_t CursorXA = 0, CursorXB = 0, CursorYA = 0, CursorYB = 0, CursorZA = 0, CursorZB = 0;
  double PrintScale = 1.0;

  bool CanPaint() const { return !PaintLocked && RangeX != 0 && RangeY != 0; }
  // The whole control as if it were area.size() large, placed at area.topLeft();
  // sets the scales. False (nothing drawn) when CanPaint() is false.
  bool Render(QPainter &p, const QRect &area);
  // The cursor values (negated A, B in codes) of a plot-relative point; false
  // while no paint has set the scales.
  bool ValuesAt(int x, int y, int32_t &a, int32_t &b) const;

  // The drawing steps.
  void DrawXYPlot(QPainter &p, const TPlotRect &r, TDrawMode mode);
  void DrawGrid(QPainter &p, const TPlotRect &r, TDrawMode mode);
  void DrawPlot(QPainter &p, const TPlotRect &r, TDrawMode mode);
  void DrawRulerH(QPainter &p, const TPlotRect &r, TDrawMode mode);
  void DrawRulerV(QPainter &p, const TPlotRect &r, TDrawMode mode);
  void DrawChInfo(QPainter &p, const TPlotRect &r, TDrawMode mode);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;

private:
  // The three cursors in drawing order (X on top).
  struct TCursorMark {
    bool en;
    int32_t a, b;
    uint32_t color;
    char letter;
  };
  std::array<TCursorMark, 3> CursorMarks() const;
  // The plot's centre in the coordinates of the last Render.
  double fCx = 0, fCy = 0;
  // The trace's pixels, kept between paints for their allocation: the second
  // image takes the second half of a long path, drawn on a thread of its own.
  QImage fTrace, fTraceHalf;
};
