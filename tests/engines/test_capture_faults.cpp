// A capture hit by an injected USB fault at every one of its writes: the
// worker must end (within a 15 s watchdog, the transport's timeout is 10 s)
// with the library's text and must not present what it did not read.
#include "control.h"
#include "startup.h"
#include "temp_home.h"
#include "ui.h"
#include "velkemu.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Answers every question with OK, picks the first device and drops messages, so startup runs with
// no user.
struct TQuietUi : TUserInterface {
  void ShowMessage(const QString &, const QString &, TMessageIcon) override {}
  bool AskOkCancel(const QString &, const QString &, TMessageIcon) override { return true; }
  int SelectDevice(const QString &, const QString &, const QStringList &) override { return 0; }
};

// Counts presented captures and waits for the end of one.
struct TOutcome : TCaptureObserver {
  // Mutex guards Presents and Finished; the capture's worker calls the observer while the test
  // waits.
  std::mutex Mutex;
  std::condition_variable Changed;
  int Presents = 0;
  bool Finished = false;

  void ShowStatus() override {}
  void PresentCapture() override {
    std::lock_guard<std::mutex> lock(Mutex);
    ++Presents;
  }
  void CaptureFinished() override {
    std::lock_guard<std::mutex> lock(Mutex);
    Finished = true;
    Changed.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(Mutex);
    Presents = 0;
    Finished = false;
  }
  // Returns false if CaptureFinished has not come within the limit.
  bool WaitFinished(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(Mutex);
    return Changed.wait_for(lock, limit, [&] { return Finished; });
  }
};

// A fault numbered past the writes a capture makes never fires, so the log is what shows whether
// this capture met it.
bool AWriteFailed() {
  for (size_t i = 0; i < velkemu_log_count(); ++i) {
    velkemu_transfer t{};
    velkemu_log_entry(i, &t);
    if (t.op == VELKEMU_OP_WRITE && !t.ok) return true;
  }
  return false;
}

// Counts write entries, which after the clean capture gives the number of writes a capture makes.
size_t WritesLogged() {
  size_t n = 0;
  for (size_t i = 0; i < velkemu_log_count(); ++i) {
    velkemu_transfer t{};
    velkemu_log_entry(i, &t);
    n += t.op == VELKEMU_OP_WRITE;
  }
  return n;
}

TEST(CaptureFaultTest, AFailedWriteAnywhereInACaptureEndsItWithTheLibraryText) {
  TTempHome home;
  ASSERT_TRUE(home.IsValid());
  velkemu_set_speed(0);
  // The checks read operations and ok flags from the log, so calls mode is enough and bytes are
  // not kept.
  velkemu_log_mode(VELKEMU_LOG_CALLS);
  for (int pending : {0, 1}) {
    for (const char *model : {"Dorian", "Brisk"}) {
      SCOPED_TRACE(std::string(model) + (pending ? " pending" : " immediate"));
      velkemu_set_pending(pending);
      velkemu_reset(model);
      TQuietUi ui;
      TStartupOptions options;
      options.AppFolder = QStringLiteral(VELK_TEST_BIN_DIR "/");
      options.InstallRecordFolder = home.InstallRecordFolder();
      TStartup startup(&ui, options);
      ASSERT_TRUE(startup.Init());
      TVELK &r = *startup.Record();
      r.BuffLength = 4096;
      r.TriggerAt = 2048;
      r.SamplingRate = 7; // 1 MHz
      TOutcome outcome;
      TCaptureControl control(r, outcome);
      const auto sender =
          r.HasAnalog() ? TCaptureControl::kAnalogWindow : TCaptureControl::kLogicWindow;
      // n = 0 is a clean capture, which also says how many writes one takes;
      // the first capture downloads its image, so the sweep starts afresh.
      size_t writes = 0;
      // writes is 0 until the clean run at n = 0 sets it. If a capture took 20 writes, n then runs
      // 1 to 21, and the last fault lands past the capture.
      for (size_t n = 0; n <= writes + 1; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        outcome.Reset();
        velkemu_log_clear();
        if (n > 0) velkemu_fault_failed_write(0, static_cast<int>(n));
        control.Capture(sender);
        // On a hang, stops the worker and waits for it so that the next model starts clean, then
        // leaves this sweep.
        if (!outcome.WaitFinished(std::chrono::seconds(15))) {
          ADD_FAILURE() << "the worker hangs at " << r.Status().toStdString();
          control.Stop();
          control.Wait();
          break;
        }
        // The finished notification can come before the worker thread has ended, so the test waits
        // for it before the next capture.
        control.Wait();
        if (n == 0) {
          ASSERT_EQ(outcome.Presents, 1) << r.Status().toStdString();
          writes = WritesLogged();
          continue;
        }
        if (AWriteFailed()) {
          EXPECT_EQ(outcome.Presents, 0) << "a capture the instrument did not finish";
          // A failed write must end the capture with the library's error text, not the text that a
          // user's Stop gives.
          EXPECT_NE(r.Status().toStdString(), "Capture stopped.");
          EXPECT_FALSE(r.Status().isEmpty());
        } else {
          EXPECT_EQ(outcome.Presents, 1) << r.Status().toStdString();
        }
      }
      startup.Shutdown(false);
    }
  }
  // Restores immediate mode for the tests that follow.
  velkemu_set_pending(0);
}

TEST(CaptureFaultTest, RepeatedCapturesEndAtAFailedReadWithTheLibraryText) {
  TTempHome home;
  ASSERT_TRUE(home.IsValid());
  velkemu_set_speed(0);
  velkemu_set_pending(0);
  velkemu_reset("Dorian");
  TQuietUi ui;
  TStartupOptions options;
  options.AppFolder = QStringLiteral(VELK_TEST_BIN_DIR "/");
  options.InstallRecordFolder = home.InstallRecordFolder();
  TStartup startup(&ui, options);
  ASSERT_TRUE(startup.Init());
  TVELK &r = *startup.Record();
  r.BuffLength = 4096;
  r.TriggerAt = 2048;
  r.SamplingRate = 7;
  // Trigger type 1 makes the control capture again and again, so only a failure ends it.
  r.TriggerType = 1;
  TOutcome outcome;
  {
    TCaptureControl control(r, outcome);
    control.Capture(TCaptureControl::kAnalogWindow);
    // Waits up to about 15 s for the first presented capture, reading the counters under the mutex
    // that the worker's notifications take.
    for (int i = 0; i < 15000; ++i) {
      {
        std::lock_guard<std::mutex> lock(outcome.Mutex);
        if (outcome.Presents > 0 || outcome.Finished) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whatever the next read is (a status poll, a bank), it comes back empty.
    velkemu_fault_short_read(0, 1, 0);
    const bool ended = outcome.WaitFinished(std::chrono::seconds(15));
    EXPECT_TRUE(ended) << "repeat mode must end, it polls on at " << r.Status().toStdString();
    // Stops the worker on a hang so that Wait returns.
    if (!ended) control.Stop();
    control.Wait();
  }
  EXPECT_GE(outcome.Presents, 1);
  EXPECT_TRUE(r.Status().startsWith("Communication error")) << r.Status().toStdString();
  startup.Shutdown(false);
}

} // namespace
