// TfrmSetup: the value menus, the edge and pattern cells, refreshing the
// controls from the working copy and OK.
#include "formsetup.h"
#include "formsetup_parts.h"

#include "bitmapbutton.h"
#include "dialoghooks.h"
#include "format.h"
#include "labelex.h"
#include "panelex.h"
#include "scopewidgets.h"
#include "tabcontrolex.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <cstring>

using namespace setup_parts;

// --- Menus ---

void TfrmSetup::ShowMenu(QWidget *below, const QStringList &items, int current,
                         const std::function<void(int)> &choose,
                         const std::function<bool(int)> &enabled) {
  // The shared popup is emptied and rebuilt on each call, so one menu serves the gain list, the
  // clock list and any other list.
  pmMenu->clear();
  // The group is owned by the menu and makes the checks exclusive. Only the entry at `current`
  // starts checked, and a `current` outside the list leaves none checked.
  auto *g = new QActionGroup(pmMenu);
  g->setExclusive(true);
  for (int i = 0; i < items.size(); ++i) {
    QAction *a = pmMenu->addAction(items[i]);
    a->setCheckable(true);
    a->setChecked(i == current);
    // An empty `enabled` function leaves every entry enabled. Otherwise it is asked for each
    // index, and refused entries still show but cannot be chosen.
    a->setEnabled(!enabled || enabled(i));
    g->addAction(a);
    // The index is captured by value. A choice writes into the copy through `choose`, then Refresh
    // redraws every control, because one choice, such as a clock, can change the trigger position,
    // channel B and the logic page together.
    connect(a, &QAction::triggered, this, [this, choose, i] {
      choose(i);
      Refresh();
    });
  }
  // The popup opens at the widget's lower-left corner in screen coordinates, so the list drops
  // just below the clicked field.
  pmMenu->popup(below->mapToGlobal(QPoint(0, below->height())));
}

void TfrmSetup::ShowGainMenu(char channel) {
  // This reference into the working copy is captured by the lambda below. The copy lives as long
  // as the dialog that owns the menu.
  int32_t &gain = channel == 'B' ? fCopy.GainChB : fCopy.GainChA;
  // Without a library gain function the count is 0 and the menu shows no entries.
  const int32_t count = R.Lib.GetGainItems ? R.Lib.GetGainItems(0x100) : 0;
  // The probe index is clamped to 0..2 before it indexes Probes, so a stray stored value still
  // selects a defined divider.
  const float divider =
      R.Probes[std::clamp(channel == 'B' ? fCopy.ProbeChB : fCopy.ProbeChA, 0, 2)].Divider;
  QStringList items;
  for (int32_t i = 0; i < count; ++i)
    items << FormatVoltage(R, -1, R.Lib.GetGainItems(0x200 + i) * divider * 0.2);
  ShowMenu((channel == 'B' ? ChB : ChA).stGain, items, gain, [&gain](int i) { gain = i; });
}

void TfrmSetup::ShowClockMenu(QWidget *below) {
  // The count is the library's value at 0x100. Each value at 0x200 + i is formatted as a
  // frequency.
  const int32_t count = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x100) : 0;
  bool interpreters = false;
  // Only models 2 and 3 look for interpreter entries in the channel table. For other models every
  // clock stays selectable.
  if (R.ModelCode == 2 || R.ModelCode == 3)
    for (uint32_t w : R.ChConfig)
      if ((w & kChKindMask) == kChIntp) interpreters = true;
  QStringList items;
  for (int32_t i = 0; i < count; ++i) {
    const double f = R.Lib.GetClockItems(0x200 + i);
    // Each entry shows the frequency and the longest capture, which is the buffer length divided
    // by the frequency. For example, 4096 samples at 1 MHz give 4.096 ms.
    items << FormatFrequency(f) + QStringLiteral("\t(max ") +
                 FormatTime(f > 0 ? R.BuffLength / f : 0) + QStringLiteral(")");
  }
  ShowMenu(
      below, items, fCopy.SamplingRate,
      [this](int i) {
        // Picking the current clock again asks nothing. A refused question leaves the copy
        // unchanged, although Refresh still runs.
        if (i != fCopy.SamplingRate && !ConfirmClock(i)) return;
        fCopy.SamplingRate = i;
        // The position keeps to the new clock's step.
        fCopy.TriggerAt =
            SnapTriggerAt(fCopy.TriggerAt, fCopy.TriggerAt, ClockStep(), R.BuffLength);
        // Trigger source 1 is channel B. When the new clock gives no usable channel B, the trigger
        // falls back to source 0.
        if (!ChannelBUsable() && fCopy.TriggerSource == 1) fCopy.TriggerSource = 0;
      },
      [this, interpreters](int i) {
        // As in the windows' clock menus: with decoders defined only clocks of step 1.
        return !interpreters || R.Lib.GetClockItems(0x1000 + i) == 1;
      });
}

bool TfrmSetup::ConfirmClock(int32_t item) const {
  // As in the windows: a clock of fewer channels than the edited settings use
  // is chosen only after the question.
  if (R.Lib.GetClockItems(0x1000 + item) == 1) return true;
  // The value at 0x800 + item is used as the channel count at that clock. For example, with n = 8
  // an edge channel index of 8 or more asks, and so does an enabled counter on such a channel.
  const int32_t n = R.Lib.GetClockItems(0x800 + item);
  const bool digital = R.HasDigital() && (fCopy.EdgeChannel > n - 1 ||
                                          (fCopy.EdgeCounter && fCopy.EdgeCounterCh > n - 1));
  // The analog side asks only when triggering on channel B at a clock whose value at 0x400 + item
  // is 0. This is the same test ChannelBUsable makes for the chosen clock.
  const bool analog =
      R.HasAnalog() && fCopy.TriggerSource == 1 && R.Lib.GetClockItems(0x400 + item) == 0;
  // When nothing would be lost, the answer is true without asking. Otherwise the record's
  // ConfirmClockLoss decides.
  return !(digital || analog) || R.ConfirmClockLoss();
}

// --- Edges and patterns ---

void TfrmSetup::EdgeClick(int c) {
  // Cells are numbered from 1. Out-of-range numbers change nothing and skip the refresh.
  if (c < 1 || c > kMaxChannels) return;
  // Under condition 2 (Edge And Pattern), the clicked channel's pattern becomes don't care (2).
  if (fCopy.TriggerCond == 2) fCopy.ChPattern[c - 1] = 2;
  if (c - 1 == fCopy.EdgeChannel) {
    uint8_t &t = fCopy.DigitalEdgeType;
    // Clicking the edge's own channel cycles its type from 0 (rising) to 1 (falling) to 2 (either)
    // and back to 0. With a nonzero skip count, falling returns straight to rising, and any other
    // value, such as 3, goes to rising.
    t = t == 0 ? 1 : t == 1 ? (fCopy.EdgeSkip != 0 ? 0 : 2) : 0;
  } else {
    // A click on another channel only moves the edge there and keeps its type. For example, a
    // falling edge on channel 2 becomes a falling edge on channel 5 when channel 5 is clicked.
    fCopy.EdgeChannel = static_cast<uint8_t>(c - 1);
  }
  RefreshDigital();
}

void TfrmSetup::PatternClick(int c) {
  if (c < 1 || c > kMaxChannels) return;
  uint8_t &p = fCopy.ChPattern[c - 1];
  // Under Edge And Pattern, the edge's channel stays don't care while its edge type is not 3
  // (none). Every other click cycles the pattern 0, 1, X, 0.
  if (fCopy.TriggerCond == 2 && c - 1 == fCopy.EdgeChannel && fCopy.DigitalEdgeType != 3)
    p = 2;
  else
    p = static_cast<uint8_t>((p + 1) % 3);
  RefreshDigital();
}

void TfrmSetup::ResetEdge() {
  fCopy.DigitalEdgeType = 0;
  fCopy.EdgeChannel = 0;
  RefreshDigital();
}

void TfrmSetup::ResetPattern() {
  // Setting every channel to don't care makes the pattern part of the trigger match any input.
  std::fill(std::begin(fCopy.ChPattern), std::end(fCopy.ChPattern), uint8_t{2});
  RefreshDigital();
}

// --- Showing ---

double TfrmSetup::ClockHz() const {
  // With generator clocking, the rate is the entered frequency, which stays 0 until one is set.
  // Time labels then show "?".
  if (R.HasDigital() && fCopy.ClockSource == 1) return fCopy.ExtGenFreq;
  return R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
}

int32_t TfrmSetup::ClockStep() const {
  // The step is 0 without a library clock function; callers treat 0 and 1 alike as no step.
  return R.Lib.GetClockItems ? R.Lib.GetClockItems(0x1000 + fCopy.SamplingRate) : 0;
}

int TfrmSetup::ChannelCount() const {
  // The record's count is kept within 0..kMaxChannels and then cut to the clock's count when that
  // is positive. For example, 16 channels at a clock giving 8 leave 8.
  int n = std::clamp(R.DigitalChannelCount, 0, kMaxChannels);
  if (R.Lib.GetClockItems) {
    const int32_t atClock = R.Lib.GetClockItems(0x800 + fCopy.SamplingRate);
    if (atClock > 0) n = std::min(n, atClock);
  }
  return n;
}

bool TfrmSetup::ChannelBUsable() const {
  return R.HasChannelB && R.Lib.GetClockItems &&
         R.Lib.GetClockItems(0x400 + fCopy.SamplingRate) != 0;
}

void TfrmSetup::showEvent(QShowEvent *e) {
  // Every showing starts from a fresh copy, so edits from a cancelled opening never carry over.
  Prepare();
  TFrameDialog::showEvent(e);
}

void TfrmSetup::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
    // The switch works only in the case where RefreshTabs offers both tabs: an analog and a
    // digital part with the internal clock.
    if (R.HasAnalog() && R.HasDigital() && fCopy.ClockSource == 0) {
      fCopy.ActiveWindow = fCopy.ActiveWindow ? 0 : 1;
      RefreshTabs();
    }
    // Ctrl+Tab is consumed even when nothing switches, so it never reaches the base dialog.
    return;
  }
  TFrameDialog::keyPressEvent(e);
}

void TfrmSetup::Prepare() {
  fCopy = TSetupCopy::From(R);
  fAnalogAffected = fDigitalAffected = false;
  // Without bit 0x10 of DeviceFeatures, a stored delay is dropped, so OK writes 0.
  if (!(R.DeviceFeatures & 0x10)) fCopy.CaptureDelay = 0;
  {
    // Signals are blocked so that a range change, which can move the value, emits nothing before
    // Refresh sets the threshold.
    const QSignalBlocker block(sbThreshold);
    // The range is symmetric about 0. With the fallback of 128 it is -127..127 with a page step of
    // 16.
    const int32_t h =
        R.Lib.GetConfigItems && R.Lib.GetConfigItems(0x200) > 0 ? R.Lib.GetConfigItems(0x200) : 128;
    sbThreshold->setRange(-(h - 1), h - 1);
    sbThreshold->setPageStep(std::max(1, h / 8));
  }
  // The delay and frequency edits are filled only here, not in Refresh, so later refreshes keep
  // what is being typed.
  ShowDelay();
  ShowGenFrequency(fCopy.ExtGenFreq);
  fRefreshing = true;
  eEdgeSkip->setText(QString::number(fCopy.EdgeSkip));
  fRefreshing = false;
  Refresh();
  bOK->setFocus();
}

void TfrmSetup::ShowDelay() {
  // The delay is shown in periods of the sample clock, not the generator's, even when an external
  // clock is chosen.
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  int unit = 3;
  QString text = QStringLiteral("0");
  // Each loop pass multiplies by 1000 and lowers the unit, until the value reaches 1 or unit 0.
  // For example, 500 samples at 1 MHz give 0.0005, then 0.5, then 500, moving the unit from 3 to
  // 1.
  if (fCopy.CaptureDelay != 0 && f > 0) {
    double value = fCopy.CaptureDelay / f;
    while (value < 1 && unit > 0) {
      value *= 1000;
      --unit;
    }
    text = QString::number(value, 'g', 5).left(6);
  }
  eDelayValue->setText(text);
  cbDelayUnit->setCurrentIndex(unit);
}

void TfrmSetup::ShowGenFrequency(double hz) {
  int unit = 0;
  double value = hz;
  // The value is divided by 1000 while it is above 1000, up to unit 2. For example, 2.5e6 Hz shows
  // as 2.5 in unit 2, while exactly 1000 stays 1000 in unit 0.
  while (value > 1000 && unit < 2) {
    value /= 1000;
    ++unit;
  }
  const QSignalBlocker block(cbExtGenFreqUnit);
  eExtClkFreq->setText(QString::number(value, 'g', 9));
  cbExtGenFreqUnit->setCurrentIndex(unit);
}

void TfrmSetup::GenFrequencyEdited() {
  const std::optional<double> hz =
      GenFrequency(eExtClkFreq->text(), cbExtGenFreqUnit->currentIndex());
  // Text that is not a number leaves the copy's frequency as it was.
  if (!hz) return;
  // An empty field or 0 is "not set yet" (OK asks for a frequency); others out
  // of range become the nearest frequency the generator input takes.
  if (*hz == 0) {
    fCopy.ExtGenFreq = 0;
    RefreshTriggerAt();
    return;
  }
  // Out-of-range values are clamped: 20 MHz becomes kMaxGenFreq and 0.5 Hz becomes kMinGenFreq.
  // The edit is then rewritten to show the value used.
  const double clamped = std::clamp(*hz, kMinGenFreq, kMaxGenFreq);
  if (clamped != *hz) ShowGenFrequency(clamped);
  fCopy.ExtGenFreq = clamped;
  RefreshTriggerAt();
}

void TfrmSetup::Refresh() {
  // Tabs come first because RefreshTabs can force the copy's ActiveWindow.
  RefreshTabs();
  fRefreshing = true;
  rbSingle->setChecked(fCopy.TriggerType == 0);
  rbRepeat->setChecked(fCopy.TriggerType == 1);
  rbAuto->setChecked(fCopy.TriggerType == 2);
  const bool delay = R.DeviceFeatures & 0x10;
  for (QWidget *w : std::initializer_list<QWidget *>{eDelayValue, cbDelayUnit, bCaptureDelayZero})
    w->setEnabled(delay);
  // Without a capture delay the button looks locked and there is no range.
  bCaptureDelayZero->SetTextColor(delay ? 0x000000 : 0x8C8C8C);
  stMinDelay->setVisible(delay);
  stMaxDelay->setVisible(delay);
  if (!delay) eDelayValue->setText(QStringLiteral("0"));
  // The shown limits are one period and kMaxDelaySamples periods of the chosen clock. At 1 MHz
  // that is 1 µs and 100 s.
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  stMinDelay->SetCaption(QStringLiteral("min: ") +
                         (f > 0 ? FormatTime(1 / f) : QStringLiteral("?")));
  stMaxDelay->SetCaption(QStringLiteral("max: ") +
                         (f > 0 ? FormatTime(kMaxDelaySamples / f) : QStringLiteral("?")));
  fRefreshing = false;
  // This call comes after fRefreshing is lowered, because RefreshTriggerAt raises and lowers the
  // flag itself.
  RefreshTriggerAt();
  if (R.HasAnalog()) RefreshAnalog();
  if (R.HasDigital()) RefreshDigital();
}

void TfrmSetup::RefreshTabs() {
  const bool analog = R.HasAnalog(), digital = R.HasDigital();
  // External clocks (sources 1 and 2) belong to the logic analyzer. With one of them, or with no
  // analog part, only the digital tab is offered and its page is forced.
  if (digital && (fCopy.ClockSource != 0 || !analog)) {
    tceTabs->SetTabs({QStringLiteral("-"), QStringLiteral("Digital")});
    fCopy.ActiveWindow = 1;
  } else if (!digital) {
    tceTabs->SetTabs({QStringLiteral("Analog"), QStringLiteral("-")});
    fCopy.ActiveWindow = 0;
  } else {
    tceTabs->SetTabs({QStringLiteral("Analog"), QStringLiteral("Digital")});
  }
  const QSignalBlocker block(tceTabs);
  tceTabs->SetActive(fCopy.ActiveWindow);
  Pages->setCurrentIndex(fCopy.ActiveWindow);
}

void TfrmSetup::RefreshTriggerAt() {
  const uint32_t length = R.BuffLength;
  // The range is 10..length - 10. Buffers of 20 samples or fewer collapse it to 10..10.
  const int max = std::max<int>(10, static_cast<int>(length) - 10);
  fRefreshing = true;
  sbPrePostTrigger->setRange(10, max);
  const int32_t step = ClockStep();
  const int page = std::max<int>(1, static_cast<int>(length / 16));
  sbPrePostTrigger->setSingleStep(step > 1 ? step : 1);
  // With a step, the page is the largest multiple of the step within a sixteenth of the buffer,
  // and at least one step. For example, length 4096 with step 3 gives 255; without a step the page
  // is 256.
  sbPrePostTrigger->setPageStep(step > 1 ? std::max(step, page / step * step) : page);
  sbPrePostTrigger->setValue(static_cast<int>(fCopy.TriggerAt));
  fRefreshing = false;
  stPrePostTriggerMin->SetCaption(QString::number(10));
  stTriggerAt->SetCaption(QString::number(fCopy.TriggerAt));
  stPrePostTriggerMax->SetCaption(QString::number(max));
  const double f = ClockHz();
  // A clock of 0 Hz, such as an unset generator, shows "?" instead of a time.
  auto time = [f](double samples) { return f > 0 ? FormatTime(samples / f) : QStringLiteral("?"); };
  stPrePostTriggerMinTime->SetCaption(QStringLiteral("pre: ") + time(fCopy.TriggerAt));
  stTriggerAtTime->SetCaption(time(length));
  stPrePostTriggerMaxTime->SetCaption(QStringLiteral("post: ") +
                                      time(static_cast<double>(length) - fCopy.TriggerAt));
  // Samples clocked by strobes have no time base to place a trigger in.
  const bool strobe = R.HasDigital() && fCopy.ClockSource == 2;
  sbPrePostTrigger->setEnabled(!strobe);
  for (TLabelEx *l : {stPrePostTriggerMin, stTriggerAt, stPrePostTriggerMax,
                      stPrePostTriggerMinTime, stTriggerAtTime, stPrePostTriggerMaxTime})
    l->setVisible(!strobe);
}

void TfrmSetup::RefreshAnalog() {
  fRefreshing = true;
  // This is evaluated once for the chosen clock and later overrides the per-channel enabled
  // states.
  const bool usableB = ChannelBUsable();
  auto channel = [this](TChannelControls &c, char ch) {
    const bool b = ch == 'B';
    const int32_t gain = b ? fCopy.GainChB : fCopy.GainChA;
    const int32_t probe = std::clamp(b ? fCopy.ProbeChB : fCopy.ProbeChA, 0, 2);
    const double mv = R.Lib.GetGainItems ? R.Lib.GetGainItems(0x200 + gain) : 0;
    c.stGain->SetCaption(FormatVoltage(R, -1, mv * R.Probes[probe].Divider * 0.2) +
                         QStringLiteral("/div"));
    c.stCoupling->SetCaption((b ? fCopy.CouplingChB : fCopy.CouplingChA) == 1
                                 ? QStringLiteral("DC")
                                 : QStringLiteral("AC"));
    // The caption is read up to 12 bytes or the first zero byte, whichever comes first.
    c.stProbe->SetCaption(QString::fromLatin1(
        R.Probes[probe].Caption, static_cast<qsizetype>(strnlen(R.Probes[probe].Caption, 12))));
    c.cbOnOff->setChecked(b ? fCopy.EnabledChB : fCopy.EnabledChA);
    c.cbInvert->setChecked(b ? fCopy.InvertChB : fCopy.InvertChA);
    // The reference box can be checked only when the record holds a reference trace; the copy's
    // flag alone is not enough.
    const bool hasRef = !(b ? R.RefSamplesB : R.RefSamplesA).empty();
    c.cbRefOn->setChecked(hasRef && (b ? fCopy.EnabledChRB : fCopy.EnabledChRA));
    c.cbRefOn->setEnabled(hasRef);
    // Save needs both a handler from the window and live samples on that channel.
    c.sbRefSave->setEnabled(static_cast<bool>(SaveReference) &&
                            !(b ? R.SamplesB : R.SamplesA).empty());
    c.pColor->SetFaceColor(b ? R.Colors.AnalogChB : R.Colors.AnalogChA);
  };
  channel(ChA, 'A');
  channel(ChB, 'B');
  for (QWidget *w : std::initializer_list<QWidget *>{ChB.stGain, ChB.stCoupling, ChB.stProbe,
                                                     ChB.cbOnOff, ChB.cbInvert, ChB.pColor})
    w->setEnabled(usableB);
  // The lambda enabled B's reference controls from its data; an unusable channel B disables them
  // here again.
  if (!usableB) {
    ChB.cbRefOn->setEnabled(false);
    ChB.sbRefSave->setEnabled(false);
  }
  rbTrigSrcChA->setChecked(fCopy.TriggerSource == 0);
  rbTrigSrcChB->setChecked(fCopy.TriggerSource == 1);
  rbTrigSrcExternal->setChecked(fCopy.TriggerSource == 2);
  rbTrigSrcChB->setEnabled(usableB);
  // The external trigger is offered only with channel B hardware and the external pin in mode 0,
  // which is what rbTrigIn shows.
  rbTrigSrcExternal->setEnabled(R.HasChannelB && fCopy.ExtTrigMode == 0);
  cbEdgeRising->setChecked(fCopy.AnalogEdgeType == 0);
  cbEdgeFalling->setChecked(fCopy.AnalogEdgeType == 1);
  sbThreshold->setValue(fCopy.AnalogThreshold);
  // The threshold is shown in the trigger channel's scale: B's gain for source 1, and A's gain for
  // channel A and for external.
  const int32_t gain = fCopy.TriggerSource == 1 ? fCopy.GainChB : fCopy.GainChA;
  stThresholdVal->SetCaption(FormatVoltage(R, gain, fCopy.AnalogThreshold));
  cbTriggerMargin->setCurrentIndex(std::clamp(fCopy.ThresholdMargin, 0, 3));
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  stClockAnalog->SetCaption(FormatFrequency(f));
  rbTrigIn->setChecked(fCopy.ExtTrigMode == 0);
  rbTrigOut->setChecked(fCopy.ExtTrigMode == 1);
  for (QWidget *w : std::initializer_list<QWidget *>{rbTrigIn, rbTrigOut})
    w->setEnabled(R.HasChannelB);
  fRefreshing = false;
}

void TfrmSetup::RefreshDigital() {
  fRefreshing = true;
  // Source values above 2 are shown as strobe.
  const uint8_t source = std::min<uint8_t>(fCopy.ClockSource, 2);
  stClockSrc->SetCaption(QString::fromLatin1(kClockSources[source]));
  pInternal->setVisible(source == 0);
  pExternalGen->setVisible(source == 1);
  pExternalStb->setVisible(source == 2);
  pExtClkEdge->setEnabled(source != 0);
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  stClockDigital->SetCaption(FormatFrequency(f));
  rbExtClkFromT->setChecked(fCopy.ExtStbType == 1);
  rbExtClkImmed->setChecked(fCopy.ExtStbType == 0);
  rbExtClkRising->setChecked(fCopy.ExtClkEdge == 0);
  rbExtClkFalling->setChecked(fCopy.ExtClkEdge == 1);
  stThreshold->SetCaption(
      QString::fromLatin1(kThresholds[std::clamp(fCopy.DigitalThreshold, 0, 5)]));
  // Trigger type 2 (auto) has no trigger condition, so the condition, edge and pattern cells are
  // disabled.
  const bool autoMode = fCopy.TriggerType == 2;
  stTriggerCond->SetCaption(autoMode
                                ? QStringLiteral("---")
                                : QString::fromLatin1(kConds[std::min<int>(fCopy.TriggerCond, 3)]));
  stTriggerCond->setEnabled(!autoMode);

  const bool skipFeature = R.DeviceFeatures & 0x08;
  // Skipping needs bit 0x08 of DeviceFeatures, condition 0 or 2 (an edge is involved) and no edge
  // counter.
  const bool skipOn =
      skipFeature && (fCopy.TriggerCond == 0 || fCopy.TriggerCond == 2) && !fCopy.EdgeCounter;
  eEdgeSkip->setEnabled(skipOn);
  bEdgeSkipZero->setEnabled(skipOn);
  if (!skipOn) {
    // A disabled skip count is no skip count.
    eEdgeSkip->setText(QStringLiteral("0"));
    // The copy is cleared too, so it holds no stale count while the edit is off.
    fCopy.EdgeSkip = 0;
  }

  // Channels beyond the clock's count are hidden, but their patterns stay in the copy.
  const int count = ChannelCount();
  for (int c = 0; c < kMaxChannels; ++c) {
    const bool shown = c < count;
    Channel[c]->setVisible(shown);
    Edge[c]->setVisible(shown);
    Pattern[c]->setVisible(shown);
    // The edge mark shows only on the edge channel, and never under condition 1 (Pattern).
    const bool edge = c == fCopy.EdgeChannel && fCopy.TriggerCond != 1;
    Edge[c]->SetCaption(
        edge ? QString::fromUtf8(kEdgeMarks[std::min<int>(fCopy.DigitalEdgeType, 3)]) : QString());
    Edge[c]->setEnabled(fCopy.TriggerCond != 1 && !autoMode);
    Pattern[c]->SetCaption(
        QString::fromLatin1(kPatternMarks[std::min<int>(fCopy.ChPattern[c], 2)]));
    // Patterns are editable under every condition except 0 (Edge).
    Pattern[c]->setEnabled(fCopy.TriggerCond != 0 && !autoMode);
  }

  // The counter's channel must still exist at the chosen clock.
  if (fCopy.EdgeCounterCh >= count) {
    fCopy.EdgeCounter = false;
    fCopy.EdgeCounterCh = 0;
  }
  const bool counterFeature = R.DeviceFeatures & 0x08;
  cbEdgeCounterEnabled->setEnabled(counterFeature);
  cbEdgeCounterEnabled->setChecked(fCopy.EdgeCounter);
  cbEdgeCounterCh->clear();
  // The list holds only channels that no channel-table entry hides. Each item keeps its channel
  // index as data.
  for (int c = 0; c < count; ++c) {
    bool hidden = false;
    for (uint32_t w : R.ChConfig)
      if (((w & kChKindMask) == kChChannel || (w & kChKindMask) == kChMember) &&
          static_cast<int>(w & kChIdMask) == c && (w & kChHidden))
        hidden = true;
    if (hidden) continue;
    const QString name =
        QString::fromLatin1(R.ChName[c], static_cast<qsizetype>(strnlen(R.ChName[c], kChNameSize)));
    cbEdgeCounterCh->addItem(QString::asprintf("%2d: ", c + 1) + name, c);
  }
  // When the counter's channel is not listed, findData gives -1 and the first item is shown.
  cbEdgeCounterCh->setCurrentIndex(std::max(0, cbEdgeCounterCh->findData(fCopy.EdgeCounterCh)));
  cbEdgeCounterCh->setEnabled(counterFeature);
  SetComboColor(cbEdgeCounterCh, fCopy.EdgeCounter ? kCounterOn : kEmptyEdit);
  rbECRising->setChecked(fCopy.EdgeCountType == 0);
  rbECFalling->setChecked(fCopy.EdgeCountType == 1);
  rbECRising->setEnabled(counterFeature);
  rbECFalling->setEnabled(counterFeature);
  fRefreshing = false;
}

// --- OK ---

void TfrmSetup::accept() {
  TSetupCopy &c = fCopy;
  // The delay is counted in periods of the clock chosen here, not the record's.
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + c.SamplingRate) : 0;
  // Without the delay feature, the delay is 0 and the edit is not read.
  const std::optional<uint32_t> delay =
      (R.DeviceFeatures & 0x10) ? DelaySamples(eDelayValue->text(), cbDelayUnit->currentIndex(), f)
                                : std::optional<uint32_t>(0u);
  // An invalid delay stops OK before anything is written. The dialog stays open with the edit
  // focused.
  if (!delay) {
    MessageDlg(this, 1, QStringLiteral("'%1' is not a capture delay.").arg(eDelayValue->text()),
               QStringLiteral("Warning"));
    eDelayValue->setFocus();
    return;
  }
  c.CaptureDelay = *delay;
  // The frequency is checked again here. Out-of-range text is refused rather than clamped, and an
  // empty field or 0 fails as well.
  if (R.HasDigital() && c.ClockSource == 1) {
    const std::optional<double> hz =
        GenFrequency(eExtClkFreq->text(), cbExtGenFreqUnit->currentIndex());
    if (!hz || *hz < kMinGenFreq || *hz > kMaxGenFreq) {
      MessageDlg(this, 1,
                 QStringLiteral("The generator frequency must lie between %1 and %2.")
                     .arg(FormatFrequency(kMinGenFreq), FormatFrequency(kMaxGenFreq)),
                 QStringLiteral("Warning"));
      Pages->setCurrentIndex(1);
      eExtClkFreq->setFocus();
      return;
    }
    c.ExtGenFreq = *hz;
  }
  // A disabled edit counts as 0. Otherwise the text is used, becoming 0 when it is not a number,
  // and is kept within 0..9999.
  c.EdgeSkip = std::clamp(eEdgeSkip->isEnabled() ? eEdgeSkip->text().toInt() : 0, 0, 9999);
  // The trigger position is snapped again to the step of the clock chosen here.
  c.TriggerAt = SnapTriggerAt(c.TriggerAt, c.TriggerAt, ClockStep(), R.BuffLength);

  // Both checks run before WriteTo, while R.SamplingRate still holds the old clock. Afterwards
  // both arguments would be equal.
  fAnalogAffected = R.ClockAffectsChannelB(R.SamplingRate, c.SamplingRate);
  fDigitalAffected = R.ClockAffectsDigitalChannels(R.SamplingRate, c.SamplingRate);
  // This is the only write to the record; every earlier return leaves the record untouched.
  c.WriteTo(R);
  // Every channel that takes part in the trigger is shown in the channel table.
  for (uint32_t &w : R.ChConfig) {
    const uint32_t kind = w & kChKindMask;
    if (kind != kChChannel && kind != kChMember) continue;
    const uint32_t id = w & kChIdMask;
    // The edge channel is unhidden even under a pure pattern condition. Ids at or above
    // kMaxChannels are skipped, since ChPattern has no entry for them.
    if (id < kMaxChannels && (id == c.EdgeChannel || c.ChPattern[id] != 2)) w &= ~kChHidden;
  }
  TFrameDialog::accept();
}
