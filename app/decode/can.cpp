// CAN 2.0A/B on one receive line (recessive high unless inverted). A frame
// starts with a dominant edge after an idle bus (11 recessive bits, or the
// start of the record); each bit is read at the sample point, and a recessive
// to dominant edge before the next sample point resynchronises the bit timing.
// Bit stuffing covers start of frame to CRC; CRC-15 covers start of frame to
// the end of the data.
#include "decode_internal.h"

#include <algorithm>
#include <cmath>

namespace velkdecode {

namespace {

class TCanReader {
public:
  TCanReader(const TCaptureView &v, uint32_t bit, uint32_t recessiveWord, double bitTime,
             double samplePoint)
      : w(v.words), n(v.count), fBit(bit), fRecessive(recessiveWord), bt(bitTime),
        sp(samplePoint * bitTime) {}

  bool Recessive(size_t i) const { return (w[i] & fBit) == fRecessive; }

  // The next start of frame at or after `from`: a dominant sample after at
  // least needBits recessive bit times (the record's start counts as idle
  // after one bit). Returns n when there is none; *idleStart: where the
  // recessive run began.
  size_t FindSof(size_t from, double needBits, size_t *idleStart) const {
    size_t i = from;
    while (i < n) {
      const size_t r = Recessive(i) ? i : NextChange(w, n, i, fBit, fRecessive ^ fBit);
      if (r >= n) return n;
      const size_t d = NextChange(w, n, r, fBit, fRecessive);
      if (d >= n) return n;
      const double run = static_cast<double>(d - r);
      if (run >= needBits * bt - 0.5 || (r == 0 && run >= bt)) {
        if (idleStart) *idleStart = r;
        return d;
      }
      i = d;
    }
    return n;
  }

  void Start(size_t sof) {
    fBitStart = static_cast<double>(sof);
    fEdge = 0;
    fSame = 0;
    fLast = -1;
    stuffing = true;
  }

  // One bit on the wire: false at the end of the record.
  bool Raw(int &level, size_t &first, size_t &last) {
    const size_t p = static_cast<size_t>(fBitStart + sp);
    if (p >= n) return false;
    level = Recessive(p) ? 1 : 0;
    const double nominal = fBitStart + bt;
    if (fEdge <= p) fEdge = NextChange(w, n, p + 1, fBit, w[p]);
    double next = nominal;
    if (level == 1 && fEdge < n && static_cast<double>(fEdge) < nominal + sp) next = fEdge;
    first = static_cast<size_t>(fBitStart);
    last = std::max(first, static_cast<size_t>(next) - 1);
    fBitStart = next;
    return true;
  }

  enum TResult { kOk, kEnd, kStuffError };
  // One bit after destuffing.
  TResult Bit(int &level, size_t &first, size_t &last) {
    if (!Raw(level, first, last)) return kEnd;
    if (stuffing && fSame == 5) {
      if (level == fLast) return kStuffError;
      fLast = level;
      fSame = 1;
      if (!Raw(level, first, last)) return kEnd;
    }
    if (level == fLast)
      ++fSame;
    else {
      fLast = level;
      fSame = 1;
    }
    return kOk;
  }

  // Stuffing ends with the CRC sequence, but five equal bits at its end are
  // still followed by a stuff bit.
  TResult EndStuffing(size_t &first, size_t &last) {
    TResult r = kOk;
    if (stuffing && fSame == 5) {
      int level = 0;
      if (!Raw(level, first, last))
        r = kEnd;
      else if (level == fLast)
        r = kStuffError;
    }
    stuffing = false;
    return r;
  }

  bool stuffing = true;

private:
  const uint32_t *w;
  size_t n;
  uint32_t fBit, fRecessive;
  double bt, sp;
  double fBitStart = 0;
  size_t fEdge = 0; // the first change after the last sample point
  int fSame = 0, fLast = -1;
};

} // namespace

void DecodeCan(const TCaptureView &v, const TCanSettings &s, TSink &out) {
  const int64_t lastSample = static_cast<int64_t>(v.count) - 1;
  if (v.sampleRate <= 0) {
    out.Add(0, lastSample, kCanRowErrors, TKind::NoTimeBase, 0, 0, true);
    return;
  }
  const double bt = v.sampleRate / s.bitrate;
  if (bt < 3) {
    out.Add(0, lastSample, kCanRowErrors, TKind::RateTooLow,
            static_cast<uint64_t>(std::max(0.0, bt * 100)), 0, true);
    return;
  }
  const uint32_t bit = 1u << s.channel;
  const uint32_t recessive = s.inverted ? 0 : bit;
  TCanReader rd(v, bit, recessive, bt, s.samplePoint);
  const size_t n = v.count;

  // After an error: an error frame when the line was held dominant for six
  // bits or more around the fault; then the bus must be idle again.
  auto afterError = [&](size_t at) -> size_t {
    size_t runStart = at, runEnd = at;
    if (!rd.Recessive(at)) {
      const size_t back = static_cast<size_t>(13 * bt);
      while (runStart > 0 && at - runStart < back && !rd.Recessive(runStart - 1))
        --runStart;
      runEnd = NextChange(v.words, n, at, bit, recessive ^ bit);
    } else {
      const size_t d = NextChange(v.words, n, at, bit, recessive);
      if (d < n && static_cast<double>(d - at) < 2 * bt) {
        runStart = d;
        runEnd = NextChange(v.words, n, d, bit, recessive ^ bit);
      }
    }
    if (static_cast<double>(runEnd - runStart) >= 5.5 * bt) {
      const size_t delimiterEnd = std::min(n, runEnd + static_cast<size_t>(std::llround(8 * bt)));
      out.Add(static_cast<int64_t>(runStart), static_cast<int64_t>(delimiterEnd) - 1, kCanRowErrors,
              TKind::CanErrorFrame, 0, 0, true);
      return runEnd;
    }
    return at;
  };

  size_t pos = 0;
  double needIdle = 11;
  uint8_t crcBits[128];
  while (pos < n) {
    const size_t sof = rd.FindSof(pos, needIdle, nullptr);
    if (sof >= n) break;
    needIdle = 3; // after a good frame the intermission is enough
    rd.Start(sof);
    size_t crcCount = 0;
    size_t failAt = n;
    size_t fieldFirst = 0, fieldLast = 0;
    // Reads count bits MSB first into value; false on a fault or the record's end.
    auto field = [&](int count, uint64_t &value, bool crc) -> bool {
      value = 0;
      for (int k = 0; k < count; ++k) {
        int level = 0;
        size_t first = 0, last = 0;
        const TCanReader::TResult r = rd.Bit(level, first, last);
        if (r != TCanReader::kOk) {
          if (r == TCanReader::kStuffError) {
            out.Add(static_cast<int64_t>(first), static_cast<int64_t>(last), kCanRowErrors,
                    TKind::CanStuffError, 0, 0, true);
            failAt = first;
          } else {
            failAt = n;
          }
          return false;
        }
        if (k == 0) fieldFirst = first;
        fieldLast = last;
        value = value << 1 | static_cast<uint64_t>(level);
        if (crc && crcCount < sizeof crcBits) crcBits[crcCount++] = static_cast<uint8_t>(level);
      }
      return true;
    };
    // A fixed-form bit that must be recessive.
    auto delimiter = [&]() -> bool {
      uint64_t b = 0;
      if (!field(1, b, false)) return false;
      if (b != 1) {
        out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast), kCanRowErrors,
                TKind::CanFormError, 0, 0, true);
        failAt = fieldFirst;
        return false;
      }
      return true;
    };

    const auto ok = [&]() -> bool {
      uint64_t b = 0, id = 0, idB = 0, rtr = 0, ide = 0, dlc = 0;
      if (!field(1, b, true)) return false;
      out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast), kCanRowFields,
              TKind::CanSof);
      if (!field(11, id, true)) return false;
      size_t idFirst = fieldFirst, idLast = fieldLast;
      if (!field(1, rtr, true)) return false; // RTR, or SRR in an extended frame
      size_t rtrFirst = fieldFirst, rtrLast = fieldLast;
      if (!field(1, ide, true)) return false;
      if (ide) {
        if (!field(18, idB, true)) return false;
        id = id << 18 | idB;
        idLast = fieldLast;
        if (!field(1, rtr, true)) return false;
        rtrFirst = fieldFirst;
        rtrLast = fieldLast;
        if (!field(2, b, true)) return false; // r1, r0
      } else {
        if (!field(1, b, true)) return false; // r0
      }
      out.Add(static_cast<int64_t>(idFirst), static_cast<int64_t>(idLast), kCanRowFields,
              TKind::CanId, id, ide ? 1 : 0);
      out.Add(static_cast<int64_t>(rtrFirst), static_cast<int64_t>(rtrLast), kCanRowFields,
              TKind::CanRtr, rtr);
      if (!field(4, dlc, true)) return false;
      out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast), kCanRowFields,
              TKind::CanDlc, dlc);
      const int bytes = rtr ? 0 : static_cast<int>(std::min<uint64_t>(dlc, 8));
      for (int k = 0; k < bytes; ++k) {
        uint64_t byte = 0;
        if (!field(8, byte, true)) return false;
        out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast), kCanRowFields,
                TKind::CanData, byte);
      }
      const uint16_t computed = CanCrc15(crcBits, crcCount);
      uint64_t crc = 0;
      if (!field(15, crc, false)) return false;
      const bool crcGood = crc == computed;
      out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast), kCanRowFields,
              TKind::CanCrc, crc, computed, !crcGood);
      if (!crcGood)
        out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast), kCanRowErrors,
                TKind::CanCrcError, crc, computed, true);
      {
        size_t first = 0, last = 0;
        const TCanReader::TResult r = rd.EndStuffing(first, last);
        if (r == TCanReader::kEnd) return false;
        if (r == TCanReader::kStuffError) {
          out.Add(static_cast<int64_t>(first), static_cast<int64_t>(last), kCanRowErrors,
                  TKind::CanStuffError, 0, 0, true);
          failAt = first;
          return false;
        }
      }
      if (!delimiter()) return false;
      uint64_t ack = 0;
      if (!field(1, ack, false)) return false;
      out.Add(static_cast<int64_t>(fieldFirst), static_cast<int64_t>(fieldLast),
              ack ? kCanRowErrors : kCanRowFields, ack ? TKind::CanNoAck : TKind::CanAck, 0, 0,
              ack != 0);
      if (!delimiter()) return false;
      uint64_t eof = 0;
      if (!field(7, eof, false)) return false;
      const size_t eofFirst = fieldFirst;
      if (eof != 0x7F) {
        out.Add(static_cast<int64_t>(eofFirst), static_cast<int64_t>(fieldLast), kCanRowErrors,
                TKind::CanFormError, 0, 0, true);
        // The first dominant bit of the end of frame.
        failAt = NextChange(v.words, n, eofFirst, bit, recessive);
        return false;
      }
      out.Add(static_cast<int64_t>(eofFirst), static_cast<int64_t>(fieldLast), kCanRowFields,
              TKind::CanEof);
      out.Add(static_cast<int64_t>(sof), static_cast<int64_t>(fieldLast), kCanRowFrames,
              TKind::CanFrame, id,
              static_cast<uint32_t>(dlc | rtr << 8 | ide << 9 | (crcGood ? 1u : 0u) << 10),
              !crcGood || ack != 0);
      pos = fieldLast + 1;
      return true;
    }();
    if (ok) continue;
    if (failAt >= n) break; // the record ends inside the frame
    pos = afterError(failAt);
    needIdle = 11;
  }
}

} // namespace velkdecode
