// Sample words for the decoder tests: bus waveforms (emulator/protocols.h)
// rendered at a sample rate, and hand-made lines of levels and durations.
#pragma once

#include "decode.h"
#include "protocols.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace decodetest {

// Sample k shows slot floor(k × rate / sampleRate); after the last slot the
// wires keep their last levels for `tail` samples. Wire i goes to channel
// firstChannel + i; other channels hold `others`.
inline std::vector<uint32_t> Render(const velkemu::TWaveform &w, double sampleRate,
                                    int firstChannel, size_t tail = 64, uint32_t others = 0) {
  const size_t slots = w.wires.empty() ? 0 : w.wires[0].size();
  const double perSample = w.rate / sampleRate;
  std::vector<uint32_t> words;
  for (size_t k = 0;; ++k) {
    size_t slot = static_cast<size_t>(std::floor(static_cast<double>(k) * perSample));
    if (slot >= slots) {
      if (tail == 0) break;
      --tail;
      slot = slots - 1;
    }
    uint32_t word = others;
    for (size_t i = 0; i < w.wires.size(); ++i)
      if (w.wires[i][slot]) word |= 1u << (firstChannel + static_cast<int>(i));
    words.push_back(word);
  }
  return words;
}

// One channel as a run of levels.
class TLine {
public:
  explicit TLine(int channel) : fBit(1u << channel) {}
  TLine &Hold(bool level, double samples) {
    fTime += samples;
    while (static_cast<double>(words.size()) < fTime - 1e-9)
      words.push_back(level ? fBit : 0);
    return *this;
  }
  std::vector<uint32_t> words;

private:
  uint32_t fBit;
  double fTime = 0;
};

// A UART frame, idle high: start, data LSB first, optional parity level
// (-1: none), stop bits (in bit times, at stopLevel).
inline void UartFrame(TLine &line, double spb, uint32_t value, int bits, int parityLevel = -1,
                      double stop = 1, bool stopLevel = true) {
  line.Hold(false, spb);
  for (int k = 0; k < bits; ++k)
    line.Hold((value >> k & 1) != 0, spb);
  if (parityLevel >= 0) line.Hold(parityLevel != 0, spb);
  line.Hold(stopLevel, spb * stop);
}

inline velkdecode::TDecodeResult DecodeWords(const std::vector<uint32_t> &words, double rate,
                                             const velkdecode::TDecoderSettings &s) {
  velkdecode::TCaptureView v;
  v.words = words.data();
  v.count = words.size();
  v.sampleRate = rate;
  return velkdecode::Decode(v, s);
}

inline std::vector<const velkdecode::TAnnotation *> OfKind(const velkdecode::TDecodeResult &r,
                                                           velkdecode::TKind kind) {
  std::vector<const velkdecode::TAnnotation *> out;
  for (const velkdecode::TAnnotation &a : r.annotations)
    if (a.kind == kind) out.push_back(&a);
  return out;
}

inline std::vector<uint64_t> Values(const velkdecode::TDecodeResult &r, velkdecode::TKind kind) {
  std::vector<uint64_t> out;
  for (const velkdecode::TAnnotation *a : OfKind(r, kind))
    out.push_back(a->value);
  return out;
}

inline velkdecode::TDecoderSettings Settings(const char *text) {
  velkdecode::TDecoderSettings s;
  std::string error;
  if (!velkdecode::ParseDecoder(text, s, error)) throw std::runtime_error(error);
  return s;
}

} // namespace decodetest
