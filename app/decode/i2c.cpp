// I2C: start and stop (SDA changing while SCL is high), bits read on SCL's
// rising edge, bytes of eight bits with the ninth as ACK (0) or NACK (1). The
// first byte after a start is the address; 11110xx starts a 10-bit address.
// The decoder moves from one change of SCL or SDA to the next.
#include "decode_internal.h"

#include <algorithm>

namespace velkdecode {

void DecodeI2c(const TCaptureView &v, const TI2cSettings &s, TSink &out) {
  const uint32_t *w = v.words;
  const size_t n = v.count;
  const uint32_t scl = 1u << s.scl, sda = 1u << s.sda;
  const uint32_t watch = scl | sda;

  bool inTransfer = false;
  bool busKnown = false;    // a start or stop was seen
  int bits = 0;             // bits of the current byte, ACK included (0..9)
  uint32_t acc = 0;         // the byte's bits so far
  int byteIndex = 0;        // bytes since the last start
  bool reading = false;     // the address said R
  bool tenBitWrite = false; // a 10-bit address's second byte follows
  uint32_t tenBitHigh = 0;
  size_t tenBitStart = 0;
  uint32_t lastTenBit = 0xFFFFFFFF;
  bool addressByte = false; // the byte just received was an address
  size_t byteStart = 0, ackRise = 0;
  size_t lastFall = 0, lastRise = 0;
  bool haveFall = false, haveHigh = false;
  size_t highTime = 0;
  uint64_t collisions = 0;
  size_t firstCollision = 0;
  int pendingAck = -1; // the 9th bit's level until SCL falls
  bool pendingAddress = false;

  // SCL rises once before every stop and repeated start, so a single bit
  // before one is the condition's own clock, not a cut-off byte.
  auto emitIncomplete = [&](size_t at) {
    if (inTransfer && bits > 1 && bits < 9)
      out.Add(static_cast<int64_t>(byteStart), static_cast<int64_t>(at) - 1, kI2cRowErrors,
              TKind::I2cIncomplete, static_cast<uint64_t>(bits), 0, true);
  };

  size_t i = 0;
  while (true) {
    const size_t next = NextChange(w, n, i + 1, watch, w[i]);
    if (next >= n) break;
    const uint32_t before = w[i], now = w[next];
    const uint32_t changed = (before ^ now) & watch;
    i = next;
    if (changed == watch) {
      // Both lines changed between two samples: which came first is lost.
      // SCL rising takes the new SDA (data is set up before the clock), SCL
      // falling ignores the SDA change (data changes after the clock). The
      // second is the usual sight of a short data hold time and reads right
      // inside a transfer; a rising clock with SDA moving could as well have
      // been a start or a stop, and both lines falling from an idle bus could
      // have been a start: those are reported. (Before the first start or
      // stop the decoder does not know whether the bus is idle.)
      const bool idleBefore = busKnown && !inTransfer && (before & watch) == watch;
      if ((now & scl) != 0 || idleBefore)
        if (collisions++ == 0) firstCollision = next;
    }
    if (changed & scl) {
      const bool rising = (now & scl) != 0;
      if (rising) {
        lastRise = next;
        // A low time far beyond the last high time: the clock was stretched.
        if (inTransfer && haveFall && haveHigh) {
          const size_t low = next - lastFall;
          if (low > 3 * highTime && low > highTime + 4)
            out.Add(static_cast<int64_t>(lastFall), static_cast<int64_t>(next) - 1, kI2cRowEvents,
                    TKind::I2cStretch, low);
        }
        if (!inTransfer) continue;
        const uint32_t b = (now & sda) ? 1 : 0;
        if (bits < 8) {
          if (bits == 0) byteStart = next;
          acc = acc << 1 | b;
          ++bits;
        } else if (bits == 8) {
          ackRise = next;
          pendingAck = static_cast<int>(b);
          bits = 9;
        }
      } else {
        if (lastRise > 0) {
          highTime = next - lastRise;
          haveHigh = true;
        }
        lastFall = next;
        haveFall = true;
        if (!inTransfer) continue;
        if (bits == 8 && pendingAck < 0) {
          // The byte is complete: the address or a data byte.
          const int64_t first = static_cast<int64_t>(byteStart),
                        last = static_cast<int64_t>(next) - 1;
          pendingAddress = false;
          if (byteIndex == 0) {
            reading = (acc & 1) != 0;
            if ((acc & 0xF8) == 0xF0) {
              tenBitHigh = acc >> 1 & 3;
              if (!reading) {
                tenBitWrite = true; // the low 8 bits follow
                tenBitStart = byteStart;
              } else {
                const uint32_t full =
                    (lastTenBit >> 8) == tenBitHigh ? lastTenBit : tenBitHigh << 8;
                out.Add(first, last, kI2cRowEvents, TKind::I2cAddress, full, 3);
                pendingAddress = true;
              }
            } else {
              out.Add(first, last, kI2cRowEvents, TKind::I2cAddress, acc >> 1, reading ? 1 : 0);
              pendingAddress = true;
            }
          } else if (byteIndex == 1 && tenBitWrite) {
            lastTenBit = tenBitHigh << 8 | acc;
            // The 10-bit address spans both address bytes.
            out.Add(static_cast<int64_t>(tenBitStart), last, kI2cRowEvents, TKind::I2cAddress,
                    lastTenBit, 2);
            tenBitWrite = false;
            pendingAddress = true;
          } else {
            out.Add(first, last, kI2cRowEvents, TKind::I2cData, acc, reading ? 1 : 0);
          }
          addressByte = pendingAddress;
          ++byteIndex;
        } else if (bits == 9 && pendingAck >= 0) {
          const bool nack = pendingAck != 0;
          // A NACK to an address: nobody answered.
          out.Add(static_cast<int64_t>(ackRise), static_cast<int64_t>(next) - 1, kI2cRowEvents,
                  nack ? TKind::I2cNack : TKind::I2cAck, 0, 0, nack && addressByte);
          bits = 0;
          acc = 0;
          pendingAck = -1;
        }
      }
      continue;
    }
    // SDA alone changed while SCL is high: start or stop.
    if ((now & scl) == 0) continue;
    const bool falling = (now & sda) == 0;
    if (falling) {
      emitIncomplete(next);
      out.Add(static_cast<int64_t>(next), static_cast<int64_t>(next), kI2cRowEvents,
              inTransfer ? TKind::I2cRepeatedStart : TKind::I2cStart);
      inTransfer = true;
    } else {
      if (!inTransfer) continue;
      emitIncomplete(next);
      out.Add(static_cast<int64_t>(next), static_cast<int64_t>(next), kI2cRowEvents,
              TKind::I2cStop);
      inTransfer = false;
    }
    busKnown = true;
    bits = 0;
    acc = 0;
    byteIndex = 0;
    pendingAck = -1;
    tenBitWrite = false;
    addressByte = false;
    haveHigh = false; // the stretch reference restarts with the transfer
  }
  if (collisions > 0)
    out.Add(static_cast<int64_t>(firstCollision), static_cast<int64_t>(firstCollision),
            kI2cRowErrors, TKind::RateTooLow, collisions, 1, true);
}

} // namespace velkdecode
