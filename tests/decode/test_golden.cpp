// The decoders on public captures made by other people with other analyzers
// (tests/data/captures, imported with the exchange engine): a display's EDID
// over I2C, an accelerometer's register reads over SPI, CAN frames.
#include "decode_support.h"
#include "interop.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace decodetest;
using velkdecode::TKind;

namespace {

velkdecode::TDecodeResult DecodeFile(const char *name, const char *settings,
                                     TLogicCapture *capture = nullptr) {
  const TImportResult imported =
      ImportLogicFile(std::string(VELK_TEST_DATA_DIR "/captures/") + name);
  EXPECT_TRUE(imported.Ok) << imported.Error;
  velkdecode::TCaptureView v;
  v.words = imported.Capture.Samples.data();
  v.count = imported.Capture.Samples.size();
  v.sampleRate = imported.Capture.SampleRate;
  v.channels = imported.Capture.ChannelCount;
  velkdecode::TDecodeResult r = velkdecode::Decode(v, Settings(settings));
  if (capture) *capture = imported.Capture;
  return r;
}

std::vector<uint64_t> ReadBytes(const velkdecode::TDecodeResult &r) {
  std::vector<uint64_t> out;
  for (const auto &a : r.annotations)
    if (a.kind == TKind::I2cData && (a.extra & 1)) out.push_back(a.value);
  return out;
}

} // namespace

TEST(Golden, I2cReadsTheDisplaysEdid) {
  TLogicCapture c;
  const auto r = DecodeFile("samsung_syncmaster203b.sr", "i2c:scl=0,sda=1", &c);
  ASSERT_EQ(c.SampleRate, 1e6);
  for (const auto &a : r.annotations)
    EXPECT_FALSE(a.error) << a.first << ": " << velkdecode::AnnotationText(a);
  // The EDID answers at 0x50.
  const auto addresses = Values(r, TKind::I2cAddress);
  ASSERT_FALSE(addresses.empty());
  for (uint64_t a : addresses)
    EXPECT_EQ(a, 0x50u);
  const std::vector<uint64_t> bytes = ReadBytes(r);
  ASSERT_GE(bytes.size(), 128u);
  const std::vector<uint64_t> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(std::vector<uint64_t>(bytes.begin(), bytes.begin() + 8), header);
  // The 128-byte block sums to 0 modulo 256 (its last byte is the checksum).
  EXPECT_EQ(std::accumulate(bytes.begin(), bytes.begin() + 128, uint64_t{0}) % 256, 0u);
  EXPECT_EQ(OfKind(r, TKind::I2cStart).size() + OfKind(r, TKind::I2cRepeatedStart).size(),
            addresses.size());
}

TEST(Golden, SpiReadsTheAccelerometersRegisters) {
  const auto r =
      DecodeFile("adxl345_registers.sr", "spi:clk=0,mosi=1,miso=2,cs=3,cs_active=low,mode=3");
  for (const auto &a : r.annotations)
    EXPECT_FALSE(a.error) << a.first << ": " << velkdecode::AnnotationText(a);
  const auto mosi = Values(r, TKind::SpiMosi), miso = Values(r, TKind::SpiMiso);
  const auto transfers = Values(r, TKind::SpiTransfer);
  ASSERT_GE(transfers.size(), 4u);
  for (uint64_t words : transfers)
    EXPECT_EQ(words, 2u); // a register number, then its value
  ASSERT_EQ(mosi.size(), 2 * transfers.size());
  // The first reply is the device identity 0xE5; the host reads registers
  // 1, 2, ... (read bit 0x80 set).
  EXPECT_EQ(miso[0], 0xE5u);
  for (size_t t = 0; t < transfers.size(); ++t)
    EXPECT_EQ(mosi[2 * t], 0x81u + t) << t;
}

TEST(Golden, CanFramesWithIdentifier222AndFiveBytes) {
  // Probe 3 of the file (numbered from 1) is channel 2.
  const auto r = DecodeFile("mcp2515dm-bm-125kbits_msg_222_5bytes.sr", "can:ch=2,bitrate=125000");
  const auto frames = OfKind(r, TKind::CanFrame);
  ASSERT_FALSE(frames.empty());
  for (const auto *f : frames) {
    EXPECT_EQ(f->value, 0x222u);
    EXPECT_EQ(f->extra & 0xFF, 5u);    // DLC
    EXPECT_EQ(f->extra >> 8 & 3, 0u);  // a standard data frame
    EXPECT_EQ(f->extra >> 10 & 1, 1u); // CRC good
    EXPECT_FALSE(f->error);
  }
  for (const auto *crc : OfKind(r, TKind::CanCrc))
    EXPECT_EQ(crc->value, crc->extra);
  EXPECT_EQ(OfKind(r, TKind::CanData).size(), 5 * frames.size());
  EXPECT_TRUE(OfKind(r, TKind::CanCrcError).empty());
  EXPECT_TRUE(OfKind(r, TKind::CanStuffError).empty());
}
