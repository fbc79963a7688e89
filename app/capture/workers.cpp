/*
 * Runs captures on worker threads and passes their results to the windows. TWorker owns a
 * std::thread that calls run, and reports status and the end of a capture to an observer through
 * OnUi. TCaptureThread holds the shared steps: sending the configuration, polling the library's
 * status bits, transferring samples and swapping them into the record. The single, repeat and auto
 * workers each order those steps in their own Body. A worker works on its own settings copy fS and
 * learns of window changes through the record's ConfigApplied, ThresholdApplied and
 * ForceTriggerRequest flags, which it resets once it has acted on them.
 */
#include "workers.h"

#include "format.h"

#include <QElapsedTimer>

#include <cmath>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace {

// Bits of the library's status byte that the waits test: pre-trigger buffer filled, triggered,
// capture delay over, capture complete.
constexpr uint8_t kPreTriggerFilled = 0x80;
constexpr uint8_t kTriggered = 0x02;
constexpr uint8_t kDelayOver = 0x08;
constexpr uint8_t kComplete = 0x01;

// A worker buffer goes into the record by a swap when both are of one size
// (always, after AllocateBuffers); a logic tab of another size gets a copy.
template <typename T> void HandOver(std::vector<T> &shown, std::vector<T> &captured) {
  // An empty capture buffer means that part was not read, so the shown samples stay as they were.
  if (captured.empty()) return;
  // The swap gives the worker the previously shown vector back to fill next time, with no
  // allocation. The copy path copies the shorter length and leaves captured unchanged.
  if (shown.size() == captured.size())
    std::swap(shown, captured);
  else
    std::copy_n(captured.begin(), std::min(shown.size(), captured.size()), shown.begin());
}

} // namespace

// Maps 0 to 6 onto Qt's priorities from idle to time-critical. Any larger value, such as 7, falls
// back to index 3, NormalPriority.
QThread::Priority WorkerPriority(uint8_t p) {
  static const QThread::Priority kPriorities[7] = {
      QThread::IdlePriority,        QThread::LowestPriority, QThread::LowPriority,
      QThread::NormalPriority,      QThread::HighPriority,   QThread::HighestPriority,
      QThread::TimeCriticalPriority};
  return kPriorities[p < 7 ? p : 3];
}

// Joins, so the thread never outlives the object whose run it calls.
TWorker::~TWorker() {
  wait();
}

void TWorker::start(QThread::Priority priority) {
  // Joining first matters because assigning to a std::thread that is still joinable calls
  // std::terminate.
  wait();
  fFinished = false;
  fThread = std::thread([this] {
    run();
    // fFinished turns true only after run has returned.
    fFinished = true;
  });
  // Only the idle class means anything to the normal Linux scheduler without
  // privileges; the others run as normal threads.
  if (priority == QThread::IdlePriority) {
    sched_param param{};
    pthread_setschedparam(fThread.native_handle(), SCHED_IDLE, &param);
  }
}

void TWorker::wait() {
  if (fThread.joinable()) fThread.join();
}

// Stores the text in the record, then asks the observer to show it through OnUi.
void TWorker::Say(const char *text) {
  R.SetStatus(text);
  OnUi([this] { fObserver.ShowStatus(); });
}

void TWorker::Say(const QString &text) {
  R.SetStatus(text);
  OnUi([this] { fObserver.ShowStatus(); });
}

// fEnded lets End act once per worker; later calls do nothing. The observer learns of the end, the
// optional status replaces the current one, and OnEnded runs if set. Then the caller's flag is
// cleared to 0.
void TWorker::End(const char *status, std::atomic<uint8_t> &flag) {
  if (fEnded) return;
  fEnded = true;
  OnUi([&] {
    fObserver.CaptureFinished();
    if (status) R.SetStatus(status);
    fObserver.ShowStatus();
    if (OnEnded) OnEnded();
  });
  flag = 0;
}

// The text goes through Latin-1 to reach the char form.
void TWorker::End(const QString &status, std::atomic<uint8_t> &flag) {
  End(status.toLatin1().constData(), flag);
}

// A Body that returns without having ended, as after an interrupted wait or a completed Present,
// is ended here with the stopped text.
void TCaptureThread::run() {
  Body();
  if (!Ended()) Finish("Capture stopped.");
}

// Moves the captured buffers into the shown ones inside OnUi. The logic tab index is held to 0 to
// 2, and any other value uses tab 0. StopPosition is updated only when the strobe path set
// fStopPosition to 0 or more. PresentedGeneration records which settings generation is now shown.
void TCaptureThread::Present() {
  OnUi([this] {
    HandOver(R.SamplesA, R.CaptureA);
    HandOver(R.SamplesB, R.CaptureB);
    if (R.HasDigital()) {
      int tab = R.ActiveDigitalTab >= 0 && R.ActiveDigitalTab < 3 ? R.ActiveDigitalTab : 0;
      HandOver(R.DigitalSamples[tab], R.CaptureD);
    }
    if (fStopPosition >= 0) R.StopPosition = fStopPosition;
    R.PresentedGeneration = fS.Generation;
    fObserver.PresentCapture();
  });
}

// Each pass runs onEachPass, then reads the status. An interruption request wins over any set bit
// and stops the capture. A lost instrument ends the worker through Fail. The result is true only
// when one of the requested bits is set.
template <typename F> bool TCaptureThread::WaitFor(uint8_t bits, F onEachPass) {
  for (;;) {
    onEachPass();
    uint8_t s = R.Lib.ReadStatus();
    if (isInterruptionRequested()) {
      R.Lib.StopCapture();
      return false;
    }
    if (s & bits) return true;
    if (InstrumentLost()) {
      Fail();
      return false;
    }
    QThread::yieldCurrentThread();
  }
}

// Reads the library's last error into a zeroed 103-byte buffer. A nonzero code puts its text into
// the status and reports failure.
bool TCaptureThread::LibraryFailed() {
  char text[103] = {};
  if (R.Lib.GetLastError(text) == 0) return false;
  R.SetStatus(text);
  return true;
}

bool TCaptureThread::WaitFor(uint8_t bits) {
  return WaitFor(bits, [] {});
}

void TCaptureThread::Resend() {
  // The flags go up before the copy is taken: a change the windows make
  // after the copy clears them again and is sent on the next pass.
  R.ConfigApplied = 1;
  R.ThresholdApplied = 1;
  // fS becomes the copy just sent, so later steps use the values now in the library.
  fS = ApplyCaptureConfig(R);
}

bool TCaptureThread::Reapply() {
  Resend();
  return !LibraryFailed();
}

// The flag is raised before the values are read, so a change made after the read clears it again
// and is sent on a later pass. The thresholds are stored into fS as well, and only the active
// trigger domain's threshold reaches the library.
void TCaptureThread::SetThreshold() {
  R.ThresholdApplied = 1;
  int32_t analog, margin, digital;
  {
    std::lock_guard<std::mutex> lock(R.ConfigMutex);
    analog = fS.AnalogThreshold = R.AnalogThreshold;
    margin = fS.ThresholdMargin = R.ThresholdMargin;
    digital = fS.DigitalThreshold = R.DigitalThreshold;
  }
  if (fS.TriggerDomain == 0)
    R.Lib.SetThresholdA(analog, margin);
  else
    R.Lib.SetThresholdD(digital);
}

// Bit 0 of TriggerBeep turns the sound on; bit 1 is passed to the observer as a flag.
void TCaptureThread::TriggerSound() {
  const uint8_t beep = fS.TriggerBeep;
  if (beep & 0x01) OnUi([this, beep] { fObserver.TriggerSound((beep & 0x02) != 0); });
}

// Delay seconds are CaptureDelay divided by the clock rate. For example, 5,000,000 samples at
// 1,000,000 per second gives 5 s and a countdown from 5. Delays of 2 s or less, or a zero rate,
// show no countdown. The countdown is reset to 0 whether or not the wait succeeded.
bool TCaptureThread::CaptureDelayPhase() {
  if (fS.CaptureDelay == 0) return true;
  double rate = R.Lib.GetClockItems(0x200 + fS.SamplingRate);
  double seconds = rate > 0 ? fS.CaptureDelay / rate : 0;
  Say(QStringLiteral("Capture delay...") + FormatTime(std::floor(seconds)));
  const int countdown = seconds > 2.0 ? static_cast<int>(seconds) : 0;
  if (countdown) OnUi([this, countdown] { fObserver.DelayCountdown(countdown); });
  bool ok = WaitFor(kDelayOver);
  if (countdown) OnUi([this] { fObserver.DelayCountdown(0); });
  return ok;
}

// Requests interruption and finishes with no new text, so a status already set (for example by
// LibraryFailed) stays shown.
void TCaptureThread::Fail() {
  requestInterruption();
  Finish(nullptr);
}

// The capture is stopped before the data are read out.
bool TCaptureThread::Transfer() {
  R.Lib.StopCapture();
  Say("Transfering data...");
  ReadParts();
  if (LibraryFailed()) {
    Fail();
    return false;
  }
  return true;
}

// Without hardware, the simulation loop runs until interruption, and the false result ends Body.
// Clearing ConfigApplied makes the first NextCycle send the configuration.
bool TCaptureThread::BeginCycles() {
  if (!R.HardwarePresent) {
    SimulateUntilStopped();
    return false;
  }
  Say("Starting capture...");
  R.ConfigApplied = 0;
  return true;
}

// The configuration is sent again only when the windows have cleared ConfigApplied, and a library
// error ends the worker.
bool TCaptureThread::NextCycle() {
  QThread::yieldCurrentThread();
  if (R.ConfigApplied == 0 && !Reapply()) {
    Fail();
    return false;
  }
  return true;
}

void TCaptureThread::ReadParts() {
  if (R.HasAnalog()) ReadAnalogData(R, fS, R.CaptureA, R.CaptureB);
  if (R.HasDigital()) ReadDigitalData(R, fS, R.CaptureD);
}

// Takes a fresh settings copy on each pass, so window changes show at once, and sends nothing to
// the library.
void TCaptureThread::SimulateUntilStopped() {
  while (!isInterruptionRequested()) {
    QThread::yieldCurrentThread();
    fS = TakeCaptureSettings(R);
    ReadParts();
    Present();
  }
}

const char *TCaptureThread::WaitingText() const {
  return fS.TriggerDomain == 0 ? "Waiting for analog trigger..." : "Waiting for digital trigger...";
}

// Without hardware, one simulated read is shown. ClockSource 2, read from the record itself, takes
// the strobe path.
void TSingleThread::Body() {
  if (!R.HardwarePresent) {
    fS = TakeCaptureSettings(R);
    ReadParts();
    Present();
    return;
  }
  if (R.ClockSource == 2) {
    RunStrobe();
    return;
  }
  Say("Starting capture...");
  if (!Reapply()) {
    Fail();
    return;
  }
  R.Lib.StartCapture();
  Say("Filling pre-trigger buffer...");
  if (!WaitFor(kPreTriggerFilled)) return;
  OnUi([this] { fObserver.PreTriggerFilled(); });
  Say(WaitingText());
  bool waiting = WaitFor(kTriggered, [this] {
    if (R.ConfigApplied == 0) {
      // The single worker re-sends without looking at the outcome.
      Resend();
      R.Lib.StartCapture();
    }
    if (R.ThresholdApplied == 0) SetThreshold();
    if (R.ForceTriggerRequest) {
      R.Lib.ForceTrigger();
      R.ForceTriggerRequest = 0;
    }
  });
  if (!waiting) return;
  TriggerSound();
  OnUi([this] { fObserver.TriggerSeen(); });
  if (!CaptureDelayPhase()) return;
  Say("Filling post-trigger buffer...");
  if (!WaitFor(kComplete)) return;
  if (!Transfer()) return;
  Present();
}

// Polls until the pre-trigger bit or an interruption. Either way the data are read and presented;
// only a lost instrument skips that. The strobe count is shown only when it changes.
void TSingleThread::RunStrobe() {
  Say("Starting capture...");
  if (!Reapply()) {
    Fail();
    return;
  }
  R.Lib.StartCapture();
  Say("Filling buffer...");
  int32_t shown = -1;
  for (;;) {
    uint8_t s = R.Lib.ReadStatus();
    int32_t strobes = R.Lib.GetStopPosition();
    // Only a changed count is worth a trip to the windows.
    if (strobes != shown) {
      Say(QString::asprintf("Filling buffer... (%d external clocks)", strobes));
      shown = strobes;
    }
    if (isInterruptionRequested() || (s & kPreTriggerFilled)) break;
    if (InstrumentLost()) {
      R.Lib.StopCapture();
      Fail();
      return;
    }
    QThread::yieldCurrentThread();
  }
  R.Lib.StopCapture();
  fStopPosition = R.Lib.GetStopPosition();
  R.Lib.Clear();
  ReadDigitalData(R, fS, R.CaptureD);
  // Nothing was sampled after the last strobe: what the memory holds there is
  // left over from before.
  if (fStopPosition >= 0 && static_cast<uint32_t>(fStopPosition) <= fS.BuffLength)
    for (size_t i = static_cast<size_t>(fStopPosition); i < fS.BuffLength && i < R.CaptureD.size();
         ++i)
      R.CaptureD[i] = 0;
  Present();
}

// Loops through one capture per cycle until interrupted or failed. A failed re-send inside the
// wait sets failed and requests interruption. The wait then returns false, and later passes skip
// the callback. The worker finishes with the library's error text left in the status.
void TRepeatThread::Body() {
  if (!BeginCycles()) return;
  for (;;) {
    if (!NextCycle()) return;
    R.Lib.StartCapture();
    Say("Filling pre-trigger buffer...");
    if (!WaitFor(kPreTriggerFilled)) return;
    OnUi([this] { fObserver.PreTriggerFilled(); });
    Say(WaitingText());
    bool failed = false;
    bool waiting = WaitFor(kTriggered, [this, &failed] {
      if (failed) return;
      if (R.ConfigApplied == 0) {
        if (!Reapply()) {
          failed = true;
          requestInterruption();
          return;
        }
        R.Lib.StartCapture();
      }
      if (R.ThresholdApplied == 0) SetThreshold();
      if (R.ForceTriggerRequest) {
        R.Lib.ForceTrigger();
        R.ForceTriggerRequest = 0;
        // ForcedTrigger tells the code after the wait that this trigger was forced.
        R.ForcedTrigger = 1;
      }
    });
    if (failed) {
      Finish(nullptr);
      return;
    }
    if (!waiting) return;
    TriggerSound();
    if (R.ForcedTrigger) {
      // The forced trigger replaced the trigger mode; the next cycle sends the
      // configuration again.
      R.ConfigApplied = 0;
      R.ForcedTrigger = 0;
    }
    OnUi([this] { fObserver.TriggerSeen(); });
    if (!CaptureDelayPhase()) return;
    Say("Filling post-trigger buffer...");
    if (!WaitFor(kComplete)) return;
    if (!Transfer()) return;
    Present();
    if (isInterruptionRequested()) return;
  }
}

// Each cycle sends changed thresholds before starting. If no trigger comes within one buffer time,
// the trigger is forced. The timeout is BuffLength divided by the clock rate, in milliseconds
// rounded: 10,000 samples at 1,000,000 per second gives 10 ms. A zero rate gives a timeout of 0,
// so forcing begins once any time has elapsed.
void TAutoThread::Body() {
  if (!BeginCycles()) return;
  for (;;) {
    if (!NextCycle()) return;
    if (R.ThresholdApplied == 0) SetThreshold();
    R.Lib.StartCapture();
    Say("Filling pre-trigger buffer...");
    if (!WaitFor(kPreTriggerFilled)) return;
    Say(WaitingText());
    double rate = R.Lib.GetClockItems(0x200 + fS.SamplingRate);
    double ms = rate > 0 ? fS.BuffLength / rate * 1000.0 : 0;
    const qint64 timeout = static_cast<qint64>(std::floor(ms + 0.5));
    QElapsedTimer clock;
    clock.start();
    // No trigger within one buffer time: force it, on every pass until it comes.
    for (;;) {
      uint8_t status = R.Lib.ReadStatus();
      if (isInterruptionRequested()) {
        R.Lib.StopCapture();
        return;
      }
      if (status & kTriggered) break;
      if (InstrumentLost()) {
        Fail();
        return;
      }
      if (clock.elapsed() > timeout) {
        Say("Triggered.");
        R.Lib.ForceTrigger();
      }
      QThread::yieldCurrentThread();
    }
    Say("Filling post-trigger buffer...");
    if (!WaitFor(kComplete)) return;
    if (!Transfer()) return;
    Present();
    if (isInterruptionRequested()) return;
  }
}
