// CAN frames (fields, CRC, ACK, stuff errors and error frames, bit timing
// drift) and 1-Wire exchanges (reset, presence, ROM commands and codes).
#include "decode_support.h"

#include <gtest/gtest.h>

using namespace decodetest;
using velkdecode::TKind;

namespace {

// Collects, in annotation order, the kinds of error annotations on the protocol's last row; errors
// on other rows are not counted.
std::vector<TKind> Errors(const velkdecode::TDecodeResult &r) {
  std::vector<TKind> out;
  for (const auto &a : r.annotations)
    if (a.error && a.row == velkdecode::RowCount(r.protocol) - 1) out.push_back(a.kind);
  return out;
}

// Only wire 0 is extended, and from's rate is not looked at. Callers therefore join single-wire
// waveforms of the same rate, as the overdrive test does after stretching the standard part to
// 4e6.
void Append(velkemu::TWaveform &to, const velkemu::TWaveform &from) {
  to.wires[0].insert(to.wires[0].end(), from.wires[0].begin(), from.wires[0].end());
}

} // namespace

TEST(Can, FramesAndTheirFields) {
  struct TCase {
    const char *name;
    uint32_t id;
    bool extended, rtr;
    std::vector<uint8_t> data;
  };
  const TCase cases[] = {
      {"standard, 5 bytes", 0x222, false, false, {0x01, 0x02, 0x03, 0x04, 0x05}},
      {"standard, bytes that need stuffing", 0x7FF, false, false, {0x00, 0xFF, 0x00, 0xFF}},
      {"extended, 8 bytes", 0x12345678, true, false, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"standard remote frame", 0x0F0, false, true, {}},
      {"extended remote frame with DLC 2", 0x1ABCDEF, true, true, {0, 0}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Rendering at 4 MHz gives 32 samples per 125 kbit/s bit, with the bus on channel 3.
    const auto w = velkemu::CanWaveform(125e3, c.id, c.extended, c.rtr, c.data);
    const auto r = DecodeWords(Render(w, 4e6, 3), 4e6, Settings("can:ch=3,bitrate=125000"));
    EXPECT_TRUE(Errors(r).empty());
    EXPECT_EQ(Values(r, TKind::CanId), std::vector<uint64_t>{c.id});
    EXPECT_EQ(Values(r, TKind::CanRtr), std::vector<uint64_t>{c.rtr ? 1u : 0u});
    // The DLC equals the data size even for the remote frame with DLC 2, whose bytes must not be
    // reported as data.
    EXPECT_EQ(Values(r, TKind::CanDlc), std::vector<uint64_t>{c.data.size()});
    EXPECT_EQ(Values(r, TKind::CanData), c.rtr
                                             ? std::vector<uint64_t>{}
                                             : std::vector<uint64_t>(c.data.begin(), c.data.end()));
    const auto crc = OfKind(r, TKind::CanCrc);
    ASSERT_EQ(crc.size(), 1u);
    // For an error-free frame, the CRC annotation carries equal value and extra.
    EXPECT_EQ(crc[0]->value, crc[0]->extra);
    EXPECT_EQ(OfKind(r, TKind::CanAck).size(), 1u);
    EXPECT_EQ(OfKind(r, TKind::CanEof).size(), 1u);
    const auto frame = OfKind(r, TKind::CanFrame);
    ASSERT_EQ(frame.size(), 1u);
    // The frame annotation begins where the start-of-frame annotation begins.
    EXPECT_EQ(frame[0]->first, OfKind(r, TKind::CanSof)[0]->first);
    // Bit 9 of the frame's extra tells the extended form from the standard one.
    EXPECT_EQ(frame[0]->extra >> 9 & 1, c.extended ? 1u : 0u);
  }
}

TEST(Can, FaultsOnTheBus) {
  const std::vector<uint8_t> data{0x11, 0x22, 0x33};
  const auto good = velkemu::CanWaveform(125e3, 0x123, false, false, data);

  // A wrong CRC, and a frame nobody acknowledged.
  auto bad = velkemu::CanWaveform(125e3, 0x123, false, false, data, 0x0001);
  auto unacked = good;
  // Setting this one slot to 1, the recessive level, is what turns the good frame into the no-ACK
  // case.
  unacked.wires[0][unacked.wires[0].size() - 13] = 1;
  // Twelve dominant bits inside the identifier: a stuff error, then an error
  // flag; the good frame after it is decoded again.
  auto stuffed = good;
  // Slots 15 to 26 become 0, twelve equal bits in a row, more than the five that bit stuffing
  // allows.
  std::fill(stuffed.wires[0].begin() + 11 + 4, stuffed.wires[0].begin() + 11 + 16, 0);
  // The good frame is appended after the broken one, so decoding must pick up again after the
  // error frame.
  Append(stuffed, good);

  struct TCase {
    const char *name;
    velkemu::TWaveform w;
    std::vector<TKind> errors;
    size_t goodFrames;
  };
  const TCase cases[] = {
      {"CRC error", bad, {TKind::CanCrcError}, 0},
      {"no ACK", unacked, {TKind::CanNoAck}, 0},
      {"stuff error and error frame, then a good frame",
       stuffed,
       {TKind::CanStuffError, TKind::CanErrorFrame},
       1},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    // At 2 MHz, a 125 kbit/s bit spans 16 samples.
    const auto r = DecodeWords(Render(c.w, 2e6, 0), 2e6, Settings("can:ch=0,bitrate=125000"));
    std::vector<TKind> errors = Errors(r);
    // Both lists are sorted, so the test fixes which errors appear but not their order.
    std::sort(errors.begin(), errors.end());
    std::vector<TKind> want = c.errors;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(errors, want);
    size_t goodFrames = 0;
    for (const auto *f : OfKind(r, TKind::CanFrame))
      goodFrames += f->error ? 0 : 1;
    EXPECT_EQ(goodFrames, c.goodFrames);
  }
}

TEST(Can, ResynchronisesOnEdgesWhenTheSenderIsOffRate) {
  // The sender runs 1.5 % slow: over a frame of 100 bits that drifts by more
  // than a bit, which only the resynchronisation on each edge absorbs.
  auto w = velkemu::CanWaveform(125e3, 0x555, false, false, {0xAA, 0x55, 0xF0, 0x0F, 0xCC});
  // Both directions are tried: 0.985 makes the sender slow and 1.015 fast, each drifting 1.5 bits
  // over 100.
  for (double factor : {0.985, 1.015}) {
    velkemu::TWaveform off = w;
    off.rate = 125e3 * factor;
    const auto r =
        DecodeWords(Render(off, 4e6, 0), 4e6, Settings("can:ch=0,bitrate=125000,sample_point=70"));
    EXPECT_TRUE(Errors(r).empty()) << factor;
    EXPECT_EQ(Values(r, TKind::CanData), (std::vector<uint64_t>{0xAA, 0x55, 0xF0, 0x0F, 0xCC}));
  }
}

TEST(OneWire, RomCodeCrcMatchesTheKnownExample) {
  const uint8_t rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
  // Crc8Maxim over the first seven code bytes must give the code's eighth byte.
  EXPECT_EQ(velkdecode::Crc8Maxim(rom, 7), 0xA2);
}

TEST(OneWire, ResetsPresenceAndRomCommands) {
  std::vector<uint8_t> rom{0x28, 0xFF, 0x4C, 0x0A, 0x91, 0x16, 0x04};
  rom.push_back(velkdecode::Crc8Maxim(rom.data(), 7));
  uint64_t code = 0;
  // The code is assembled little-endian: rom[0] lands in the low byte and the CRC byte in the top
  // byte.
  for (int k = 7; k >= 0; --k)
    code = code << 8 | rom[static_cast<size_t>(k)];
  std::vector<uint8_t> readRom{0x33};
  readRom.insert(readRom.end(), rom.begin(), rom.end());
  std::vector<uint8_t> badCrc = readRom;
  // Flipping bit 6 of the CRC byte makes the check fail while the first seven bytes stay the same.
  badCrc.back() ^= 0x40;
  std::vector<uint8_t> match{0x55};
  match.insert(match.end(), rom.begin(), rom.end());
  // 0xBE after the code is a function command, reported as OwData.
  match.push_back(0xBE);

  struct TCase {
    const char *name;
    velkemu::TWaveform w;
    std::vector<TKind> events;
    std::vector<TKind> errors;
  };
  const TCase cases[] = {
      {"read ROM",
       velkemu::OneWireWaveform(false, readRom),
       {TKind::OwReset, TKind::OwPresence, TKind::OwRomCommand, TKind::OwRomCode},
       {}},
      {"match ROM and a function command",
       velkemu::OneWireWaveform(false, match),
       {TKind::OwReset, TKind::OwPresence, TKind::OwRomCommand, TKind::OwRomCode, TKind::OwData},
       {}},
      {"a ROM code with a wrong CRC",
       velkemu::OneWireWaveform(false, badCrc),
       {TKind::OwReset, TKind::OwPresence, TKind::OwRomCommand, TKind::OwRomCode},
       {TKind::OwCrcError}},
      {"no device answers the reset",
       velkemu::OneWireWaveform(false, {0xCC, 0x44}, false),
       {TKind::OwReset, TKind::OwRomCommand, TKind::OwData},
       {TKind::OwNoPresence}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = DecodeWords(Render(c.w, 2e6, 5), 2e6, Settings("onewire:ch=5"));
    std::vector<TKind> events;
    // Row 0 events are compared in order, so an extra, missing or reordered step fails.
    for (const auto &a : r.annotations)
      if (a.row == 0) events.push_back(a.kind);
    // The case built with a third argument of false has no OwPresence step and reports
    // OwNoPresence as its one error.
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(Errors(r), c.errors);
    // The code is checked only where no error is expected, since the bad-CRC case carries a
    // different code.
    if (c.errors.empty()) {
      for (const auto *a : OfKind(r, TKind::OwRomCode))
        EXPECT_EQ(a->value, code);
    }
  }
}

TEST(OneWire, SearchRomTakesTheCodeFromTheMastersDirectionBits) {
  std::vector<uint8_t> rom{0x10, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  rom.push_back(velkdecode::Crc8Maxim(rom.data(), 7));
  // Per ROM bit a triplet: the devices' bit, its complement, the master's
  // direction (the same bit); 192 bits make 24 bytes, LSB first.
  std::vector<uint8_t> wire{0xF0};
  std::vector<int> bits;
  for (int k = 0; k < 64; ++k) {
    // This is bit k of the code, LSB first within each byte.
    const int b = rom[static_cast<size_t>(k / 8)] >> (k % 8) & 1;
    bits.insert(bits.end(), {b, !b, b});
  }
  // The 192 triplet bits are packed eight to a byte, LSB first, giving 24 bytes after the 0xF0
  // command.
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8; ++k)
      byte |= static_cast<uint8_t>(bits[i + k] << k);
    wire.push_back(byte);
  }
  wire.push_back(0x44); // a function command after the search
  const auto r = DecodeWords(Render(velkemu::OneWireWaveform(false, wire), 1e6, 0), 1e6,
                             Settings("onewire:ch=0"));
  uint64_t code = 0;
  for (int k = 7; k >= 0; --k)
    code = code << 8 | rom[static_cast<size_t>(k)];
  EXPECT_EQ(Values(r, TKind::OwRomCommand), std::vector<uint64_t>{0xF0});
  EXPECT_EQ(Values(r, TKind::OwRomCode), std::vector<uint64_t>{code});
  EXPECT_EQ(Values(r, TKind::OwData), std::vector<uint64_t>{0x44});
  EXPECT_TRUE(Errors(r).empty());
}

TEST(OneWire, BitsRowHoldsEveryTimeSlot) {
  const std::vector<uint8_t> bytes{0xCC, 0x44, 0x0F};
  const auto r = DecodeWords(Render(velkemu::OneWireWaveform(false, bytes), 1e6, 0), 1e6,
                             Settings("onewire:ch=0"));
  const auto bits = OfKind(r, TKind::OwBit);
  // There is one bit annotation per time slot: 8 per byte, 24 here.
  ASSERT_EQ(bits.size(), 8 * bytes.size());
  for (size_t i = 0; i < bits.size(); ++i) {
    EXPECT_EQ(bits[i]->value, static_cast<uint64_t>(bytes[i / 8] >> (i % 8) & 1)) << i;
    EXPECT_EQ(bits[i]->row, 1);
    if (i > 0) {
      // Each slot starts after the previous one ends, so no two slots overlap.
      EXPECT_GT(bits[i]->first, bits[i - 1]->last);
    }
  }
}

TEST(OneWire, OverdriveSkipSwitchesTheTiming) {
  // Overdrive skip at standard speed, then an overdrive reset and traffic.
  const auto standard = velkemu::OneWireWaveform(false, {0x3C});
  velkemu::TWaveform w;
  w.rate = 4e6;
  w.wires.resize(1);
  // Each slot of the standard waveform becomes four slots of w, which runs at 4e6 slots per
  // second.
  for (uint8_t level : standard.wires[0])
    w.wires[0].insert(w.wires[0].end(), 4, level);
  Append(w, velkemu::OneWireWaveform(true, {0xCC, 0x44, 0x81}));
  // Rendering at 8 MHz gives two samples per slot of w.
  const auto r = DecodeWords(Render(w, 8e6, 0), 8e6, Settings("onewire:ch=0"));
  // Overdrive skip 0x3C at standard speed and 0xCC after the overdrive reset are both ROM
  // commands, and each of the two resets gets a presence.
  EXPECT_EQ(Values(r, TKind::OwRomCommand), (std::vector<uint64_t>{0x3C, 0xCC}));
  EXPECT_EQ(OfKind(r, TKind::OwOverdrive).size(), 1u);
  EXPECT_EQ(Values(r, TKind::OwData), (std::vector<uint64_t>{0x44, 0x81}));
  EXPECT_EQ(OfKind(r, TKind::OwPresence).size(), 2u);
  EXPECT_TRUE(Errors(r).empty());
  // Read as overdrive from the start, the standard part is all too long.
  const auto od = DecodeWords(Render(w, 8e6, 0), 8e6, Settings("onewire:ch=0,speed=overdrive"));
  EXPECT_EQ(Values(od, TKind::OwData), (std::vector<uint64_t>{0x44, 0x81}));
}
