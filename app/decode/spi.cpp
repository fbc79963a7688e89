// SPI: words shifted on the clock's sampling edge (rising when CPOL equals
// CPHA, falling otherwise), grouped into transfers by chip select when there
// is one. The decoder moves from one change of clock or chip select to the
// next.
#include "decode_internal.h"

namespace velkdecode {

void DecodeSpi(const TCaptureView &v, const TSpiSettings &s, TSink &out) {
  const uint32_t *w = v.words;
  const size_t n = v.count;
  const uint32_t clk = 1u << s.clk;
  const uint32_t cs = s.cs >= 0 ? 1u << s.cs : 0;
  const uint32_t csActive = s.csActiveHigh ? cs : 0;
  const uint32_t mosi = s.mosi >= 0 ? 1u << s.mosi : 0;
  const uint32_t miso = s.miso >= 0 ? 1u << s.miso : 0;
  const uint32_t watch = clk | cs;
  const bool sampleOnRise = s.cpol == s.cpha;
  const int bits = s.wordBits;

  size_t pos = 0;
  while (pos < n) {
    // The start of a transfer: chip select going active (or already active at
    // the first sample), or simply the first sample without chip select.
    size_t begin = pos;
    if (cs) {
      begin = NextChange(w, n, pos, cs, csActive ^ cs);
      if (begin >= n) break;
      const bool clkHigh = (w[begin] & clk) != 0;
      if (clkHigh != s.cpol)
        out.Add(static_cast<int64_t>(begin), static_cast<int64_t>(begin), kSpiRowErrors,
                TKind::SpiClockIdle, clkHigh ? 1 : 0, 0, true);
    } else if ((w[0] & clk ? 1 : 0) != (s.cpol ? 1 : 0)) {
      out.Add(0, 0, kSpiRowErrors, TKind::SpiClockIdle, (w[0] & clk) ? 1 : 0, 0, true);
    }
    uint64_t words = 0;
    int got = 0;
    uint32_t mo = 0, mi = 0;
    size_t wordStart = begin, lastEdge = begin;
    size_t i = begin;
    size_t end = n; // the first sample after the transfer
    while (true) {
      const size_t next = NextChange(w, n, i + 1, watch, w[i]);
      if (next >= n) break;
      const uint32_t word = w[next];
      if (cs && (word & cs) != csActive) {
        end = next;
        break;
      }
      if (((word ^ w[i]) & clk) != 0) {
        const bool rising = (word & clk) != 0;
        if (rising == sampleOnRise) {
          if (got == 0) wordStart = lastEdge;
          const uint32_t o = (word & mosi) ? 1 : 0, in = (word & miso) ? 1 : 0;
          if (s.lsbFirst) {
            mo |= o << got;
            mi |= in << got;
          } else {
            mo = mo << 1 | o;
            mi = mi << 1 | in;
          }
          if (++got == bits) {
            if (mosi)
              out.Add(static_cast<int64_t>(wordStart), static_cast<int64_t>(next), kSpiRowMosi,
                      TKind::SpiMosi, mo, static_cast<uint32_t>(bits));
            if (miso)
              out.Add(static_cast<int64_t>(wordStart), static_cast<int64_t>(next), kSpiRowMiso,
                      TKind::SpiMiso, mi, static_cast<uint32_t>(bits));
            ++words;
            got = 0;
            mo = mi = 0;
          }
        }
        lastEdge = next;
      }
      i = next;
    }
    if (got > 0)
      out.Add(static_cast<int64_t>(wordStart), static_cast<int64_t>(end) - 1, kSpiRowErrors,
              TKind::SpiIncomplete, static_cast<uint64_t>(got), static_cast<uint32_t>(bits), true);
    if (cs)
      out.Add(static_cast<int64_t>(begin), static_cast<int64_t>(end) - 1, kSpiRowTransfers,
              TKind::SpiTransfer, words);
    pos = end;
    if (!cs) break;
  }
}

} // namespace velkdecode
