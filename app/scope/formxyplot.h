// TfrmXYPlot, the XY window: channel B against channel A (TXYPlot) above a
// status strip with the position of one crosshair cursor and the distance of
// two. A secondary window of the oscilloscope: it opens from bXYplot and the
// oscilloscope window refreshes it after every display update. The plot reads
// the record's sample buffers when it paints.
#pragma once

#include "record.h"
#include "scopewidgets.h"
#include "windowframe.h"
#include "xyplot.h"

class TBitmapButton;
class TPanelEx;

class TfrmXYPlot : public TFrameWindow {
public:
  explicit TfrmXYPlot(TVELK &record, QWidget *parent = nullptr);

  // The record's settings and colours into the plot, then a repaint.
  void UpdatePlot();
  void UpdateXYStatus();

  // Cursor placing in the plot (x plot-relative) and removing on a ruler.
  void PlotMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods, int x, int y);
  void RulerMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods);
  // The status strip's clicks.
  void CyclePosCursor();
  void CycleDistCursor(int which);
  void ToggleDistChannel();

  // A cursor's values (negated A, B in codes).
  int32_t CursorA(char cursor) const;
  int32_t CursorB(char cursor) const;

  char XYPosCursor = 'X';
  char XYDistFrom = 'X', XYDistTo = 'Y';
  char XYDistChannel = 'A';

  TPanelEx *pWindow;
  TBitmapButton *bClose;
  TXYPlot *XYPlot;
  QWidget *peStatus;
  TFieldText *pCPosLabel, *pCPosChALabel, *pCPosChAValue, *pCPosChBLabel, *pCPosChBValue;
  TFieldText *pDistCursor1, *pDistCursor2, *pDistCh, *pDistValue;

  // The window's place into XYWindowRect (at its hiding and at exit).
  void StoreBounds();

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  void Layout();
  void LendSamples();
  int32_t HalfRange() const;
  int32_t HalfScale(int32_t gain, int32_t probe) const;
  uint32_t CursorColor(char cursor) const;
  void SetCursor(char cursor, bool on, int32_t a, int32_t b);

  TVELK &R;
  // The stored place is taken at the first show of a run only.
  bool fPlaced = false;
};
