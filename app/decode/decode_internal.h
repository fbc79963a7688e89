// What the decoders share: edge-to-edge scanning and the annotation sink.
#pragma once

#include "decode.h"

#include <algorithm>

namespace velkdecode {

// First index i >= from with (words[i] ^ ref) & mask != 0, or count when the
// watched channels keep ref's levels to the end. Blocks of 16 words are ORed
// together first, which the compiler turns into vector code: an idle line costs
// a fraction of a nanosecond per sample.
inline size_t NextChange(const uint32_t *words, size_t count, size_t from, uint32_t mask,
                         uint32_t ref) {
  size_t i = from;
  ref &= mask;
  while (i + 16 <= count) {
    uint32_t acc = 0;
    for (size_t k = 0; k < 16; ++k)
      acc |= (words[i + k] & mask) ^ ref;
    if (acc) break;
    i += 16;
  }
  for (; i < count; ++i)
    if (((words[i] & mask) ^ ref) != 0) return i;
  return count;
}

class TSink {
public:
  // count: the record's length; spans are kept inside it (a bit's time may
  // run past the last sample).
  TSink(std::vector<TAnnotation> &out, size_t count)
      : fOut(out), fLast(count ? static_cast<int64_t>(count) - 1 : 0) {}
  void Add(int64_t first, int64_t last, uint8_t row, TKind kind, uint64_t value = 0,
           uint32_t extra = 0, bool error = false) {
    TAnnotation a;
    a.first = std::clamp<int64_t>(first, 0, fLast);
    a.last = std::clamp<int64_t>(last, a.first, fLast);
    a.value = value;
    a.extra = extra;
    a.kind = kind;
    a.row = row;
    a.error = error ? 1 : 0;
    fOut.push_back(a);
  }

  size_t Size() const { return fOut.size(); }
  // Drops what was added since Size() was count.
  void Truncate(size_t count) { fOut.resize(std::min(count, fOut.size())); }

private:
  std::vector<TAnnotation> &fOut;
  int64_t fLast;
};

void DecodeUart(const TCaptureView &v, const TUartSettings &s, TSink &out);
void DecodeSpi(const TCaptureView &v, const TSpiSettings &s, TSink &out);
void DecodeI2c(const TCaptureView &v, const TI2cSettings &s, TSink &out);
void DecodeCan(const TCaptureView &v, const TCanSettings &s, TSink &out);
void DecodeOneWire(const TCaptureView &v, const TOneWireSettings &s, TSink &out);

// Rows.
constexpr uint8_t kUartRowData = 0, kUartRowErrors = 1;
constexpr uint8_t kSpiRowMosi = 0, kSpiRowMiso = 1, kSpiRowTransfers = 2, kSpiRowErrors = 3;
constexpr uint8_t kI2cRowEvents = 0, kI2cRowErrors = 1;
constexpr uint8_t kCanRowFields = 0, kCanRowFrames = 1, kCanRowErrors = 2;
constexpr uint8_t kOwRowEvents = 0, kOwRowBits = 1, kOwRowErrors = 2;

} // namespace velkdecode
