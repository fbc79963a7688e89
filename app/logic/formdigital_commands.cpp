// TfrmDigital: zoom and scrolling, cursors, the trigger panel and its menus, the
// capture buffers, and what the shell tells the window of a capture.
#include "formdigital.h"

#include "edges.h"
#include "format.h"
#include "mainkeys.h"
#include "rows.h"
#include "tabcontrolex.h"
#include "ui.h"

#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Adds a checkable item to the menu and puts it in the group, so that only one item of the group
// is shown checked at a time; the caller connects the returned action.
QAction *AddRadio(QMenu *menu, QActionGroup *group, const QString &text, bool checked) {
  QAction *a = menu->addAction(text);
  a->setCheckable(true);
  a->setChecked(checked);
  group->addAction(a);
  return a;
}

// Indexed by R.DigitalThreshold: the trigger panel clamps the index to 0..5 and the threshold menu
// lists all six in this order.
const char *const kThresholds[] = {"0.8V", "1.0V", "1.2V", "1.5V", "1.8V", "2.2V"};

} // namespace

// The menu opens at the field's lower-left corner in screen coordinates, so it drops down just
// under the clicked field.
void TfrmDigital::PopupBelow(QMenu *menu, QWidget *field) {
  menu->popup(field->mapToGlobal(QPoint(0, field->height())));
}

// --- Zoom and scrolling ---

void TfrmDigital::AfterZoom() {
  // The zoom history may have grown or shrunk, so the previous-zoom button is re-enabled first,
  // then the scroll bar, the display's binding and the readouts follow the new span.
  imgZoomPrev->setEnabled(fView.CanZoomPrevious());
  UpdateScrollBar();
  BindDisplay();
  UpdateStatusBar();
}

void TfrmDigital::ZoomIn() {
  fView.ZoomInX();
  AfterZoom();
}

void TfrmDigital::ZoomOut() {
  fView.ZoomOutX();
  AfterZoom();
}

void TfrmDigital::ZoomAll() {
  fView.ZoomAll();
  AfterZoom();
}

void TfrmDigital::ZoomPrevious() {
  // An empty history leaves the view as it was, so nothing is refreshed.
  if (!fView.ZoomPrevious()) return;
  AfterZoom();
}

void TfrmDigital::ZoomXY() {
  // Equal cursors enclose no span to zoom to.
  if (DisplayD->CursorXPos == DisplayD->CursorYPos) return;
  // The area between the cursors is at least 50 samples wide, though the other
  // zooms go down to 20.
  const int64_t minSpan = fView.MinZoomSpan();
  // The floor is raised only for this call and put back at once, so the wheel and button zooms
  // keep their own smaller minimum.
  fView.SetMinZoomSpan(std::max<int64_t>(minSpan, 50));
  fView.ZoomXY(DisplayD->CursorXPos, DisplayD->CursorYPos);
  fView.SetMinZoomSpan(minSpan);
  AfterZoom();
}

// For example, a display 800 pixels wide and a 500-sample record give min(799, 500) = 500, so all
// 500 samples are shown one per column.
void TfrmDigital::Zoom11() {
  // A record shorter than the display is shown whole (the view model would
  // leave out its last sample).
  fView.Zoom11(std::min<int64_t>(DisplayD->width() - 1, fView.BuffLength()));
  AfterZoom();
}

void TfrmDigital::WheelZoom(int x, int notches) {
  if (notches == 0 || R.BuffLength == 0) return;
  const int w = std::max(1, DisplayD->width() - 1);
  const double fraction = std::clamp(static_cast<double>(x) / w, 0.0, 1.0);
  // The pivot is the sample under the pointer. For example, width 801 gives w = 800; x = 200 gives
  // fraction 0.25; with FirstSample 1000 and 401 visible samples the pivot is 1000 + 100 = 1100,
  // and that sample stays at the same fraction of the width after each notch.
  const int64_t pivot = fView.FirstSample() +
                        RoundHalfUp(fraction * std::max<int64_t>(fView.VisibleSamples() - 1, 0));
  for (int i = 0; i < std::abs(notches); ++i)
    fView.ZoomAround(pivot, fraction, notches > 0);
  AfterZoom();
}

void TfrmDigital::WheelScroll(double notches) {
  // A notch moves a tenth of the visible span; down is later in time.
  fView.ScrollBySpan(notches / 10.0);
  // The scroll bar, the display and the readouts all follow the new first sample.
  UpdateScrollBar();
  BindDisplay();
  UpdateStatusBar();
}

void TfrmDigital::JumpTo(char cursor) {
  // A cursor letter that is not X, Y or Z jumps to the trigger cursor (see CursorPos).
  fView.JumpTo(CursorPos(cursor));
  UpdateScrollBar();
  BindDisplay();
}

void TfrmDigital::ScrollTo(int64_t firstSample) {
  fView.ScrollX(firstSample);
  // The bar is rewritten only when the view clamped the requested sample; otherwise it already
  // shows that value.
  if (fView.FirstSample() != firstSample) UpdateScrollBar();
  BindDisplay();
}

void TfrmDigital::UpdateScrollBar() {
  // The flag is true exactly while the bar's range, steps and value are written here.
  fUpdatingScrollBar = true;
  const int64_t length = fView.BuffLength(), visible = fView.VisibleSamples();
  // For example, a 10000-sample record with 1000 visible gives the range 0..9000, a page step of
  // 900 and a single step of 50.
  ScrollBarX->setRange(0, static_cast<int>(std::max<int64_t>(length - visible, 0)));
  ScrollBarX->setPageStep(static_cast<int>(std::max<int64_t>(visible * 9 / 10, 1)));
  ScrollBarX->setSingleStep(static_cast<int>(std::max<int64_t>(visible / 20, 1)));
  ScrollBarX->setValue(static_cast<int>(fView.FirstSample()));
  // When the whole record fits, the bar is disabled rather than hidden.
  ScrollBarX->setEnabled(visible < length);
  fUpdatingScrollBar = false;
}

// --- Cursors ---

uint32_t TfrmDigital::CursorPos(char letter) const {
  // Any letter but X, Y or Z falls to the trigger cursor T; CursorColor and CursorOn use the same
  // mapping.
  switch (letter) {
  case 'X':
    return DisplayD->CursorXPos;
  case 'Y':
    return DisplayD->CursorYPos;
  case 'Z':
    return DisplayD->CursorZPos;
  default:
    return DisplayD->CursorTPos;
  }
}

uint32_t TfrmDigital::CursorColor(char letter) const {
  switch (letter) {
  case 'X':
    return R.Colors.DigitalCurX;
  case 'Y':
    return R.Colors.DigitalCurY;
  case 'Z':
    return R.Colors.DigitalCurZ;
  default:
    return R.Colors.DigitalCurT;
  }
}

bool TfrmDigital::CursorOn(char letter) const {
  switch (letter) {
  case 'X':
    return DisplayD->CursorXEn;
  case 'Y':
    return DisplayD->CursorYEn;
  case 'Z':
    return DisplayD->CursorZEn;
  default:
    return DisplayD->CursorTEn;
  }
}

void TfrmDigital::DisplayMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods, int x,
                                   int) {
  TDigitalData &d = *DisplayD;
  if (R.BuffLength == 0) return;
  // The column is turned into a sample, then clamped into the record, so a click past either end
  // places the cursor on the first or last sample.
  const int64_t pos = std::clamp<int64_t>(d.SampleAt(x), 0, static_cast<int64_t>(R.BuffLength) - 1);
  // The button and modifiers pick the cursor; no letter means the click places nothing.
  const char letter = CursorForButton(button, mods);
  if (!letter) return;
  SetLinkedCursor(letter, static_cast<uint32_t>(pos));
  // Ctrl also moves the oscilloscope's cursor, but only when that window reports itself shown and
  // the link is set.
  if ((mods & Qt::ControlModifier) && Links.AnalogVisible && Links.AnalogVisible() &&
      Links.LinkCursor)
    Links.LinkCursor(letter, static_cast<uint32_t>(pos));
}

void TfrmDigital::SetLinkedCursor(char cursor, uint32_t position) {
  TDigitalData &d = *DisplayD;
  // Placing a cursor also switches it on; any other letter, T included, returns before anything is
  // stored or refreshed.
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
  // Row 1 of R.CursorPos holds the logic cursors, X, Y and Z in columns 1 to 3; all three are
  // copied each time.
  R.CursorPos[1][1] = d.CursorXPos;
  R.CursorPos[1][2] = d.CursorYPos;
  R.CursorPos[1][3] = d.CursorZPos;
  UpdateValueColumn();
  UpdateStatusBar();
  UpdateStateReadout();
  d.update();
  RepaintTextDisplay();
}

void TfrmDigital::RulerMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods) {
  TDigitalData &d = *DisplayD;
  const char letter = CursorForButton(button, mods);
  // The same button mapping as placing: a removed cursor is switched off and moved to sample 0.
  if (letter == 'X') {
    d.CursorXEn = false;
    d.CursorXPos = 0;
  } else if (letter == 'Y') {
    d.CursorYEn = false;
    d.CursorYPos = 0;
  } else if (letter == 'Z') {
    d.CursorZEn = false;
    d.CursorZPos = 0;
  } else {
    return;
  }
  // The text export writes a removed cursor at 0.
  R.CursorPos[1][1] = d.CursorXPos;
  R.CursorPos[1][2] = d.CursorYPos;
  R.CursorPos[1][3] = d.CursorZPos;
  UpdateValueColumn();
  UpdateStatusBar();
  UpdateStateReadout();
  d.update();
  RepaintTextDisplay();
}

void TfrmDigital::SetTriggerCursor(uint32_t position) {
  // The trigger cursor goes to both the display and R.CursorPos[1][0]; nothing is repainted here,
  // so callers refresh afterwards.
  DisplayD->CursorTPos = position;
  R.CursorPos[1][0] = position;
}

// --- The trigger panel ---

void TfrmDigital::UpdateTriggerPanel() {
  static const char *const kSources[] = {"INTERNAL", "EXT. (GEN)", "EXT. (STR)"};
  // Sources above 2 show as the last caption.
  stClockSrc->SetCaption(QString::fromLatin1(kSources[std::min<int>(R.ClockSource, 2)]));
  switch (R.ClockSource) {
  case 0:
    stClock->SetCaption(FormatFrequency(SampleRate()));
    stClock->setToolTip(QStringLiteral("Sampling clock rate\nClick to change"));
    break;
  case 1:
    // An external generator frequency of zero or less reads as Unset.
    stClock->SetCaption(R.ExtGenFreq > 0 ? FormatFrequency(R.ExtGenFreq) : QStringLiteral("Unset"));
    stClock->setToolTip(QStringLiteral("External generator frequency\nEnter Setup to change"));
    break;
  default:
    stClock->SetCaption(R.ExtStbType == 0 ? QStringLiteral("IMMED.") : QStringLiteral("FROM T."));
    stClock->setToolTip(
        QStringLiteral("External clock (strobe) sampling type\nEnter Setup to change"));
    break;
  }
  // The strobe clock allows only the first trigger type, so the record is forced back to it
  // whenever the panel is shown.
  if (R.ClockSource == 2 && R.TriggerType != 0) R.TriggerType = 0;
  static const char *const kTypes[] = {"SINGLE", "REPEAT", "AUTO"};
  stTriggerType->SetCaption(QString::fromLatin1(kTypes[std::min<int>(R.TriggerType, 2)]));
  // The type field stays disabled under the strobe clock and during a capture.
  stTriggerType->setEnabled(R.ClockSource != 2 && !fLocked);
  const int threshold = std::clamp<int>(R.DigitalThreshold, 0, 5);
  stThreshold->SetCaption(QString::fromLatin1(kThresholds[threshold]));
  static const char *const kConds[] = {"EDGE", "PATTERN", "EDGE AND PPATTERN", "EDGE OR PATTERN"};
  // Trigger type 2 has no condition: the field shows dashes and is disabled, and its menu refuses
  // to open.
  if (R.TriggerType == 2) {
    stTriggerCond->SetCaption(QStringLiteral("---"));
    stTriggerCond->setEnabled(false);
  } else {
    stTriggerCond->SetCaption(QString::fromLatin1(kConds[std::min<int>(R.TriggerCond, 3)]));
    stTriggerCond->setEnabled(true);
  }
}

void TfrmDigital::ShowClockSrcMenu() {
  // The clock source cannot be changed while controls are locked for a capture.
  if (fLocked) return;
  pmClockSrc->clear();
  auto *g = new QActionGroup(pmClockSrc);
  static const char *const kItems[] = {"Internal", "External (Generator)",
                                       "External (Strobe type)"};
  for (int i = 0; i < 3; ++i) {
    QAction *a = AddRadio(pmClockSrc, g, QString::fromLatin1(kItems[i]), R.ClockSource == i);
    connect(a, &QAction::triggered, this, [this, i] { ChooseClockSource(i); });
  }
  PopupBelow(pmClockSrc, stClockSrc);
}

void TfrmDigital::ChooseClockSource(int source) {
  // Out-of-range sources and changes during a capture are ignored.
  if (source < 0 || source > 2 || R.Capturing) return;
  if (source != R.ClockSource) {
    Change([&] { R.ClockSource = static_cast<uint8_t>(source); });
    // Clearing ConfigApplied makes a running capture send the new source; the data already shown
    // is marked out of date.
    R.ConfigApplied = 0;
    InvalidateData();
  }
  // The oscilloscope window is told even when the source is unchanged, so its shown state follows
  // the internal clock.
  if (R.HasAnalog() && Links.ClockSourceChanged) Links.ClockSourceChanged(source == 0);
  // bAnalog works only with the internal clock, an analog part and the oscilloscope window shown.
  bAnalog->setEnabled(R.HasAnalog() && source == 0 && Links.AnalogVisible && Links.AnalogVisible());
  RefreshAll();
  if (isVisible()) {
    raise();
    activateWindow();
  }
}

void TfrmDigital::ShowThresholdMenu() {
  pmThreshold->clear();
  auto *g = new QActionGroup(pmThreshold);
  for (int i = 0; i < 6; ++i) {
    QAction *a =
        AddRadio(pmThreshold, g, QString::fromLatin1(kThresholds[i]), R.DigitalThreshold == i);
    connect(a, &QAction::triggered, this, [this, i] { ChooseThreshold(i); });
  }
  PopupBelow(pmThreshold, stThreshold);
}

void TfrmDigital::ChooseThreshold(int item) {
  // Only the six thresholds of kThresholds are accepted.
  if (item < 0 || item > 5) return;
  if (item != R.DigitalThreshold) {
    Change([&] { R.DigitalThreshold = item; });
    InvalidateData();
  }
  UpdateTriggerPanel();
  // ThresholdApplied is cleared even when the item is unchanged, so the threshold is sent again.
  R.ThresholdApplied = 0;
}

void TfrmDigital::ShowTriggerCondMenu() {
  if (R.TriggerType == 2) return;
  pmTriggerCond->clear();
  auto *g = new QActionGroup(pmTriggerCond);
  static const char *const kItems[] = {"Edge", "Pattern", "Edge And Pattern", "Edge Or Pattern"};
  for (int i = 0; i < 4; ++i) {
    QAction *a = AddRadio(pmTriggerCond, g, QString::fromLatin1(kItems[i]), R.TriggerCond == i);
    connect(a, &QAction::triggered, this, [this, i] { ChooseTriggerCond(i); });
  }
  PopupBelow(pmTriggerCond, stTriggerCond);
}

void TfrmDigital::ChooseTriggerCond(int condition) {
  if (condition < 0 || condition > 3) return;
  // The comparison is taken before ChooseTriggerCondition writes the record, so the shown data is
  // marked out of date only on a real change.
  const bool changed = condition != R.TriggerCond;
  ChooseTriggerCondition(R, condition);
  if (changed) InvalidateData();
  UpdateTriggerPanel();
  UpdateTriggerImages();
  UpdateOptionsColumn();
  UpdateStatusBar();
}

void TfrmDigital::ShowTriggerTypeMenu() {
  if (R.ClockSource == 2) return;
  pmTriggerType->clear();
  auto *g = new QActionGroup(pmTriggerType);
  static const char *const kItems[] = {"Single", "Repeat", "Auto"};
  for (int i = 0; i < 3; ++i) {
    QAction *a = AddRadio(pmTriggerType, g, QString::fromLatin1(kItems[i]), R.TriggerType == i);
    connect(a, &QAction::triggered, this, [this, i] { ChooseTriggerType(i); });
  }
  PopupBelow(pmTriggerType, stTriggerType);
}

void TfrmDigital::ChooseTriggerType(int type) {
  // The type is not changed during a capture or while autoset runs.
  if (type < 0 || type > 2 || R.Capturing || R.AutosetRunning) return;
  // Under the strobe clock any request becomes type 0, as the panel enforces.
  if (R.ClockSource == 2) type = 0;
  R.TriggerType = static_cast<uint8_t>(type);
  UpdateTriggerPanel();
  UpdateTriggerImages();
  // The oscilloscope window shares the trigger type and refreshes its own panel.
  if (Links.TriggerTypeChanged) Links.TriggerTypeChanged();
}

void TfrmDigital::ShowClockMenu() {
  pmClock->clear();
  auto *g = new QActionGroup(pmClock);
  // Without the library's clock-item callback the count is 0 and the menu stays empty.
  const int32_t count = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x100) : 0;
  bool interpreters = false;
  // Any interpreter row among the channel configurations disables the clock items whose 0x1000
  // query is not 1.
  for (uint32_t w : R.ChConfig)
    if (ChKind(w) == kChIntp) interpreters = true;
  for (int32_t i = 0; i < count; ++i) {
    const double f = R.Lib.GetClockItems(0x200 + i);
    const QString text = FormatFrequency(f) + QStringLiteral("\t(max ") +
                         FormatTime(f > 0 ? R.BuffLength / f : 0) + QStringLiteral(")");
    // Each item shows the frequency and the record time at that clock, BuffLength / f; for example
    // 1000 samples at 1 MHz give 1 ms.
    QAction *a = AddRadio(pmClock, g, text, i == R.SamplingRate);
    // A clock that drops channels would take members from the buses.
    if (interpreters && R.Lib.GetClockItems(0x1000 + i) != 1) a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, i] { ChooseClock(i); });
  }
  PopupBelow(pmClock, stClock);
}

bool TfrmDigital::ChooseClock(int item) {
  // The same item count as the menu bounds the index.
  const int32_t count = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x100) : 0;
  if (item < 0 || item >= count || R.Capturing) return false;
  const int32_t current = R.SamplingRate;
  // Choosing the current clock succeeds without touching the record.
  if (item == current) return true;
  if (R.Lib.GetClockItems(0x1000 + item) != 1) {
    // n bounds the channel indices this clock keeps: an edge-trigger channel, or an enabled
    // edge-counter channel, at n or above needs the user's confirmation, and cancelling leaves the
    // clock unchanged.
    const int32_t n = R.Lib.GetClockItems(0x800 + item);
    if ((R.EdgeChannel > n - 1 || (R.EdgeCounter && R.EdgeCounterCh > n - 1)) &&
        !R.ConfirmClockLoss())
      return false;
  }
  // Both effects are worked out from the old and new items before SamplingRate is overwritten.
  const bool analogAffected = R.HasAnalog() && R.ClockAffectsChannelB(current, item);
  const bool digitalAffected = R.ClockAffectsDigitalChannels(current, item);
  Change([&] { R.SamplingRate = item; });
  // Clearing ConfigApplied makes a running capture send the new clock.
  R.ConfigApplied = 0;
  ClockChanged(digitalAffected);
  // This window refreshes first, then the oscilloscope window does its part.
  if (Links.ClockChanged) Links.ClockChanged(analogAffected);
  return true;
}

void TfrmDigital::ClockChanged(bool digitalAffected) {
  InvalidateData();
  // The rows are laid out again only when the clock changes which digital channels exist.
  if (digitalAffected) LayoutRows();
  UpdateTriggerPanel();
  UpdateStatusBar();
  BindDisplay();
}

// --- Capture buffers ---

void TfrmDigital::ChooseBuffer(int tab) {
  // A refused choice puts the tab control back on the record's active buffer, so the tab shown
  // matches what is displayed.
  if (tab < 0 || tab > 2 || R.Capturing) {
    pBuffer->SetActive(std::clamp(R.ActiveDigitalTab, 0, 2));
    return;
  }
  R.ActiveDigitalTab = tab;
  std::vector<uint32_t> &buffer = R.DigitalSamples[tab];
  // A buffer never used is filled with BufferCapacity zero samples before it is shown.
  if (buffer.empty()) buffer.assign(R.BufferCapacity, 0);
  // Interpreters, edge counts and the readouts are all rebuilt from the newly chosen buffer.
  DecodeInterpreters();
  pBuffer->SetActive(tab);
  if (R.EdgeCounter) ComputeEdgeCounts(R);
  BindDisplay();
  UpdateValueColumn();
  UpdateStatusBar();
  UpdateStateReadout();
}

// --- What the shell tells the window ---

void TfrmDigital::ShowStatusText(const QString &text) {
  // The message label shows the text; the 11 is passed on to ShowStatusLine.
  ShowStatusLine(lMessage, text, 11);
}

void TfrmDigital::EnableStop(bool on) {
  bStop->setEnabled(on);
}

void TfrmDigital::LockControlsForCapture(bool locked) {
  fLocked = locked;
  // These buttons open dialogs or listings that must not run during a capture.
  for (TBitmapButton *b : {bConfig, bFile, bSetup})
    b->setEnabled(!locked);
  for (TBitmapButton *b : {bChannels, bSearchPattern, bTextDisplay, bPrint})
    b->setEnabled(!locked);
  // Without a configure or setup link the button stays disabled even after a capture.
  if (!Links.Configure) bConfig->setEnabled(false);
  if (!Links.Setup) bSetup->setEnabled(false);
  bCapture->setEnabled(!locked);
  bStop->setEnabled(locked);
  // Force trigger is only switched off here; the shell turns it on through EnableForceTrigger.
  if (!locked) bTrigger->setEnabled(false);
  stClockSrc->setEnabled(!locked);
  // The trigger-type field also stays disabled under the strobe clock.
  stTriggerType->setEnabled(!locked && R.ClockSource != 2);
}

void TfrmDigital::EnableForceTrigger(bool on) {
  bTrigger->setEnabled(on);
}

void TfrmDigital::PresentCapture() {
  // The buffers were swapped: rebind even while hidden, so nothing keeps the
  // old pointers; the rest only when the window is shown.
  DecodeInterpreters();
  if (!isVisible()) {
    BindDisplay();
    return;
  }
  // The view takes the new record length, so zoom and scroll limits match the capture.
  fView.SetRecord(R.BuffLength, 1);
  // Under the strobe clock the trigger cursor is the stop position, with negatives shown at 0;
  // otherwise it is TriggerAt.
  SetTriggerCursor(R.ClockSource == 2 ? static_cast<uint32_t>(std::max(R.StopPosition, 0))
                                      : R.TriggerAt);
  if (R.EdgeCounter) ComputeEdgeCounts(R);
  UpdateScrollBar();
  UpdateValueColumn();
  UpdateStatusBar();
  UpdateStateReadout();
  // Solid only when taken with the settings now shown: the worker's copy of
  // the settings must have included the last clock, threshold or trigger
  // change.
  fCaptureValid = R.PresentedGeneration >= fChangedAt;
  // For example, a capture presented at generation 5 after a change at 6 is drawn dotted; at 6 or
  // later it is solid.
  DisplayD->DataValid = fCaptureValid;
  BindDisplay();
}

void TfrmDigital::InvalidateData() {
  // Runs after the change itself: a worker whose copy carries the new count
  // also carries the change.
  fChangedAt = R.SettingsChanged();
  // The display is marked out of date at once and repainted with dotted traces until a capture
  // with the new settings arrives.
  fCaptureValid = false;
  DisplayD->DataValid = false;
  DisplayD->update();
}

void TfrmDigital::DelayCountdown(int seconds) {
  // Zero or fewer seconds stop the countdown and clear it.
  if (seconds > 0) {
    Countdown = seconds;
    CountdownTimer->start();
  } else {
    Countdown = 0;
    CountdownTimer->stop();
  }
}

void TfrmDigital::CountdownTick() {
  // Countdown never goes below 0; for example 3 becomes 2 and the status reads the delay of 2
  // seconds.
  if (Countdown > 0) --Countdown;
  R.SetStatus(QStringLiteral("Capture delay... ") + FormatTime(Countdown));
  // Both windows show it: the shell passes it on.
  ShowStatusText(R.Status());
  if (Links.CountdownText) Links.CountdownText(R.Status());
  // The timer stops itself once the status has shown 0.
  if (Countdown == 0) CountdownTimer->stop();
}

void TfrmDigital::RefreshAll() {
  // The view takes the record length before the index is rebuilt and the layout reads them.
  fView.SetRecord(R.BuffLength, 1);
  RebuildIndex();
  // Out-of-range tab values in the record show as the nearest of the three buffers.
  pBuffer->SetActive(std::clamp(R.ActiveDigitalTab, 0, 2));
  imgZoomPrev->setEnabled(fView.CanZoomPrevious());
  Layout();
}

void TfrmDigital::BufferLengthChanged() {
  // Init resets the view after the length change so it shows the whole buffer, and the cursors
  // restart at sample 0.
  fView.SetRecord(R.BuffLength, 1);
  fView.Init();
  DisplayD->CursorXPos = DisplayD->CursorYPos = DisplayD->CursorZPos = 0;
  DecodeInterpreters();
  RefreshAll();
}
