// The capture setup dialog: what OK writes back (and what it leaves alone), the
// keys, the trigger-position bar against the clock's step, the capture delay
// and generator frequency conversions, the windows' setup buttons during a
// capture, and a setting that reaches the next capture.
#include "program_fixture.h"

#include "analogdata.h"
#include "bitmapbutton.h"
#include "formanalog.h"
#include "formdigital.h"
#include "formsetup.h"
#include "labelex.h"
#include "scopewidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SetupConversions, TriggerPositionKeepsToTheStepInsideTheBuffer) {
  struct Case {
    int64_t position, previous;
    int32_t step;
    uint32_t length, want;
  } cases[] = {
      {2049, 2048, 4, 4096, 2052},                        // moving up rounds up
      {2047, 2048, 4, 4096, 2044},                        // moving down rounds down
      {2048, 2048, 4, 4096, 2048}, {11, 12, 8, 4096, 16}, // the lowest multiple at or above 10
      {4095, 4000, 8, 4096, 4080},                        // the highest at or below length - 10
      {5, 100, 0, 4096, 10},                              // no step: only the bounds
      {4093, 100, 1, 4096, 4086},  {2047, 100, 1, 4096, 2047},
      {15, 10, 64, 30, 15}, // no multiple fits: the bounds alone
  };
  for (const Case &c : cases)
    EXPECT_EQ(TfrmSetup::SnapTriggerAt(c.position, c.previous, c.step, c.length), c.want)
        << c.position << " from " << c.previous << " step " << c.step;
}

TEST(SetupConversions, DelayAndGeneratorFrequency) {
  // unit: 0 ns, 1 µs, 2 ms, 3 s
  EXPECT_EQ(TfrmSetup::DelaySamples(QStringLiteral("1.5"), 2, 10e6), 15000u);
  EXPECT_EQ(TfrmSetup::DelaySamples(QStringLiteral("150"), 0, 10e6), 2u); // 1.5 rounds up
  EXPECT_EQ(TfrmSetup::DelaySamples(QStringLiteral("0,5"), 3, 1e3), 500u);
  EXPECT_EQ(TfrmSetup::DelaySamples(QString(), 3, 1e6), 0u);
  EXPECT_EQ(TfrmSetup::DelaySamples(QStringLiteral("0"), 3, 1e6), 0u);
  // 999 s at 100 MHz is beyond 32 bits: clamped, not wrapped.
  EXPECT_EQ(TfrmSetup::DelaySamples(QStringLiteral("999"), 3, 100e6), TfrmSetup::kMaxDelaySamples);
  EXPECT_EQ(TfrmSetup::DelaySamples(QStringLiteral("999999"), 3, 1e9), TfrmSetup::kMaxDelaySamples);
  EXPECT_FALSE(TfrmSetup::DelaySamples(QStringLiteral("1..5"), 2, 10e6));
  EXPECT_FALSE(TfrmSetup::DelaySamples(QStringLiteral("."), 2, 10e6));

  EXPECT_EQ(TfrmSetup::GenFrequency(QStringLiteral("2.5"), 1), 2500.0);
  EXPECT_EQ(TfrmSetup::GenFrequency(QStringLiteral("20"), 2), 20e6);
  EXPECT_FALSE(TfrmSetup::GenFrequency(QStringLiteral("1.2.3"), 0));
}

// Every field of the copy makes the round trip: none is forgotten on the way
// back, and the flags tell a running worker to send them.
TEST(SetupCopy, EveryFieldReachesTheRecord) {
  TSetupCopy c;
  uint8_t n = 1;
  c.TriggerType = n++;
  c.TriggerAt = n++;
  c.SamplingRate = n++;
  c.CaptureDelay = n++;
  c.ActiveWindow = n++;
  c.GainChA = n++;
  c.GainChB = n++;
  c.CouplingChA = n++;
  c.CouplingChB = n++;
  c.InvertChA = c.EnabledChA = c.EnabledChRA = c.InvertChB = c.EnabledChB = c.EnabledChRB = true;
  c.ProbeChA = n++;
  c.ProbeChB = n++;
  c.AnalogThreshold = -n++;
  c.ThresholdMargin = n++;
  c.AnalogEdgeType = n++;
  c.TriggerSource = n++;
  c.ExtTrigMode = n++;
  c.ClockSource = n++;
  c.DigitalThreshold = n++;
  c.TriggerCond = n++;
  c.ExtStbType = n++;
  c.ExtClkEdge = n++;
  c.ExtGenFreq = 1234.5;
  for (uint8_t &p : c.ChPattern)
    p = n++;
  c.DigitalEdgeType = n++;
  c.EdgeChannel = n++;
  c.EdgeSkip = n++;
  c.EdgeCounter = true;
  c.EdgeCounterCh = n++;
  c.EdgeCountType = n++;
  TVELK r;
  r.ConfigApplied = 1;
  r.ThresholdApplied = 1;
  c.WriteTo(r);
  EXPECT_TRUE(TSetupCopy::From(r) == c);
  EXPECT_EQ(r.ConfigApplied, 0);
  EXPECT_EQ(r.ThresholdApplied, 0);
}

class SetupTest : public ProgramTest {
protected:
  TfrmDigital &Digital() { return *program->Digital(); }
  std::unique_ptr<TfrmSetup> Open() {
    auto d = std::make_unique<TfrmSetup>(R());
    d->SaveReference = [this](char channel) { Analog().SaveReference(channel); };
    d->show();
    return d;
  }
  // Picks item i of the menu a field of the dialog opens.
  static void ChooseFromMenu(TfrmSetup &d, TFieldText *field, int i) {
    field->OnClick();
    ASSERT_LT(i, d.pmMenu->actions().size());
    d.pmMenu->actions()[i]->trigger();
    d.pmMenu->hide();
  }
  int32_t ClockCount() { return R().Lib.GetClockItems(0x100); }
  double ClockHz(int i) { return R().Lib.GetClockItems(0x200 + i); }
};

TEST_F(SetupTest, OkWritesTheSettingsUnderTheLockAndLeavesBuffersAndReferencesAlone) {
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  TVELK &r = R();
  r.TriggerType = 0;
  r.AnalogEdgeType = 0;
  r.SamplesA.assign(r.BufferCapacity, 1.0f);
  r.RefSamplesA.clear();
  auto d = Open();
  d->rbRepeat->click();
  d->cbEdgeFalling->click();
  d->cbTriggerMargin->setCurrentIndex(2);
  // While the dialog is open: a capture arrives and its trace is saved as the
  // reference with the dialog's Save.
  r.SamplesA.assign(r.BufferCapacity, 3.0f);
  r.EnabledChRA = false;
  d->ChA.sbRefSave->Click();
  ASSERT_EQ(r.RefSamplesA.size(), r.BufferCapacity);
  EXPECT_TRUE(d->ChA.cbRefOn->isChecked());
  r.ConfigApplied = 1;
  r.ThresholdApplied = 1;

  // A worker reading the settings holds the lock: OK waits for it.
  std::atomic<bool> locked{false}, released{false};
  std::thread worker([&] {
    std::lock_guard<std::mutex> lock(r.ConfigMutex);
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    released = true;
  });
  while (!locked)
    std::this_thread::yield();
  // Enter in an edit reaches the dialog.
  QTest::keyClick(d->eDelayValue, Qt::Key_Return);
  EXPECT_TRUE(released) << "the settings were written without the lock";
  worker.join();

  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.TriggerType, 1);
  EXPECT_EQ(r.AnalogEdgeType, 1);
  EXPECT_EQ(r.ThresholdMargin, 2);
  EXPECT_EQ(r.ConfigApplied, 0);
  EXPECT_EQ(r.ThresholdApplied, 0);
  ASSERT_EQ(r.RefSamplesA.size(), r.BufferCapacity);
  EXPECT_EQ(r.RefSamplesA[10], 3.0f);
  EXPECT_TRUE(r.EnabledChRA);
  EXPECT_EQ(r.SamplesA[10], 3.0f);
}

TEST_F(SetupTest, OkWithoutChangesKeepsEverySettingOnEveryModel) {
  for (const char *model : {"Ardent", "Brisk", "Cobalt", "Dorian", "Dorian-12"}) {
    program.reset();
    shown = false;
    ASSERT_TRUE(Start(QString::fromLatin1(model))) << model;
    const TSetupCopy before = TSetupCopy::From(R());
    auto d = Open();
    d->bOK->Click();
    EXPECT_EQ(d->result(), QDialog::Accepted) << model;
    EXPECT_TRUE(TSetupCopy::From(R()) == before) << model;
    EXPECT_TRUE(messages.empty()) << model;
  }
}

TEST_F(SetupTest, EscCancelsAndLeavesTheRecord) {
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  TVELK &r = R();
  r.TriggerType = 0;
  const uint32_t at = r.TriggerAt;
  r.ConfigApplied = 1;
  auto d = Open();
  d->rbAuto->click();
  d->sbPrePostTrigger->setValue(static_cast<int>(r.BuffLength) - 100);
  d->eDelayValue->setText(QStringLiteral("5"));
  const int page = d->Pages->currentIndex();
  QTest::keyClick(d->eDelayValue, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(d->Pages->currentIndex(), 1 - page);
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_EQ(r.TriggerType, 0);
  EXPECT_EQ(r.TriggerAt, at);
  EXPECT_EQ(r.ActiveWindow, page);
  EXPECT_EQ(r.ConfigApplied, 1);
}

TEST_F(SetupTest, TriggerBarFollowsTheStepOfTheClockChosenInTheDialog) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  TVELK &r = R();
  int stepped = -1;
  for (int i = 0; i < ClockCount(); ++i)
    if (r.Lib.GetClockItems(0x1000 + i) > 1) stepped = i;
  ASSERT_GE(stepped, 0) << "no clock with a step";
  const int32_t step = r.Lib.GetClockItems(0x1000 + stepped);
  auto d = Open();
  ChooseFromMenu(*d, d->stClockAnalog, stepped);
  ASSERT_EQ(d->Copy().SamplingRate, stepped);

  QScrollBar *bar = d->sbPrePostTrigger;
  for (auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
                      QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub,
                      QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum}) {
    bar->triggerAction(action);
    const uint32_t at = d->Copy().TriggerAt;
    EXPECT_EQ(at % step, 0u) << "action " << action;
    EXPECT_GE(at, 10u);
    EXPECT_LE(at, r.BuffLength - 10);
    EXPECT_EQ(bar->value(), static_cast<int>(at));
  }
  bar->setValue(1001);
  EXPECT_EQ(d->Copy().TriggerAt % step, 0u);
  emit bar->customContextMenuRequested({});
  EXPECT_EQ(d->Copy().TriggerAt, r.BuffLength / 2);
  d->bOK->Click();
  EXPECT_EQ(r.SamplingRate, stepped);
  EXPECT_EQ(r.TriggerAt % step, 0u);
}

TEST_F(SetupTest, AClockThatLosesChannelBAsksFirst) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  TVELK &r = R();
  int interleaved = -1;
  for (int i = 0; i < ClockCount(); ++i)
    if (r.Lib.GetClockItems(0x1000 + i) != 1 && r.Lib.GetClockItems(0x400 + i) == 0)
      interleaved = i;
  ASSERT_GE(interleaved, 0);
  ASSERT_NE(r.SamplingRate, interleaved);
  r.TriggerSource = 1; // triggered by channel B
  const int before = r.SamplingRate;
  int asked = 0;
  bool goOn = false;
  DialogHooks().Message = [&](int, const QString &text, const QString &) {
    asked += text.startsWith(QStringLiteral("Selection of this sampling frequency will reduce"));
    return goOn ? 0 : 1;
  };
  auto d = Open();
  // This model has no capture delay: no range is offered for one.
  ASSERT_FALSE(r.DeviceFeatures & 0x10);
  EXPECT_FALSE(d->eDelayValue->isEnabled());
  EXPECT_FALSE(d->stMinDelay->isVisible());
  ChooseFromMenu(*d, d->stClockAnalog, interleaved);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d->Copy().SamplingRate, before) << "Cancel keeps the old clock";
  EXPECT_EQ(d->Copy().TriggerSource, 1);
  goOn = true;
  ChooseFromMenu(*d, d->stClockAnalog, interleaved);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d->Copy().SamplingRate, interleaved);
  EXPECT_EQ(d->Copy().TriggerSource, 0) << "channel B is gone at this clock";
  d->bCancel->Click();
  EXPECT_EQ(r.SamplingRate, before);
}

TEST_F(SetupTest, DelayCountsInTheChosenClockAndRefusesWhatDoesNotParse) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  TVELK &r = R();
  r.DeviceFeatures |= 0x10;
  r.CaptureDelay = 0;
  // A clock other than the record's.
  const int chosen = r.SamplingRate == 0 ? 1 : 0;
  ASSERT_LT(chosen, ClockCount());
  auto d = Open();
  ChooseFromMenu(*d, d->stClockAnalog, chosen);
  d->eDelayValue->clear();
  QTest::keyClicks(d->eDelayValue, QStringLiteral("0,5"));
  EXPECT_EQ(d->eDelayValue->text(), QStringLiteral("0.5"));
  d->cbDelayUnit->setCurrentIndex(2); // ms
  d->eDelayValue->setText(QStringLiteral("1.."));
  d->bOK->Click();
  EXPECT_NE(d->result(), QDialog::Accepted);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(r.SamplingRate == chosen, false) << "a refused OK wrote the clock";

  d->eDelayValue->setText(QStringLiteral("1.5"));
  d->bOK->Click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.SamplingRate, chosen);
  EXPECT_EQ(r.CaptureDelay, static_cast<uint32_t>(1.5e-3 * ClockHz(chosen) + 0.5));

  // Shown again the way it was entered.
  auto again = Open();
  EXPECT_EQ(again->cbDelayUnit->currentIndex(), 2);
  EXPECT_EQ(again->eDelayValue->text(), QStringLiteral("1.5"));
}

TEST_F(SetupTest, GeneratorFrequencyStaysWithinItsRange) {
  ASSERT_TRUE(Start(QStringLiteral("Brisk")));
  TVELK &r = R();
  r.ClockSource = 0;
  auto d = Open();
  ChooseFromMenu(*d, d->stClockSrc, 1);
  ASSERT_TRUE(d->eExtClkFreq->isVisibleTo(d.get()));
  d->cbExtGenFreqUnit->setCurrentIndex(2);
  d->eExtClkFreq->setText(QStringLiteral("20"));
  emit d->eExtClkFreq->editingFinished();
  EXPECT_EQ(d->eExtClkFreq->text(), QStringLiteral("10"));
  EXPECT_EQ(d->cbExtGenFreqUnit->currentIndex(), 2);

  // No frequency is no clock: OK refuses it.
  d->eExtClkFreq->setText(QStringLiteral("0"));
  d->bOK->Click();
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(r.ClockSource, 0);

  d->eExtClkFreq->setText(QStringLiteral("2.5"));
  d->cbExtGenFreqUnit->setCurrentIndex(1);
  d->bOK->Click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.ClockSource, 1);
  EXPECT_EQ(r.ExtGenFreq, 2500.0);
}

TEST_F(SetupTest, LogicPageTriggerRules) {
  ASSERT_TRUE(Start(QStringLiteral("Brisk")));
  TVELK &r = R();
  r.DeviceFeatures |= 0x08;
  r.TriggerType = 0;
  r.TriggerCond = 0;
  r.EdgeCounter = false;
  r.EdgeSkip = 5;
  r.EdgeChannel = 0;
  r.DigitalEdgeType = 0;
  std::fill(std::begin(r.ChPattern), std::end(r.ChPattern), uint8_t{2});
  auto d = Open();
  EXPECT_TRUE(d->eEdgeSkip->isEnabled());
  EXPECT_EQ(d->eEdgeSkip->text(), QStringLiteral("5"));
  // A pattern alone or the edge counter leave no edges to skip.
  ChooseFromMenu(*d, d->stTriggerCond, 1);
  EXPECT_FALSE(d->eEdgeSkip->isEnabled());
  EXPECT_EQ(d->eEdgeSkip->text(), QStringLiteral("0"));
  EXPECT_EQ(d->Copy().EdgeSkip, 0);
  ChooseFromMenu(*d, d->stTriggerCond, 0);
  d->eEdgeSkip->setText(QStringLiteral("12"));
  EXPECT_EQ(d->Copy().EdgeSkip, 12);
  d->cbEdgeCounterEnabled->click();
  EXPECT_FALSE(d->eEdgeSkip->isEnabled());
  EXPECT_EQ(d->Copy().EdgeSkip, 0);
  d->cbEdgeCounterEnabled->click();

  // The edge of the edge channel cycles; "either edge" is not offered with a skip count.
  d->EdgeClick(1);
  d->EdgeClick(1);
  EXPECT_EQ(d->Copy().DigitalEdgeType, 2);
  d->eEdgeSkip->setText(QStringLiteral("3"));
  EXPECT_EQ(d->Copy().DigitalEdgeType, 0) << "a skip count turns either edge into rising";
  d->EdgeClick(1);
  d->EdgeClick(1);
  EXPECT_EQ(d->Copy().DigitalEdgeType, 0);
  d->EdgeClick(4);
  EXPECT_EQ(d->Copy().EdgeChannel, 3);
  EXPECT_EQ(d->Copy().DigitalEdgeType, 0);

  // With EDGE AND PATTERN the edge channel carries no pattern value.
  ChooseFromMenu(*d, d->stTriggerCond, 2);
  d->PatternClick(4);
  EXPECT_EQ(d->Copy().ChPattern[3], 2);
  d->PatternClick(6);
  EXPECT_EQ(d->Copy().ChPattern[5], 0);
  d->PatternClick(6);
  EXPECT_EQ(d->Copy().ChPattern[5], 1);

  // Auto mode cannot run on strobes: the clock becomes the generator.
  ChooseFromMenu(*d, d->stClockSrc, 2);
  d->rbAuto->click();
  EXPECT_EQ(d->Copy().ClockSource, 1);
  EXPECT_EQ(d->stTriggerCond->Caption(), QStringLiteral("---"));
  d->rbSingle->click();
  ChooseFromMenu(*d, d->stClockSrc, 0);

  // Channels taking part in the trigger are shown in the channel table after OK.
  int index6 = -1;
  for (int i = 0; i < kChConfigCount; ++i)
    if ((r.ChConfig[i] & kChKindMask) == kChChannel && (r.ChConfig[i] & kChIdMask) == 5) index6 = i;
  ASSERT_GE(index6, 0);
  r.ChConfig[index6] |= kChHidden;
  d->bOK->Click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.TriggerCond, 2);
  EXPECT_EQ(r.EdgeChannel, 3);
  EXPECT_EQ(r.EdgeSkip, 3);
  EXPECT_EQ(r.ChPattern[5], 1);
  EXPECT_EQ(r.ChConfig[index6] & kChHidden, 0u);
}

TEST_F(SetupTest, TheSetupButtonsAreLockedDuringACaptureAndOkRefreshesTheWindows) {
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  TVELK &r = R();
  EXPECT_TRUE(Analog().bSetup->isEnabled());
  EXPECT_TRUE(Digital().bSetup->isEnabled());
  int opened = 0;
  uint32_t wanted = 0;
  DialogHooks().Exec = [&](QDialog &dialog) {
    ++opened;
    auto &d = static_cast<TfrmSetup &>(dialog);
    d.rbSingle->click();
    d.sbPrePostTrigger->setValue(static_cast<int>(r.BuffLength / 4));
    wanted = d.Copy().TriggerAt;
    d.accept();
    return dialog.result();
  };

  Analog().LockControlsForCapture(true);
  Digital().LockControlsForCapture(true);
  EXPECT_FALSE(Analog().bSetup->isEnabled());
  EXPECT_FALSE(Digital().bSetup->isEnabled());
  Analog().LockControlsForCapture(false);
  Digital().LockControlsForCapture(false);
  EXPECT_TRUE(Analog().bSetup->isEnabled());
  // The link refuses as well while a worker runs (menus reach it too).
  r.Capturing = 1;
  Digital().Links.Setup();
  r.Capturing = 0;
  r.AutosetRunning = 1;
  Analog().Links.Setup();
  r.AutosetRunning = 0;
  EXPECT_EQ(opened, 0);

  Analog().bSetup->Click();
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(r.TriggerAt, wanted);
  // The oscilloscope window shows the new position.
  EXPECT_EQ(Analog().DisplayA->TriggerPos, wanted);
}

TEST_F(SetupTest, ASetupChangeReachesTheNextCapture) {
  ASSERT_TRUE(Start(QStringLiteral("Brisk")));
  TVELK &r = R();
  r.TriggerType = 0;
  r.BuffLength = 8192;
  r.TriggerAt = 4096;
  int clock = -1;
  for (int i = 0; i < ClockCount(); ++i)
    if (ClockHz(i) == 1000000) clock = i;
  ASSERT_GE(clock, 0);
  // Through the logic window's button: 1 MHz, a rising edge of D8 (the serial
  // line), the trigger a quarter into the buffer.
  uint32_t wanted = 0;
  DialogHooks().Exec = [&](QDialog &dialog) {
    auto &d = static_cast<TfrmSetup &>(dialog);
    ChooseFromMenu(d, d.stClockDigital, clock);
    ChooseFromMenu(d, d.stTriggerCond, 0);
    d.EdgeClick(9);
    EXPECT_EQ(d.Copy().EdgeChannel, 8);
    d.sbPrePostTrigger->setValue(2000);
    wanted = d.Copy().TriggerAt;
    d.accept();
    return dialog.result();
  };
  Digital().bSetup->Click();
  ASSERT_EQ(r.TriggerAt, wanted);
  ASSERT_NE(wanted, 4096u);
  const int before = r.CaptureCount;
  QTest::keyClick(&Digital(), Qt::Key_Return);
  ASSERT_TRUE(Serve([&] { return r.CaptureCount > before && !program->Shell()->Busy(); }));
  const std::vector<uint32_t> &d = r.DigitalSamples[r.ActiveDigitalTab];
  ASSERT_GT(d.size(), wanted + 2);
  EXPECT_EQ((d[wanted - 2] >> 8) & 1, 0u);
  EXPECT_EQ((d[wanted + 2] >> 8) & 1, 1u);
}

} // namespace
