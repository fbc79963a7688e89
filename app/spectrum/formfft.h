// TfrmFFT, the spectrum window: the amplitude spectra of channels A and B that
// the spectrum worker (TCountFFTThread) computes from the capture in view, with
// the transform type, size and window function, zoom and its history, two
// cursors on the frequency axis and three measurement rows.
//
// The worker exists while the window is shown: showing creates and starts it,
// hiding or closing stops and joins it (StopWorker), and the program's quit does
// the same through the shell. The worker reports through blocking calls run on
// this window's thread (a TUiCaller), so joining it keeps serving those calls.
#pragma once

#include "fftdata.h"
#include "record.h"
#include "spectrum.h"
#include "uicall.h"
#include "windowframe.h"

#include <QLabel>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class TBitmapButton;

// A text that acts on a press (the setting texts and the measurement panels):
// lowered while the button is held.
class TClickLabel : public QLabel {
public:
  explicit TClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(18);
  }
  std::function<void()> OnClick;

protected:
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
};

class TfrmFFT : public TFrameWindow, public TSpectrumObserver {
public:
  explicit TfrmFFT(TVELK &record, QWidget *parent = nullptr);
  ~TfrmFFT() override;

  // Stops and joins the worker, serving its calls meanwhile; nothing when none runs.
  void StopWorker();
  bool WorkerRunning() const { return static_cast<bool>(fWorker); }
  // Hands the samples in view (SamplesA/B) to the worker and signals it, as a
  // capture does.
  void ComputeFromView();

  // The menu commands.
  void ChooseType(int type);
  // Cursors X and Y of the oscilloscope were placed: a "DFT (XY)" span follows
  // them (a running computation for the old span is cancelled).
  void CursorsMoved();
  void ChooseWindow(int window);
  void ChooseSize(int exponent);
  // The sizes the size menu offers (exponents 7..15 up to BuffLength).
  std::vector<int> SizeExponents() const;
  void CancelClick();
  void ToggleLogLin();

  // Zoom and scroll.
  void ZoomXIn();
  void ZoomXOut();
  void ZoomYIn();
  void ZoomYOut();
  void ZoomAll();
  void ZoomXY();
  void ZoomPrevious();
  void JumpTo(char cursor);
  size_t HistorySize() const { return fHistory.size(); }

  // Cursors at a bin (shown), or hidden.
  void SetCursor(char cursor, uint32_t bin);
  void HideCursor(char cursor);

  // A measurement row: cursor 'X'/'Y', channel 'A'/'B', type 'F'/'A'/'P'.
  struct TMeasRow {
    char Cursor = 'X', Channel = 'A', Type = 'F';
  };
  std::array<TMeasRow, 3> MeasRows;
  void ToggleMeasCursor(int row);
  void ToggleMeasChannel(int row);
  void CycleMeasType(int row);
  QString MeasurementText(int row) const;

  // What was last published: transform length (0 = nothing) and magnitudes.
  uint32_t ResultLength() const { return fResultN; }
  const std::vector<double> &ResultMagA() const { return fMagA; }
  int PublishCount() const { return fPublished; }

  // The current settings' transform: length and, for the DFT, the span.
  TSpectrumRequest CurrentRequest() const;
  TFFTSettings CurrentSettings() const;

  // Controls (the layout's names).
  TFFTData *DisplayFFT;
  QScrollBar *sbScrollX, *sbScrollY;
  QWidget *pBusy;
  QLabel *lBusy;
  QPushButton *bCancel;
  QProgressBar *pbProgress;
  TClickLabel *stFFTType, *stWindowSize, *stWindowType;
  TBitmapButton *imgZoomXIn, *imgZoomXOut, *imgZoomYIn, *imgZoomYOut, *imgZoomXY, *imgZoomAll,
      *imgZoomPrev, *bJumpToX, *bJumpToY, *bLogLin;
  std::array<TClickLabel *, 3> pMeasCur, pMeasCh, pMeasType, pMeasVal;
  QMenu *pmFFTType, *pmWindowType, *pmWindowSize;

  // TSpectrumObserver: called by the worker, each run on this window's thread.
  void ShowBusy() override;
  void SetProgress(int percent) override;
  void HideBusy() override;
  void PublishSpectrum(const TSpectrum &result) override;

  // The window's place into SpectrumWindowRect (at its hiding and at exit).
  void StoreBounds();

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  struct TView {
    uint32_t First = 0, Visible = 0;
    double OffsetY = 0, RangeY = 0;
    int ScrollX = 0, ScrollY = 0;
  };

  void BuildControls();
  void PrepareDisplay();
  // Sends the current settings to the worker and signals it (a DFT only over a
  // span of 2 samples or more).
  void Request();
  void TakeSpan();
  uint32_t SpanLength() const { return fSpanEnd - fSpanStart; }
  bool HasChannelB() const;
  double HalfRange() const;
  double VoltsPerCode(char channel) const;
  void PushView();
  void UpdateTexts();
  void UpdateScrollBars();
  void UpdateMeasurements();
  void UpdateDisplayFields();
  void PlaceBusy();
  void Redraw();

  TVELK &R;
  TUiCaller fCaller;
  std::unique_ptr<TCountFFTThread> fWorker;
  uint32_t fSpanStart = 0, fSpanEnd = 0;
  // The stored place is taken at the first show of a run only.
  bool fPlaced = false;
  bool fLinear = false;
  bool fResetView = true;
  std::deque<TView> fHistory;
  // The last result: plot copies (float, bins 0..N/2) and the phases.
  uint32_t fResultN = 0;
  TFFTSettings fResultSettings;
  std::vector<double> fMagA, fMagB, fPhaseA, fPhaseB;
  std::vector<float> fPlotA, fPlotB;
  int fPublished = 0;
  bool fUpdatingScroll = false;
};
