// The oscilloscope window on an emulated Dorian: what its panels show, what its
// menus and keys change in the record, and a real capture presented through the
// shared capture control.
#include "formanalog.h"
#include "uicall.h"

#include "analogdata.h"
#include "dialoghooks.h"
#include "files.h"
#include "format.h"
#include "measure.h"
#include "startup.h"
#include "temp_home.h"
#include "ui.h"
#include "velkemu.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every message as "caption: text" so tests can match its start with rfind(..., 0);
// AskOkCancel also counts the question and answers with Answer, so a test can refuse a warning and
// then accept it.
struct TRecordingUi : TUserInterface {
  std::vector<std::string> Messages; // "caption: text"
  bool Answer = true;
  int Questions = 0;
  void ShowMessage(const QString &text, const QString &caption, TMessageIcon) override {
    Messages.push_back((caption + QStringLiteral(": ") + text).toStdString());
  }
  bool AskOkCancel(const QString &text, const QString &caption, TMessageIcon) override {
    ++Questions;
    Messages.push_back((caption + QStringLiteral(": ") + text).toStdString());
    return Answer;
  }
  // Always picks the first device offered, so startup never waits on a choice.
  int SelectDevice(const QString &, const QString &, const QStringList &) override { return 0; }
};

// The shared handlers as the shell provides them: here they count the presses,
// or, with Control set, drive the real capture control and pass its
// notifications to the window on this thread.
struct TTestShell : TCaptureCommands, TCaptureObserver {
  // Set by Open before the window exists, so ShowStatus can read the status from the record it
  // opened.
  TVELK *R = nullptr;
  TfrmAnalog *Window = nullptr;
  // Left empty in most tests, so the handlers only count; when set, it holds the record by
  // reference and must go before startup shuts down.
  std::unique_ptr<TCaptureControl> Control;
  int Captures = 0, Stops = 0, Triggers = 0, Autosets = 0, Quits = 0;
  bool QuitAnswer = false;

  // Locks the window's controls before starting the capture, so bCapture is already disabled when
  // Click returns, ahead of any notification from the worker.
  void CaptureClick(TCaptureControl::TSender sender) override {
    ++Captures;
    if (!Control) return;
    Window->LockControlsForCapture(true);
    Control->Capture(sender);
  }
  void StopClick() override {
    ++Stops;
    if (Control) Control->Stop();
  }
  void TriggerClick() override { ++Triggers; }
  void AutosetClick() override { ++Autosets; }
  // Without a Control nothing counts as busy, so the window treats every close and key as idle.
  bool Busy() const override { return Control && Control->Busy(); }
  bool AskQuit() override { return QuitAnswer; }
  void Quit() override { ++Quits; }

  // As the shell does: a call the thread sanitizer can follow.
  TUiCaller Caller;
  // Worker notifications pass through Caller to reach the window on the test's thread, as the
  // other observer methods all touch widgets.
  void OnUiThread(const std::function<void()> &fn) override { Caller.Call(fn); }
  void ShowStatus() override { Window->ShowStatusText(R->Status()); }
  void PreTriggerFilled() override { Window->EnableForceTrigger(true); }
  void TriggerSeen() override { Window->EnableForceTrigger(false); }
  void PresentCapture() override { Window->PresentCapture(); }
  void CaptureFinished() override { Window->LockControlsForCapture(false); }
  void ControlsLocked(bool locked) override { Window->LockControlsForCapture(locked); }
};

class AnalogWindowTest : public ::testing::Test {
protected:
  // Emulator speed and noise are fixed before each test, ahead of any device being opened in Open.
  void SetUp() override {
    ASSERT_TRUE(home.IsValid());
    velkemu_set_speed(1);
    velkemu_set_noise(0);
  }
  // Tear-down order matters: hooks are reset first because test lambdas capture locals; the window
  // and Control both hold the record that startup owns, so both go before Shutdown.
  void TearDown() override {
    DialogHooks() = TDialogHooks();
    window.reset();
    shell.Control.reset();
    if (startup) startup->Shutdown(false);
  }
  // Each call resets the emulated device to a fresh state, so no test sees another's signals or
  // settings.
  TVELK &Open(const char *inputs = "A=sine:10000:1500,B=square:5000:800") {
    velkemu_reset("Dorian");
    velkemu_set_signals(inputs);
    TStartupOptions options;
    options.AppFolder = QStringLiteral(VELK_TEST_BIN_DIR "/");
    options.InstallRecordFolder = home.InstallRecordFolder();
    startup = std::make_unique<TStartup>(&ui, options);
    // Init is only expected, not asserted, so a failure still reports the rest of the test instead
    // of stopping at the fixture.
    EXPECT_TRUE(startup->Init());
    TVELK &r = *startup->Record();
    // Tests rely on these numbers: a 4096-sample buffer with the trigger at 2048 gives a first
    // zoom of 2048 samples starting at 1024, and the 2048 in the text export's cursor line.
    r.BuffLength = 4096;
    r.TriggerAt = 2048;
    r.CaptureDelay = 0;
    r.TriggerBeep = 0;
    r.TriggerType = 0;
    // The record stores a clock item index, not a frequency, so Clock converts 1 MHz to that
    // index.
    r.SamplingRate = Clock(r, 1000000);
    r.EnabledChA = r.EnabledChB = true;
    shell.R = &r;
    // The window takes the record and the shell by reference; shell.Window is set right after
    // because the shell's notifications call back into it.
    window = std::make_unique<TfrmAnalog>(r, shell);
    shell.Window = window.get();
    return r;
  }
  void Show() {
    window->PrepareShow();
    window->show();
    window->RefreshAll();
  }
  // Linear search: the query with 0x100 bounds the loop and 0x200 plus an index gives the item
  // compared with hz; a missing frequency adds a failure and falls back to index 0.
  static int Clock(TVELK &r, int hz) {
    for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
      if (r.Lib.GetClockItems(0x200 + i) == hz) return i;
    ADD_FAILURE() << "no clock of " << hz << " Hz";
    return 0;
  }
  // The gain item of a scale in millivolts per division.
  static int Gain(TVELK &r, int mvPerDivision) {
    // Same search over gain items, matching five times the scale: 200 mV per division matches an
    // item reporting 1000.
    for (int i = 0; i < r.Lib.GetGainItems(0x100); ++i)
      if (r.Lib.GetGainItems(0x200 + i) == mvPerDivision * 5) return i;
    ADD_FAILURE() << "no gain of " << mvPerDivision << " mV per division";
    return 0;
  }
  // First checked action, or nullptr when the menu has none checked.
  static QAction *Checked(QMenu *menu) {
    for (QAction *a : menu->actions())
      if (a->isChecked()) return a;
    return nullptr;
  }
  // Matches the action's full text exactly; returns nullptr if absent, so callers assert before
  // using it.
  static QAction *Item(QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Keys go to the display widget, so these tests cover shortcuts that reach the window from its
    // focused child.
    QTest::keyClick(window->DisplayA, static_cast<Qt::Key>(key), mods);
  }

  TTempHome home;
  TRecordingUi ui;
  TTestShell shell;
  std::unique_ptr<TStartup> startup;
  std::unique_ptr<TfrmAnalog> window;
};

TEST_F(AnalogWindowTest, PanelsShowTheRecord) {
  TVELK &r = Open();
  // Each field is set to a non-default value so every panel caption below has something to show:
  // coupling 1 reads DC and 0 AC, trigger type 1 REPEAT, source 2 EXTERNAL, edge 1 FALLING.
  r.GainChA = 2;
  r.CouplingChA = 1;
  r.CouplingChB = 0;
  r.ProbeChB = 1;
  r.InvertChA = true;
  r.EnabledChB = false;
  r.TriggerType = 1;
  r.TriggerSource = 2;
  r.AnalogEdgeType = 1;
  Show();
  // The gain caption is the item value times 0.2: an item of 1000 shows as 200, the scale per
  // division.
  const double hs = r.Lib.GetGainItems(0x200 + 2);
  EXPECT_EQ(window->ChA.stGain->Caption(), FormatVoltage(r, -1, hs * 0.2));
  // Channel B's caption scales by its probe's divider, since ProbeChB is 1 here.
  const double hsB = r.Lib.GetGainItems(0x200 + r.GainChB) * r.Probes[1].Divider;
  EXPECT_EQ(window->ChB.stGain->Caption(), FormatVoltage(r, -1, hsB * 0.2));
  EXPECT_EQ(window->ChA.stCoupling->Caption(), "DC");
  EXPECT_EQ(window->ChB.stCoupling->Caption(), "AC");
  EXPECT_EQ(window->ChB.stProbe->Caption(), QString::fromLatin1(r.Probes[1].Caption));
  // INV of an inverted channel takes black, while a channel that is not inverted keeps the light
  // panel colour.
  EXPECT_EQ(window->ChA.stInvert->Color(), 0x000000u) << "INV highlighted";
  EXPECT_EQ(window->ChB.stInvert->Color(), 0xE1FFFFu);
  EXPECT_EQ(window->ChA.stOnOff->Caption(), "ON");
  EXPECT_EQ(window->ChB.stOnOff->Caption(), "OFF");
  // The trigger source menu is only filled when its label is clicked, so it is opened before its
  // items are checked.
  window->stTriggerSrc->OnClick();
  ASSERT_NE(Item(window->pmTriggerSrc, "External"), nullptr);
  EXPECT_TRUE(Item(window->pmTriggerSrc, "External")->isChecked());
  EXPECT_EQ(window->stClock->Caption(), FormatFrequency(1000000));
  EXPECT_EQ(window->stTriggerType->Caption(), "REPEAT");
  EXPECT_EQ(window->stTriggerSrc->Caption(), "EXTERNAL");
  EXPECT_EQ(window->stTriggerEdge->Caption(), "FALLING");
  // An external trigger has no level, so the level shows "-" and its scrollbar is disabled.
  EXPECT_EQ(window->stThresholdVal->Caption(), "-");
  EXPECT_FALSE(window->sbThreshold->isEnabled()) << "no level for an external trigger";
  EXPECT_EQ(window->peButtonsBack->Caption(), QString::fromLatin1(r.DeviceDescription));
  EXPECT_EQ(window->pBufferSize->Caption(), "4096");
  EXPECT_EQ(window->pBufferLabel->Caption(), "Buffer");
  EXPECT_FALSE(window->DisplayA->ShowB);
  EXPECT_EQ(window->DisplayA->SampleCount, 4096u);

  // SetCaption sets the title bar and Caption alike; both are checked to read the same text.
  window->SetCaption(QStringLiteral("Analog (Dorian) - DEMO"));
  EXPECT_EQ(window->windowTitle(), "Analog (Dorian) - DEMO");
  EXPECT_EQ(window->Caption(), "Analog (Dorian) - DEMO");
}

// The display comes with the window's rulers and the trigger lines shown: the
// vertical line at the trigger and the horizontal one at the level are drawn
// until the level text is clicked.
// Every field of the setting panels lies inside its panel's border, at the
// design size and larger.
TEST_F(AnalogWindowTest, SettingFieldsLieInsideTheirPanels) {
  Open();
  Show();
  // Checked at the minimum size and at a larger one, with events processed after each resize so
  // the layout is applied before geometry is read.
  for (QSize size : {window->minimumSize(), QSize(1250, 850)}) {
    window->resize(size);
    QCoreApplication::processEvents();
    for (TPanelEx *panel : {window->peBackChA, window->peBackChB, window->peBackTrigger}) {
      // One pixel is taken off each side, so a field touching the border counts as outside.
      const QRect inside = panel->rect().adjusted(1, 1, -1, -1);
      for (QWidget *field : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden fields are skipped, since their geometry need not follow the layout.
        if (!field->isVisible()) continue;
        EXPECT_TRUE(inside.contains(field->geometry()))
            << field->metaObject()->className() << " at " << field->y() << "+" << field->height()
            << " in a panel of " << panel->height();
      }
    }
  }
}

TEST_F(AnalogWindowTest, DisplayHasTheWindowsRulersAndShowsTheTriggerLines) {
  // Both inputs are flat at zero, so the trace gives no pixels that could be mistaken for the
  // trigger lines.
  TVELK &r = Open("A=dc:0,B=dc:0");
  r.AnalogThreshold = 40;
  Show();
  TAnalogData &d = *window->DisplayA;
  EXPECT_EQ(d.RulerHeight, 20);
  EXPECT_EQ(d.RulerWidthL, 25);
  EXPECT_EQ(d.RulerWidthR, 25);
  auto triggerPixels = [&] {
    const QImage shot = d.grab().toImage();
    // The record packs colours with red in the low byte, so bytes are unpacked in that order
    // before comparing with the grabbed image.
    const QRgb t = QColor(r.Colors.AnalogCurT & 0xFF, (r.Colors.AnalogCurT >> 8) & 0xFF,
                          (r.Colors.AnalogCurT >> 16) & 0xFF)
                       .rgb();
    int column = 0, row = 0;
    // The trigger column is its sample's offset from the first visible sample times pixels per
    // sample, after the left ruler.
    const int x = d.RulerWidthL +
                  static_cast<int>(std::lround((d.TriggerPos - d.FirstSample) * d.PixelsPerSample));
    // The level row is measured from the middle of the plot: OffsetY plus the threshold of 40
    // codes, times pixels per code, with up on screen being larger values.
    const int y = static_cast<int>(
        std::lround((d.height() - d.RulerHeight) * 0.5 - (d.OffsetY + 40) * d.PixelsPerCode));
    // Counting down the whole plot height, a drawn line covers more than half of it; with lines
    // off only a few pixels may match by chance.
    for (int i = 0; i < d.height() - d.RulerHeight; ++i)
      if ((shot.pixel(x, i) & 0xFFFFFF) == (t & 0xFFFFFF)) ++column;
    for (int i = d.RulerWidthL; i < d.width() - d.RulerWidthR; ++i)
      if ((shot.pixel(i, y) & 0xFFFFFF) == (t & 0xFFFFFF)) ++row;
    return std::make_pair(column, row);
  };
  auto [column, row] = triggerPixels();
  EXPECT_GT(column, (d.height() - d.RulerHeight) / 2) << "vertical line at the trigger";
  EXPECT_GT(row, (d.width() - d.RulerWidthL - d.RulerWidthR) / 2) << "horizontal line at the level";
  // Clicking the level text hides both lines; fewer than five matching pixels allows for a trace
  // or grid pixel of the same colour.
  window->stThresholdVal->OnClick();
  auto [columnOff, rowOff] = triggerPixels();
  EXPECT_LT(columnOff, 5);
  EXPECT_LT(rowOff, 5);
}

// The text export's cursor line holds the display's T, X, Y and Z: the
// trigger sample, and 0 for a cursor removed on the time ruler.
TEST_F(AnalogWindowTest, TextExportCursorLineFollowsTheDisplaysCursors) {
  TVELK &r = Open();
  Show();
  TAnalogData &d = *window->DisplayA;
  // The grab paints the display once so it has the scales clicks are converted with; without it a
  // click maps to no sample.
  d.grab(); // painted once: the scales a click is measured with
  const int plotY = (d.height() - d.RulerHeight) / 2, rulerY = d.height() - d.RulerHeight / 2;
  // Left click on the plot places cursor X, right click cursor Y; both must be on with X off zero
  // before removal is tested.
  QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.RulerWidthL + 100, plotY));
  QTest::mouseClick(&d, Qt::RightButton, Qt::NoModifier, QPoint(d.RulerWidthL + 200, plotY));
  ASSERT_TRUE(d.CursorXEn && d.CursorYEn);
  ASSERT_NE(d.CursorXPos, 0u);
  // A left click on the time ruler removes cursor X, so the export must write 0 for it.
  QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.RulerWidthL + 50, rulerY));
  EXPECT_FALSE(d.CursorXEn);

  r.FileName = home.FilePath("cursors.txt");
  r.LastFileKind = kFileTextAnalog;
  ASSERT_TRUE(SaveFile(r));
  QFile file(r.FileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The first line is skipped; the second holds T, X, Y and Z: the trigger at 2048, 0 for the
  // removed X, Y's position, and 0 for a Z never placed.
  file.readLine();
  EXPECT_EQ(file.readLine().toStdString(), "2048, 0, " + std::to_string(d.CursorYPos) + ", 0\r\n");
}

TEST_F(AnalogWindowTest, GainMenuChangesTheRecordAndMarksTheTraceOnlyForANewGain) {
  TVELK &r = Open();
  r.GainChA = 3;
  Show();
  window->ChA.stGain->OnClick();
  QMenu *menu = window->pmGain;
  // One menu action per gain item; the item at the record's gain index is checked when the menu is
  // built.
  ASSERT_EQ(menu->actions().size(), r.Lib.GetGainItems(0x100));
  ASSERT_NE(Checked(menu), nullptr);
  EXPECT_EQ(menu->actions().indexOf(Checked(menu)), 3);

  // The item already checked: nothing changes.
  r.ConfigApplied = 1;
  Checked(menu)->trigger();
  EXPECT_EQ(r.GainChA, 3);
  EXPECT_EQ(r.ConfigApplied, 1);
  EXPECT_TRUE(window->DataValidA());

  // A new gain sets the record, clears ConfigApplied so a running capture sends it, and marks only
  // channel A's trace as invalid.
  menu->actions().at(5)->trigger();
  EXPECT_EQ(r.GainChA, 5);
  EXPECT_EQ(r.ConfigApplied, 0) << "a running capture sends the new gain";
  EXPECT_FALSE(window->DataValidA()) << "the trace was taken with another gain";
  EXPECT_TRUE(window->DataValidB());
  EXPECT_EQ(window->ChA.stGain->Caption(),
            FormatVoltage(r, -1, r.Lib.GetGainItems(0x200 + 5) * 0.2));
  // Reopening the menu rebuilds it, so the check now sits on item 5.
  window->ChA.stGain->OnClick();
  EXPECT_EQ(window->pmGain->actions().indexOf(Checked(window->pmGain)), 5) << "rebuilt at popup";
}

TEST_F(AnalogWindowTest, ACaptureTakenBeforeTheNewGainWasSentStaysDotted) {
  TVELK &r = Open();
  Show();
  // Picks whichever of items 0 and 1 differs from the current gain, so the choice is always a
  // change.
  window->ChooseGain('B', r.GainChB == 0 ? 1 : 0);
  ASSERT_EQ(r.ConfigApplied, 0);
  // While PresentedGeneration is behind SettingsGeneration the capture came from older settings,
  // so channel B stays invalid while A is unaffected.
  window->PresentCapture(); // a pass that began before the change
  EXPECT_TRUE(window->DataValidA());
  EXPECT_FALSE(window->DataValidB());
  r.PresentedGeneration = r.SettingsGeneration; // the worker's copy holds the new gain
  window->PresentCapture();
  EXPECT_TRUE(window->DataValidB());
  // Once the new gain is presented, a later clear of ConfigApplied by the worker does not mark
  // either trace invalid again.
  r.ConfigApplied = 0; // the worker re-sends for its own reasons (a forced trigger)
  window->PresentCapture();
  EXPECT_TRUE(window->DataValidA());
  EXPECT_TRUE(window->DataValidB());
}

TEST_F(AnalogWindowTest, ReferenceIsACopyOfTheLiveTraceShownWhenSwitchedOn) {
  TVELK &r = Open();
  Show();
  window->ChA.stRef->OnClick();
  // On is disabled until something is saved; Off is the starting state.
  EXPECT_FALSE(Item(window->pmRefChannel, "On")->isEnabled()) << "nothing saved yet";
  EXPECT_TRUE(Item(window->pmRefChannel, "Off")->isChecked());
  std::fill(r.SamplesA.begin(), r.SamplesA.end(), 7.0f);
  // Save copies all BufferCapacity samples of the live buffer, and the display is pointed at the
  // copy.
  Item(window->pmRefChannel, "Save")->trigger();
  ASSERT_EQ(r.RefSamplesA.size(), r.BufferCapacity);
  EXPECT_EQ(r.RefSamplesA.back(), 7.0f);
  EXPECT_EQ(window->DisplayA->RefDataA, r.RefSamplesA.data());
  // Overwriting the live buffer afterwards proves the reference is a copy.
  std::fill(r.SamplesA.begin(), r.SamplesA.end(), 1.0f);
  EXPECT_EQ(r.RefSamplesA.front(), 7.0f) << "a copy, not the live buffer";
  window->ChA.stRef->OnClick();
  ASSERT_TRUE(Item(window->pmRefChannel, "On")->isEnabled());
  // On sets EnabledChRA, shows the reference on the display and colours the Ref label with the
  // reference colour.
  Item(window->pmRefChannel, "On")->trigger();
  EXPECT_TRUE(r.EnabledChRA);
  EXPECT_TRUE(window->DisplayA->ShowRefA);
  EXPECT_EQ(window->ChA.stRef->Color(), r.Colors.AnalogChRA);
}

TEST_F(AnalogWindowTest, ProbeChangeRecomputesTheStatisticsAndMarksTheTrace) {
  TVELK &r = Open();
  Show();
  // A constant 10 gives a mean of exactly 10, so the probe's effect is a single multiplication.
  std::fill(r.SamplesA.begin(), r.SamplesA.end(), 10.0f);
  window->RefreshAll();
  EXPECT_DOUBLE_EQ(r.StatsA.Mean, 10.0);
  window->ChA.stProbe->OnClick();
  ASSERT_EQ(window->pmProbe->actions().size(), 3);
  // Choosing probe 1 scales the statistics by that probe's divider and marks only channel A
  // invalid.
  window->pmProbe->actions().at(1)->trigger();
  EXPECT_EQ(r.ProbeChA, 1);
  EXPECT_DOUBLE_EQ(r.StatsA.Mean, 10.0 * r.Probes[1].Divider);
  EXPECT_FALSE(window->DataValidA());
  EXPECT_TRUE(window->DataValidB());
  EXPECT_EQ(window->ChA.stProbe->Caption(), QString::fromLatin1(r.Probes[1].Caption));
}

TEST_F(AnalogWindowTest, SettingsChangedDuringACaptureAreHandedToTheWorker) {
  TVELK &r = Open();
  Show();
  // Each case changes one setting during a capture; a threshold case must clear ThresholdApplied,
  // the others ConfigApplied; a null changed skips the value check.
  struct TCase {
    const char *what;
    std::function<void()> change;
    std::function<bool()> changed;
    bool threshold;
  } cases[] = {
      {"coupling", [&] { window->ChooseCoupling('B', 1 - r.CouplingChB); }, nullptr, false},
      {"trigger source", [&] { window->ChooseTriggerSource(1); },
       [&] { return r.TriggerSource == 1; }, false},
      {"edge", [&] { window->ChooseTriggerEdge(1); }, [&] { return r.AnalogEdgeType == 1; }, false},
      {"level", [&] { window->sbThreshold->setValue(-40); },
       [&] { return r.AnalogThreshold == 40; }, true},
  };
  for (TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Both flags are set to 1 before each change, so a zero afterwards can only come from that
    // change.
    r.ConfigApplied = 1;
    r.ThresholdApplied = 1;
    c.change();
    if (c.changed) {
      EXPECT_TRUE(c.changed());
    }
    EXPECT_EQ(c.threshold ? r.ThresholdApplied.load() : r.ConfigApplied.load(), 0);
  }
  // The level is formatted with channel B's gain because the last source chosen was 1, which in
  // the clock test is channel A.
  EXPECT_EQ(window->stThresholdVal->Caption(), FormatVoltage(r, r.GainChB, 40));
}

TEST_F(AnalogWindowTest, ClockWarningCancelKeepsTheOldClock) {
  TVELK &r = Open();
  Show();
  // A clock that interleaves both converters into channel A.
  int interleaved = -1;
  // Takes the last clock index that meets both conditions, as the comment above describes; the
  // assertion fails if the device has none.
  for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
    if (r.Lib.GetClockItems(0x1000 + i) != 1 && r.Lib.GetClockItems(0x400 + i) == 0)
      interleaved = i;
  ASSERT_GE(interleaved, 0);
  const int before = r.SamplingRate;

  // With channel B as source the warning is asked; a refused answer keeps the clock, source,
  // ConfigApplied and trace unchanged.
  r.TriggerSource = 1;
  ui.Answer = false;
  r.ConfigApplied = 1;
  EXPECT_FALSE(window->ChooseClock(interleaved));
  EXPECT_EQ(ui.Questions, 1);
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(
      ui.Messages.back().rfind("Warning: Selection of this sampling frequency will reduce", 0), 0u);
  EXPECT_EQ(r.SamplingRate, before);
  EXPECT_EQ(r.TriggerSource, 1);
  EXPECT_EQ(r.ConfigApplied, 1);
  EXPECT_TRUE(window->DataValidA());

  ui.Answer = true;
  // Accepting switches the clock, moves the trigger to channel A, clears ConfigApplied, and
  // disables channel B's gain, math and source item.
  EXPECT_TRUE(window->ChooseClock(interleaved));
  EXPECT_EQ(r.SamplingRate, interleaved);
  EXPECT_EQ(r.TriggerSource, 0) << "channel B is gone at this clock";
  EXPECT_EQ(r.ConfigApplied, 0);
  EXPECT_FALSE(window->DataValidA());
  EXPECT_FALSE(window->ChB.stGain->isEnabled());
  EXPECT_FALSE(window->bMath->isEnabled());
  window->stTriggerSrc->OnClick();
  ASSERT_NE(Item(window->pmTriggerSrc, "Channel B"), nullptr);
  EXPECT_FALSE(Item(window->pmTriggerSrc, "Channel B")->isEnabled());
  EXPECT_TRUE(Item(window->pmTriggerSrc, "Channel A")->isChecked());
  EXPECT_EQ(window->ChB.stOnOff->Caption(), "OFF");

  // Without channel B at stake there is no question.
  const int questions = ui.Questions;
  // Returning to the original clock asks nothing and enables channel B again.
  EXPECT_TRUE(window->ChooseClock(before));
  EXPECT_EQ(ui.Questions, questions);
  EXPECT_TRUE(window->ChB.stGain->isEnabled());
}

TEST_F(AnalogWindowTest, KeysRespectTheLocksOfTheirButtons) {
  TVELK &r = Open();
  bool logicShown = false;
  // Links are stubbed so Tab can be seen calling ShowLogic; the save dialog hook counts calls and
  // returns an empty name as a cancel.
  window->Links.LogicVisible = [] { return true; };
  window->Links.ShowLogic = [&] { logicShown = true; };
  int saveDialogs = 0;
  DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &, int &) {
    ++saveDialogs;
    return QString();
  };
  Show();
  // Features are changed after Show, so PrepareShow runs again to apply them.
  r.DeviceFeatures |= 0x02; // with a logic part, so bDigital is on
  window->PrepareShow();

  // Idle: Return captures, while Escape and Space do nothing because stop and force trigger are
  // disabled.
  Key(Qt::Key_Return);
  EXPECT_EQ(shell.Captures, 1);
  Key(Qt::Key_Escape);
  Key(Qt::Key_Space);
  EXPECT_EQ(shell.Stops, 0) << "stop is disabled while idle";
  EXPECT_EQ(shell.Triggers, 0);

  // Locking controls and setting Capturing stand in for a running capture without starting the
  // worker.
  window->LockControlsForCapture(true);
  r.Capturing = 1;
  Key(Qt::Key_Return);
  EXPECT_EQ(shell.Captures, 1) << "capture is locked";
  Key(Qt::Key_Space);
  EXPECT_EQ(shell.Triggers, 0) << "force trigger waits for the pre-trigger part";
  // Force trigger needs EnableForceTrigger, the notification a filled pre-trigger part sends.
  window->EnableForceTrigger(true);
  Key(Qt::Key_Space);
  EXPECT_EQ(shell.Triggers, 1);
  const uint8_t type = r.TriggerType;
  Key(Qt::Key_A);
  Key(Qt::Key_R);
  EXPECT_EQ(r.TriggerType, type) << "no trigger type change under a capture";
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saveDialogs, 0) << "the file menu is locked";
  Key(Qt::Key_Escape);
  EXPECT_EQ(shell.Stops, 1);

  // Unlocking disables force trigger again, so Space stays without effect until the next
  // pre-trigger notification.
  window->LockControlsForCapture(false);
  r.Capturing = 0;
  Key(Qt::Key_Space);
  EXPECT_EQ(shell.Triggers, 1) << "unlocking disables force trigger";
  // A, R and S set trigger type 2, 1 and 0; the caption follows.
  Key(Qt::Key_A);
  EXPECT_EQ(r.TriggerType, 2);
  EXPECT_EQ(window->stTriggerType->Caption(), "AUTO");
  Key(Qt::Key_R);
  EXPECT_EQ(r.TriggerType, 1);
  Key(Qt::Key_S);
  EXPECT_EQ(r.TriggerType, 0);
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saveDialogs, 1) << "quick save without a name asks for one";

  // Autoset locks the same way.
  r.AutosetRunning = 1;
  Key(Qt::Key_A);
  EXPECT_EQ(r.TriggerType, 0);
  r.AutosetRunning = 0;

  // Zoom keys on the keypad, jumps with Ctrl, Tab to the logic window.
  Key(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(window->View().VisibleSamples(), 2048);
  EXPECT_EQ(window->View().FirstSample(), 1024);
  EXPECT_TRUE(window->imgZoomPrev->isEnabled());
  EXPECT_TRUE(window->ScrollBarX->isEnabled());
  EXPECT_EQ(window->ScrollBarX->value(), 1024);
  // Ctrl+X centres on cursor X at 100: 100 - 1024 is below zero, so it is held at 0.
  window->DisplayA->CursorXPos = 100;
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(window->View().FirstSample(), 0) << "held at the start";
  // Ctrl+T centres on the trigger: 2048 - 1024 = 1024.
  Key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(window->View().FirstSample(), 2048 - 1024);
  // Keypad slash steps back to the full 4096, so the previous-zoom button and the scrollbar are
  // disabled.
  Key(Qt::Key_Slash, Qt::KeypadModifier);
  EXPECT_EQ(window->View().VisibleSamples(), 4096);
  EXPECT_FALSE(window->imgZoomPrev->isEnabled());
  EXPECT_FALSE(window->ScrollBarX->isEnabled());
  Key(Qt::Key_Plus, Qt::KeypadModifier);
  // A new buffer length resets the view to the new length, clears the zoom history and removes
  // cursor X.
  r.BuffLength = 1024; // the configuration dialog's OK
  window->BufferLengthChanged();
  EXPECT_EQ(window->View().VisibleSamples(), 1024);
  EXPECT_FALSE(window->imgZoomPrev->isEnabled()) << "the history belongs to the old length";
  EXPECT_EQ(window->DisplayA->CursorXPos, 0u);
  // Tab shows the logic window and records it as the active one.
  Key(Qt::Key_Tab);
  EXPECT_TRUE(logicShown);
  EXPECT_EQ(r.ActiveWindow, 1);
}

TEST_F(AnalogWindowTest, MainKeyboardPlusAndMinusZoomTheTimeAxisLikeTheKeypad) {
  Open(); // 4096 samples
  Show();
  // {key, modifiers, visible samples after, first sample after}
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    int64_t visible, first;
  } keys[] = {
      {Qt::Key_Plus, Qt::NoModifier, 2048, 1024},      // a layout with + unshifted
      {Qt::Key_Minus, Qt::NoModifier, 4096, 0},        //
      {Qt::Key_Equal, Qt::NoModifier, 2048, 1024},     // the unshifted + of most layouts
      {Qt::Key_Plus, Qt::ShiftModifier, 1024, 1536},   // shifted, as it arrives there
      {Qt::Key_Plus, Qt::ControlModifier, 1024, 1536}, // not a zoom key
      {Qt::Key_Minus, Qt::KeypadModifier, 2048, 1024},
  };
  for (const auto &k : keys) {
    Key(k.key, k.mods);
    EXPECT_EQ(window->View().VisibleSamples(), k.visible) << k.key << " " << k.mods;
    EXPECT_EQ(window->View().FirstSample(), k.first) << k.key << " " << k.mods;
  }
  // Five rows zoom and enter the history; the Ctrl row does not.
  EXPECT_EQ(window->View().HistoryCount(), 5) << "every zoom key enters the history";
}

TEST_F(AnalogWindowTest, WheelScrollsAndCtrlWheelZoomsAroundThePointer) {
  Open(); // 4096 samples
  Show();
  TAnalogData &d = *window->DisplayA;
  // At least 400 pixels are needed so a quarter of the width lands on distinct samples.
  const int width = d.GetDisplayWidth(), y = d.GetDisplayHeight() / 2;
  ASSERT_GT(width, 400);
  // Sends a wheel event with the pointer plotX pixels into the plot, mid-height; a plain angle
  // scrolls, Ctrl zooms.
  auto wheel = [&](QPoint angle, Qt::KeyboardModifiers mods, int plotX = 0) {
    const QPointF at(d.RulerWidthL + plotX, y);
    QWheelEvent e(at, d.mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(&d, &e);
  };
  // The sample under the pointer, as a click there places cursor X.
  auto sampleAt = [&](int plotX) {
    // Repainted first so the click uses the current scale; the click moves cursor X, whose
    // position is read back.
    d.repaint();
    QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.RulerWidthL + plotX, y));
    return static_cast<int64_t>(d.CursorXPos);
  };
  const TScopeView &view = window->View();

  // The test starts from 2048 visible samples starting at 1024.
  Key(Qt::Key_Plus, Qt::KeypadModifier); // {1024, 2048}
  // A notch is a tenth of the span, 204.8 samples: down or right is later.
  const struct {
    QPoint angle;
    int64_t first;
  } scrolls[] = {
      {{0, -120}, 1229}, {{0, 240}, 819}, {{0, 60}, 717}, {{-120, 0}, 922}, {{0, -12000}, 2048},
  };
  for (const auto &s : scrolls) {
    wheel(s.angle, Qt::NoModifier);
    EXPECT_EQ(view.FirstSample(), s.first) << s.angle.x() << "," << s.angle.y();
    EXPECT_EQ(window->ScrollBarX->value(), s.first);
    EXPECT_EQ(view.VisibleSamples(), 2048);
  }
  // Only the keypad zoom is in the history; scrolling keeps its count at 1.
  EXPECT_EQ(view.HistoryCount(), 1) << "scrolling is not a zoom";

  Key(Qt::Key_Asterisk, Qt::KeypadModifier); // the whole record
  const int x = width / 4;
  // A quarter of the width is away from the centre, so a zoom around the centre would move this
  // sample.
  const int64_t pivot = sampleAt(x);
  wheel({0, 120}, Qt::ControlModifier, x);
  EXPECT_EQ(view.VisibleSamples(), 2048);
  EXPECT_EQ(sampleAt(x), pivot) << "the sample under the pointer stays there";
  // Half notches add up: the first leaves 2048, the second halves to 1024.
  wheel({0, 60}, Qt::ControlModifier, x);
  EXPECT_EQ(view.VisibleSamples(), 2048) << "half a notch";
  wheel({0, 60}, Qt::ControlModifier, x);
  EXPECT_EQ(view.VisibleSamples(), 1024) << "and the second half";
  EXPECT_EQ(sampleAt(x), pivot);
  const int history = view.HistoryCount();
  // Ten notches from 1024: 512, 256, 128, 64, then the minimum; further notches change nothing and
  // add no history.
  wheel({0, 120 * 10}, Qt::ControlModifier, x);
  EXPECT_EQ(view.VisibleSamples(), TScopeView::kMinZoomSamples) << "stops at the minimum";
  EXPECT_NEAR(static_cast<double>(sampleAt(x)), static_cast<double>(pivot), 1.0);
  EXPECT_EQ(view.HistoryCount(), history + 5) << "1024 to 50: five zooms, none at the limit";
  // Slash goes back one history step, from the minimum to 64.
  Key(Qt::Key_Slash, Qt::KeypadModifier);
  EXPECT_EQ(view.VisibleSamples(), 64) << "the zoom history steps back one notch";
  // Three notches out from 64 give 128, 256 and 512 with the pivot kept.
  wheel({0, -120 * 3}, Qt::ControlModifier, x);
  EXPECT_EQ(view.VisibleSamples(), 512);
  EXPECT_EQ(sampleAt(x), pivot);
  // Five notches out from 512 reach 4096, the whole record, where the scrollbar is disabled and
  // the first sample is 0.
  wheel({0, -120 * 5}, Qt::ControlModifier, width - 1);
  EXPECT_EQ(view.VisibleSamples(), 4096) << "out as far as the record";
  EXPECT_EQ(view.FirstSample(), 0);
  EXPECT_FALSE(window->ScrollBarX->isEnabled());
}

TEST_F(AnalogWindowTest, ResizesFromEveryEdgeDownToTheDesignSize) {
  TVELK &r = Open();
  const QSize design = window->size();
  // The creation size serves as the minimum, so stored bounds smaller than it are grown.
  EXPECT_EQ(window->minimumSize(), design) << "the size it is created with is the smallest";
  // Bounds stored smaller than that grow to it.
  r.AnalogWindowRect = {20, 30, 20 + 600, 30 + 420};
  Show();
  EXPECT_EQ(window->size(), design);
  EXPECT_EQ(window->geometry(), ClampToScreens(QRect(QPoint(20, 30), design)));
  // The edges are the window's own: no panel or button takes their presses.
  for (int x = 0; x < window->width(); ++x)
    for (int y = 0; y < window->height(); ++y) {
      const Qt::Edges edges = window->Frame()->EdgesAt({x, y});
      const bool onEdge = x < 4 || y < 4 || x >= window->width() - 4 || y >= window->height() - 4;
      ASSERT_EQ(bool(edges), onEdge) << x << "," << y;
      if (onEdge) {
        ASSERT_EQ(window->childAt(x, y), nullptr) << x << "," << y;
      }
    }
  // A press, one move and a release sent to the window itself act as a border drag.
  auto drag = [&](QPoint from, QPoint by) {
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
      QMouseEvent e(type, QPointF(at), window->mapToGlobal(QPointF(at)), b, held, Qt::NoModifier);
      QApplication::sendEvent(window.get(), &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
  };
  const QRect start = window->geometry();
  // Dragging the bottom-right corner by (120, 80) grows the window by that much with the corner
  // fixed.
  drag({window->width() - 1, window->height() - 1}, {120, 80});
  EXPECT_EQ(window->geometry(), QRect(start.topLeft(), design + QSize(120, 80)));
  const int displayWidth = window->DisplayA->width();
  // Dragging the left edge by (-40, -10) moves the top-left and grows the size; all 40 extra
  // pixels of width go to the display.
  drag({0, 2}, {-40, -10});
  EXPECT_EQ(window->geometry(), QRect(start.topLeft() - QPoint(40, 10), design + QSize(160, 90)));
  EXPECT_EQ(window->DisplayA->width(), displayWidth + 40) << "the display takes the width";
  // Dragging the top-right corner inward by 500 stops at the design size.
  drag({window->width() - 2, 0}, {-500, 500});
  EXPECT_EQ(window->size(), design) << "never below the design size";
}

TEST_F(AnalogWindowTest, MissingMultimeterLibraryDisablesItsButtonOnly) {
  TVELK &r = Open();
  QTemporaryDir empty;
  const QString folder = r.AppFolder;
  // An empty folder makes the library missing: one error message, the meter button disabled, the
  // window still shown.
  r.AppFolder = empty.path() + QLatin1Char('/');
  Show();
  EXPECT_FALSE(window->MeterPanelBound());
  EXPECT_FALSE(window->bMultimeter->isEnabled());
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].rfind("Error: Missing library 'libpimbra.so'.", 0), 0u);
  EXPECT_TRUE(window->isVisible());
  r.AppFolder = folder;
}

TEST_F(AnalogWindowTest, TheCsvExportComesAfterTheProductsOwnTypes) {
  TVELK &r = Open();
  Show();
  const QString base = home.FilePath("volts");
  // Filter 5 is the CSV entry; the record stores 6 as its save type, and the extension is appended
  // to the name.
  DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &, int &filter) {
    filter = 5;
    return base;
  };
  window->SaveFileClick(false);
  EXPECT_EQ(window->lMessage->text(), "Data file 'volts.csv' saved.");
  EXPECT_EQ(r.LastSaveFileType, 6);
  QFile csv(base + ".csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // The CSV header starts with the time column and then channel A in volts.
  EXPECT_TRUE(csv.readLine().startsWith("Time (s),Channel A (V)"));
}

TEST_F(AnalogWindowTest, SavedProjectOpensAgainWithItsSettings) {
  TVELK &r = Open();
  Show();
  const QString base = home.FilePath("scope");
  // The hook checks the filter list it is given, then picks index 0, the project type.
  DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &filters,
                               int &filter) {
    // The product's five types keep their places; the CSV export comes after.
    EXPECT_EQ(filters.size(), 6);
    EXPECT_EQ(filters.value(5), QStringLiteral("CSV file - Analog (*.csv)"));
    filter = 0;
    // Returning a name ending in .txt checks that the project type's extension replaces it with
    // .prj.
    return base + QStringLiteral(".txt"); // the filter's extension replaces it
  };
  r.GainChA = 4;
  window->SaveFileClick(false);
  EXPECT_EQ(window->lMessage->text(), "Project file 'scope.prj' saved.");
  EXPECT_TRUE(QFileInfo::exists(base + ".prj"));
  EXPECT_EQ(r.LastSaveFileName, base + ".prj");
  // Quick save reuses the name and kind without a dialog.
  int dialogs = 0;
  // The first hook is kept and restored after the quick save, so the dialog count covers only that
  // save.
  auto dialog = DialogHooks().SaveFile;
  DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &, int &) {
    ++dialogs;
    return QString();
  };
  window->lMessage->clear();
  // Quick save reuses the last name and kind, so the dialog hook is never called.
  window->SaveFileClick(true);
  EXPECT_EQ(window->lMessage->text(), "Project file 'scope.prj' saved.");
  EXPECT_EQ(dialogs, 0);
  DialogHooks().SaveFile = dialog;

  r.GainChA = 1;
  // The open hook returns the path it is offered, so the dialog opens LastOpenFileName.
  DialogHooks().OpenFile = [&](const QString &, const QString &path, const QStringList &, int &) {
    return path;
  };
  r.LastOpenFileName = base + ".prj";
  window->OpenFileClick();
  EXPECT_EQ(window->lMessage->text(), "'scope.prj' loaded.");
  EXPECT_EQ(r.GainChA, 4);
  EXPECT_EQ(window->ChA.stGain->Caption(),
            FormatVoltage(r, -1, r.Lib.GetGainItems(0x200 + 4) * 0.2));

  // A file that cannot be read leaves the settings, and the trace as it was.
  EXPECT_TRUE(window->DataValidA());
  // A missing file leaves the gain and the trace as they were, and the tooltip holds the path and
  // the cause.
  EXPECT_FALSE(window->OpenFile(home.FilePath("missing.prj")));
  EXPECT_EQ(window->lMessage->toolTip(),
            "Could not open file. " + home.FilePath("missing.prj") + ": No such file or directory");
  EXPECT_EQ(r.GainChA, 4);
  EXPECT_TRUE(window->DataValidA());

  // A project whose sample file is another save's: the settings are read but
  // the samples on screen stay, and they were taken with other settings.
  QFile other(base + ".dta");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
  other.write(QByteArray(64, '\0'));
  other.close();
  r.GainChA = 2;
  EXPECT_FALSE(window->OpenFile(base + ".prj"));
  EXPECT_EQ(r.GainChA, 4) << "settings loaded anyway";
  EXPECT_FALSE(window->DataValidA()) << "old samples under the file's settings are dotted";
}

// A failed save, screenshot or help says which file and why after its message.
TEST_F(AnalogWindowTest, FailuresNameTheFileAndTheCause) {
  TVELK &r = Open();
  Show();
  // The folder "gone" is never created, so each save into it fails.
  const QString folder = home.FilePath("gone");
  struct TCase {
    int filter;
    const char *name;
  } const cases[] = {{3, "data.txt"}, {4, "shot.bmp"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
    DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &,
                                 int &filter) {
      filter = c.filter;
      return path;
    };
    window->SaveFileClick(false);
    // The tooltip holds the whole message, since the visible text may be shortened.
    const QString text = window->lMessage->toolTip(); // the whole of the status line
    EXPECT_TRUE(text.startsWith("File not saved. " + path + ": ")) << text.toStdString();
    EXPECT_GT(text.size(), ("File not saved. " + path + ": ").size()) << "a cause";
  }

  const QString help = r.AppFolder + "Help/VELKen.pdf";
  ASSERT_TRUE(QFileInfo::exists(help));
  QString opened;
  // The opener returns false, so a found help file reports that no viewer opened it.
  window->OpenDocument = [&](const QString &path) {
    opened = path;
    return false;
  };
  window->HelpClick();
  EXPECT_EQ(opened, help);
  EXPECT_EQ(window->lMessage->toolTip(),
            "Could not open the help file. " + help + ": no PDF viewer is set up");
  QTemporaryDir empty;
  const QString appFolder = r.AppFolder;
  // With an empty app folder the help file is not found, and the message says so with the full
  // path.
  r.AppFolder = empty.path() + QLatin1Char('/');
  window->HelpClick();
  EXPECT_EQ(window->lMessage->toolTip(),
            "Help file not found. " + empty.path() + "/Help/VELKen.pdf: no such file");
  r.AppFolder = appFolder;
}

// The status line shows its text whole where it fits in a smaller font, and
// shortens it in the middle only beyond that; the hint holds all of it.
TEST_F(AnalogWindowTest, StatusLineFitsItsTextAtTheDesignSize) {
  Open();
  Show();
  QLabel *line = window->lMessage;
  // Fits when the text's width in the label's current font is no more than the contents width.
  auto fits = [line] {
    return QFontMetrics(line->font()).horizontalAdvance(line->text()) <=
           line->contentsRect().width();
  };
  const QString saved = QStringLiteral("Screenshot file 'shot1.bmp' saved.");
  window->ShowStatusText(saved);
  EXPECT_EQ(line->text(), saved);
  EXPECT_TRUE(fits());
  // A 120-character folder makes the text too long for the label even in the smaller font, so it
  // is shortened in the middle: the start and "denied" remain.
  const QString failed = "File not saved. " + QString(120, QLatin1Char('d')) + "/x.txt: denied";
  window->ShowStatusText(failed);
  EXPECT_TRUE(fits());
  EXPECT_TRUE(line->text().startsWith("File not")) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith("denied"));
  EXPECT_EQ(line->toolTip(), failed);
}

TEST_F(AnalogWindowTest, PresentedCaptureIsLentAgainAndDrawnSolid) {
  TVELK &r = Open("A=sine:2000:1500,B=square:5000:400:200");
  // Here the shell drives a real capture control, so Click starts the worker and notifications
  // come back through the shell.
  shell.Control = std::make_unique<TCaptureControl>(r, shell);
  // Both gains start at 200 mV per division; the change to 500 on A makes its current trace
  // invalid before the capture.
  r.GainChA = Gain(r, 200);
  r.GainChB = Gain(r, 200);
  Show();
  window->ChooseGain('A', Gain(r, 500)); // a capture of the old settings is not valid
  ASSERT_FALSE(window->DataValidA());
  const float *before = r.SamplesA.data();
  ASSERT_EQ(window->DisplayA->DataA, before);

  window->bCapture->Click();
  EXPECT_FALSE(window->bCapture->isEnabled()) << "locked until the capture ends";
  // Wait blocks until the worker ends, after which the record's buffers are the worker's and the
  // display points at them.
  shell.Control->Wait();
  ASSERT_EQ(r.Capturing, 0);
  EXPECT_NE(r.SamplesA.data(), before) << "the worker's buffer was swapped in";
  EXPECT_EQ(window->DisplayA->DataA, r.SamplesA.data());
  EXPECT_EQ(window->DisplayA->DataB, r.SamplesB.data());
  EXPECT_TRUE(window->DataValidA());
  EXPECT_TRUE(window->DataValidB());
  EXPECT_TRUE(window->bCapture->isEnabled());
  EXPECT_FALSE(window->bStop->isEnabled());
  // A positive frequency from the sine on A is shown in the first measurement field.
  EXPECT_GT(r.StatsA.Freq, 0.0);
  EXPECT_EQ(window->pMeasVal[0]->Caption(), MeasurementText(r, 'A', 'F'));

  const QImage shot = window->grab().toImage();
  // Setting VELK_SCREENSHOT_DIR saves the grabbed window there.
  if (const char *dir = std::getenv("VELK_SCREENSHOT_DIR"))
    shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("analog.png")));
  // Channel A's colour is drawn across the plot.
  const QRect plot = window->DisplayA->geometry().translated(window->pWindow->pos());
  const QColor a = FromBGR(r.Colors.AnalogChA);
  int columns = 0;
  // Every tenth column, 20 pixels in from each side, counts once if any pixel in it has channel
  // A's colour.
  for (int x = plot.left() + 20; x < plot.right() - 20; x += 10) {
    for (int y = plot.top(); y < plot.bottom(); ++y)
      if (shot.pixelColor(x, y) == a) {
        ++columns;
        break;
      }
  }
  // More than nine in ten of the sampled columns must show the trace: a plot 840 pixels wide needs
  // over 72.
  EXPECT_GT(columns, (plot.width() - 40) / 10 * 9 / 10);
}

TEST_F(AnalogWindowTest, CloseAsksTheSharedQuitQuestion) {
  TVELK &r = Open();
  Show();
  shell.QuitAnswer = false;
  // Close first stops, then asks the shell; a refused quit keeps the window open.
  window->bClose->Click();
  EXPECT_EQ(shell.Stops, 1) << "close first stops";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(shell.Quits, 0);
  shell.QuitAnswer = true;
  window->move(40, 50);
  // An accepted close quits once and stores the window's bounds in the record.
  window->close();
  EXPECT_EQ(shell.Quits, 1);
  EXPECT_EQ(r.AnalogWindowRect.Right - r.AnalogWindowRect.Left, window->width());

  // The shell ending the program closes without a second question.
  shell.QuitAnswer = false;
  window->show();
  // CloseForExit closes without asking, so Quits stays at 1 though QuitAnswer is false.
  window->CloseForExit();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(shell.Quits, 1);
}

TEST_F(AnalogWindowTest, TheStatusBarFieldsStandSideBySideAcrossTheBar) {
  Open();
  Show();
  // Checked at the minimum width and 400 pixels wider.
  for (int width : {0, 400}) {
    window->resize(window->minimumWidth() + width, window->minimumHeight());
    QApplication::processEvents();
    QList<QRect> boxes;
    for (const QWidget *f :
         window->peBackStatus->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      boxes << f->geometry();
    // The bar has exactly 20 direct child fields; sorting by left edge lets neighbours be
    // compared.
    ASSERT_EQ(boxes.size(), 20);
    std::sort(boxes.begin(), boxes.end(),
              [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    // Each field is at least 10 pixels wide, ends inside the bar, and starts after the previous
    // one ends.
    for (int i = 0; i < boxes.size(); ++i) {
      EXPECT_GE(boxes[i].width(), 10) << i;
      EXPECT_LE(boxes[i].right(), window->peBackStatus->width()) << i;
      if (i > 0) {
        EXPECT_GT(boxes[i].left(), boxes[i - 1].right()) << i;
      }
    }
    // The last field reaches past nine tenths of the bar's width.
    EXPECT_GT(boxes.last().right(), window->peBackStatus->width() * 9 / 10) << "the bar is filled";
  }
}

} // namespace
