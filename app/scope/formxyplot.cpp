/*
 * Shows channel B against channel A in a TXYPlot above a strip of nine text fields, and lets the
 * user place three crosshair cursors (X, Y and Z). Clicks in the plot place a cursor and clicks on
 * a ruler switch it off. Clicks on the strip cycle the position cursor, the two distance cursors
 * and the distance channel. All settings, colours, sample buffers and the stored window place come
 * from the shared record R. Every cursor change runs the same sequence: SetCursor, then UpdatePlot
 * (scales, colours, samples, repaint), then UpdateXYStatus (captions and voltages).
 */
#include "formxyplot.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "format.h"
#include "panelex.h"

#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cstdlib>

namespace {
// The design client size is both the minimum and the starting size of the window.
constexpr int kClientWidth = 316, kClientHeight = 353;
// The fields inside the strip are 4 px shorter than this, at y = 2.
constexpr int kStatusHeight = 22;
constexpr int kButtonCorner = 40;

// Returns the cursor letter after c in the cycle X, Y, Z, passing over `skip`. For example, c =
// 'Z' with skip = 'X' goes from index 2 to 0 (skipped) and then to 1, giving 'Y'. A skip of 0
// never matches a letter, so all three cursors take part.
char NextCursor(char c, char skip) {
  static const char kOrder[] = "XYZ";
  const char *at = std::find(kOrder, kOrder + 3, c);
  // A letter outside "XYZ" counts as X, so the next cursor is Y.
  int i = at == kOrder + 3 ? 0 : static_cast<int>(at - kOrder);
  do
    i = (i + 1) % 3;
  while (kOrder[i] == skip);
  return kOrder[i];
}
} // namespace

TfrmXYPlot::TfrmXYPlot(TVELK &record, QWidget *parent)
    : TFrameWindow(TWindowFrame::fkSecondary, parent), R(record) {
  setObjectName(QStringLiteral("frmXYPlot"));
  setWindowFlag(Qt::Tool, true);
  SetCaption(QStringLiteral("XY plot"));
  Frame()->SetCaptionButtons(TWindowFrame::cbClose);
  Frame()->SetButtonCorner(kButtonCorner);
  Frame()->SetContentMargins(QMargins(5, 18, 5, 5));
  bClose = Frame()->CloseButton();
  bClose->setToolTip(QStringLiteral("Close"));
  pWindow = Frame()->Content();
  pWindow->setObjectName(QStringLiteral("pWindow"));

  XYPlot = new TXYPlot(pWindow);
  XYPlot->setObjectName(QStringLiteral("XYPlot"));
  XYPlot->RulerSize = 20;
  // The plot asks the window for its buffers through this callback instead of holding its own.
  XYPlot->OnLendSamples = [this] { LendSamples(); };
  XYPlot->OnMouseDown = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
    PlotMouseDown(b, m, x, y);
  };
  // Ruler clicks ignore the position; only the button and modifiers pick the cursor.
  XYPlot->OnRulerClick = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int, int) {
    RulerMouseDown(b, m);
  };

  peStatus = new QWidget(pWindow);
  // Builds one bevelled, panel-coloured field. Read-only fields replace TFieldText's pointing-hand
  // cursor with an arrow, so only the four clickable fields look clickable.
  auto field = [this](bool clickable) {
    auto *f = new TFieldText({}, peStatus);
    f->SetBevel(true);
    f->SetColor(kPanelColor);
    if (!clickable) f->setCursor(Qt::ArrowCursor);
    return f;
  };
  // The creation order here matches the left-to-right order of the table in Layout.
  pCPosLabel = field(true);
  pCPosChALabel = field(false);
  pCPosChAValue = field(false);
  pCPosChBLabel = field(false);
  pCPosChBValue = field(false);
  pDistCursor1 = field(true);
  pDistCursor2 = field(true);
  pDistCh = field(true);
  pDistValue = field(false);
  pCPosChALabel->SetCaption(QStringLiteral("A"));
  pCPosChBLabel->SetCaption(QStringLiteral("B"));
  pCPosLabel->OnClick = [this] { CyclePosCursor(); };
  pDistCursor1->OnClick = [this] { CycleDistCursor(0); };
  pDistCursor2->OnClick = [this] { CycleDistCursor(1); };
  pDistCh->OnClick = [this] { ToggleDistChannel(); };

  const QSize design(kClientWidth, kClientHeight);
  setMinimumSize(design);
  resize(design);
  // Lays the children out at once instead of waiting for a resize event.
  Layout();
}

void TfrmXYPlot::resizeEvent(QResizeEvent *e) {
  TFrameWindow::resizeEvent(e);
  Layout();
  XYPlot->update();
}

// The plot fills the content with 3 px margins, and the status strip sits 3 px above the bottom.
// For example, a content height of 330 gives statusTop = 305 and a plot height of 299. Fields are
// placed from x = 2, each advanced by its width plus its gap. The 8 px gap after the B value
// starts the distance group at x = 182.
void TfrmXYPlot::Layout() {
  const int W = pWindow->width(), H = pWindow->height();
  const int statusTop = std::max(0, H - kStatusHeight - 3);
  XYPlot->setGeometry(3, 3, std::max(0, W - 6), std::max(0, statusTop - 6));
  peStatus->setGeometry(3, statusTop, std::max(0, W - 6), kStatusHeight);
  struct {
    TFieldText *f;
    int width, gapAfter;
  } const row[] = {{pCPosLabel, 16, 1},    {pCPosChALabel, 14, 1}, {pCPosChAValue, 62, 1},
                   {pCPosChBLabel, 14, 1}, {pCPosChBValue, 62, 8}, {pDistCursor1, 15, 1},
                   {pDistCursor2, 15, 1},  {pDistCh, 15, 1},       {pDistValue, 62, 0}};
  int x = 2;
  for (const auto &c : row) {
    c.f->setGeometry(x, 2, c.width, kStatusHeight - 4);
    x += c.width + c.gapAfter;
  }
}

// Only the first show of a run moves the window to the stored rectangle. Every show resets the
// ranges and the grid and refreshes both the plot and the status.
void TfrmXYPlot::showEvent(QShowEvent *e) {
  TFrameWindow::showEvent(e);
  if (!fPlaced) {
    fPlaced = true;
    PlaceAt(*this, R.XYWindowRect);
  }
  // Both axes span twice the half range: with the default of 128, RangeX = RangeY = 256.
  XYPlot->RangeX = XYPlot->RangeY = 2 * HalfRange();
  XYPlot->GridDiv = 5;
  XYPlot->DataValid = true;
  UpdatePlot();
  UpdateXYStatus();
}

// The place is saved on every hide, so the record always holds the last position.
void TfrmXYPlot::hideEvent(QHideEvent *e) {
  TFrameWindow::hideEvent(e);
  StoreBounds();
}

void TfrmXYPlot::StoreBounds() {
  R.XYWindowRect = BoundsOf(*this);
}

int32_t TfrmXYPlot::HalfRange() const {
  // When the library entry is not available, or it returns zero or less, the half range falls back
  // to 128.
  const int32_t h = R.Lib.GetConfigItems ? R.Lib.GetConfigItems(0x200) : 0;
  return h > 0 ? h : 128;
}

int32_t TfrmXYPlot::HalfScale(int32_t gain, int32_t probe) const {
  // The library gain value is multiplied by the probe divider and truncated, for example 50 × 10
  // gives 500. The probe index is clamped to the three entries 0..2, and a missing library
  // function gives 0.
  const int32_t mv = R.Lib.GetGainItems ? R.Lib.GetGainItems(0x200 + gain) : 0;
  return static_cast<int32_t>(mv * R.Probes[std::clamp(probe, 0, 2)].Divider);
}

void TfrmXYPlot::LendSamples() {
  // The plot only gets data when both channels have samples. Otherwise it gets null pointers and a
  // length of 0. The pointers refer into the record's buffers, and the length is the shorter of
  // the two buffers.
  const bool both = !R.SamplesA.empty() && !R.SamplesB.empty();
  XYPlot->DataA = both ? R.SamplesA.data() : nullptr;
  XYPlot->DataB = both ? R.SamplesB.data() : nullptr;
  XYPlot->DataLength =
      both ? static_cast<uint32_t>(std::min(R.SamplesA.size(), R.SamplesB.size())) : 0;
}

void TfrmXYPlot::UpdatePlot() {
  TXYPlot &p = *XYPlot;
  p.HalfRange = HalfRange();
  p.HalfScaleA = HalfScale(R.GainChA, R.ProbeChA);
  p.HalfScaleB = HalfScale(R.GainChB, R.ProbeChB);
  p.FirstSample = 0;
  // BuffLength is unsigned, so it is capped at INT32_MAX before it is stored in the signed count.
  p.SampleCount = static_cast<int32_t>(std::min<uint32_t>(R.BuffLength, INT32_MAX));
  const TColors &c = R.Colors;
  p.Color = c.AnalogChM;
  p.ColorA = c.AnalogChA;
  p.ColorB = c.AnalogChB;
  p.CursorXColor = c.AnalogCurX;
  p.CursorYColor = c.AnalogCurY;
  p.CursorZColor = c.AnalogCurZ;
  p.BackColor = c.AnalogBack;
  p.GridColor = c.AnalogGrid;
  p.RulerBackColor = c.AnalogRulerBackA;
  p.RulerTextColor = c.AnalogRulerTextA;
  // The buffers are lent again so that the repaint sees the record's current samples.
  LendSamples();
  p.update();
}

// Any letter other than Y or Z gets the X cursor's colour.
uint32_t TfrmXYPlot::CursorColor(char cursor) const {
  switch (cursor) {
  case 'Y':
    return R.Colors.AnalogCurY;
  case 'Z':
    return R.Colors.AnalogCurZ;
  default:
    return R.Colors.AnalogCurX;
  }
}

int32_t TfrmXYPlot::CursorA(char cursor) const {
  return cursor == 'Y' ? XYPlot->CursorYA : cursor == 'Z' ? XYPlot->CursorZA : XYPlot->CursorXA;
}

int32_t TfrmXYPlot::CursorB(char cursor) const {
  return cursor == 'Y' ? XYPlot->CursorYB : cursor == 'Z' ? XYPlot->CursorZB : XYPlot->CursorXB;
}

// Any letter other than X or Y sets the Z cursor.
void TfrmXYPlot::SetCursor(char cursor, bool on, int32_t a, int32_t b) {
  TXYPlot &p = *XYPlot;
  if (cursor == 'X') {
    p.CursorXEn = on;
    p.CursorXA = a;
    p.CursorXB = b;
  } else if (cursor == 'Y') {
    p.CursorYEn = on;
    p.CursorYA = a;
    p.CursorYB = b;
  } else {
    p.CursorZEn = on;
    p.CursorZA = a;
    p.CursorZB = b;
  }
}

namespace {
// Left without Shift: X; right without Shift: Y; middle or Shift + left: Z.
char CursorOfButton(Qt::MouseButtons button, Qt::KeyboardModifiers mods) {
  const bool shift = mods & Qt::ShiftModifier;
  // The middle button wins over everything else. Shift with the right button alone gives 0, so no
  // cursor is chosen.
  if ((button & Qt::MiddleButton) || ((button & Qt::LeftButton) && shift)) return 'Z';
  if ((button & Qt::LeftButton) && !shift) return 'X';
  if ((button & Qt::RightButton) && !shift) return 'Y';
  return 0;
}
} // namespace

void TfrmXYPlot::PlotMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods, int x, int y) {
  const char cursor = CursorOfButton(button, mods);
  int32_t a = 0, b = 0;
  // Before the first paint there are no scales to place a cursor by.
  if (!cursor || !XYPlot->ValuesAt(x, y, a, b)) return;
  // Placing a cursor also switches it on. The values come from ValuesAt for the clicked pixel.
  SetCursor(cursor, true, a, b);
  UpdatePlot();
  UpdateXYStatus();
}

void TfrmXYPlot::RulerMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods) {
  const char cursor = CursorOfButton(button, mods);
  if (!cursor) return;
  // Switching a cursor off also zeroes its values.
  SetCursor(cursor, false, 0, 0);
  UpdatePlot();
  UpdateXYStatus();
}

void TfrmXYPlot::UpdateXYStatus() {
  const TColors &c = R.Colors;
  const double dividerA = R.Probes[std::clamp(R.ProbeChA, 0, 2)].Divider;
  const double dividerB = R.Probes[std::clamp(R.ProbeChB, 0, 2)].Divider;
  pCPosLabel->SetCaption(QString(QChar::fromLatin1(XYPosCursor)));
  pCPosLabel->SetTextColor(CursorColor(XYPosCursor));
  pCPosChALabel->SetTextColor(c.AnalogChA);
  pCPosChBLabel->SetTextColor(c.AnalogChB);
  // The position readout shows A with its sign flipped, and B as it is, each multiplied by its
  // probe divider.
  pCPosChAValue->SetCaption(
      FormatVoltage(R, R.GainChA, -static_cast<double>(CursorA(XYPosCursor)) * dividerA));
  pCPosChBValue->SetCaption(
      FormatVoltage(R, R.GainChB, static_cast<double>(CursorB(XYPosCursor)) * dividerB));
  // Any channel letter other than 'B' is read as channel A.
  const bool chA = XYDistChannel != 'B';
  pDistCh->SetCaption(QString(QChar::fromLatin1(XYDistChannel)));
  pDistCh->SetTextColor(chA ? c.AnalogChA : c.AnalogChB);
  pDistCursor1->SetCaption(QString(QChar::fromLatin1(XYDistFrom)));
  pDistCursor1->SetTextColor(CursorColor(XYDistFrom));
  pDistCursor2->SetCaption(QString(QChar::fromLatin1(XYDistTo)));
  pDistCursor2->SetTextColor(CursorColor(XYDistTo));
  // The difference is taken in 64 bits so two 32-bit codes cannot overflow. For example, from =
  // 100 and to = -50 gives 150 × divider.
  const int64_t from = chA ? CursorA(XYDistFrom) : CursorB(XYDistFrom);
  const int64_t to = chA ? CursorA(XYDistTo) : CursorB(XYDistTo);
  pDistValue->SetCaption(
      FormatVoltage(R, chA ? R.GainChA : R.GainChB,
                    static_cast<double>(std::llabs(from - to)) * (chA ? dividerA : dividerB)));
}

void TfrmXYPlot::CyclePosCursor() {
  // A skip of 0 lets the position cursor run through all three letters.
  XYPosCursor = NextCursor(XYPosCursor, 0);
  UpdateXYStatus();
}

void TfrmXYPlot::CycleDistCursor(int which) {
  // Each distance cursor skips the other one, so the pair never becomes equal by clicking. For
  // example, with X→Y, clicking the first field turns X into Z.
  if (which == 0)
    XYDistFrom = NextCursor(XYDistFrom, XYDistTo);
  else
    XYDistTo = NextCursor(XYDistTo, XYDistFrom);
  UpdateXYStatus();
}

void TfrmXYPlot::ToggleDistChannel() {
  // Any value other than 'A' becomes 'A'.
  XYDistChannel = XYDistChannel == 'A' ? 'B' : 'A';
  UpdateXYStatus();
}
