// TfrmAnalog: the refreshes (controls, status, display, scroll bars), taking a
// capture and what the shell tells the window (TMainView).
#include "formanalog.h"
#include "mainkeys.h"

#include "format.h"
#include "measure.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Swatch colour UpdateChannel gives channel B's colour field while B is unusable.
constexpr uint32_t kDisabledSwatch = 0xC8D0D4;
constexpr uint32_t kGrey = 0x808080;
} // namespace

// --- What the library says about the instrument ---

int32_t TfrmAnalog::HalfRange() const {
  // Falls back to 128 when the library has no config function or returns zero or less, so the
  // scroll bar ranges built from it are never empty. For example, h = 128 gives a threshold range
  // of -127..127.
  const int32_t h = R.Lib.GetConfigItems ? R.Lib.GetConfigItems(0x200) : 0;
  return h > 0 ? h : 128;
}

// Returns 0 when the library has no gain function, so the gain caption and HalfScaleA/B then
// become 0.
int32_t TfrmAnalog::HalfScaleMilliVolts(int32_t gain) const {
  return R.Lib.GetGainItems ? R.Lib.GetGainItems(0x200 + gain) : 0;
}

// Returns 0 when the library has no clock function. UpdateStatus then shows the buffer in samples,
// not time.
double TfrmAnalog::ClockFrequency() const {
  return R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + R.SamplingRate) : 0;
}

// All four checks must pass. A present channel B with an empty sample vector is still unusable, so
// nothing tries to draw or measure B without data.
bool TfrmAnalog::ChannelBUsable() const {
  return R.HasChannelB && !R.SamplesB.empty() && R.Lib.GetClockItems &&
         R.Lib.GetClockItems(0x400 + R.SamplingRate) != 0;
}

// --- Capture and view ---

void TfrmAnalog::TakeCapture() {
  // Stats are computed from the fresh buffers before the display gets their pointers.
  ComputeAnalogStats(R);
  // The workers swap their buffers into the record, so the pointers change with
  // every capture: lend them again each time.
  auto data = [](const std::vector<float> &v) { return v.empty() ? nullptr : v.data(); };
  DisplayA->LendSamples(data(R.SamplesA), data(R.SamplesB));
  DisplayA->LendReferences(data(R.RefSamplesA), data(R.RefSamplesB));
  // Keeps the record's cursor slots in step with the newly lent capture.
  StoreCursorPositions();
}

void TfrmAnalog::ViewToDisplay() {
  // The view is refreshed with the current length and half range before it is read, so a changed
  // buffer length is applied before the window is copied.
  fView.SetRecord(R.BuffLength, HalfRange());
  const TViewWindow &v = fView.View();
  DisplayA->FirstSample = static_cast<uint32_t>(v.FirstSample);
  DisplayA->VisibleSamples = static_cast<uint32_t>(v.VisibleSamples);
  DisplayA->OffsetY = static_cast<int32_t>(v.OffsetY);
  DisplayA->RangeY = static_cast<int32_t>(v.RangeY);
  // The zoom-back button follows whether fView still has a previous zoom to return to.
  imgZoomPrev->setEnabled(fView.CanZoomPrevious());
}

void TfrmAnalog::InitDisplay() {
  const int32_t h = HalfRange();
  pChRulA->SetColor(R.Colors.AnalogRulerBackA);
  pChRulA->SetTextColor(R.Colors.AnalogChA);
  pChRulB->SetColor(R.Colors.AnalogRulerBackB);
  pChRulB->SetTextColor(R.Colors.AnalogChB);
  // Switches B off through Change when it cannot be used, so the record matches what the display
  // shows.
  if (!ChannelBUsable() && R.EnabledChB) Change([this] { R.EnabledChB = false; });
  // SetRecord must come before Init so that Init starts from the current buffer length and half
  // range.
  fView.SetRecord(R.BuffLength, h);
  fView.Init();
  TAnalogData &d = *DisplayA;
  d.SampleCount = R.BuffLength;
  d.TriggerLevel = R.AnalogThreshold;
  d.SampleRate = ClockFrequency();
  // Both trace positions restart at zero, matching the position scroll bars set to 0 below.
  d.PositionA = d.PositionB = 0;
  d.InvertA = R.InvertChA;
  d.InvertB = R.InvertChB;
  d.ShowA = R.EnabledChA;
  d.ShowB = R.EnabledChB && ChannelBUsable();
  d.HalfRange = h;
  // Half scale in millivolts times the probe divider. For example, 500 mV with a divider of 10
  // gives 5000.
  d.HalfScaleA =
      static_cast<int32_t>(HalfScaleMilliVolts(R.GainChA) * R.Probes[R.ProbeChA].Divider);
  d.HalfScaleB =
      static_cast<int32_t>(HalfScaleMilliVolts(R.GainChB) * R.Probes[R.ProbeChB].Divider);
  // Five grid divisions. This is the same five that UpdateChannel divides by, through its 0.2
  // factor, for the gain caption.
  d.GridDiv = 5;
  ViewToDisplay();
  // The flag is raised around every programmatic range and value change on the scroll bars in this
  // file, so those changes can be told apart from the user moving a bar.
  fUpdatingScrollBars = true;
  sbThreshold->setRange(-(h - 1), h - 1);
  // With h = 128: range -127..127 and page step max(1, 254 / 10) = 25.
  sbThreshold->setPageStep(std::max(1, 2 * (h - 1) / 10));
  ChA.ScrollBarPosY->setRange(-h, h);
  ChB.ScrollBarPosY->setRange(-h, h);
  ChA.ScrollBarPosY->setValue(0);
  ChB.ScrollBarPosY->setValue(0);
  // The vertical offset can go two half ranges each way. With h = 128 that is -256..256 with a
  // page step of 32.
  ScrollBarY->setRange(-2 * h, 2 * h);
  ScrollBarY->setPageStep(std::max(1, h / 4));
  fUpdatingScrollBars = false;
}

void TfrmAnalog::UpdateScrollBars() {
  ViewToDisplay();
  fUpdatingScrollBars = true;
  const int64_t len = fView.BuffLength(), vis = fView.VisibleSamples();
  // The horizontal bar only works when the view is narrower than the buffer. For example, len
  // 10000 and vis 2000 give range 0..8000, page 2000 and single step 100.
  ScrollBarX->setEnabled(vis < len);
  if (vis < len) {
    ScrollBarX->setRange(0, static_cast<int>(len - vis));
    ScrollBarX->setPageStep(static_cast<int>(vis));
    ScrollBarX->setSingleStep(std::max<int>(1, static_cast<int>(vis / 20)));
    ScrollBarX->setValue(static_cast<int>(fView.FirstSample()));
  } else {
    // A fully visible buffer gets an empty range, so the bar has nowhere to move.
    ScrollBarX->setRange(0, 0);
  }
  // The vertical bar is left where it is while the view reports no vertical range.
  if (fView.RangeY() != 0) ScrollBarY->setValue(static_cast<int>(fView.OffsetY()));
  fUpdatingScrollBars = false;
}

// Copies every display setting from the record on each call, so a change made anywhere in R takes
// effect on the next redraw.
void TfrmAnalog::UpdateDisplay() {
  TAnalogData &d = *DisplayA;
  const bool usableB = ChannelBUsable();
  ViewToDisplay();
  d.ShowA = R.EnabledChA;
  d.ShowB = R.EnabledChB && usableB;
  // A reference trace shows only with its live channel, and only when reference samples exist.
  d.ShowRefA = R.EnabledChRA && R.EnabledChA && !R.RefSamplesA.empty();
  d.ShowRefB = R.EnabledChRB && R.EnabledChB && !R.RefSamplesB.empty();
  d.TriggerLevel = R.AnalogThreshold;
  d.TriggerChannel = R.TriggerSource;
  d.SampleCount = R.BuffLength;
  d.HalfRange = HalfRange();
  d.HalfScaleA =
      static_cast<int32_t>(HalfScaleMilliVolts(R.GainChA) * R.Probes[R.ProbeChA].Divider);
  d.HalfScaleB =
      static_cast<int32_t>(HalfScaleMilliVolts(R.GainChB) * R.Probes[R.ProbeChB].Divider);
  d.InvertA = R.InvertChA;
  d.InvertB = R.InvertChB;
  const TColors &c = R.Colors;
  d.CursorXColor = c.AnalogCurX;
  d.CursorYColor = c.AnalogCurY;
  d.CursorZColor = c.AnalogCurZ;
  d.CursorTColor = c.AnalogCurT;
  d.ColorA = c.AnalogChA;
  d.ColorB = c.AnalogChB;
  d.ColorRA = c.AnalogChRA;
  d.ColorRB = c.AnalogChRB;
  d.ColorM = c.AnalogChM;
  d.BackColor = c.AnalogBack;
  d.TextColor = c.AnalogText;
  d.GridColor = c.AnalogGrid;
  d.RulerBackColor = c.AnalogRulerBack;
  d.RulerTextColor = c.AnalogRulerText;
  d.RulerBackAColor = c.AnalogRulerBackA;
  d.RulerTextAColor = c.AnalogRulerTextA;
  d.RulerBackBColor = c.AnalogRulerBackB;
  d.RulerTextBColor = c.AnalogRulerTextB;
  // Captions are cut to 99 characters and stored in fMeasText members, so the pointers handed to
  // the display stay valid after this method returns.
  if (ShowOverlay) {
    for (int i = 0; i < 2; ++i)
      fMeasText[i] = pMeasVal[i]->Caption().left(99).toLatin1();
    d.MeasText1 = fMeasText[0].constData();
    d.MeasText2 = fMeasText[1].constData();
    d.MeasType1 = MeasType[0];
    d.MeasType2 = MeasType[1];
    d.MeasChannel1 = MeasChannel[0];
    d.MeasChannel2 = MeasChannel[1];
    d.ShowAddText = true;
  } else {
    d.ShowAddText = false;
  }
  d.SampleRate = ClockFrequency();
  // With a digital part, clock source 1 uses the external generator frequency and source 2 sets
  // the rate to 0. Without a digital part, the library's clock is always used.
  if (R.HasDigital() && R.ClockSource == 1) d.SampleRate = R.ExtGenFreq;
  if (R.HasDigital() && R.ClockSource == 2) d.SampleRate = 0;
  d.TriggerPos = TriggerPosition();
  StoreCursorPositions();
  // Redraw is requested only after every field is set, so one paint sees a consistent set.
  d.update();
  // The XY view is told whether both channels hold valid data and whether B is usable at all.
  if (Links.RefreshXY) Links.RefreshXY(d.DataValidA && d.DataValidB, ChannelBUsable());
}

uint32_t TfrmAnalog::TriggerPosition() const {
  // Clock source 2 uses the stop position, clamped at zero, in place of the trigger sample.
  return R.ClockSource == 2 ? static_cast<uint32_t>(std::max(R.StopPosition, 0)) : R.TriggerAt;
}

void TfrmAnalog::StoreCursorPositions() {
  // The text export writes these: T where the capture was triggered, and 0
  // for a cursor that is not placed.
  const TAnalogData &d = *DisplayA;
  // Row 0 holds T, X, Y, Z in that order.
  R.CursorPos[0][0] = TriggerPosition();
  R.CursorPos[0][1] = d.CursorXEn ? d.CursorXPos : 0;
  R.CursorPos[0][2] = d.CursorYEn ? d.CursorYPos : 0;
  R.CursorPos[0][3] = d.CursorZEn ? d.CursorZPos : 0;
}

void TfrmAnalog::UpdateChannel(char channel) {
  TChannelControls &c = Ch(channel);
  const bool b = channel == 'B';
  const int32_t gain = b ? R.GainChB : R.GainChA;
  // The probe index is clamped to 0..2 before it indexes Probes.
  const int32_t probe = std::clamp<int32_t>(b ? R.ProbeChB : R.ProbeChA, 0, 2);
  const bool ref = b ? R.EnabledChRB : R.EnabledChRA;
  const bool invert = b ? R.InvertChB : R.InvertChA;
  const bool enabled = b ? R.EnabledChB : R.EnabledChA;
  const uint32_t color = b ? R.Colors.AnalogChB : R.Colors.AnalogChA;
  const uint32_t refColor = b ? R.Colors.AnalogChRB : R.Colors.AnalogChRA;
  const bool usable = !b || ChannelBUsable();
  const int32_t position = b ? DisplayA->PositionB : DisplayA->PositionA;

  c.stColor->SetColor(usable ? color : kDisabledSwatch);
  c.stGain->SetCaption(
      FormatVoltage(R, -1, HalfScaleMilliVolts(gain) * R.Probes[probe].Divider * 0.2));
  c.stCoupling->SetCaption((b ? R.CouplingChB : R.CouplingChA) ? QStringLiteral("DC")
                                                               : QStringLiteral("AC"));
  if (ref) {
    c.stRef->SetColor(refColor);
    // Text colour is chosen to contrast with the reference colour, so the label stays readable on
    // any channel colour.
    c.stRef->SetTextColor(ContrastColor(refColor));
  } else {
    c.stRef->SetColor(kFieldColor);
    c.stRef->SetTextColor(0x000000);
  }
  c.stProbe->SetCaption(QString::fromLatin1(R.Probes[probe].Caption));
  // Invert is shown by swapping black and the field colour between background and text.
  c.stInvert->SetColor(invert ? 0x000000 : kFieldColor);
  c.stInvert->SetTextColor(invert ? kFieldColor : 0x000000);
  // ON needs both the flag and usability. The tooltip follows the flag alone, so a
  // disabled-but-unusable B still offers "Click to disable" when its flag is set.
  c.stOnOff->SetCaption(enabled && usable ? QStringLiteral("ON") : QStringLiteral("OFF"));
  const QString ch(QChar::fromLatin1(channel));
  c.stOnOff->setToolTip(enabled ? QStringLiteral("Channel %1 enabled\nClick to disable").arg(ch)
                                : QStringLiteral("Channel %1 disabled\nClick to enable").arg(ch));
  c.stPosY->SetCaption(FormatVoltage(R, gain, position));
  fUpdatingScrollBars = true;
  // The bar holds the negated position. UpdateControls does the same for the threshold.
  c.ScrollBarPosY->setValue(-position);
  fUpdatingScrollBars = false;
  // For channel A, usable is always true, so only B's controls can be greyed.
  for (QWidget *w : {static_cast<QWidget *>(c.stColor), static_cast<QWidget *>(c.stGain),
                     static_cast<QWidget *>(c.stCoupling), static_cast<QWidget *>(c.stRef),
                     static_cast<QWidget *>(c.stProbe), static_cast<QWidget *>(c.stInvert),
                     static_cast<QWidget *>(c.stOnOff), static_cast<QWidget *>(c.stPosY),
                     static_cast<QWidget *>(c.ScrollBarPosY)})
    w->setEnabled(usable);
  if (b) {
    peBackChB->SetTextColor(usable ? 0x000000 : kGrey);
    pChRulB->setEnabled(usable);
  }
}

void TfrmAnalog::UpdateControls() {
  UpdateChannel('A');
  UpdateChannel('B');
  EnableButton(btXYplot, true); // channel B may have become usable or not
  const int32_t h = HalfRange();
  // Trigger source 2 is external. It has no threshold, so the threshold caption is "-" and the bar
  // is disabled.
  const bool external = R.TriggerSource == 2;
  fUpdatingScrollBars = true;
  sbThreshold->setRange(-(h - 1), h - 1);
  sbThreshold->setValue(-R.AnalogThreshold);
  fUpdatingScrollBars = false;
  stClock->SetCaption(FormatFrequency(ClockFrequency()));
  static const char *const kSources[] = {"CHANNEL A", "CHANNEL B", "EXTERNAL"};
  // Sources above 2 show the last entry, EXTERNAL.
  stTriggerSrc->SetCaption(QString::fromLatin1(kSources[std::min<int>(R.TriggerSource, 2)]));
  const bool falling = R.AnalogEdgeType == 1;
  iTriggerEdge->setPixmap(
      ScopePicture(falling ? TScopePicture::EdgeFalling : TScopePicture::EdgeRising, 16));
  stTriggerEdge->SetCaption(falling ? QStringLiteral("FALLING") : QStringLiteral("RISING"));
  static const char *const kTypes[] = {"SINGLE", "REPEAT", "AUTO"};
  // Trigger types above 2 show the last entry, AUTO.
  stTriggerType->SetCaption(QString::fromLatin1(kTypes[std::min<int>(R.TriggerType, 2)]));
  // The threshold is formatted with B's gain only when B is the trigger source. Any other source
  // uses A's gain.
  const int32_t trigGain = R.TriggerSource == 1 ? R.GainChB : R.GainChA;
  stThresholdVal->SetCaption(external ? QStringLiteral("-")
                                      : FormatVoltage(R, trigGain, R.AnalogThreshold));
  sbThreshold->setEnabled(!external);
  stThresholdVal->setEnabled(!external);
  // While a capture holds the controls locked, clock and trigger type cannot be changed.
  stClock->setEnabled(!fLocked);
  stTriggerType->setEnabled(!fLocked);
}

// Snapshot of cursor, trigger and position values that the text formatters read instead of the
// display itself.
TScopeMarkers TfrmAnalog::Markers() const {
  const TAnalogData &d = *DisplayA;
  TScopeMarkers m;
  m.PosX = d.CursorXPos;
  m.PosY = d.CursorYPos;
  m.PosZ = d.CursorZPos;
  m.LevelX = d.CursorXLevel;
  m.LevelY = d.CursorYLevel;
  m.LevelZ = d.CursorZLevel;
  m.TriggerPos = d.TriggerPos;
  m.TriggerLevel = d.TriggerLevel;
  m.PositionA = d.PositionA;
  m.PositionB = d.PositionB;
  return m;
}

void TfrmAnalog::UpdateStatus() {
  const TColors &c = R.Colors;
  auto cursorColor = [&c](char letter) {
    switch (letter) {
    case 'X':
      return c.AnalogCurX;
    case 'Y':
      return c.AnalogCurY;
    case 'Z':
      return c.AnalogCurZ;
    default:
      return c.AnalogCurT;
    }
  };
  auto channelColor = [&c](char ch) { return ch == 'B' ? c.AnalogChB : c.AnalogChA; };
  // Buffer (the capture-rate timer writes the value while it runs).
  if (R.ShowCaptureRate) {
    pBufferLabel->SetCaption(QStringLiteral("FPS"));
  } else {
    pBufferLabel->SetCaption(QStringLiteral("Buffer"));
    const double f = ClockFrequency();
    // Shows the raw sample count when the unit is 's' or the clock is unknown. Otherwise it shows
    // length divided by frequency; for example, 10000 samples at 1 MHz gives 0.01 s.
    pBufferSize->SetCaption(BufferUnit == 's' || f <= 0 ? QString::number(R.BuffLength)
                                                        : FormatTime(R.BuffLength / f));
  }
  pDelayValue->SetCaption(QStringLiteral("0"));
  const TScopeMarkers m = Markers();
  pCPosLabel->SetCaption(QString(QChar::fromLatin1(PosCursor)));
  pCPosLabel->SetTextColor(cursorColor(PosCursor));
  pCPosValue->SetCaption(CursorPositionText(R, m, PosCursor, PosUnit));
  const QString posHint =
      QStringLiteral("Cursor %1 position (%2)")
          .arg(QChar::fromLatin1(PosCursor))
          .arg(PosUnit == 's' ? QStringLiteral("samples") : QStringLiteral("time"));
  pCPosLabel->setToolTip(posHint);
  pCPosValue->setToolTip(posHint);
  // Without a usable B, every distance and measurement selection falls back to A before its text
  // is built, so no reading of B is attempted.
  if (!ChannelBUsable()) {
    DistChannel[0] = DistChannel[1] = 'A';
    MeasChannel[0] = MeasChannel[1] = 'A';
  }
  for (int i = 0; i < 2; ++i) {
    pDistCursor1[i]->SetCaption(QString(QChar::fromLatin1(DistFrom[i])));
    pDistCursor1[i]->SetTextColor(cursorColor(DistFrom[i]));
    pDistCursor2[i]->SetCaption(QString(QChar::fromLatin1(DistTo[i])));
    pDistCursor2[i]->SetTextColor(cursorColor(DistTo[i]));
    // Only a voltage distance uses a channel. Other modes grey the channel field and show "-".
    const bool voltage = DistMode[i] == 'V';
    pDistCh[i]->setEnabled(voltage);
    pDistCh[i]->SetCaption(voltage ? QString(QChar::fromLatin1(DistChannel[i]))
                                   : QStringLiteral("-"));
    pDistCh[i]->SetTextColor(voltage ? channelColor(DistChannel[i]) : 0x808080);
    pDistValue[i]->SetCaption(
        DistanceText(R, m, DistFrom[i], DistTo[i], DistChannel[i], DistMode[i]));
    pDistValue[i]->setToolTip(DistanceHint(DistFrom[i], DistTo[i], DistChannel[i], DistMode[i]));
    pMeasCh[i]->SetCaption(QString(QChar::fromLatin1(MeasChannel[i])));
    pMeasCh[i]->SetTextColor(channelColor(MeasChannel[i]));
    pMeasType[i]->SetCaption(QString::fromLatin1(MeasurementShortName(MeasType[i])));
    pMeasVal[i]->SetCaption(MeasurementText(R, MeasChannel[i], MeasType[i]));
    pMeasVal[i]->setToolTip(MeasurementHint(MeasChannel[i], MeasType[i]));
  }
  // The meter is only recomputed while its panel is bound and visible.
  if (fMeterPanel.IsBound() && fMeterPanel.IsVisible())
    fMeterPanel.Update(MultimeterRecord(R, fMeterHalfRange, fMeterChannelB));
  // The probe compensation warning takes precedence over the over-range one.
  if (R.ProbeComp) {
    lWarning->setText(QStringLiteral("PROBE COMP"));
    lWarning->show();
  } else if (R.OverrangeA || R.OverrangeB) {
    lWarning->setText(QStringLiteral("OVER RANGED!"));
    lWarning->show();
  } else {
    lWarning->hide();
  }
}

// TakeCapture runs first so the display holds current buffer pointers before the scroll bars,
// controls, status and display are rebuilt from them.
void TfrmAnalog::RefreshAll() {
  pChRulA->SetColor(R.Colors.AnalogRulerBackA);
  pChRulA->SetTextColor(R.Colors.AnalogChA);
  pChRulB->SetColor(R.Colors.AnalogRulerBackB);
  pChRulB->SetTextColor(R.Colors.AnalogChB);
  TakeCapture();
  UpdateScrollBars();
  UpdateControls();
  UpdateStatus();
  UpdateDisplay();
}

void TfrmAnalog::BufferLengthChanged() {
  TAnalogData &d = *DisplayA;
  // Cursor positions are zeroed both on the display and in the record before InitDisplay, so no
  // position from the old length survives.
  d.CursorXPos = d.CursorYPos = d.CursorZPos = 0;
  for (uint32_t &p : R.CursorPos[0])
    p = 0;
  InitDisplay();
  RefreshAll();
}

void TfrmAnalog::ApplyClockChange(bool analogAffected, bool digitalAffected) {
  // Both channels are stamped with the current settings generation. PresentCapture then marks
  // older captures as not valid.
  fChangedAt[0] = fChangedAt[1] = R.SettingsChanged();
  if (isVisible()) {
    const bool usable = ChannelBUsable();
    if (analogAffected) {
      EnableButton(btMath, usable && !fLocked);
      // A trigger on an unusable B is moved to A, and ConfigApplied is reset to 0.
      if (!usable && R.TriggerSource == 1) {
        Change([this] { R.TriggerSource = 0; });
        R.ConfigApplied = 0;
      }
    }
    Layout();
    UpdateControls();
    UpdateStatus();
    // The shown traces are marked not valid until a capture taken with the new clock arrives.
    DisplayA->DataValidA = DisplayA->DataValidB = false;
    UpdateDisplay();
  }
  // The logic side is told even when this window is hidden.
  if (Links.LogicClockChanged) Links.LogicClockChanged(digitalAffected);
}

void TfrmAnalog::EnableButton(TButtonId id, bool on) {
  switch (id) {
  case btDigital:
    bDigital->setEnabled(on && R.HasDigital());
    break;
  case btXYplot:
    bXYplot->setEnabled(on && ChannelBUsable() && Links.ShowXY);
    break;
  case btMath:
    bMath->setEnabled(on);
    // Disabling math also turns math mode off, so no math trace stays drawn behind a disabled
    // button.
    if (!on) DisplayA->MathMode = 0;
    SetMathPicture();
    break;
  case btSetup:
    bSetup->setEnabled(on && Links.Setup);
    break;
  case btPrint:
    bPrint->setEnabled(on);
    break;
  case btConfig:
    bConfig->setEnabled(on && Links.Configure);
    break;
  case btFile:
    bFile->setEnabled(on);
    break;
  case btCapture:
    bCapture->setEnabled(on);
    break;
  case btStop:
    bStop->setEnabled(on);
    break;
  case btTrigger:
    bTrigger->setEnabled(on);
    break;
  case btAutoset:
    bAutoset->setEnabled(on);
    break;
  }
}

void TfrmAnalog::SetMathPicture() {
  static const TScopePicture kPictures[] = {TScopePicture::MathOff, TScopePicture::MathAPlusB,
                                            TScopePicture::MathAMinusB, TScopePicture::MathBMinusA};
  // Masking with 3 keeps the index within the four pictures.
  bMath->SetBitmap(ScopePicture(kPictures[DisplayA->MathMode & 3], 16));
  bMath->SetDisBitmap(ScopePicture(TScopePicture::MathOff, 16, 0x8C8C8C));
}

// --- TMainView ---

void TfrmAnalog::ShowStatusText(const QString &text) {
  ShowStatusLine(lMessage, text, 11);
}

void TfrmAnalog::LockControlsForCapture(bool locked) {
  fLocked = locked;
  EnableButton(btConfig, !locked);
  EnableButton(btSetup, !locked);
  EnableButton(btFile, !locked);
  EnableButton(btPrint, !locked);
  EnableButton(btCapture, !locked);
  EnableButton(btAutoset, !locked);
  EnableButton(btStop, locked);
  // Unlocking always disables force trigger. While locked, EnableForceTrigger alone decides.
  if (!locked) EnableButton(btTrigger, false);
  stClock->setEnabled(!locked);
  stTriggerType->setEnabled(!locked);
}

void TfrmAnalog::EnableForceTrigger(bool on) {
  EnableButton(btTrigger, on);
}

void TfrmAnalog::PresentCapture() {
  // The buffers were swapped: the display must not keep the old pointers even
  // while the window is hidden.
  if (!isVisible()) {
    TakeCapture();
    return;
  }
  TakeCapture();
  UpdateScrollBars();
  UpdateControls();
  UpdateStatus();
  // Solid only when taken with the settings now shown: the worker's copy of
  // the settings must have included the channel's last gain, probe or clock
  // change.
  DisplayA->DataValidA = R.PresentedGeneration >= fChangedAt[0];
  DisplayA->DataValidB = R.PresentedGeneration >= fChangedAt[1];
  UpdateDisplay();
}

void TfrmAnalog::StatsChanged() {
  UpdateStatus();
}

void TfrmAnalog::AutosetSucceeded() {
  // Autoset chose gains, clock and level: the whole buffer is shown before its
  // closing capture.
  fView.SetRecord(R.BuffLength, HalfRange());
  // The record is set first so that ZoomAll spans the buffer length autoset left.
  fView.ZoomAll();
  UpdateScrollBars();
  UpdateControls();
  UpdateStatus();
  UpdateDisplay();
}

void TfrmAnalog::CaptureRateTick() {
  // Shows the captures counted since the last tick, then resets the count, so each tick shows one
  // interval's count.
  pBufferSize->SetCaption(QString::number(R.CaptureCount));
  R.CaptureCount = 0;
}
