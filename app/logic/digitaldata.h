// TDigitalData, the logic-analyzer picture: one row per visible channel, bus or
// RS-232 interpreter, a dotted time grid, cursor lines and the time ruler along
// the bottom with the cursors' markers.
//
// The control owns no data. The window points it at the record (samples of the
// buffer in view, channel-configuration words, interpreter definitions and
// words, colours) and at its own row heights, sets the visible sample range and
// the cursors, and repaints. Everything is read at paint time: the interpreter
// words and definitions through the record's own arrays, so a file load or the
// channel dialog reallocating them can never leave the control reading freed
// memory.
//
// One drawing path serves the screen, a test's QImage and a printer page:
// Render(painter, area, mode). On screen the picture is drawn into an off-screen
// image and copied to the widget in one step.
//
// Repaint cost does not grow with the record: when a sample is narrower than
// half a pixel, channel rows are drawn a pixel column at a time from the
// capture's change index (TLogicIndex: which channels change inside a column),
// and interpreter cells narrower than about three pixels merge into a band.
#pragma once

#include "analogdata.h" // TDrawMode, TPlotRect, RoundHalfUp
#include "interpreters.h"
#include "logicindex.h"
#include "record.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;

class TDigitalData : public QWidget {
public:
  explicit TDigitalData(QWidget *parent = nullptr);

  // Published properties: colours are 0x00BBGGRR.
  uint32_t BackColor = 0xFFFFFF, GridColor = 0xC0C0C0;
  uint32_t RulerBackColor = 0xF0F0F0, RulerTextColor = 0x606060;
  uint32_t CursorXColor = 0x0000FF, CursorYColor = 0x800000, CursorZColor = 0x008000,
           CursorTColor = 0xFF00FF;
  bool CursorXEn = false, CursorYEn = false, CursorZEn = false, CursorTEn = true;
  bool ShowGrid = true;
  int RulerHeight = 20;

  // Events. OnMouseDown only for a press on a sample of the record (x, y in the
  // control); OnRulerClick always gets 0, 0.
  using TMouseEvent = std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)>;
  TMouseEvent OnMouseDown, OnMouseUp, OnMouseMove, OnRulerClick;

  // Public fields, filled by the window before a repaint.
  bool PaintLocked = false;
  // When set, the next paints add the box of every time-ruler label here.
  std::vector<QRect> *RulerBoxes = nullptr;
  // Solid traces when true; dotted when the record no longer matches the
  // capture configuration shown.
  bool DataValid = true;
  // Sample 0 of the buffer in view (the window rebinds after every capture,
  // tab change and file load); FirstSample is added at paint time.
  const uint32_t *Data = nullptr;
  // The capture's change index; used when it covers Data and SampleCount,
  // otherwise columns are scanned (bounded per column) as a fallback.
  const TLogicIndex *Index = nullptr;
  // The record's interpreter definitions and decoded words (read at each paint).
  const TIntpDefs *IntpDefs = nullptr;
  const std::array<std::vector<uint32_t>, kMaxInterpreters> *IntpData = nullptr;
  uint32_t SampleCount = 5;
  double SampleRate = 10.0; // samples per second; 0 = no time base
  uint32_t FirstSample = 0;
  uint32_t VisibleSamples = 5; // 0 is painted as 2
  double PixelsPerSample = 0;  // computed by a screen paint
  int32_t IntpIdBase = kIntpIdBase;
  const uint32_t *ChConfig = nullptr;
  int32_t ChConfigCount = 1;           // words walked (up to 40)
  const int32_t *RowHeights = nullptr; // one per ChConfig position (screen)
  uint32_t CursorXPos = 0, CursorYPos = 0, CursorZPos = 0, CursorTPos = 0;
  const uint32_t *ChColors = nullptr;   // 32 colours
  const uint32_t *IntpColors = nullptr; // 8 colours
  // Channels drawn: rows of channels at or above this count (not sampled at the
  // current clock) keep their place but get no trace, on screen and on paper.
  int32_t UsableChannels = kMaxChannels;
  double PrintScale = 1.0;
  // Screen, solid pen: runs of pixel columns a channel changes in are filled as
  // blocks (the pixels of the per-column strokes, drawn faster); off draws the
  // strokes, for comparison.
  bool FillChangedRuns = true;

  // The shared drawing path: the whole control (rows, grid, cursors, ruler) as if
  // it were area.size() large, placed at area.topLeft() (screen mode), or the
  // printout of Print (printer mode). Draws nothing while PaintLocked.
  void Render(QPainter &p, const QRect &area, TDrawMode mode);
  // The visible range onto a printer page (any QPainter) within area; reference
  // gives the screen resolution (null: this control).
  void Print(QPainter &p, const QRect &area, const QPaintDevice *reference = nullptr);

  // The drawing steps.
  void DrawDigital(QPainter &p, TDrawMode mode, double pixelsPerSample, const TPlotRect &r);
  void DrawDigitalCh(QPainter &p, int channel, TDrawMode mode, double pixelsPerSample,
                     const TPlotRect &r);
  void DrawDigitalIntp(QPainter &p, int interpreter, TDrawMode mode, double pixelsPerSample,
                       const TPlotRect &r);
  void DrawGrid(QPainter &p, double pixelsPerSample, const TPlotRect &r);
  void DrawRuler(QPainter &p, TDrawMode mode, double pixelsPerSample, const TPlotRect &r);

  // A value cell's text: hexadecimal by width (1-16 bits), decimal, or ASCII.
  static QString FormatText(uint32_t value, int bits, uint8_t dispMode);
  // A ruler label: value in unit (0 "ks" .. 4 "ns") with the decimals of the
  // label step L.
  static QString TickLabel(double value, double L, int unit);

  // Index of the first word of channel (kind neither 6 nor 4), or ChConfigCount.
  int ChConfigIndex(int channel) const;
  uint32_t GetChConfigType(int channel) const;
  uint32_t GetChConfigParam(int channel) const;

  // ChConfig positions of the rows a printout shows, top to bottom: the rows of
  // the screen without those of channels the clock does not sample.
  std::vector<int> PrintedRows() const;

  // The sample under a column of the signal area (round half up + FirstSample).
  int64_t SampleAt(int x) const;
  int SignalHeight() const { return height() - RulerHeight; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;

private:
  // Per pixel column of the channel rows (one paint): the first and the last
  // sample word of the column and the channels changing inside it, shared by
  // all channel rows.
  struct TColumns {
    bool Valid = false;
    const uint32_t *Data = nullptr;
    const TLogicIndex *Index = nullptr;
    uint32_t SampleCount = 0, FirstSample = 0, Visible = 0;
    int Width = 0, Count = 0;
    std::vector<uint32_t> First, Last, Changed;
  };
  TColumns fColumns;

  const TColumns &Columns(const TPlotRect &r);
  // ChConfig positions of the rows shown, top to bottom.
  std::vector<int> VisibleRows() const;
  // The column of a sample position when it lies inside r.
  bool CursorColumn(uint32_t position, double pixelsPerSample, const TPlotRect &r, int &x) const;
  void DrawCursorLine(QPainter &p, TDrawMode mode, double pixelsPerSample, const TPlotRect &r,
                      uint32_t position, uint32_t color);
  void DrawRulerMarker(QPainter &p, double pixelsPerSample, const TPlotRect &r, uint32_t position,
                       uint32_t color, char letter);
  template <class TTick>
  void ForEachTick(double pixelsPerSample, const TPlotRect &r, TTick tick) const;
};
