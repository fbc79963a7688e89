// 1-Wire: every event starts with the line pulled low, so the decoder moves
// from one low pulse to the next and sorts them by length: a reset (then a
// presence pulse from the devices, or its absence), a 0 bit (long) or a 1 bit
// (short). Bits make bytes LSB first; the first byte after a reset is a ROM
// command, and Read ROM, Match ROM and Search ROM carry the 64-bit ROM code,
// whose last byte is the CRC-8 of the first seven.
#include "decode_internal.h"

#include <algorithm>
#include <cmath>

namespace velkdecode {

namespace {

struct TTiming {
  double resetMin;     // µs: a low pulse at least this long is a reset
  double sampleAt;     // µs: a bit is 0 when the line is still low here
  double bitMax;       // µs: the longest 0 bit
  double presenceWait; // µs: the presence pulse starts within this after the reset
  double presenceMin;  // µs: and lasts at least this long
  double slot;         // µs: a time slot, for the span of a bit
};

constexpr TTiming kStandard{400, 15, 130, 75, 30, 60};
constexpr TTiming kOverdrive{40, 2, 20, 10, 4, 6};

enum class TState { Idle, Command, RomCode, Search, Data };

} // namespace

void DecodeOneWire(const TCaptureView &v, const TOneWireSettings &s, TSink &out) {
  const int64_t lastSample = static_cast<int64_t>(v.count) - 1;
  if (v.sampleRate <= 0) {
    out.Add(0, lastSample, kOwRowErrors, TKind::NoTimeBase, 0, 0, true);
    return;
  }
  const double perUs = v.sampleRate / 1e6;
  // Overdrive's 2 µs sampling point needs samples at least every half microsecond.
  const double needed = (s.overdrive ? kOverdrive : kStandard).sampleAt / 4;
  if (perUs * needed < 1) {
    out.Add(0, lastSample, kOwRowErrors, TKind::RateTooLow,
            static_cast<uint64_t>(std::max(0.0, perUs * needed * 4 * 100)), 2, true);
    return;
  }
  const uint32_t *w = v.words;
  const size_t n = v.count;
  const uint32_t bit = 1u << s.channel;
  bool overdrive = s.overdrive;
  TState state = TState::Idle;
  int bits = 0;
  uint64_t acc = 0; // bits of a byte, or of the ROM code
  size_t byteStart = 0, codeStart = 0;
  int codeBytes = 0;
  uint64_t code = 0;
  int triplet = 0; // search: position in the id / complement / direction triplet
  int searchBits = 0;

  auto us = [&](size_t samples) { return static_cast<double>(samples) / perUs; };

  // A reading starts only once the line is high.
  size_t pos = NextChange(w, n, 0, bit, 0);
  while (pos < n) {
    const size_t fall = NextChange(w, n, pos, bit, bit);
    if (fall >= n) break;
    const size_t rise = NextChange(w, n, fall, bit, 0);
    if (rise >= n) break; // the record ends while the line is low
    const TTiming &t = overdrive ? kOverdrive : kStandard;
    const double low = us(rise - fall);
    pos = rise;
    if (low >= t.resetMin) {
      // A standard-length reset takes every device back to standard speed.
      if (overdrive && !s.overdrive && low >= kStandard.resetMin) overdrive = false;
      out.Add(static_cast<int64_t>(fall), static_cast<int64_t>(rise) - 1, kOwRowEvents,
              TKind::OwReset);
      const TTiming &pt = overdrive ? kOverdrive : kStandard;
      const size_t pFall = NextChange(w, n, rise, bit, bit);
      const size_t pRise = pFall < n ? NextChange(w, n, pFall, bit, 0) : n;
      if (pFall < n && pRise < n && us(pFall - rise) <= pt.presenceWait &&
          us(pRise - pFall) >= pt.presenceMin) {
        out.Add(static_cast<int64_t>(pFall), static_cast<int64_t>(pRise) - 1, kOwRowEvents,
                TKind::OwPresence);
        pos = pRise;
      } else {
        const size_t end =
            std::min(n, rise + static_cast<size_t>(std::ceil(pt.presenceWait * perUs)));
        out.Add(static_cast<int64_t>(rise), static_cast<int64_t>(end) - 1, kOwRowErrors,
                TKind::OwNoPresence, 0, 0, true);
      }
      state = TState::Command;
      bits = 0;
      acc = 0;
      continue;
    }
    if (low > t.bitMax) {
      out.Add(static_cast<int64_t>(fall), static_cast<int64_t>(rise) - 1, kOwRowErrors,
              TKind::OwTiming, static_cast<uint64_t>(low * 1000), 0, true);
      continue;
    }
    if (state == TState::Idle) continue; // bits before the first reset mean nothing
    const uint64_t b = low >= t.sampleAt ? 0 : 1;
    const size_t slotEnd =
        std::max(rise, fall + static_cast<size_t>(t.slot * perUs)); // one past the bit
    out.Add(static_cast<int64_t>(fall), static_cast<int64_t>(slotEnd) - 1, kOwRowBits, TKind::OwBit,
            b);
    if (state == TState::Search) {
      // Triplets: the id bit, its complement (both from the devices), then
      // the direction the master writes, which is the ROM code's bit.
      if (searchBits == 0 && triplet == 0) codeStart = fall;
      if (triplet == 2) code |= b << searchBits++;
      triplet = (triplet + 1) % 3;
      if (searchBits == 64) {
        const uint8_t *bytes = nullptr;
        uint8_t raw[8];
        for (int k = 0; k < 8; ++k)
          raw[k] = static_cast<uint8_t>(code >> (8 * k));
        bytes = raw;
        const uint8_t crc = Crc8Maxim(bytes, 7);
        out.Add(static_cast<int64_t>(codeStart), static_cast<int64_t>(slotEnd) - 1, kOwRowEvents,
                TKind::OwRomCode, code);
        if (crc != raw[7])
          out.Add(static_cast<int64_t>(codeStart), static_cast<int64_t>(slotEnd) - 1, kOwRowErrors,
                  TKind::OwCrcError, raw[7], crc, true);
        state = TState::Data;
      }
      continue;
    }
    if (bits == 0) byteStart = fall;
    acc |= b << bits;
    if (++bits < 8) continue;
    const uint64_t byte = acc & 0xFF;
    bits = 0;
    acc = 0;
    const int64_t first = static_cast<int64_t>(byteStart), last = static_cast<int64_t>(slotEnd) - 1;
    switch (state) {
    case TState::Command:
      out.Add(first, last, kOwRowEvents, TKind::OwRomCommand, byte);
      if (byte == 0x33 || byte == 0x55 || byte == 0x69) {
        state = TState::RomCode;
        codeBytes = 0;
        code = 0;
      } else if (byte == 0xF0 || byte == 0xEC) {
        state = TState::Search;
        searchBits = 0;
        triplet = 0;
        code = 0;
      } else {
        state = TState::Data;
      }
      if ((byte == 0x3C || byte == 0x69) && !overdrive) {
        overdrive = true;
        out.Add(last, last, kOwRowEvents, TKind::OwOverdrive);
      }
      break;
    case TState::RomCode:
      if (codeBytes == 0) codeStart = byteStart;
      code |= byte << (8 * codeBytes);
      if (++codeBytes == 8) {
        uint8_t raw[8];
        for (int k = 0; k < 8; ++k)
          raw[k] = static_cast<uint8_t>(code >> (8 * k));
        const uint8_t crc = Crc8Maxim(raw, 7);
        out.Add(static_cast<int64_t>(codeStart), last, kOwRowEvents, TKind::OwRomCode, code);
        if (crc != raw[7])
          out.Add(static_cast<int64_t>(codeStart), last, kOwRowErrors, TKind::OwCrcError, raw[7],
                  crc, true);
        state = TState::Data;
      }
      break;
    default:
      out.Add(first, last, kOwRowEvents, TKind::OwData, byte);
      break;
    }
  }
}

} // namespace velkdecode
