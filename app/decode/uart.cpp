// Asynchronous serial: a start edge, bits read at their centres, parity and
// stop bits checked. The line is searched from one start edge to the next;
// between characters nothing is looked at sample by sample.
#include "decode_internal.h"

#include <algorithm>
#include <cmath>

namespace velkdecode {

namespace {

constexpr double kStandardBauds[] = {110,    300,    600,    1200,   2400,   4800,   9600,
                                     14400,  19200,  28800,  38400,  57600,  76800,  115200,
                                     128000, 230400, 250000, 256000, 460800, 500000, 921600,
                                     1e6,    1.5e6,  2e6,    3e6,    4e6,    5e6,    1e7};

// The pulses looked at for the estimate: enough for any line with traffic,
// few enough that the estimate costs nothing next to the decoding.
constexpr size_t kEstimatePulses = 4096;

struct TEstimate {
  double widthSamples = 0; // the shortest stable pulse; 0: no pulse seen
  size_t pulses = 0;
};

// The shortest pulse that is stable: at least two pulses (or the only one),
// and at least one in fifty, within 20 % of it, so that glitches do not set
// the rate.
TEstimate ShortestPulse(const TCaptureView &v, uint32_t bit) {
  std::vector<uint32_t> widths;
  size_t i = NextChange(v.words, v.count, 1, bit, v.words[0]);
  while (i < v.count && widths.size() < kEstimatePulses) {
    const size_t next = NextChange(v.words, v.count, i + 1, bit, v.words[i]);
    if (next >= v.count) break; // the last run has no end
    widths.push_back(static_cast<uint32_t>(std::min<size_t>(next - i, UINT32_MAX)));
    i = next;
  }
  TEstimate e;
  e.pulses = widths.size();
  if (widths.empty()) return e;
  std::sort(widths.begin(), widths.end());
  const size_t need = widths.size() == 1 ? 1 : std::max<size_t>(2, widths.size() / 50);
  for (size_t k = 0; k < widths.size(); ++k) {
    const double limit = widths[k] * 1.2;
    size_t j = k;
    double sum = 0;
    while (j < widths.size() && widths[j] <= limit)
      sum += widths[j++];
    if (j - k >= need) {
      e.widthSamples = sum / static_cast<double>(j - k);
      return e;
    }
  }
  e.widthSamples = widths.front();
  return e;
}

double SnapBaud(double baud) {
  for (double b : kStandardBauds)
    if (std::fabs(baud - b) <= b * 0.04) return b;
  return std::round(baud);
}

} // namespace

void DecodeUart(const TCaptureView &v, const TUartSettings &s, TSink &out) {
  const int64_t lastSample = static_cast<int64_t>(v.count) - 1;
  if (v.sampleRate <= 0) {
    out.Add(0, lastSample, kUartRowErrors, TKind::NoTimeBase, 0, 0, true);
    return;
  }
  const uint32_t bit = 1u << s.channel;
  const uint32_t idle = s.inverted ? 0 : bit; // the idle (mark) level as a word
  const uint32_t active = idle ^ bit;

  const TEstimate est = ShortestPulse(v, bit);
  double baud = s.baud;
  bool suspect = false;
  size_t characters = 0, faulty = 0;
  const size_t firstAnnotation = out.Size();
  auto Mismatch = [&] {
    out.Truncate(firstAnnotation);
    const size_t firstEdge = NextChange(v.words, v.count, 1, bit, v.words[0]);
    out.Add(static_cast<int64_t>(std::min<size_t>(firstEdge, v.count - 1)), lastSample,
            kUartRowErrors, TKind::UartBaudMismatch,
            static_cast<uint64_t>(SnapBaud(v.sampleRate / est.widthSamples)),
            static_cast<uint32_t>(std::min(baud, 4e9)), true);
  };
  if (baud <= 0) {
    if (est.widthSamples <= 0) return; // a line without pulses carries nothing
    baud = SnapBaud(v.sampleRate / est.widthSamples);
    out.Add(0, 0, kUartRowData, TKind::UartBaud, static_cast<uint64_t>(baud));
  } else if (est.widthSamples > 0) {
    // A wrong rate says so instead of decoding garbage. Pulses shorter than
    // a bit mean a faster line. Pulses that are not whole bits, or no pulse
    // of one bit on a busy line, make the rate suspect: it is taken as wrong
    // when at least a quarter of the characters then come out faulty.
    const double ratio = est.widthSamples / (v.sampleRate / baud);
    const bool fraction = ratio >= 0.8 && std::fabs(ratio - std::round(ratio)) > 0.25;
    suspect = fraction || (ratio >= 1.75 && est.pulses >= 16);
    if (ratio < 0.8) {
      Mismatch();
      return;
    }
  }
  const double spb = v.sampleRate / baud;
  if (spb < 3) {
    out.Add(0, lastSample, kUartRowErrors, TKind::RateTooLow,
            static_cast<uint64_t>(std::max(0.0, spb * 100)), 0, true);
    return;
  }
  const int parityBits = s.parity == TParity::None ? 0 : 1;
  const int frameBits = 1 + s.dataBits + parityBits; // start, data, parity
  const double stopBits = s.stopHalves / 2.0;
  const uint32_t *w = v.words;
  auto at = [&](double bitPos, size_t start) { return start + static_cast<size_t>(bitPos * spb); };
  auto isActive = [&](size_t i) { return (w[i] & bit) == active; };

  // A character is taken only after the line has been idle once.
  size_t pos = NextChange(w, v.count, 0, bit, active);
  while (pos < v.count) {
    const size_t start = NextChange(w, v.count, pos, bit, idle);
    if (start >= v.count) break;
    const size_t end = at(frameBits + stopBits, start); // one past the frame
    if (end > v.count) break;                           // the last character is cut off
    if (!isActive(at(0.5, start))) {
      // A glitch, not a start bit: on to the next idle sample.
      pos = NextChange(w, v.count, start, bit, active);
      continue;
    }
    uint32_t value = 0;
    int ones = 0;
    bool allActive = true;
    for (int k = 0; k < s.dataBits; ++k) {
      const bool a = isActive(at(1.5 + k, start));
      const uint32_t b = a ? 0 : 1; // data bits: mark (idle) level is 1
      allActive &= a;
      ones += static_cast<int>(b);
      if (s.msbFirst)
        value = value << 1 | b;
      else
        value |= b << k;
    }
    bool parityOk = true;
    if (parityBits) {
      const bool a = isActive(at(0.5 + 1 + s.dataBits, start));
      allActive &= a;
      const int p = a ? 0 : 1;
      switch (s.parity) {
      case TParity::Even:
        parityOk = ((ones + p) & 1) == 0;
        break;
      case TParity::Odd:
        parityOk = ((ones + p) & 1) == 1;
        break;
      case TParity::Mark:
        parityOk = p == 1;
        break;
      case TParity::Space:
        parityOk = p == 0;
        break;
      case TParity::None:
        break;
      }
    }
    const size_t stopCentre = at(frameBits + 0.5, start);
    bool stopOk = !isActive(stopCentre);
    if (s.stopHalves == 4) stopOk &= !isActive(at(frameBits + 1.5, start));
    const int64_t first = static_cast<int64_t>(start), last = static_cast<int64_t>(end) - 1;
    if (allActive && !stopOk) {
      // The line held at the start level for the whole frame: a break, which
      // lasts until the line goes idle again.
      const size_t idleAgain = NextChange(w, v.count, stopCentre, bit, active);
      out.Add(first, static_cast<int64_t>(idleAgain) - 1, kUartRowErrors, TKind::UartBreak, 0, 0,
              true);
      ++characters;
      ++faulty;
      pos = idleAgain;
      continue;
    }
    out.Add(first, last, kUartRowData, TKind::UartData, value, static_cast<uint32_t>(s.dataBits));
    ++characters;
    faulty += !parityOk || !stopOk ? 1 : 0;
    if (!parityOk) {
      const size_t p0 = at(1.0 + s.dataBits, start);
      out.Add(static_cast<int64_t>(p0), static_cast<int64_t>(at(2.0 + s.dataBits, start)) - 1,
              kUartRowErrors, TKind::UartParityError, value, 0, true);
    }
    if (!stopOk) {
      out.Add(static_cast<int64_t>(at(frameBits, start)), last, kUartRowErrors,
              TKind::UartFrameError, value, 0, true);
      // Resynchronise on the next idle level.
      pos = NextChange(w, v.count, stopCentre, bit, active);
    } else {
      pos = stopCentre;
    }
  }
  if (suspect && faulty > 0 && 4 * faulty >= characters) Mismatch();
}

} // namespace velkdecode
