// SPI in its four modes with and without chip select, and I2C transactions:
// addresses, repeated start, NACK, clock stretching, a sample rate too low.
#include "decode_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace decodetest;
using velkdecode::TKind;

TEST(Spi, AllFourModesWithAndWithoutChipSelect) {
  const std::vector<uint8_t> mosi{0x9F, 0x00, 0x3C, 0xA5}, miso{0xFF, 0xEF, 0x40, 0x18};
  for (int mode = 0; mode < 4; ++mode)
    for (bool withCs : {true, false}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (withCs ? " with CS" : " without CS"));
      const velkemu::TWaveform w = velkemu::SpiWaveform(1e6, mode, mosi, miso, withCs ? 4 : 3);
      // 8 samples per bit; channels 4.. so the word's other bits are busy with noise.
      const auto words = Render(w, 8e6, 4, 64, 0x5);
      std::string text =
          "spi:clk=4,mosi=5,miso=6,mode=" + std::to_string(mode) + (withCs ? ",cs=7" : "");
      const auto r = DecodeWords(words, 8e6, Settings(text.c_str()));
      EXPECT_EQ(Values(r, TKind::SpiMosi), std::vector<uint64_t>(mosi.begin(), mosi.end()));
      EXPECT_EQ(Values(r, TKind::SpiMiso), std::vector<uint64_t>(miso.begin(), miso.end()));
      EXPECT_EQ(Values(r, TKind::SpiTransfer),
                withCs ? std::vector<uint64_t>{4} : std::vector<uint64_t>{});
      for (const auto &a : r.annotations)
        EXPECT_FALSE(a.error) << velkdecode::AnnotationText(a);
    }
}

TEST(Spi, SettingsThatDoNotFitTheLineAreReported) {
  const velkemu::TWaveform w = velkemu::SpiWaveform(1e6, 3, {0x12, 0x34, 0x56}, {}, 4);
  const auto words = Render(w, 8e6, 0);
  // 12-bit words LSB first: two full words and a remainder of 0 bits.
  auto r = DecodeWords(words, 8e6, Settings("spi:clk=0,mosi=1,cs=3,mode=3,bits=12,order=lsb"));
  ASSERT_EQ(Values(r, TKind::SpiMosi).size(), 2u);
  // MSB-first 16-bit words from 8-bit traffic: one word, 8 bits left over.
  r = DecodeWords(words, 8e6, Settings("spi:clk=0,mosi=1,cs=3,mode=3,bits=16"));
  EXPECT_EQ(Values(r, TKind::SpiMosi), std::vector<uint64_t>{0x1234});
  EXPECT_EQ(Values(r, TKind::SpiIncomplete), std::vector<uint64_t>{8});
  // Mode 0 settings on a mode 3 bus: the clock idles high at chip select.
  r = DecodeWords(words, 8e6, Settings("spi:clk=0,mosi=1,cs=3,mode=0"));
  EXPECT_EQ(Values(r, TKind::SpiClockIdle), std::vector<uint64_t>{1});
}

namespace {

// The I2C events as short words, for comparing whole transactions.
std::vector<std::string> Events(const velkdecode::TDecodeResult &r) {
  std::vector<std::string> out;
  for (const auto &a : r.annotations) {
    switch (a.kind) {
    case TKind::I2cStart:
      out.push_back("S");
      break;
    case TKind::I2cRepeatedStart:
      out.push_back("Sr");
      break;
    case TKind::I2cStop:
      out.push_back("P");
      break;
    case TKind::I2cAddress: {
      char b[32];
      std::snprintf(b, sizeof b, "A%s%03llX", (a.extra & 1) ? "R" : "W",
                    static_cast<unsigned long long>(a.value));
      out.push_back(b);
      break;
    }
    case TKind::I2cData: {
      char b[16];
      std::snprintf(b, sizeof b, "%02llX", static_cast<unsigned long long>(a.value));
      out.push_back(b);
      break;
    }
    case TKind::I2cAck:
      out.push_back("+");
      break;
    case TKind::I2cNack:
      out.push_back(a.error ? "-!" : "-");
      break;
    case TKind::I2cStretch:
      out.push_back("~");
      break;
    default:
      out.push_back(velkdecode::AnnotationText(a));
    }
  }
  return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(I2c, Transactions) {
  struct TCase {
    const char *name;
    velkemu::TWaveform w;
    V events;
  };
  // A NACK to the address: the device's ACK bit (the 9th after the start)
  // left high.
  velkemu::TWaveform nobody = velkemu::I2cWaveform(100e3, 0x23, false, {});
  for (size_t q = 8 + 2 + 32 + 1; q < 8 + 2 + 36 + 1; ++q)
    nobody.wires[1][q] = 1;
  const TCase cases[] = {
      {"write",
       velkemu::I2cWaveform(100e3, 0x50, false, {0x00, 0x10}),
       {"S", "AW050", "+", "00", "+", "10", "+", "P"}},
      {"read ends with the master's NACK",
       velkemu::I2cWaveform(100e3, 0x50, true, {0xAA, 0x55}),
       {"S", "AR050", "+", "AA", "+", "55", "-", "P"}},
      {"10-bit write",
       velkemu::I2cWaveform(100e3, 0x2A5, false, {0x77}),
       {"S", "AW2A5", "+", "+", "77", "+", "P"}},
      {"10-bit read turns round with a repeated start",
       velkemu::I2cWaveform(100e3, 0x2A5, true, {0x12}),
       {"S", "AW2A5", "+", "+", "Sr", "AR2A5", "+", "12", "-", "P"}},
      {"stretched after every ACK",
       velkemu::I2cWaveform(100e3, 0x50, false, {0x01}, 20),
       {"S", "AW050", "+", "~", "01", "+", "~", "P"}},
      {"nobody answers the address", nobody, {"S", "AW023", "-!", "P"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    const auto words = Render(c.w, 2e6, 0); // 20 samples per bit
    EXPECT_EQ(Events(DecodeWords(words, 2e6, Settings("i2c:scl=0,sda=1"))), c.events);
  }
}

TEST(I2c, RepeatedStartBetweenAWriteAndARead) {
  // A register read: write the register number, repeated start, read.
  velkemu::TWaveform w = velkemu::I2cWaveform(100e3, 0x50, false, {0x00});
  const velkemu::TWaveform rd = velkemu::I2cWaveform(100e3, 0x50, true, {0x00, 0xFF});
  // Splice: the write without its stop and idle, then the read from its start bit.
  for (auto &wire : w.wires)
    wire.resize(wire.size() - 11);
  const size_t from = 8; // the read's start condition
  w.wires[0].push_back(0), w.wires[1].push_back(w.wires[1].back());
  w.wires[0].push_back(0), w.wires[1].push_back(1);
  w.wires[0].push_back(1), w.wires[1].push_back(1);
  for (size_t k = 0; k < 2; ++k)
    w.wires[k].insert(w.wires[k].end(), rd.wires[k].begin() + from, rd.wires[k].end());
  const auto r = DecodeWords(Render(w, 4e6, 2), 4e6, Settings("i2c:scl=2,sda=3"));
  EXPECT_EQ(Events(r),
            (V{"S", "AW050", "+", "00", "+", "Sr", "AR050", "+", "00", "+", "FF", "-", "P"}));
}

TEST(I2c, ASampleRateTooLowForTheEdgesIsReported) {
  // Two samples a bit: SCL and SDA change between the same two samples.
  const velkemu::TWaveform w = velkemu::I2cWaveform(400e3, 0x50, false, {0x12, 0x34});
  const auto r = DecodeWords(Render(w, 800e3, 0), 800e3, Settings("i2c:scl=0,sda=1"));
  const auto low = OfKind(r, TKind::RateTooLow);
  ASSERT_EQ(low.size(), 1u);
  EXPECT_GT(low[0]->value, 0u);
  EXPECT_TRUE(low[0]->error);
  EXPECT_NE(velkdecode::AnnotationText(*low[0]).find("sample rate too low"), std::string::npos);
}
