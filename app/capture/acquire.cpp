/*
 * Moves capture settings from the shared record to the capture library and fills the worker's
 * sample buffers. TakeCaptureSettings copies the record's fields into a TCaptureSettings under
 * ConfigMutex. ApplyCaptureConfig sends such a copy through the library's capture-parameter calls.
 * The two read functions fill the buffers from the instrument or, with no hardware present, with
 * generated signals. After an analog read, the channels that have both samples and a spectrum
 * input are passed to the spectrum hand-over.
 */
#include "acquire.h"

#include "autoevent.h"
#include "spectrum.h"

#include <QDateTime>
#include <QThread>

#include <cmath>
#include <random>

namespace {

// Seeds a new generator from the current time in milliseconds, cut to its low 32 bits, so each
// simulated read gets different noise.
std::mt19937 SeededByTicks() {
  return std::mt19937(static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch()));
}

void HandOverToSpectrum(TVELK &r, uint32_t buffLength, const std::vector<float> &sa,
                        const std::vector<float> &sb) {
  // Each channel goes over only when both its samples and its spectrum copy exist.
  const float *a = !sa.empty() && !r.FFTInputA.empty() ? sa.data() : nullptr;
  const float *b = !sb.empty() && !r.FFTInputB.empty() ? sb.data() : nullptr;
  // n starts at the capture length and shrinks to the shorter of the channels being passed, so the
  // spectrum side never reads past either vector: BuffLength 4096 with sa of 2048 samples gives n
  // = 2048. With neither channel passed, both pointers are null and n stays at buffLength.
  size_t n = buffLength;
  if (a) n = std::min(n, sa.size());
  if (b) n = std::min(n, sb.size());
  HandOverSpectrumInputs(r, a, b, n);
}

} // namespace

// Field-by-field copy under ConfigMutex, so a worker sees one consistent set while the windows
// write. ProbeComp is atomic and read with load. Generation records which SettingsGeneration the
// copy belongs to.
TCaptureSettings TakeCaptureSettings(TVELK &r) {
  std::lock_guard<std::mutex> lock(r.ConfigMutex);
  TCaptureSettings s;
  s.BuffLength = r.BuffLength;
  s.TriggerAt = r.TriggerAt;
  s.CaptureDelay = r.CaptureDelay;
  s.SamplingRate = r.SamplingRate;
  s.TriggerDomain = r.TriggerDomain;
  s.TriggerBeep = r.TriggerBeep;
  s.GainChA = r.GainChA;
  s.GainChB = r.GainChB;
  s.ProbeChA = r.ProbeChA;
  s.ProbeChB = r.ProbeChB;
  s.AnalogThreshold = r.AnalogThreshold;
  s.ThresholdMargin = r.ThresholdMargin;
  s.CouplingChA = r.CouplingChA;
  s.CouplingChB = r.CouplingChB;
  s.ExtTrigMode = r.ExtTrigMode;
  s.ProbeComp = r.ProbeComp.load();
  s.TriggerSource = r.TriggerSource;
  s.AnalogEdgeType = r.AnalogEdgeType;
  s.DigitalThreshold = r.DigitalThreshold;
  s.EdgeSkip = r.EdgeSkip;
  s.TriggerCond = r.TriggerCond;
  s.DigitalEdgeType = r.DigitalEdgeType;
  s.EdgeChannel = r.EdgeChannel;
  // ChPattern is a plain array, so it is copied element by element rather than assigned.
  std::copy(std::begin(r.ChPattern), std::end(r.ChPattern), s.ChPattern);
  s.EdgeCounter = r.EdgeCounter;
  s.EdgeCountType = r.EdgeCountType;
  s.EdgeCounterCh = r.EdgeCounterCh;
  s.ClockSource = r.ClockSource;
  s.ExtStbType = r.ExtStbType;
  s.ExtClkEdge = r.ExtClkEdge;
  s.Generation = r.SettingsGeneration;
  return s;
}

// Takes the copy first and sends that same copy, so the library gets exactly the values returned
// to the caller.
TCaptureSettings ApplyCaptureConfig(TVELK &r) {
  TCaptureSettings s = TakeCaptureSettings(r);
  ApplyCaptureConfig(r, s);
  return s;
}

void ApplyCaptureConfig(TVELK &r, const TCaptureSettings &s) {
  TVelkLib &l = r.Lib;
  // Buffer length, trigger position and capture delay are sent whatever parts the instrument has.
  l.CPBuffers(static_cast<int32_t>(s.BuffLength), static_cast<int32_t>(s.TriggerAt));
  l.CPCaptureDelay(static_cast<int32_t>(s.CaptureDelay));
  if (r.HasAnalog()) {
    // The library converts the trigger level with the stored gain of channel
    // A, so the gains go first: otherwise the first capture after a gain
    // change triggers at the level of the old gain.
    l.CPGain(s.GainChA, s.GainChB);
    l.CPThresholdA(s.AnalogThreshold, s.ThresholdMargin);
    l.CPCoupling(s.CouplingChA, s.CouplingChB);
    l.CPExtTrig(s.ExtTrigMode);
    l.CPProbeComp(s.ProbeComp);
    // The analog trigger and a zero skip count go out only in the analog trigger domain (0); the
    // digital domain (1) sends its own below.
    if (s.TriggerDomain == 0) {
      uint8_t source = s.TriggerSource, edge = s.AnalogEdgeType;
      l.CPTrigger(0, &source, &edge, nullptr, nullptr);
      l.CPSkip(0);
    }
  }
  if (r.HasDigital()) {
    l.CPThresholdD(s.DigitalThreshold);
    l.CPEdgeCounter(s.EdgeCounter ? 1 : 0, s.EdgeCountType, s.EdgeCounterCh);
    if (s.TriggerDomain == 1) {
      uint8_t cond = s.TriggerCond, edge = s.DigitalEdgeType, channel = s.EdgeChannel;
      // A local copy gives a non-const pointer for the library call, since the settings are const
      // here.
      uint8_t pattern[kMaxChannels];
      std::copy(std::begin(s.ChPattern), std::end(s.ChPattern), pattern);
      l.CPTrigger(1, &cond, &edge, &channel, pattern);
      l.CPSkip(s.EdgeSkip);
    }
  }
  // The internal clock (0) sends the sampling-rate index. Any other source sends its strobe type
  // and clock edge instead.
  if (s.ClockSource == 0)
    l.CPSampling(0, s.SamplingRate, 0);
  else
    l.CPSampling(s.ClockSource, static_cast<int8_t>(s.ExtStbType),
                 static_cast<uint8_t>(static_cast<int8_t>(s.ExtClkEdge)));
  // CPSet comes after every parameter call.
  l.CPSet();
}

void ReadAnalogData(TVELK &r, const TCaptureSettings &s, std::vector<float> &sa,
                    std::vector<float> &sb) {
  // Empty vectors are passed as null, so that channel is not read.
  if (r.HardwarePresent) {
    r.Lib.GetDataA(sa.empty() ? nullptr : sa.data(), sb.empty() ? nullptr : sb.data());
  } else {
    // The simulated scale factors come from the library's item tables, indexed by the sampling
    // rate and each channel's gain.
    const double g = r.Lib.GetConfigItems(0x200);
    const double f = r.Lib.GetClockItems(0x200 + s.SamplingRate);
    const double ga = r.Lib.GetGainItems(0x200 + s.GainChA);
    const double gb = r.Lib.GetGainItems(0x200 + s.GainChB);
    // n is capped at BufferCapacity, and the loops also stop at each vector's size.
    const size_t n = std::min<size_t>(s.BuffLength, r.BufferCapacity);
    std::mt19937 random = SeededByTicks();
    std::uniform_int_distribution<int> noise(0, 100);
    const double twoPi = 2.0 * M_PI;
    // A 5000 mV sine with a 100 mV ripple and up to 100 mV of noise on A, a
    // 3300 mV sine on B, whatever the clock (periods scale with it).
    if (!sa.empty() && ga > 0 && f > 0)
      for (size_t i = 0; i < n && i < sa.size(); ++i)
        sa[i] = static_cast<float>(std::sin(i * twoPi / (f * 1e-5)) * (g * 5000 / ga) +
                                   std::sin(i * twoPi / (f * 2.5e-7) + M_PI) * (g * 100 / ga) +
                                   noise(random) * g / ga);
    // Channel B is generated only when the record has it. The gain and clock checks keep the
    // divisions off zero.
    if (r.HasChannelB && !sb.empty() && gb > 0 && f > 0)
      for (size_t i = 0; i < n && i < sb.size(); ++i)
        sb[i] = static_cast<float>(std::sin(i * twoPi / (f * 3.000030000300003e-5) + M_PI / 4) *
                                       (g * 3300 / gb) +
                                   noise(random) * g / gb);
    // The pause slows each simulated read by 20 ms, which also paces SimulateUntilStopped's loop.
    QThread::msleep(20);
  }
  // Both the instrument path and the simulated path end with the spectrum hand-over.
  HandOverToSpectrum(r, s.BuffLength, sa, sb);
}

// An empty buffer means the logic part is not read, so nothing is done.
void ReadDigitalData(TVELK &r, const TCaptureSettings &s, std::vector<uint32_t> &buffer) {
  if (buffer.empty()) return;
  if (r.HardwarePresent) {
    r.Lib.GetDataD(buffer.data());
    return;
  }
  std::mt19937 random = SeededByTicks();
  // k is drawn once per read, from 0 to 9.
  const uint32_t k = std::uniform_int_distribution<uint32_t>(0, 9)(random);
  std::uniform_int_distribution<uint32_t> bit(0, 1);
  const size_t n = std::min<size_t>(s.BuffLength, buffer.size());
  for (size_t i = 0; i < n; ++i) {
    // A binary counter that advances every 4 samples on the first 16 channels.
    uint32_t word = static_cast<uint32_t>(i >> 2) & 0xFFFF;
    if (r.DigitalChannelCount > 16) {
      // Because k + 1 is never zero, channel 16 is high exactly where (i / 2) % 5 is 0: samples 0,
      // 1, 10, 11, 20, 21 and so on.
      if (((i / 2) % 5) * (k + 1) == 0) word |= 1u << 16;
      // Channels 17 up to the channel count, below 32, get a random bit each.
      for (int c = 17; c < r.DigitalChannelCount && c < 32; ++c)
        word |= bit(random) << c;
    }
    buffer[i] = word;
  }
  QThread::msleep(20);
}
