// TfrmAnalog: the menus of the setting fields, the commands they and the
// buttons run, zoom and scrolling, cursors and readouts, files, help and the
// multimeter panel.
#include "formanalog.h"

#include "dialoghooks.h"
#include "files.h"
#include "format.h"
#include "mainkeys.h"
#include "measure.h"
#include "ui.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Builds each setting menu fresh whenever it pops up, as one exclusive radio group checked from
// the record, and wires every item to a Choose*, Toggle* or Set* method. Most of these write the
// record through Change, which holds ConfigMutex, and then clear ConfigApplied or ThresholdApplied
// so a running capture sends the change. They then refresh the controls, the status and DisplayA.
// Zoom and scroll commands call ViewToDisplay before they act on fView, and most finish through
// AfterZoom. Cursor clicks write DisplayA's cursors and tell the other windows through Links, and
// file commands pass through fFileCommands and TFileCommands::Load.
QAction *AddRadio(QMenu *menu, QActionGroup *group, const QString &text, bool checked) {
  QAction *a = menu->addAction(text);
  a->setCheckable(true);
  a->setChecked(checked);
  group->addAction(a);
  return a;
}

// The group is parented to the menu, so Qt deletes it with the menu; being exclusive, checking one
// item unchecks the others.
QActionGroup *NewGroup(QMenu *menu) {
  auto *g = new QActionGroup(menu);
  g->setExclusive(true);
  return g;
}

} // namespace

// The menus start empty, and each Show*Menu clears and refills its menu before popping it up.
void TfrmAnalog::BuildMenus() {
  pmGain = new QMenu(this);
  pmCoupling = new QMenu(this);
  pmRefChannel = new QMenu(this);
  pmProbe = new QMenu(this);
  pmClock = new QMenu(this);
  pmTriggerSrc = new QMenu(this);
  pmTriggerEdge = new QMenu(this);
  pmTriggerType = new QMenu(this);
  pmMath = new QMenu(this);
  pmFile = new QMenu(this);
}

// Pops the menu up at the field's bottom-left corner, mapped to screen coordinates, so it opens
// just under the field.
void TfrmAnalog::PopupBelow(QMenu *menu, QWidget *field) {
  menu->popup(field->mapToGlobal(QPoint(0, field->height())));
}

// --- Channel panels ---

void TfrmAnalog::ShowGainMenu(char channel) {
  fMenuChannel = channel;
  pmGain->clear();
  QActionGroup *g = NewGroup(pmGain);
  // Without the library's GetGainItems the count is 0 and the menu stays empty; the answer to
  // 0x100 is used as the number of gain items.
  const int32_t count = R.Lib.GetGainItems ? R.Lib.GetGainItems(0x100) : 0;
  const int32_t current = channel == 'B' ? R.GainChB : R.GainChA;
  // The probe index is clamped to 0..2 so that Probes[] is always indexed inside its three
  // entries.
  const float divider =
      R.Probes[std::clamp(channel == 'B' ? R.ProbeChB : R.ProbeChA, 0, 2)].Divider;
  for (int32_t i = 0; i < count; ++i) {
    // Each label is HalfScaleMilliVolts(i) times the probe divider times 0.2; for example, 1000
    // with a divider of 10 gives 2000, which FormatVoltage formats.
    QAction *a = AddRadio(pmGain, g, FormatVoltage(R, -1, HalfScaleMilliVolts(i) * divider * 0.2),
                          i == current);
    connect(a, &QAction::triggered, this, [this, channel, i] { ChooseGain(channel, i); });
  }
  PopupBelow(pmGain, Ch(channel).stGain);
}

void TfrmAnalog::ChooseGain(char channel, int item) {
  int32_t &gain = channel == 'B' ? R.GainChB : R.GainChA;
  // Choosing the current gain returns before anything is written, so the shown capture stays
  // marked valid.
  if (gain == item) return;
  Change([&] { gain = item; });
  UpdateControls();
  // The generation returned by SettingsChanged is kept for this channel, and the channel's data is
  // marked invalid until a capture taken with the new settings arrives.
  fChangedAt[channel == 'B' ? 1 : 0] = R.SettingsChanged();
  (channel == 'B' ? DisplayA->DataValidB : DisplayA->DataValidA) = false;
  UpdateStatus();
  UpdateDisplay();
}

void TfrmAnalog::ShowCouplingMenu(char channel) {
  fMenuChannel = channel;
  pmCoupling->clear();
  QActionGroup *g = NewGroup(pmCoupling);
  const uint8_t current = channel == 'B' ? R.CouplingChB : R.CouplingChA;
  // The record codes DC as 1 and AC as 0; Ground is listed but disabled and has no handler.
  QAction *dc = AddRadio(pmCoupling, g, QStringLiteral("DC"), current == 1);
  QAction *ac = AddRadio(pmCoupling, g, QStringLiteral("AC"), current == 0);
  QAction *gnd = AddRadio(pmCoupling, g, QStringLiteral("Ground"), false);
  gnd->setEnabled(false);
  connect(dc, &QAction::triggered, this, [this, channel] { ChooseCoupling(channel, 1); });
  connect(ac, &QAction::triggered, this, [this, channel] { ChooseCoupling(channel, 0); });
  PopupBelow(pmCoupling, Ch(channel).stCoupling);
}

void TfrmAnalog::ChooseCoupling(char channel, int coupling) {
  Change(
      [&] { (channel == 'B' ? R.CouplingChB : R.CouplingChA) = static_cast<uint8_t>(coupling); });
  UpdateControls();
  // ConfigApplied is cleared after the lock is released, so a running capture sends the new
  // coupling.
  R.ConfigApplied = 0;
}

void TfrmAnalog::ShowProbeMenu(char channel) {
  fMenuChannel = channel;
  pmProbe->clear();
  QActionGroup *g = NewGroup(pmProbe);
  const int32_t current = channel == 'B' ? R.ProbeChB : R.ProbeChA;
  // There are exactly three probes, matching the 0..2 range that ChooseProbe accepts.
  for (int i = 0; i < 3; ++i) {
    QAction *a = AddRadio(pmProbe, g, QString::fromLatin1(R.Probes[i].Caption), i == current);
    connect(a, &QAction::triggered, this, [this, channel, i] { ChooseProbe(channel, i); });
  }
  PopupBelow(pmProbe, Ch(channel).stProbe);
}

void TfrmAnalog::ChooseProbe(char channel, int item) {
  int32_t &probe = channel == 'B' ? R.ProbeChB : R.ProbeChA;
  // An index out of range or the probe already in use changes nothing.
  if (item < 0 || item > 2 || probe == item) return;
  Change([&] { probe = item; });
  // The worker takes a new copy of its settings (the probe is part of it), so
  // its next capture is drawn solid.
  fChangedAt[channel == 'B' ? 1 : 0] = R.SettingsChanged();
  (channel == 'B' ? DisplayA->DataValidB : DisplayA->DataValidA) = false;
  // The statistics carry the probe's divider.
  ComputeAnalogStats(R);
  UpdateStatus();
  UpdateDisplay();
  UpdateControls();
  UpdateStatus();
}

// Inversion is written outside Change and is copied into DisplayA, which the display reads; no
// capture setting is flagged as changed.
void TfrmAnalog::ToggleInvert(char channel) {
  bool &invert = channel == 'B' ? R.InvertChB : R.InvertChA;
  invert = !invert;
  UpdateControls();
  DisplayA->InvertA = R.InvertChA;
  DisplayA->InvertB = R.InvertChB;
  UpdateDisplay();
}

void TfrmAnalog::ToggleOnOff(char channel) {
  bool &enabled = channel == 'B' ? R.EnabledChB : R.EnabledChA;
  Change([&] { enabled = !enabled; });
  UpdateControls();
  // The display is redrawn here only when no capture is running.
  if (!R.Capturing) UpdateDisplay();
}

void TfrmAnalog::ChooseColor(char channel) {
  uint32_t &color = channel == 'B' ? R.Colors.AnalogChB : R.Colors.AnalogChA;
  uint32_t chosen = color;
  // If ColorDlg returns false (the dialog was cancelled), the stored colour is kept. Otherwise the
  // new colour also recolours the channel's ruler text.
  if (!ColorDlg(this, chosen)) return;
  color = chosen;
  UpdateDisplay();
  UpdateStatus();
  UpdateControls();
  (channel == 'B' ? pChRulB : pChRulA)->SetTextColor(chosen);
}

void TfrmAnalog::SetPosition(char channel, int position) {
  (channel == 'B' ? DisplayA->PositionB : DisplayA->PositionA) = -position;
  UpdateDisplay();
  UpdateControls();
  UpdateStatus();
}

void TfrmAnalog::ShowRefMenu(char channel) {
  fMenuChannel = channel;
  pmRefChannel->clear();
  QActionGroup *g = NewGroup(pmRefChannel);
  // A reference exists only when its stored sample vector is non-empty. Without one, On and Off
  // are both disabled and Off is shown checked.
  const bool exists = !(channel == 'B' ? R.RefSamplesB : R.RefSamplesA).empty();
  const bool on = channel == 'B' ? R.EnabledChRB : R.EnabledChRA;
  QAction *aOn = AddRadio(pmRefChannel, g, QStringLiteral("On"), exists && on);
  QAction *aOff = AddRadio(pmRefChannel, g, QStringLiteral("Off"), !exists || !on);
  aOn->setEnabled(exists);
  aOff->setEnabled(exists);
  pmRefChannel->addSeparator();
  QAction *save = pmRefChannel->addAction(QStringLiteral("Save"));
  connect(aOn, &QAction::triggered, this, [this, channel] { ChooseReference(channel, true); });
  connect(aOff, &QAction::triggered, this, [this, channel] { ChooseReference(channel, false); });
  connect(save, &QAction::triggered, this, [this, channel] { SaveReference(channel); });
  PopupBelow(pmRefChannel, Ch(channel).stRef);
}

void TfrmAnalog::ChooseReference(char channel, bool on) {
  (channel == 'B' ? R.EnabledChRB : R.EnabledChRA) = on;
  UpdateControls();
  UpdateDisplay();
}

void TfrmAnalog::SaveReference(char channel) {
  const std::vector<float> &live = channel == 'B' ? R.SamplesB : R.SamplesA;
  std::vector<float> &ref = channel == 'B' ? R.RefSamplesB : R.RefSamplesA;
  if (live.empty()) return;
  // The reference is resized to BufferCapacity and zero-filled only when its size differs. The
  // live samples are copied up to the shorter length, so with a capacity of 4096 and 1000 live
  // samples, entries 1000 onward keep their previous values.
  if (ref.size() != R.BufferCapacity) ref.assign(R.BufferCapacity, 0.0f);
  std::copy_n(live.begin(), std::min<size_t>(live.size(), ref.size()), ref.begin());
  TakeCapture();
  // A reference is shown only when both its own switch and its channel are on.
  DisplayA->ShowRefA = R.EnabledChRA && R.EnabledChA;
  DisplayA->ShowRefB = R.EnabledChRB && R.EnabledChB;
  UpdateDisplay();
}

// --- Trigger panel ---

void TfrmAnalog::ShowTriggerSrcMenu() {
  pmTriggerSrc->clear();
  QActionGroup *g = NewGroup(pmTriggerSrc);
  static const char *const kItems[] = {"Channel A", "Channel B", "External"};
  for (int i = 0; i < 3; ++i) {
    // Item i is TriggerSource value i. Channel B is offered only when usable at the current clock,
    // and External only with a channel B and ExtTrigMode 0.
    QAction *a = AddRadio(pmTriggerSrc, g, QString::fromLatin1(kItems[i]), R.TriggerSource == i);
    if (i == 1) a->setEnabled(ChannelBUsable());
    if (i == 2) a->setEnabled(R.HasChannelB && R.ExtTrigMode == 0);
    connect(a, &QAction::triggered, this, [this, i] { ChooseTriggerSource(i); });
  }
  PopupBelow(pmTriggerSrc, stTriggerSrc);
}

void TfrmAnalog::ChooseTriggerSource(int source) {
  if (source < 0 || source > 2) return;
  Change([&] { R.TriggerSource = static_cast<uint8_t>(source); });
  UpdateControls();
  UpdateDisplay();
  R.ConfigApplied = 0;
}

void TfrmAnalog::ShowTriggerEdgeMenu() {
  pmTriggerEdge->clear();
  QActionGroup *g = NewGroup(pmTriggerEdge);
  QAction *rising = AddRadio(pmTriggerEdge, g, QStringLiteral("Rising"), R.AnalogEdgeType == 0);
  QAction *falling = AddRadio(pmTriggerEdge, g, QStringLiteral("Falling"), R.AnalogEdgeType == 1);
  connect(rising, &QAction::triggered, this, [this] { ChooseTriggerEdge(0); });
  connect(falling, &QAction::triggered, this, [this] { ChooseTriggerEdge(1); });
  PopupBelow(pmTriggerEdge, stTriggerEdge);
}

void TfrmAnalog::ChooseTriggerEdge(int edge) {
  // Any non-zero edge is stored as 1 (falling); 0 stays rising.
  Change([&] { R.AnalogEdgeType = static_cast<uint8_t>(edge != 0); });
  UpdateControls();
  R.ConfigApplied = 0;
}

void TfrmAnalog::ShowTriggerTypeMenu() {
  pmTriggerType->clear();
  QActionGroup *g = NewGroup(pmTriggerType);
  static const char *const kItems[] = {"Single", "Repeat", "Auto"};
  for (int i = 0; i < 3; ++i) {
    QAction *a = AddRadio(pmTriggerType, g, QString::fromLatin1(kItems[i]), R.TriggerType == i);
    connect(a, &QAction::triggered, this, [this, i] { ChooseTriggerType(i); });
  }
  PopupBelow(pmTriggerType, stTriggerType);
}

void TfrmAnalog::ChooseTriggerType(int type) {
  // The capture mode cannot change under a running worker.
  if (type < 0 || type > 2 || R.Capturing || R.AutosetRunning) return;
  // The value is written outside Change and ConfigApplied is not cleared; the guard above keeps it
  // from changing while a worker runs.
  R.TriggerType = static_cast<uint8_t>(type);
  if (R.HasAnalog()) UpdateControls();
  // When the instrument has digital channels, the logic-analyzer window refreshes its own trigger
  // panel.
  if (R.HasDigital() && Links.LogicRefresh) Links.LogicRefresh();
}

void TfrmAnalog::SetThreshold(int level) {
  const int32_t h = HalfRange();
  // The level is clamped to ±(HalfRange − 1); with a half range of 128 it stays within −127..127.
  level = std::clamp(level, -(h - 1), h - 1);
  Change([&] { R.AnalogThreshold = level; });
  DisplayA->TriggerLevel = level;
  // The threshold has its own applied flag, ThresholdApplied, rather than ConfigApplied.
  R.ThresholdApplied = 0;
  UpdateDisplay();
  UpdateControls();
  UpdateStatus();
}

void TfrmAnalog::ShowClockMenu() {
  pmClock->clear();
  QActionGroup *g = NewGroup(pmClock);
  const int32_t count = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x100) : 0;
  bool interpreters = false;
  // For model codes 2 and 3, any channel configured with kind kChIntp sets interpreters. Clock
  // items whose 0x1000 + i query does not return 1 are then disabled.
  if (R.ModelCode == 2 || R.ModelCode == 3)
    for (uint32_t w : R.ChConfig)
      if ((w & kChKindMask) == kChIntp) interpreters = true;
  for (int32_t i = 0; i < count; ++i) {
    const double f = R.Lib.GetClockItems(0x200 + i);
    // Each label shows the frequency, a tab, and the longest capture time BuffLength / f. For
    // example, 10000 samples at 1000000 Hz gives 10 ms; a zero frequency shows 0.
    const QString text = FormatFrequency(f) + QStringLiteral("\t(max ") +
                         FormatTime(f > 0 ? R.BuffLength / f : 0) + QStringLiteral(")");
    QAction *a = AddRadio(pmClock, g, text, i == R.SamplingRate);
    if (interpreters && R.Lib.GetClockItems(0x1000 + i) != 1) a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, i] { ChooseClock(i); });
  }
  PopupBelow(pmClock, stClock);
}

bool TfrmAnalog::ChooseClock(int item) {
  const int32_t count = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x100) : 0;
  if (item < 0 || item >= count) return false;
  const int32_t current = R.SamplingRate;
  // The same clock again changes nothing (and keeps the capture valid).
  if (item == current) return true;
  // For clocks whose 0x1000 + item query is not 1, the check looks for channels that would be
  // lost. It warns when the logic window is visible and the edge or edge-counter channel lies
  // beyond the n channels (0x800 + item) that clock offers, for example EdgeChannel 5 with n = 4.
  // It also warns when this window is visible, the 0x400 + item query is 0 and the trigger source
  // is channel B.
  if (R.Lib.GetClockItems(0x1000 + item) != 1) {
    const int32_t n = R.Lib.GetClockItems(0x800 + item);
    bool warn = false;
    if (Links.LogicVisible && Links.LogicVisible() &&
        (R.EdgeChannel > n - 1 || R.EdgeCounterCh > n - 1))
      warn = true;
    if (isVisible() && R.Lib.GetClockItems(0x400 + item) == 0 && R.TriggerSource == 1) warn = true;
    // If the user cancels the warning, nothing changes and false is returned.
    if (warn && !R.ConfirmClockLoss()) return false;
  }
  // Both flags compare the old clock with the new one, so they must be computed before
  // SamplingRate is overwritten.
  const bool analogAffected = R.ClockAffectsChannelB(current, item);
  const bool digitalAffected = R.ClockAffectsDigitalChannels(current, item);
  Change([&] { R.SamplingRate = item; });
  ApplyClockChange(analogAffected, digitalAffected);
  R.ConfigApplied = 0;
  return true;
}

void TfrmAnalog::ShowMathMenu() {
  pmMath->clear();
  QActionGroup *g = NewGroup(pmMath);
  static const char *const kItems[] = {"Off", "A + B", "A - B", "B - A"};
  for (int i = 0; i < 4; ++i) {
    QAction *a = AddRadio(pmMath, g, QString::fromLatin1(kItems[i]), DisplayA->MathMode == i);
    connect(a, &QAction::triggered, this, [this, i] { ChooseMath(i); });
  }
  PopupBelow(pmMath, bMath);
}

void TfrmAnalog::ChooseMath(int mode) {
  // The mode is clamped to the four menu entries: Off, A + B, A − B and B − A.
  DisplayA->MathMode = static_cast<uint8_t>(std::clamp(mode, 0, 3));
  SetMathPicture();
  UpdateDisplay();
}

// --- Zoom and scrolling ---

void TfrmAnalog::AfterZoom() {
  // The scroll bars are updated first so that they follow the new view, and then the display and
  // the status readouts.
  UpdateScrollBars();
  UpdateDisplay();
  UpdateStatus();
}

void TfrmAnalog::ZoomInX() {
  ViewToDisplay();
  fView.ZoomInX();
  AfterZoom();
}

void TfrmAnalog::ZoomOutX() {
  ViewToDisplay();
  fView.ZoomOutX();
  AfterZoom();
}

void TfrmAnalog::ZoomInY() {
  ViewToDisplay();
  fView.ZoomInY();
  AfterZoom();
}

void TfrmAnalog::ZoomOutY() {
  ViewToDisplay();
  fView.ZoomOutY();
  AfterZoom();
}

void TfrmAnalog::ZoomXY() {
  ViewToDisplay();
  // When cursors X and Y sit on the same sample the span would be empty, so the zoom is skipped
  // and nothing is refreshed.
  if (DisplayA->CursorXPos == DisplayA->CursorYPos) return;
  fView.ZoomXY(DisplayA->CursorXPos, DisplayA->CursorYPos);
  AfterZoom();
}

void TfrmAnalog::ZoomAll() {
  ViewToDisplay();
  fView.ZoomAll();
  AfterZoom();
}

void TfrmAnalog::ZoomPrevious() {
  ViewToDisplay();
  // When fView has no previous zoom to return to, nothing is refreshed.
  if (!fView.ZoomPrevious()) return;
  AfterZoom();
}

void TfrmAnalog::Zoom11() {
  ViewToDisplay();
  // A 1:1 zoom needs the plot's width in pixels.
  fView.Zoom11(DisplayA->GetDisplayWidth());
  AfterZoom();
}

void TfrmAnalog::JumpTo(char cursor) {
  ViewToDisplay();
  // 'T', and any letter other than X, Y or Z, jumps to the trigger position.
  int64_t position = DisplayA->TriggerPos;
  if (cursor == 'X') position = DisplayA->CursorXPos;
  if (cursor == 'Y') position = DisplayA->CursorYPos;
  if (cursor == 'Z') position = DisplayA->CursorZPos;
  fView.JumpTo(position);
  UpdateScrollBars();
  UpdateDisplay();
}

void TfrmAnalog::ScrollTo(int firstSample) {
  ViewToDisplay();
  fView.ScrollX(firstSample);
  // The scroll bar is reset only when fView settled on a different first sample than the one
  // requested.
  if (fView.FirstSample() != firstSample) UpdateScrollBars();
  UpdateDisplay();
}

void TfrmAnalog::ScrollYTo(int offsetY) {
  ViewToDisplay();
  fView.ScrollY(offsetY);
  UpdateDisplay();
}

// --- Cursors and readouts ---

void TfrmAnalog::PlotMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods, int x, int y) {
  TAnalogData &d = *DisplayA;
  // Zero scales or an empty buffer would make the sample and level conversions meaningless, so the
  // click is ignored.
  if (d.PixelsPerSample <= 0 || d.PixelsPerCode <= 0 || R.BuffLength == 0) return;
  // Button and modifier combinations that name no cursor return further down without changing
  // anything.
  const char letter = CursorForButton(button, mods);
  // The pixel column is converted to a sample and clamped to the buffer. For example, x = 250 at
  // 2.5 pixels per sample with FirstSample 1000 gives sample 1100.
  const int64_t pos = std::clamp<int64_t>(RoundHalfUp(x / d.PixelsPerSample) + d.FirstSample, 0,
                                          static_cast<int64_t>(R.BuffLength) - 1);
  const int64_t half = RoundHalfUp(d.GetDisplayHeight() * 0.5);
  // The level is measured from the plot's middle row. For example, a height of 400 gives 200; with
  // y = 100, PixelsPerCode 0.5 and OffsetY 20 the level is (200 − 100) / 0.5 − 20 = 180.
  const int32_t level = static_cast<int32_t>(RoundHalfUp((half - y) / d.PixelsPerCode - d.OffsetY));
  if (letter == 'X') {
    d.CursorXEn = true;
    d.CursorXPos = static_cast<uint32_t>(pos);
    d.CursorXLevel = level;
  } else if (letter == 'Y') {
    d.CursorYEn = true;
    d.CursorYPos = static_cast<uint32_t>(pos);
    d.CursorYLevel = level;
  } else if (letter == 'Z') {
    d.CursorZEn = true;
    d.CursorZPos = static_cast<uint32_t>(pos);
    d.CursorZLevel = level;
  } else {
    return;
  }
  StoreCursorPositions();
  UpdateDisplay();
  UpdateStatus();
  // With Ctrl held and the logic window shown, that window's cursor of the same letter follows.
  // The spectrum window's span is told in every case.
  if ((mods & Qt::ControlModifier) && Links.LogicVisible && Links.LogicVisible() &&
      Links.LinkCursor)
    Links.LinkCursor(letter, static_cast<uint32_t>(pos));
  if (Links.CursorsMoved) Links.CursorsMoved();
}

void TfrmAnalog::SetLinkedCursor(char cursor, uint32_t position) {
  TAnalogData &d = *DisplayA;
  if (R.BuffLength == 0) return;
  // The position is clamped to the last sample, so 5000 in a 4096-sample buffer becomes 4095; the
  // cursor's level is not touched.
  position = std::min<uint32_t>(position, R.BuffLength - 1);
  switch (cursor) {
  case 'X':
    d.CursorXEn = true;
    d.CursorXPos = position;
    break;
  case 'Y':
    d.CursorYEn = true;
    d.CursorYPos = position;
    break;
  case 'Z':
    d.CursorZEn = true;
    d.CursorZPos = position;
    break;
  default:
    return;
  }
  StoreCursorPositions();
  UpdateDisplay();
  UpdateStatus();
}

void TfrmAnalog::PlotWheel(QPoint angleDelta, Qt::KeyboardModifiers mods, int x) {
  ViewToDisplay();
  if (fView.BuffLength() == 0) return;
  // Qt reports one wheel notch as an angle of 120.
  constexpr int kNotch = 120;
  // A tilt wheel or a sideways swipe reads as the wheel when it is all there is.
  const int angle = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
  if (!(mods & Qt::ControlModifier)) {
    fWheelZoomAngle = 0;
    // A plain wheel clears any pending zoom angle and scrolls by angle / 1200 of the visible span;
    // one notch up (+120) moves 0.1 span earlier.
    fView.ScrollBySpan(-angle / (10.0 * kNotch));
    UpdateScrollBars();
    UpdateDisplay();
    return;
  }
  fWheelZoomAngle += angle;
  // Fractions of a notch carry over to later events. For example, 60 + 60 makes one notch with
  // remainder 0, while −130 makes −1 notch with −10 left, since division truncates toward zero.
  const int notches = fWheelZoomAngle / kNotch;
  fWheelZoomAngle -= notches * kNotch;
  if (notches == 0) return;
  // The sample drawn at column x: the first and the last visible samples sit on
  // the plot's first and last columns.
  const int width = DisplayA->GetDisplayWidth();
  // Column 0 maps to 0 and column width − 1 maps to 1; a plot one pixel wide or less uses the
  // centre.
  const double fraction =
      width > 1 ? std::clamp(x / static_cast<double>(width - 1), 0.0, 1.0) : 0.5;
  // For example, FirstSample 1000, 501 visible samples and fraction 0.5 give pivot 1000 + 250 =
  // 1250.
  const int64_t pivot =
      fView.FirstSample() + RoundHalfUp(fraction * static_cast<double>(fView.VisibleSamples() - 1));
  // One ZoomAround is made per whole notch, zooming in for positive notches and out for negative
  // ones.
  for (int i = 0; i < std::abs(notches); ++i)
    fView.ZoomAround(pivot, fraction, notches > 0);
  AfterZoom();
}

void TfrmAnalog::RulerMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods) {
  TAnalogData &d = *DisplayA;
  const char letter = CursorForButton(button, mods);
  // A click on the ruler disables the chosen cursor and resets its position and level to 0.
  if (letter == 'X') {
    d.CursorXEn = false;
    d.CursorXPos = 0;
    d.CursorXLevel = 0;
  } else if (letter == 'Y') {
    d.CursorYEn = false;
    d.CursorYPos = 0;
    d.CursorYLevel = 0;
  } else if (letter == 'Z') {
    d.CursorZEn = false;
    d.CursorZPos = 0;
    d.CursorZLevel = 0;
  } else {
    return;
  }
  UpdateDisplay();
  UpdateStatus();
}

void TfrmAnalog::CyclePosCursor() {
  static const char kOrder[] = "TXYZ";
  const char *p = std::strchr(kOrder, PosCursor);
  // The readout cycles T, X, Y, Z and back to T; a letter outside that order restarts at T.
  PosCursor = p && p[1] ? p[1] : 'T';
  UpdateStatus();
}

void TfrmAnalog::CycleDistCursor(int dist, int which) {
  static const char kOrder[] = "XYZT";
  char &letter = which == 0 ? DistFrom[dist] : DistTo[dist];
  const char other = which == 0 ? DistTo[dist] : DistFrom[dist];
  // The loop advances at most twice so both ends never show the same cursor when a step can avoid
  // it. For example, From X with To Y steps X → Y, which collides, and then lands on Z.
  for (int step = 0; step < 2; ++step) {
    const char *p = std::strchr(kOrder, letter);
    letter = p && p[1] ? p[1] : 'X';
    if (letter != other) break;
  }
  UpdateStatus();
}

void TfrmAnalog::CycleDistChannel(int dist) {
  // The readout switches to B only from A and only while channel B is usable; every other case
  // returns to A.
  DistChannel[dist] = DistChannel[dist] == 'A' && ChannelBUsable() ? 'B' : 'A';
  UpdateStatus();
}

void TfrmAnalog::CycleDistMode(int dist) {
  static const char kOrder[] = "tsfV";
  const char *p = std::strchr(kOrder, DistMode[dist]);
  // The mode cycles t, s, f, V and then back to t.
  DistMode[dist] = p && p[1] ? p[1] : 't';
  UpdateStatus();
}

void TfrmAnalog::CycleMeasChannel(int meas) {
  MeasChannel[meas] = MeasChannel[meas] == 'A' && ChannelBUsable() ? 'B' : 'A';
  UpdateStatus();
  UpdateDisplay();
}

void TfrmAnalog::CycleMeasType(int meas) {
  static const char kOrder[] = "FPARK";
  const char *p = std::strchr(kOrder, MeasType[meas]);
  // The measurement type cycles F, P, A, R, K and then back to F.
  MeasType[meas] = p && p[1] ? p[1] : 'F';
  UpdateStatus();
  UpdateDisplay();
}

void TfrmAnalog::ToggleOverlay() {
  ShowOverlay = !ShowOverlay;
  UpdateDisplay();
}

void TfrmAnalog::ToggleCaptureRate() {
  R.ShowCaptureRate = !R.ShowCaptureRate;
  // Turning the rate on zeroes CaptureCount before Timer starts, so counting begins fresh.
  if (R.ShowCaptureRate) {
    R.CaptureCount = 0;
    Timer->start();
  } else {
    Timer->stop();
  }
  UpdateStatus();
}

// --- Files ---

void TfrmAnalog::ShowFileMenu() {
  fFileCommands->PopupMenu(pmFile, bFile);
}

void TfrmAnalog::OpenFileClick() {
  fFileCommands->OpenClick();
}

bool TfrmAnalog::OpenFile(const QString &path) {
  // Refused while a capture runs: nothing changes but the status text.
  const bool busy = R.Capturing || R.AutosetRunning;
  const uint64_t generation = R.SettingsGeneration;
  bool samples = false;
  const bool ok = TFileCommands::Load(R, path, &samples);
  if (busy) {
    ShowStatusText(R.Status());
    return false;
  }
  ShowStatusText(R.Status());
  // The outcome combines whether samples were read with whether the file changed the settings.
  const TFileOutcome outcome = FileOutcome(samples, R.SettingsGeneration != generation);
  if (R.HasAnalog()) {
    Layout();
    InitDisplay();
    TakeCapture();
    // Samples of the file are solid; samples kept under settings read from
    // the file (a settings file, refused sample files) were taken with others.
    if (outcome != foNothing) DisplayA->DataValidA = DisplayA->DataValidB = outcome == foSamples;
    UpdateControls();
    UpdateScrollBars();
    UpdateDisplay();
    UpdateStatus();
  }
  // The logic window is told about the load even when the instrument has no analog part.
  if (R.HasDigital() && Links.FileLoaded) Links.FileLoaded(outcome);
  return ok;
}

void TfrmAnalog::SaveFileClick(bool quick) {
  fFileCommands->SaveClick(quick);
}

// --- Help and the multimeter panel ---

void TfrmAnalog::HelpClick() {
  // A non-empty result is a problem message, which is shown in the status line.
  const QString problem = OpenHelpDocument(R.AppFolder, OpenDocument);
  if (!problem.isEmpty()) ShowStatusText(problem);
}

void TfrmAnalog::MultimeterClick() {
  // Without a bound multimeter library the button does nothing; otherwise each click toggles the
  // panel's visibility.
  if (!fMeterPanel.IsBound()) return;
  if (fMeterPanel.IsVisible()) {
    fMeterPanel.Visible(false);
  } else {
    // The panel's contents are refreshed before it is shown beside the window at MeterPanelRect.
    fMeterPanel.Update(MultimeterRecord(R, fMeterHalfRange, fMeterChannelB));
    fMeterPanel.ShowBeside(this, R.MeterPanelRect);
  }
}
