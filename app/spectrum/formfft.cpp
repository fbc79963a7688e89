/*
 * Runs the spectrum window: it builds the plot, scroll bars, busy panel, setting texts, zoom
 * buttons and three measurement rows, and drives a background worker that computes spectra from
 * the capture. Showing the window takes the span, resets the display, starts the worker when none
 * runs and a spectrum event exists, and hands it the samples in view; hiding stores the bounds and
 * joins the worker. The worker reports through fCaller.Call on this window's thread, and
 * PublishSpectrum copies its result into member vectors that the plot borrows. View state lives in
 * TFFTData fields (FirstPoint, VisiblePoints, RangeY, OffsetY), with up to ten earlier views kept
 * for "Zoom previous".
 */
#include "formfft.h"

#include "autoevent.h"
#include "bitmapbutton.h"
#include "format.h"
#include "panelex.h"
#include "scopewidgets.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// The panel looks lowered only while the left button is held down.
void TClickLabel::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) setFrameShadow(QFrame::Sunken);
}

// OnClick fires only when the release lands inside the label, so dragging off the label before
// releasing cancels the click.
void TClickLabel::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  setFrameShadow(QFrame::Raised);
  if (rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

namespace {

// The longest span a transform takes, two to the power kFFTMaxWinSize samples; TakeSpan cuts
// longer cursor spans to it.
constexpr uint32_t kMaxSpan = 1u << kFFTMaxWinSize;
// Capacity of the zoom history; PushView drops the oldest view once this many are stored.
constexpr size_t kMaxHistory = 10;

// Every text button gets the same 25x20 size so the button row lines up.
TBitmapButton *MakeButton(QWidget *parent, const QString &caption, const QString &hint) {
  TBitmapButton *b = MakePanelButton(parent, caption, hint);
  b->setFixedSize(25, 20);
  return b;
}

// The button gets two 16-pixel pictures, the second one drawn in the colour 0x8C8C8C.
TBitmapButton *MakeImage(QWidget *parent, TScopePicture picture, const QString &hint) {
  TBitmapButton *b = MakePictureButton(parent, ScopePicture(picture, 16),
                                       ScopePicture(picture, 16, 0x8C8C8C), hint);
  b->setFixedSize(25, 20);
  return b;
}

// The colour is given in BGR order and converted by Bgr before it replaces the label's text
// colour.
void ColourText(QLabel *l, uint32_t bgr) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Bgr(bgr));
  l->setPalette(p);
}

} // namespace

// The window's size, caption, controls and default settings are set here, while the worker is only
// created when the window is shown.
TfrmFFT::TfrmFFT(TVELK &record, QWidget *parent)
    : TFrameWindow(TWindowFrame::fkSecondary, parent), R(record) {
  SetCaption(QStringLiteral("Spectrum"));
  Frame()->SetCaptionButtons(TWindowFrame::cbClose);
  Frame()->SetResizable(true);
  setMinimumSize(520, 360);
  resize(680, 460);
  BuildControls();
  // The worker's input copies, as long as the sample buffers.
  if (R.HasAnalog()) {
    // Sized only when the record has analog data; otherwise the input copies keep whatever size
    // they had.
    R.FFTInputA.assign(R.SamplesA.size(), 0.0f);
    R.FFTInputB.assign(R.SamplesB.size(), 0.0f);
  }
  R.FFTBusy.store(kFFTIdle);
  // All three rows start on cursor X and channel A, showing frequency, amplitude and phase.
  MeasRows = {TMeasRow{'X', 'A', 'F'}, TMeasRow{'X', 'A', 'A'}, TMeasRow{'X', 'A', 'P'}};
  UpdateTexts();
}

TfrmFFT::~TfrmFFT() {
  // The worker is joined before the input copies in R are cleared.
  StopWorker();
  R.FFTInputA.clear();
  R.FFTInputB.clear();
}

void TfrmFFT::BuildControls() {
  QWidget *content = Frame()->Content();
  auto *outer = new QVBoxLayout(content);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(3);

  // The plot with its scroll bars.
  auto *plotRow = new QHBoxLayout;
  plotRow->setSpacing(0);
  DisplayFFT = new TFFTData(content);
  DisplayFFT->setMinimumSize(300, 150);
  sbScrollY = new QScrollBar(Qt::Vertical, content);
  plotRow->addWidget(DisplayFFT, 1);
  plotRow->addWidget(sbScrollY);
  outer->addLayout(plotRow, 1);
  sbScrollX = new QScrollBar(Qt::Horizontal, content);
  outer->addWidget(sbScrollX);

  // The busy panel, over the plot.
  pBusy = new QFrame(DisplayFFT);
  static_cast<QFrame *>(pBusy)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pBusy->setAutoFillBackground(true);
  auto *busy = new QHBoxLayout(pBusy);
  lBusy = new QLabel(QStringLiteral("Busy..."), pBusy);
  pbProgress = new QProgressBar(pBusy);
  pbProgress->setRange(0, 100);
  pbProgress->setTextVisible(false);
  pbProgress->setFixedWidth(120);
  bCancel = new QPushButton(QStringLiteral("Cancel"), pBusy);
  bCancel->setFocusPolicy(Qt::NoFocus);
  busy->addWidget(lBusy);
  busy->addWidget(pbProgress);
  busy->addWidget(bCancel);
  // Sized to its contents now so that PlaceBusy centres it with its real size; it stays hidden
  // until ShowBusy.
  pBusy->adjustSize();
  pBusy->hide();

  // The button panel: settings, zoom, jumps and the scale.
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(3);
  auto label = [&](const char *text) {
    auto *l = new QLabel(QString::fromLatin1(text), content);
    buttons->addWidget(l);
  };
  label("Type");
  // The three setting texts start empty; UpdateTexts fills them.
  stFFTType = new TClickLabel({}, content);
  stFFTType->setMinimumWidth(70);
  buttons->addWidget(stFFTType);
  label("Size");
  stWindowSize = new TClickLabel({}, content);
  stWindowSize->setMinimumWidth(50);
  buttons->addWidget(stWindowSize);
  label("Window");
  stWindowType = new TClickLabel({}, content);
  stWindowType->setMinimumWidth(90);
  buttons->addWidget(stWindowType);
  buttons->addSpacing(8);
  using P = TScopePicture;
  imgZoomXIn = MakeImage(content, P::ZoomInX, QStringLiteral("Zoom in (frequency axis)"));
  imgZoomXOut = MakeImage(content, P::ZoomOutX, QStringLiteral("Zoom out (frequency axis)"));
  imgZoomYIn = MakeImage(content, P::ZoomInY, QStringLiteral("Zoom in (Y axis)"));
  imgZoomYOut = MakeImage(content, P::ZoomOutY, QStringLiteral("Zoom out (Y axis)"));
  imgZoomXY = MakeImage(content, P::ZoomXY, QStringLiteral("Zoom area between X and Y"));
  imgZoomAll = MakeImage(content, P::ZoomAll, QStringLiteral("Zoom all"));
  imgZoomPrev = MakeImage(content, P::ZoomPrev, QStringLiteral("Zoom previous"));
  bJumpToX = MakeButton(content, QStringLiteral("X"), QStringLiteral("Jump to X"));
  bJumpToY = MakeButton(content, QStringLiteral("Y"), QStringLiteral("Jump to Y"));
  bLogLin = MakeButton(content, QStringLiteral("dB"), QStringLiteral("Logarithmic / linear"));
  // Wider than the other buttons so that it can hold the "dB" caption.
  bLogLin->setFixedWidth(32);
  for (TBitmapButton *b : {imgZoomXIn, imgZoomXOut, imgZoomYIn, imgZoomYOut, imgZoomXY, imgZoomAll,
                           imgZoomPrev, bJumpToX, bJumpToY, bLogLin})
    buttons->addWidget(b);
  buttons->addStretch(1);
  outer->addLayout(buttons);

  // The measurement rows.
  auto *status = new QHBoxLayout;
  status->setSpacing(2);
  // In each row a click on the cursor, channel or type label changes that setting; the value label
  // gets no OnClick.
  for (int i = 0; i < 3; ++i) {
    pMeasCur[i] = new TClickLabel({}, content);
    pMeasCh[i] = new TClickLabel({}, content);
    pMeasType[i] = new TClickLabel({}, content);
    pMeasVal[i] = new TClickLabel({}, content);
    pMeasCur[i]->setFixedWidth(18);
    pMeasCh[i]->setFixedWidth(18);
    pMeasType[i]->setFixedWidth(40);
    pMeasVal[i]->setMinimumWidth(90);
    pMeasVal[i]->setFrameShadow(QFrame::Sunken);
    QFont bold = pMeasCur[i]->font();
    bold.setBold(true);
    pMeasCur[i]->setFont(bold);
    pMeasCh[i]->setFont(bold);
    for (QWidget *w : {static_cast<QWidget *>(pMeasCur[i]), static_cast<QWidget *>(pMeasCh[i]),
                       static_cast<QWidget *>(pMeasType[i]), static_cast<QWidget *>(pMeasVal[i])})
      status->addWidget(w);
    status->addSpacing(6);
    // The row index is captured by value, so each lambda acts on its own row.
    pMeasCur[i]->OnClick = [this, i] { ToggleMeasCursor(i); };
    pMeasCh[i]->OnClick = [this, i] { ToggleMeasChannel(i); };
    pMeasType[i]->OnClick = [this, i] { CycleMeasType(i); };
  }
  status->addStretch(1);
  outer->addLayout(status);

  // Menus.
  pmFFTType = new QMenu(this);
  auto *typeGroup = new QActionGroup(pmFFTType);
  // The menu position is compared with R.FFTType when the menu opens, and ChooseType maps position
  // kFFTTypeDFT to the DFT and any other position to the FFT.
  for (int t = 0; t < 2; ++t) {
    QAction *a = pmFFTType->addAction(QString::fromLatin1(FFTTypeName(t)));
    a->setCheckable(true);
    typeGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, t] { ChooseType(t); });
  }
  pmWindowType = new QMenu(this);
  auto *windowGroup = new QActionGroup(pmWindowType);
  for (int w = 0; w < kFFTWindowCount; ++w) {
    QAction *a = pmWindowType->addAction(QString::fromLatin1(FFTWindowName(w)));
    a->setCheckable(true);
    windowGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, w] { ChooseWindow(w); });
  }
  // The size menu is refilled on every opening because the sizes it offers depend on BuffLength.
  pmWindowSize = new QMenu(this);
  stFFTType->OnClick = [this] {
    const QList<QAction *> items = pmFFTType->actions();
    for (int i = 0; i < items.size(); ++i)
      items[i]->setChecked(i == R.FFTType);
    pmFFTType->popup(stFFTType->mapToGlobal(QPoint(0, stFFTType->height())));
  };
  stWindowType->OnClick = [this] {
    const QList<QAction *> items = pmWindowType->actions();
    for (int i = 0; i < items.size(); ++i)
      items[i]->setChecked(i == R.FFTWindow);
    pmWindowType->popup(stWindowType->mapToGlobal(QPoint(0, stWindowType->height())));
  };
  stWindowSize->OnClick = [this] {
    // A DFT's size follows the cursor span, so the size menu does not open.
    if (R.FFTType == kFFTTypeDFT) return;
    pmWindowSize->clear();
    auto *g = new QActionGroup(pmWindowSize);
    for (int e : SizeExponents()) {
      // Each entry shows the window length, e.g. exponent 10 gives "1024".
      QAction *a = pmWindowSize->addAction(QString::number(1u << e));
      a->setCheckable(true);
      a->setChecked(e == R.FFTWinSize);
      g->addAction(a);
      connect(a, &QAction::triggered, this, [this, e] { ChooseSize(e); });
    }
    pmWindowSize->popup(stWindowSize->mapToGlobal(QPoint(0, stWindowSize->height())));
  };

  connect(bCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(imgZoomXIn, &TBitmapButton::clicked, this, [this] { ZoomXIn(); });
  connect(imgZoomXOut, &TBitmapButton::clicked, this, [this] { ZoomXOut(); });
  connect(imgZoomYIn, &TBitmapButton::clicked, this, [this] { ZoomYIn(); });
  connect(imgZoomYOut, &TBitmapButton::clicked, this, [this] { ZoomYOut(); });
  connect(imgZoomXY, &TBitmapButton::clicked, this, [this] { ZoomXY(); });
  connect(imgZoomAll, &TBitmapButton::clicked, this, [this] { ZoomAll(); });
  connect(imgZoomPrev, &TBitmapButton::clicked, this, [this] { ZoomPrevious(); });
  connect(bJumpToX, &TBitmapButton::clicked, this, [this] { JumpTo('X'); });
  connect(bJumpToY, &TBitmapButton::clicked, this, [this] { JumpTo('Y'); });
  connect(bLogLin, &TBitmapButton::clicked, this, [this] { ToggleLogLin(); });
  connect(sbScrollX, &QScrollBar::valueChanged, this, [this](int v) {
    // fUpdatingScroll is set while code moves the bars itself, so only the user's scrolling
    // changes the view here.
    if (fUpdatingScroll) return;
    DisplayFFT->FirstPoint = static_cast<uint32_t>(std::max(v, 0));
    Redraw();
  });
  connect(sbScrollY, &QScrollBar::valueChanged, this, [this](int v) {
    if (fUpdatingScroll) return;
    DisplayFFT->OffsetY = v;
    Redraw();
  });
  // The left button places cursor X and the right button cursor Y, at the bin under the mouse's x
  // position.
  DisplayFFT->OnMouseDown = [this](Qt::MouseButtons b, Qt::KeyboardModifiers, int x, int) {
    if (b & Qt::LeftButton) SetCursor('X', DisplayFFT->BinAt(x));
    if (b & Qt::RightButton) SetCursor('Y', DisplayFFT->BinAt(x));
  };
  DisplayFFT->OnRulerClick = [this](Qt::MouseButtons b) {
    if (b & Qt::LeftButton) HideCursor('X');
    if (b & Qt::RightButton) HideCursor('Y');
  };
  // Stays disabled until PushView stores the first view.
  imgZoomPrev->setEnabled(false);
}

bool TfrmFFT::HasChannelB() const {
  // Channel B counts only when the record has it, its input copy is not empty and the library's
  // clock item at 0x400 plus the sampling rate index is nonzero.
  return R.HasChannelB && !R.FFTInputB.empty() && R.Lib.GetClockItems &&
         R.Lib.GetClockItems(0x400 + R.SamplingRate) != 0;
}

double TfrmFFT::HalfRange() const {
  // Falls back to 128 when the library gives no config query or its value is not positive.
  const double h = R.Lib.GetConfigItems ? R.Lib.GetConfigItems(0x200) : 0;
  return h > 0 ? h : 128;
}

// Gain item times probe divider over half range; e.g. a gain item of 5, a divider of 10 and a half
// range of 128 give 50/128, about 0.39. Returns 0 without a gain query.
double TfrmFFT::VoltsPerCode(char channel) const {
  if (!R.Lib.GetGainItems) return 0;
  const int32_t gain = channel == 'B' ? R.GainChB : R.GainChA;
  // The probe index is clamped to 0..2, so only the first three Probes entries are ever read.
  const int probe = std::clamp(channel == 'B' ? R.ProbeChB : R.ProbeChA, 0, 2);
  return R.Lib.GetGainItems(0x200 + gain) * double(R.Probes[probe].Divider) / HalfRange();
}

TSpectrumRequest TfrmFFT::CurrentRequest() const {
  TSpectrumRequest rq = SpectrumRequest(R, fSpanStart, fSpanEnd);
  // Channel B is set from HasChannelB, whatever SpectrumRequest filled in.
  rq.ChannelB = HasChannelB();
  return rq;
}

TFFTSettings TfrmFFT::CurrentSettings() const {
  TFFTSettings s;
  // Any type other than the DFT is treated as the FFT.
  s.Type = R.FFTType == kFFTTypeDFT ? kFFTTypeDFT : kFFTTypeFFT;
  s.Window = R.FFTWindow;
  // A DFT takes the whole span, while an FFT takes two to the clamped exponent, so an exponent
  // beyond kFFTMaxWinSize gives the largest window.
  s.Size = s.Type == kFFTTypeDFT ? SpanLength()
                                 : 1u << std::clamp(R.FFTWinSize, kFFTMinWinSize, kFFTMaxWinSize);
  return s;
}

void TfrmFFT::TakeSpan() {
  // The oscilloscope's cursors X and Y, lower first; a span longer than the
  // transform can take (32768 samples, or the capture) is cut at its end.
  uint32_t x = R.CursorPos[0][1], y = R.CursorPos[0][2];
  // E.g. cursors at 500 and 100 give the span 100..500.
  if (x > y) std::swap(x, y);
  const uint32_t limit = std::min<uint32_t>(kMaxSpan, R.BuffLength);
  // The end is cut at the capture length, but to no less than 2.
  y = std::min(y, std::max(R.BuffLength, 2u));
  // When both cursors lie beyond the capture the start is pulled back too, which leaves an empty
  // span.
  if (x > y) x = y;
  fSpanStart = x;
  fSpanEnd = y;
  // E.g. a capture of 65536 samples and cursors at 0 and 40000 give the end 0 + kMaxSpan when
  // kMaxSpan is smaller.
  if (SpanLength() > limit) fSpanEnd = fSpanStart + limit;
}

void TfrmFFT::Request() {
  if (!fWorker) return;
  if (R.FFTType == kFFTTypeDFT && SpanLength() < 2) return;
  fWorker->SetRequest(CurrentRequest());
  // Setting the event wakes the worker so that it reads the new request.
  if (R.SpectrumEvent) R.SpectrumEvent->Set();
}

void TfrmFFT::ComputeFromView() {
  const float *a = R.SamplesA.empty() ? nullptr : R.SamplesA.data();
  const float *b = HasChannelB() && !R.SamplesB.empty() ? R.SamplesB.data() : nullptr;
  // The length is BuffLength, cut to each sample vector that is handed over.
  size_t n = R.BuffLength;
  if (a) n = std::min(n, R.SamplesA.size());
  if (b) n = std::min(n, R.SamplesB.size());
  // The request is updated before the DFT check, so the worker holds the current settings even
  // when no samples are handed over.
  if (fWorker) fWorker->SetRequest(CurrentRequest());
  if (R.FFTType == kFFTTypeDFT && SpanLength() < 2) return;
  HandOverSpectrumInputs(R, a, b, n);
}

void TfrmFFT::PrepareDisplay() {
  TFFTData &d = *DisplayFFT;
  // The old bins are withdrawn from the plot, so nothing is drawn from them until the next result
  // is published.
  d.LendData(nullptr, nullptr, 0);
  d.DataValidA = d.DataValidB = false;
  const TFFTSettings s = CurrentSettings();
  // One bin for each frequency up to half the transform length, e.g. a size of 4096 gives 2048
  // points.
  d.PointCount = s.Size / 2;
  d.CurrentSettings = s;
  d.VisiblePoints = d.PointCount;
  d.FirstPoint = 0;
  d.FullScale = HalfRange();
  d.RangeY = d.FullScale;
  d.OffsetY = 0;
  d.ShowGrid = true;
  UpdateDisplayFields();
  // The guard keeps the Y bar's slot from writing OffsetY and redrawing while the bar is reset.
  fUpdatingScroll = true;
  sbScrollY->setValue(0);
  fUpdatingScroll = false;
}

void TfrmFFT::UpdateDisplayFields() {
  TFFTData &d = *DisplayFFT;
  d.ColorA = R.Colors.AnalogChA;
  d.ColorB = R.Colors.AnalogChB;
  d.CursorXColor = R.Colors.AnalogCurX;
  d.CursorYColor = R.Colors.AnalogCurY;
  // Without a clock query the sample rate is 0.
  d.SampleRate = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + R.SamplingRate) : 0;
  d.LogScale = !fLinear;
  d.VoltsPerCodeA = VoltsPerCode('A');
  d.VoltsPerCodeB = VoltsPerCode('B');
  d.ShowA = R.EnabledChA;
  // Channel B is drawn only when it is enabled and HasChannelB holds.
  d.ShowB = R.EnabledChB && HasChannelB();
  d.CurrentSettings = CurrentSettings();
}

void TfrmFFT::showEvent(QShowEvent *e) {
  TFrameWindow::showEvent(e);
  // The stored place is applied only at the first show, so later shows keep where the user left
  // the window.
  if (!fPlaced) {
    fPlaced = true;
    PlaceAt(*this, R.SpectrumWindowRect);
  }
  fHistory.clear();
  imgZoomPrev->setEnabled(false);
  // The next published result resets the zoom and cursors for the new settings.
  fResetView = true;
  if (R.FFTType == kFFTTypeDFT) TakeSpan();
  PrepareDisplay();
  UpdateTexts();
  UpdateScrollBars();
  UpdateMeasurements();
  // A worker is created only when none exists and the record has a spectrum event to signal it.
  if (!fWorker && R.SpectrumEvent) {
    fWorker = std::make_unique<TCountFFTThread>(R, *this, CurrentRequest());
    fWorker->Start();
  }
  ComputeFromView();
}

void TfrmFFT::hideEvent(QHideEvent *e) {
  TFrameWindow::hideEvent(e);
  // The bounds are stored before the worker is stopped.
  StoreBounds();
  StopWorker();
}

void TfrmFFT::StoreBounds() {
  R.SpectrumWindowRect = BoundsOf(*this);
}

void TfrmFFT::StopWorker() {
  if (!fWorker) return;
  fWorker->RequestStop();
  // The worker may be waiting in a call onto this thread: keep serving those
  // (no user input) until it has ended.
  const bool here = QThread::currentThread() == thread();
  // On the window's own thread the wait runs in 1 ms slices, with events other than user input
  // processed in between, so the worker's calls onto this thread can complete and it can end.
  while (!fWorker->WaitEnded(here ? 1 : -1))
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  fWorker.reset();
  // The status is reset to idle and the panel hidden here.
  R.FFTBusy.store(kFFTIdle);
  pBusy->hide();
}

void TfrmFFT::keyPressEvent(QKeyEvent *e) {
  // Escape closes the window; any other key goes on to the frame.
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  TFrameWindow::keyPressEvent(e);
}

void TfrmFFT::resizeEvent(QResizeEvent *e) {
  TFrameWindow::resizeEvent(e);
  // Keeps the busy panel centred over the plot.
  PlaceBusy();
}

void TfrmFFT::PlaceBusy() {
  pBusy->adjustSize();
  // E.g. a plot 600 pixels wide and a panel 300 wide put the panel's left edge at 150.
  pBusy->move((DisplayFFT->width() - pBusy->width()) / 2,
              (DisplayFFT->height() - pBusy->height()) / 2);
}

// --- Worker reports ---

void TfrmFFT::ShowBusy() {
  // Progress restarts at 0, and the panel is centred and raised above the plot before it shows.
  fCaller.Call([this] {
    pbProgress->setValue(0);
    PlaceBusy();
    pBusy->show();
    pBusy->raise();
  });
}

void TfrmFFT::SetProgress(int percent) {
  fCaller.Call([this, percent] { pbProgress->setValue(percent); });
}

void TfrmFFT::HideBusy() {
  fCaller.Call([this] { pBusy->hide(); });
}

void TfrmFFT::PublishSpectrum(const TSpectrum &result) {
  // The result is captured by reference, and its magnitudes and phases are copied into members
  // inside the call.
  fCaller.Call([this, &result] {
    const uint32_t bins = result.Bins();
    fResultN = result.N;
    fResultSettings = TFFTSettings{result.N, result.Type, result.Window};
    fMagA = result.MagA;
    fPhaseA = result.PhaseA;
    fMagB = result.MagB;
    fPhaseB = result.PhaseB;
    // The plot borrows float copies through LendData, so fPlotA and fPlotB must stay unchanged
    // while it holds their pointers.
    fPlotA.assign(fMagA.begin(), fMagA.end());
    fPlotB.assign(fMagB.begin(), fMagB.end());
    TFFTData &d = *DisplayFFT;
    d.LendData(fPlotA.data(), fPlotB.empty() ? nullptr : fPlotB.data(), bins);
    d.ResultSettings = fResultSettings;
    UpdateDisplayFields();
    d.FullScale = HalfRange();
    // After a show or a setting change the view returns to all bins and both cursors are hidden;
    // otherwise the zoom is kept from one result to the next.
    if (fResetView) {
      d.PointCount = result.N / 2;
      d.VisiblePoints = d.PointCount;
      d.FirstPoint = 0;
      d.CursorXBin = d.CursorYBin = 0;
      d.CursorXEn = d.CursorYEn = false;
      fResetView = false;
      UpdateScrollBars();
      UpdateTexts();
    }
    d.DataValidA = true;
    d.DataValidB = !fPlotB.empty();
    // Counts the results published.
    ++fPublished;
    UpdateMeasurements();
    Redraw();
  });
}

// --- Settings ---

std::vector<int> TfrmFFT::SizeExponents() const {
  // E.g. a BuffLength of 5000 offers exponents kFFTMinWinSize up to 12, since 4096 fits and 8192
  // does not.
  std::vector<int> out;
  for (int e = kFFTMinWinSize; e <= kFFTMaxWinSize; ++e)
    if ((1u << e) <= R.BuffLength) out.push_back(e);
  return out;
}

void TfrmFFT::ChooseSize(int exponent) {
  // A new size changes the bin count, so the next result resets the view.
  R.FFTWinSize = std::clamp(exponent, kFFTMinWinSize, kFFTMaxWinSize);
  fResetView = true;
  DisplayFFT->CurrentSettings = CurrentSettings();
  Request();
  UpdateTexts();
  Redraw();
}

// The window function keeps the bin count, so the view is not reset; a computation still running
// is cancelled before the new request.
void TfrmFFT::ChooseWindow(int window) {
  R.FFTWindow = static_cast<uint8_t>(std::clamp(window, 0, kFFTWindowCount - 1));
  if (fWorker && R.FFTBusy.load() == kFFTComputing) fWorker->Cancel();
  Request();
  DisplayFFT->CurrentSettings = CurrentSettings();
  Redraw();
  UpdateTexts();
}

void TfrmFFT::ChooseType(int type) {
  R.FFTType = type == kFFTTypeDFT ? kFFTTypeDFT : kFFTTypeFFT;
  // The span is taken first so that the request sent last carries the new span.
  TakeSpan();
  if (fWorker && R.FFTBusy.load() == kFFTComputing) fWorker->Cancel();
  fResetView = true;
  DisplayFFT->CurrentSettings = CurrentSettings();
  Redraw();
  UpdateTexts();
  Request();
}

void TfrmFFT::CursorsMoved() {
  // Only a span of two samples or more is a "DFT (XY)" span; a computation
  // still running for the old one is given up.
  if (!isVisible() || R.FFTType != kFFTTypeDFT) return;
  const uint32_t x = R.CursorPos[0][1], y = R.CursorPos[0][2];
  // E.g. cursors at 10 and 11 are too close and leave the spectrum as it is.
  if ((x > y ? x - y : y - x) < 2) return;
  if (fWorker && R.FFTBusy.load() == kFFTComputing) fWorker->Cancel();
  TakeSpan();
  fResetView = true;
  DisplayFFT->CurrentSettings = CurrentSettings();
  Redraw();
  UpdateTexts();
  Request();
}

void TfrmFFT::CancelClick() {
  if (fWorker) fWorker->Cancel();
}

void TfrmFFT::ToggleLogLin() {
  // OffsetY is zeroed because the Y bar's range differs between modes: -FullScale..0 when linear,
  // 0..100 in dB.
  fLinear = !fLinear;
  DisplayFFT->LogScale = !fLinear;
  DisplayFFT->OffsetY = 0;
  bLogLin->SetCaption(fLinear ? QStringLiteral("V") : QStringLiteral("dB"));
  UpdateMeasurements();
  UpdateScrollBars();
  Redraw();
}

void TfrmFFT::UpdateTexts() {
  stFFTType->setText(QString::fromLatin1(FFTTypeName(R.FFTType)));
  stWindowType->setText(QString::fromLatin1(FFTWindowName(R.FFTWindow)));
  if (R.FFTType == kFFTTypeDFT) {
    // Half the span the transform takes (its bins): the cursors' distance cut
    // to the longest transform.
    stWindowSize->setText(QString::number(SpanLength() / 2));
  } else {
    stWindowSize->setText(
        QString::number(1u << std::clamp(R.FFTWinSize, kFFTMinWinSize, kFFTMaxWinSize)));
  }
  // Disabled for the DFT, whose size follows the span.
  stWindowSize->setEnabled(R.FFTType != kFFTTypeDFT);
}

// --- Zoom and scroll ---

void TfrmFFT::PushView() {
  // The scroll bar positions are stored along with the view, so ZoomPrevious can restore both.
  const TFFTData &d = *DisplayFFT;
  if (fHistory.size() == kMaxHistory) fHistory.pop_front();
  fHistory.push_back(TView{d.FirstPoint, d.VisiblePoints, d.OffsetY, d.RangeY, sbScrollX->value(),
                           sbScrollY->value()});
  imgZoomPrev->setEnabled(true);
}

void TfrmFFT::ZoomXIn() {
  TFFTData &d = *DisplayFFT;
  PushView();
  // Halves the visible bins about their centre, e.g. First 0 and Visible 1000 give First 250 and
  // Visible 500; below 20 bins it sets 10 and leaves First as it is.
  if (d.VisiblePoints / 2 > 9) {
    d.FirstPoint += d.VisiblePoints / 4;
    d.VisiblePoints /= 2;
  } else {
    d.VisiblePoints = 10;
  }
  UpdateScrollBars();
  Redraw();
}

void TfrmFFT::ZoomXOut() {
  TFFTData &d = *DisplayFFT;
  PushView();
  // Doubles about the centre, e.g. First 250 and Visible 500 give First 0 and Visible 1000; a view
  // that runs past the end is shifted back, and one wider than all bins shows all of them.
  const uint32_t half = d.VisiblePoints / 2;
  d.FirstPoint = d.FirstPoint > half ? d.FirstPoint - half : 0;
  d.VisiblePoints *= 2;
  if (d.FirstPoint + d.VisiblePoints > d.PointCount)
    d.FirstPoint = d.PointCount > d.VisiblePoints ? d.PointCount - d.VisiblePoints : 0;
  if (d.VisiblePoints > d.PointCount) {
    d.FirstPoint = 0;
    d.VisiblePoints = d.PointCount;
  }
  UpdateScrollBars();
  Redraw();
}

void TfrmFFT::ZoomYIn() {
  TFFTData &d = *DisplayFFT;
  PushView();
  // Halving stops at a sixteenth of full scale, e.g. 8 for 128; the view is stored even when
  // nothing changes.
  if (d.RangeY / 2 >= d.FullScale / 16) d.RangeY /= 2;
  Redraw();
}

void TfrmFFT::ZoomYOut() {
  TFFTData &d = *DisplayFFT;
  PushView();
  // Widening stops at four times full scale, e.g. 512 for 128.
  if (d.RangeY * 2 <= d.FullScale * 4) d.RangeY *= 2;
  Redraw();
}

void TfrmFFT::ZoomAll() {
  TFFTData &d = *DisplayFFT;
  PushView();
  d.VisiblePoints = d.PointCount;
  d.FirstPoint = 0;
  // The Y range returns to the half range, the same value FullScale gets.
  d.RangeY = HalfRange();
  d.OffsetY = 0;
  fUpdatingScroll = true;
  sbScrollX->setValue(0);
  sbScrollY->setValue(0);
  fUpdatingScroll = false;
  UpdateScrollBars();
  Redraw();
}

void TfrmFFT::ZoomXY() {
  TFFTData &d = *DisplayFFT;
  const uint32_t x = d.CursorXBin, y = d.CursorYBin;
  // Equal cursor bins leave nothing to zoom into and store no view.
  if (x == y) return;
  PushView();
  const uint32_t dist = x > y ? x - y : y - x;
  // The span is 5% wider than the cursor distance and at least 20 bins, centred on the cursors;
  // e.g. bins 100 and 300 give a span of 210 and a first bin of 95.
  const uint32_t span = std::max<uint32_t>(static_cast<uint32_t>(std::lround(1.05 * dist)), 20);
  const long first = long(std::min(x, y)) - std::lround(span / 2.0 - dist / 2.0);
  uint32_t start = static_cast<uint32_t>(std::max(first, 0L));
  // A span that runs past the last bin is moved back to end one bin before PointCount.
  if (start + span > d.PointCount) start = d.PointCount > span + 1 ? d.PointCount - span - 1 : 0;
  d.FirstPoint = start;
  d.VisiblePoints = std::min(span, d.PointCount);
  UpdateScrollBars();
  Redraw();
}

void TfrmFFT::ZoomPrevious() {
  if (fHistory.empty()) return;
  const TView v = fHistory.back();
  fHistory.pop_back();
  TFFTData &d = *DisplayFFT;
  d.FirstPoint = v.First;
  d.VisiblePoints = v.Visible;
  d.OffsetY = v.OffsetY;
  d.RangeY = v.RangeY;
  // The ranges are set first so that the stored bar positions fit in them when they are restored
  // under the guard.
  UpdateScrollBars();
  fUpdatingScroll = true;
  sbScrollX->setValue(v.ScrollX);
  sbScrollY->setValue(v.ScrollY);
  fUpdatingScroll = false;
  imgZoomPrev->setEnabled(!fHistory.empty());
  Redraw();
}

void TfrmFFT::JumpTo(char cursor) {
  TFFTData &d = *DisplayFFT;
  // Centres the view on the chosen cursor's bin, clamped to 0..PointCount-VisiblePoints; e.g. bin
  // 50 with 200 visible gives 0.
  const long bin = cursor == 'Y' ? d.CursorYBin : d.CursorXBin;
  const long last = long(d.PointCount) - long(d.VisiblePoints);
  long first = bin - std::lround(d.VisiblePoints / 2.0);
  first = std::clamp(first, 0L, std::max(last, 0L));
  d.FirstPoint = static_cast<uint32_t>(first);
  UpdateScrollBars();
  Redraw();
}

void TfrmFFT::UpdateScrollBars() {
  const TFFTData &d = *DisplayFFT;
  fUpdatingScroll = true;
  // E.g. 2048 points with 512 visible give a maximum of 1535; the bar is disabled when all points
  // are visible.
  const int maxX = d.VisiblePoints < d.PointCount ? int(d.PointCount - d.VisiblePoints - 1) : 0;
  sbScrollX->setRange(0, std::max(maxX, 0));
  sbScrollX->setPageStep(std::max<int>(1, int(d.VisiblePoints)));
  sbScrollX->setEnabled(d.VisiblePoints < d.PointCount);
  sbScrollX->setValue(int(d.FirstPoint));
  // Linear mode scrolls over minus full scale up to 0, while the dB mode uses 0..100.
  if (fLinear)
    sbScrollY->setRange(-int(d.FullScale), 0);
  else
    sbScrollY->setRange(0, 100);
  sbScrollY->setValue(int(d.OffsetY));
  fUpdatingScroll = false;
}

// --- Cursors and measurements ---

void TfrmFFT::SetCursor(char cursor, uint32_t bin) {
  TFFTData &d = *DisplayFFT;
  // The bin is capped at PointCount.
  bin = std::min(bin, d.PointCount);
  if (cursor == 'Y') {
    d.CursorYBin = bin;
    d.CursorYEn = true;
  } else {
    d.CursorXBin = bin;
    d.CursorXEn = true;
  }
  UpdateMeasurements();
  Redraw();
}

void TfrmFFT::HideCursor(char cursor) {
  (cursor == 'Y' ? DisplayFFT->CursorYEn : DisplayFFT->CursorXEn) = false;
  Redraw();
}

void TfrmFFT::ToggleMeasCursor(int row) {
  MeasRows[row].Cursor = MeasRows[row].Cursor == 'X' ? 'Y' : 'X';
  UpdateMeasurements();
}

void TfrmFFT::ToggleMeasChannel(int row) {
  // Without channel B the channel stays A.
  if (!HasChannelB()) return;
  MeasRows[row].Channel = MeasRows[row].Channel == 'A' ? 'B' : 'A';
  UpdateMeasurements();
}

void TfrmFFT::CycleMeasType(int row) {
  char &t = MeasRows[row].Type;
  // Cycles Freq, Ampl, Phase and back to Freq.
  t = t == 'F' ? 'A' : t == 'A' ? 'P' : 'F';
  UpdateMeasurements();
}

QString TfrmFFT::MeasurementText(int row) const {
  const TMeasRow &m = MeasRows[row];
  const uint32_t bin = m.Cursor == 'Y' ? DisplayFFT->CursorYBin : DisplayFFT->CursorXBin;
  if (m.Type == 'F') {
    if (fResultN == 0) return QStringLiteral("---");
    // Frequency is bin times sample rate over the transform length, e.g. bin 100 at 1e6 samples
    // per second with N = 4096 gives about 24414 Hz; "---" before any result.
    return FormatFrequency(double(bin) * DisplayFFT->SampleRate / fResultN);
  }
  // A row set to B reads channel A's values when no B magnitudes were published.
  const bool b = m.Channel == 'B' && !fMagB.empty();
  const std::vector<double> &mag = b ? fMagB : fMagA;
  const std::vector<double> &phase = b ? fPhaseB : fPhaseA;
  // A cursor bin beyond the published bins gives "---".
  if (bin >= mag.size()) return QStringLiteral("---");
  if (m.Type == 'P') return FormatPhase(phase[bin]);
  if (fLinear) return FormatVoltage(R, R.GainChA, mag[bin]);
  // In dB mode the level is given relative to the half range.
  return LevelText(mag[bin], HalfRange());
}

void TfrmFFT::UpdateMeasurements() {
  for (int i = 0; i < 3; ++i) {
    const TMeasRow &m = MeasRows[i];
    pMeasCur[i]->setText(QString(QLatin1Char(m.Cursor)));
    // The cursor and channel letters take their colours from the record's colour scheme.
    ColourText(pMeasCur[i], m.Cursor == 'Y' ? R.Colors.AnalogCurY : R.Colors.AnalogCurX);
    pMeasCh[i]->setText(QString(QLatin1Char(m.Channel)));
    ColourText(pMeasCh[i], m.Channel == 'B' ? R.Colors.AnalogChB : R.Colors.AnalogChA);
    pMeasType[i]->setText(m.Type == 'F'   ? QStringLiteral("Freq")
                          : m.Type == 'A' ? QStringLiteral("Ampl")
                                          : QStringLiteral("Phase"));
    pMeasVal[i]->setText(MeasurementText(i));
  }
}

void TfrmFFT::Redraw() {
  // update() only schedules a repaint, so several changes in one step are drawn once.
  DisplayFFT->update();
}
