// Imports of captures made by other analyzers and a simulator, of hand-made
// files with odd but valid features, and of broken files with their messages.
#include "interop.h"
#include "zip_maker.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string Captures(const char *name) {
  // VELK_TEST_CAPTURES names the folder of stored capture files these tests read.
  return std::string(VELK_TEST_CAPTURES) + "/" + name;
}

std::span<const uint8_t> Span(const std::vector<uint8_t> &v) {
  return {v.data(), v.size()};
}

// Counts the samples where the channel differs from the sample before, using an XOR of neighbours;
// a constant channel gives 0.
size_t Edges(const TLogicCapture &c, int channel) {
  size_t n = 0;
  for (size_t i = 1; i < c.Samples.size(); ++i)
    n += ((c.Samples[i] ^ c.Samples[i - 1]) >> channel) & 1;
  return n;
}

// The bytes of every I2C transfer: bits taken at the rising clock edges
// between a start (data falls, clock high) and a stop; each group of nine
// bits is a byte and its acknowledge.
std::vector<std::vector<uint8_t>> I2cTransfers(const TLogicCapture &c, int scl, int sda) {
  std::vector<std::vector<uint8_t>> out;
  int bits = 0, value = 0;
  bool inside = false;
  for (size_t i = 1; i < c.Samples.size(); ++i) {
    const int c0 = (c.Samples[i - 1] >> scl) & 1, c1 = (c.Samples[i] >> scl) & 1;
    const int d0 = (c.Samples[i - 1] >> sda) & 1, d1 = (c.Samples[i] >> sda) & 1;
    // Data falling while the clock stays high opens a transfer. Another such fall before a stop
    // starts a new transfer and drops any partial byte.
    if (c0 && c1 && d0 && !d1) { // start or repeated start
      out.emplace_back();
      inside = true;
      bits = value = 0;
    } else if (c0 && c1 && !d0 && d1) {
      // Data rising while the clock is high is a stop; later clock edges are ignored until the
      // next start.
      inside = false;
    } else if (inside && !c0 && c1) {
      // Bits arrive most significant first. The ninth bit, the acknowledge, is counted but not
      // stored.
      if (bits < 8) value = value << 1 | d1;
      if (++bits == 9) {
        out.back().push_back(static_cast<uint8_t>(value));
        bits = value = 0;
      }
    }
  }
  return out;
}

TEST(InteropPublicCaptures, I2cEdidReadHasTheHeaderAndChecksum) {
  const TImportResult r = ImportLogicFile(Captures("samsung_syncmaster203b.sr"));
  ASSERT_TRUE(r.Ok) << r.Error;
  const TLogicCapture &c = r.Capture;
  EXPECT_EQ(c.SampleRate, 1e6);
  ASSERT_EQ(c.ChannelCount, 8);
  EXPECT_EQ(c.ChannelNames[0], "scl");
  EXPECT_EQ(c.ChannelNames[1], "sda");
  EXPECT_EQ(c.Samples.size(), 13400u);
  EXPECT_EQ(Edges(c, 2), 0u); // probes 3 to 8 carry nothing
  // The read transfer: address 0x50 reading (0xA1), then the 128 bytes.
  std::vector<uint8_t> edid;
  for (const auto &t : I2cTransfers(c, 0, 1))
    if (!t.empty() && t[0] == 0xA1) edid.assign(t.begin() + 1, t.end());
  ASSERT_EQ(edid.size(), 128u);
  const uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  // The EDID standard fixes these eight header bytes and requires all 128 bytes to sum to a
  // multiple of 256.
  EXPECT_EQ(std::memcmp(edid.data(), header, 8), 0);
  unsigned sum = 0;
  for (uint8_t b : edid)
    sum += b;
  EXPECT_EQ(sum % 256, 0u);
}

TEST(InteropPublicCaptures, SpiSessionWithUnitSize2AndTheRateWrittenMhz) {
  const TImportResult r = ImportLogicFile(Captures("adxl345_registers.sr"));
  ASSERT_TRUE(r.Ok) << r.Error;
  const TLogicCapture &c = r.Capture;
  EXPECT_EQ(c.SampleRate, 2e6); // "2 mHz"
  ASSERT_EQ(c.ChannelCount, 16);
  EXPECT_EQ(c.ChannelNames[3], "3");
  // SPI mode 3, bits taken at rising clock edges while CS# is low: the
  // identity 0xE5 comes back on MISO while the host reads register 1 (0x81 on
  // MOSI); the next transfer reads register 2.
  std::vector<std::pair<int, int>> bytes; // MOSI, MISO
  int bits = 0, mosi = 0, miso = 0;
  // Channel 0 is the clock, 1 is MOSI, 2 is MISO and 3 is CS#. CS# high throws away a partial
  // byte, and the loop stops after three bytes.
  for (size_t i = 1; i < c.Samples.size() && bytes.size() < 3; ++i) {
    const uint32_t a = c.Samples[i - 1], b = c.Samples[i];
    if (b >> 3 & 1) {
      bits = mosi = miso = 0; // deselected
    } else if (!(a & 1) && (b & 1)) {
      // One bit from each data line shifts in at each rising clock, most significant first.
      mosi = mosi << 1 | (b >> 1 & 1);
      miso = miso << 1 | (b >> 2 & 1);
      if (++bits == 8) {
        bytes.emplace_back(mosi, miso);
        bits = mosi = miso = 0;
      }
    }
  }
  ASSERT_EQ(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], std::make_pair(0x81, 0xE5));
  EXPECT_EQ(bytes[2].first, 0x82);
  // Channels 4 to 15 must stay flat for the whole capture.
  for (int ch = 4; ch < 16; ++ch)
    EXPECT_EQ(Edges(c, ch), 0u) << ch;
}

TEST(InteropPublicCaptures, CanSessionOfVersion1IdlesRecessiveHigh) {
  const TImportResult r = ImportLogicFile(Captures("mcp2515dm-bm-125kbits_msg_222_5bytes.sr"));
  ASSERT_TRUE(r.Ok) << r.Error;
  const TLogicCapture &c = r.Capture;
  EXPECT_EQ(c.SampleRate, 4e6);
  ASSERT_EQ(c.ChannelCount, 8);
  EXPECT_EQ(c.ChannelNames[2], "CAN_RX");
  EXPECT_EQ(c.Samples.size(), 12000000u);
  // CAN idles recessive, which reads high on channel 2, both at the start and at the end.
  EXPECT_EQ(c.Samples.front() >> 2 & 1, 1u);
  EXPECT_EQ(c.Samples.back() >> 2 & 1, 1u);
  EXPECT_GT(Edges(c, 2), 50u);
  // The shortest low pulse is one bit time: 8 us at 125 kbit/s, 32 samples.
  size_t shortest = SIZE_MAX, run = 0;
  // A low run is counted only when the line goes high again; the capture ends high, so no run is
  // left open.
  for (size_t i = 0; i < c.Samples.size(); ++i) {
    if (!(c.Samples[i] >> 2 & 1)) {
      ++run;
    } else if (run) {
      shortest = std::min(shortest, run);
      run = 0;
    }
  }
  // 4 MHz divided by 125 kbit/s is 32 samples a bit. Two samples of slack allow for edges that
  // fall between samples.
  EXPECT_NEAR(double(shortest), 32.0, 2.0);
}

TEST(InteropPublicCaptures, VcdOfAnotherAnalyzerKeepsItsWireNames) {
  const TImportResult r = ImportLogicFile(Captures("chronovu_la8_spiflash_read16.vcd"));
  ASSERT_TRUE(r.Ok) << r.Error;
  const TLogicCapture &c = r.Capture;
  ASSERT_EQ(c.ChannelCount, 8);
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(c.ChannelNames[n], "Channel_" + std::to_string(n));
  EXPECT_EQ(c.SampleRate, 100e6);        // 10 ns
  EXPECT_EQ(c.Samples.size(), 8388607u); // up to the closing time stamp
  // Values of $dumpvars, and the first change at #559752: Channel_7 falls.
  EXPECT_EQ(c.Samples[0], 0xFAu);
  EXPECT_EQ(c.Samples[559751], 0xFAu);
  // 0xFA to 0x7A clears bit 7 only. Each 10 ns tick is one sample, so the sample index equals the
  // time stamp, and sample 559751 still holds the dumped values.
  EXPECT_EQ(c.Samples[559752], 0x7Au);
  EXPECT_EQ(c.Samples[559852], 0x70u); // Channel_1 and Channel_3 fall
  EXPECT_EQ(c.Samples[559902], 0x78u); // Channel_3 rises
}

TEST(InteropPublicCaptures, SimulatorVcdWithVectorsAndManyBits) {
  const TImportResult r = ImportLogicFile(Captures("vectors-integers.vcd"));
  ASSERT_TRUE(r.Ok) << r.Error;
  const TLogicCapture &c = r.Capture;
  ASSERT_EQ(c.ChannelCount, 32);
  EXPECT_EQ(c.ChannelNames[0], "tssamp_o[0]");
  EXPECT_EQ(c.ChannelNames[31], "tssamp_o[31]");
  EXPECT_EQ(c.SampleRate, 0.5); // timescale 1 s, time stamps two apart
  // One note covers the bits past 32 and one covers x and z values.
  ASSERT_EQ(r.Notes.size(), 2u);
  EXPECT_NE(r.Notes[0].find("first 32 were kept"), std::string::npos);
  EXPECT_NE(r.Notes[1].find("x and z"), std::string::npos);
  // #0: tssamp_o is x (read 0); the last time stamp (#88) sets its low bits
  // to ...11101 and is a sample of its own.
  EXPECT_EQ(c.Samples.size(), 45u);
  EXPECT_EQ(c.Samples[0], 0u);
  EXPECT_EQ(c.Samples.back() & 0x1F, 0x1Du);
}

TEST(InteropOddButValid, HandMadeVcdFiles) {
  struct TCase {
    const char *What, *Text;
    double Rate;
    std::vector<std::string> Names;
    std::vector<uint32_t> Samples;
    size_t Notes;
  } cases[] = {
      {"scalar and vector wires, a vector shorter value extended with 0",
       "$timescale 10ps $end $scope module m $end $var wire 1 ! clk $end\n"
       "$var wire 3 \" bus [2:0] $end $upscope $end $enddefinitions $end\n"
       "#0 0! b101 \" #20 1! b1 \" #30 0! #40",
       1e10,
       {"clk", "bus[0]", "bus[1]", "bus[2]"},
       {0xA, 0xA, 0x3, 0x2},
       0},
      {"x and z read as 0, a leading x extends the vector",
       "$timescale 1 us $end $var reg 4 a# data $end $enddefinitions $end\n"
       "#0 bx1 a# #1 bz a# #2 b1111 a# #3 b0 a# #4",
       1e6,
       {"data[0]", "data[1]", "data[2]", "data[3]"},
       {0x1, 0x0, 0xF, 0x0},
       1},
      {"timescale in two words, time starting late, dumpvars before it",
       "$date today $end $timescale\n 100 ns\n$end $var wire 1 % a $end $var wire 1 & b $end\n"
       "$enddefinitions $end $dumpvars 1% 0& $end #1000 1& #1005 0% #1010",
       2e6,
       {"a", "b"},
       {0x3, 0x2},
       0},
      {"several names of one identifier make one channel; a real is left out",
       "$timescale 1ms $end $var wire 1 ! clk $end $scope module sub $end\n"
       "$var wire 1 ! clk $end $var real 64 r level $end $upscope $end $enddefinitions $end\n"
       "#0 1! r1.5 r #1 0! #2 1!",
       1e3,
       {"clk"},
       {1, 0, 1},
       1},
      {"a one-bit wire with an index keeps it in its name, a single time stamp is one sample",
       "$timescale 1 s $end $var wire 1 ! d [3] $end $enddefinitions $end #5 1!",
       1,
       {"d[3]"},
       {1},
       0},
  };
  for (const TCase &t : cases) {
    SCOPED_TRACE(t.What);
    // In the first case, stamps 0, 20, 30 and 40 share a step of 10 ticks of 10 ps, hence 1e10 Hz.
    // At #0, clk is 0 and bus 101 sets bus[0] and bus[2] (channels 1 and 3), giving 0xA. At #20,
    // b1 widens to 001 and clk rises, giving 0x3. #40 only closes the capture.
    const TImportResult r = ImportVcd(t.Text);
    ASSERT_TRUE(r.Ok) << r.Error;
    // In the third case, stamps 1000, 1005 and 1010 in 100 ns ticks give a step of 500 ns, so 2
    // MHz. Sampling starts at #1000, where 1& after the dumpvars gives 0x3.
    EXPECT_DOUBLE_EQ(r.Capture.SampleRate, t.Rate);
    EXPECT_EQ(r.Capture.ChannelNames, t.Names);
    EXPECT_EQ(r.Capture.Samples, t.Samples);
    // The notes are the x and z warning in case two and the skipped real in case four.
    EXPECT_EQ(r.Notes.size(), t.Notes);
  }
}

std::vector<uint8_t> Session(const std::string &metadata, const std::string &data,
                             const char *version = "2", const char *chunk = "logic-1-1") {
  // Builds a session zip with a single data chunk. Version and chunk name default to those of a
  // well-formed capture, so each case changes only what it tests.
  return MakeZip({{"version", version}, {"metadata", metadata}, {chunk, data}});
}

TEST(InteropOddButValid, SessionFilesOfUnitSizes1To4) {
  // Three samples per unit size, little-endian, with probes past the named ones.
  const std::string data1("\x01\x80\xFF", 3);
  const std::string data2("\x01\x00\x00\x80\xFF\x7F", 6);
  const std::string data3("\x01\x00\x00\x00\x00\x80\xFF\xFF\x7F", 9);
  const std::string data4("\x01\x00\x00\x00\x00\x00\x00\x80\x78\x56\x34\x12", 12);
  struct TCase {
    int Unit, Probes;
    std::string Data;
    std::vector<uint32_t> Samples;
  } cases[] = {
      {1, 8, data1, {0x01, 0x80, 0xFF}},
      {2, 16, data2, {0x0001, 0x8000, 0x7FFF}},
      {3, 24, data3, {0x000001, 0x800000, 0x7FFFFF}},
      {4, 32, data4, {0x00000001, 0x80000000, 0x12345678}},
  };
  for (const TCase &t : cases) {
    SCOPED_TRACE(t.Unit);
    const std::string meta =
        "[global]\nsigrok version=0.6.0\n\n[device 1]\ncapturefile=logic-1\n"
        "total probes=" +
        std::to_string(t.Probes) +
        "\nsamplerate=500 kHz\nprobe1=first\nunitsize=" + std::to_string(t.Unit) + "\n";
    // Probes past probe1 have no name, so each is named by its number; for example, the last is
    // "8" for unit size 1.
    const TImportResult r = ImportSession(Span(Session(meta, t.Data)));
    ASSERT_TRUE(r.Ok) << r.Error;
    // Each sample is unit-size bytes read little-endian; for example, the third sample for unit 3,
    // FF FF 7F, is 0x7FFFFF.
    EXPECT_EQ(r.Capture.Samples, t.Samples);
    EXPECT_EQ(r.Capture.SampleRate, 500e3);
    EXPECT_EQ(r.Capture.ChannelCount, t.Probes);
    EXPECT_EQ(r.Capture.ChannelNames.front(), "first");
    EXPECT_EQ(r.Capture.ChannelNames.back(), std::to_string(t.Probes));
  }
  // Chunks in order, a sample split across two of them; fewer probes than bits.
  const std::string meta = "[device 1]\ncapturefile=logic-1\ntotal probes=4\nunitsize=2\n";
  // The zip stores chunk 2 first. Chunks are joined by their number, so the bytes run 01 00 F3 02
  // 0F 00 and give 0x0001, 0x02F3 and 0x000F, with 0x02F3 split across the two chunks.
  const TImportResult r =
      ImportSession(Span(MakeZip({{"version", "2"},
                                  {"metadata", meta},
                                  {"logic-1-2", std::string("\x02\x0F\x00", 3)},
                                  {"logic-1-1", std::string("\x01\x00\xF3", 3)}})));
  ASSERT_TRUE(r.Ok) << r.Error;
  // With only 4 probes, each sample keeps its low 4 bits, so 0x02F3 becomes 0x3.
  EXPECT_EQ(r.Capture.Samples, (std::vector<uint32_t>{0x1, 0x3, 0xF}));
  EXPECT_EQ(r.Capture.SampleRate, 0); // no rate: an external clock
}

TEST(InteropBroken, VcdFilesAreRefusedWithTheirReason) {
  struct TCase {
    const char *Text, *Message;
  } cases[] = {
      {"", "The file is empty."},
      {"PNG\x0d\x0a garbage", "Not a VCD file: it does not begin with a $ keyword."},
      {"$timescale 1 ns $end $var wire 1 ! a $end", "($enddefinitions missing)"},
      {"$timescale 1 ns $end $var wire 1 ! a", "ends inside its $var section"},
      {"$timescale 3 ns $end $var wire 1 ! a $end $enddefinitions $end #0 1!",
       "Not a valid VCD timescale: '3 ns'."},
      {"$var wire 0 ! a $end $enddefinitions $end", "variable width"},
      {"$var wire 1 ! $end $enddefinitions $end", "Not a valid VCD variable"},
      {"$var real 64 ! a $end $enddefinitions $end #0 r1 !", "declares no wire"},
      {"$var wire 1 ! a $end $enddefinitions $end #0 1!\n#5 0!\n#3 1!",
       "time goes backwards at '#3'"},
      {"$var wire 1 ! a $end $enddefinitions $end #0 1\"", "undeclared identifier '\"'"},
      {"$var wire 1 ! a $end $enddefinitions $end #0 1! #1x", "time stamp: '#1x'"},
      {"$var wire 1 ! a $end $enddefinitions $end #0 q!", "value change: 'q!'"},
      {"$var wire 1 ! a $end $enddefinitions $end #0 b10", "ends inside a value change"},
      {"$var wire 1 ! a $end $enddefinitions $end 1!", "no time stamp"},
      {"$var wire 1 ! a $end $enddefinitions $end #0 1! #1 0! #99999999999999",
       "The VCD file spans 99999999999999 samples; at most 67108864 can be read."},
      {"$var wire 1 ! a $end $enddefinitions $end #0 1! #99999999999999999999", "time stamp"},
  };
  for (const TCase &t : cases) {
    // Every case must fail with its message. In the last case, 99999999999999999999 is past 2^64 −
    // 1, so it is refused as a time stamp rather than as too many samples.
    const TImportResult r = ImportVcd(t.Text);
    EXPECT_FALSE(r.Ok) << t.Text;
    EXPECT_NE(r.Error.find(t.Message), std::string::npos) << t.Text << "\n  said: " << r.Error;
    EXPECT_TRUE(r.Capture.Samples.empty());
  }
}

// A stored (uncompressed) zip whose local and central headers claim an
// unpacked size of almost 4 GiB for the chunk: refused before unpacking.
std::vector<uint8_t> ClaimedHuge(std::vector<uint8_t> zip) {
  const char name[] = "logic-1-1";
  // Local headers put the name 30 bytes in and the unpacked size at offset 22. Central headers put
  // them at 46 and 24, as the zip format defines. Every read stays within the first 46 bytes from
  // i, except the name, which is checked separately.
  for (size_t i = 0; i + 46 < zip.size(); ++i) {
    const bool local = std::memcmp(&zip[i], "PK\x03\x04", 4) == 0;
    const bool central = std::memcmp(&zip[i], "PK\x01\x02", 4) == 0;
    if (!local && !central) continue;
    const size_t nameAt = i + (local ? 30 : 46), sizeAt = i + (local ? 22 : 24);
    if (nameAt + 9 <= zip.size() && std::memcmp(&zip[nameAt], name, 9) == 0)
      for (int k = 0; k < 4; ++k)
        zip[sizeAt + k] = 0xF0;
  }
  return zip;
}

TEST(InteropBroken, SessionFilesAreRefusedWithTheirReason) {
  const std::string meta = "[device 1]\ncapturefile=logic-1\ntotal probes=8\nunitsize=1\n";
  const std::vector<uint8_t> good = Session(meta, std::string(1000, '\x55'));
  ASSERT_TRUE(ImportSession(Span(good)).Ok);
  // Keeps only the first half, cutting off the end of the archive, where a zip keeps its central
  // directory.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> corrupt = good; // a byte of the chunk's packed data changed
  // Finds the chunk's local header and flips a byte four bytes past its 9-byte name.
  for (size_t i = 0; i + 45 < corrupt.size(); ++i)
    if (std::memcmp(&corrupt[i], "PK\x03\x04", 4) == 0 &&
        std::memcmp(&corrupt[i + 30], "logic-1-1", 9) == 0)
      corrupt[i + 30 + 9 + 4] ^= 0x5A;
  // Four million samples of zeros pack into a few kilobytes.
  const std::vector<uint8_t> bomb = Session(meta, std::string(4 << 20, '\0'));
  TImportLimits small;
  small.MaxUnpackedBytes = 1 << 20;
  zip_error_t err;
  zip_error_init(&err);

  struct TCase {
    const char *What;
    std::vector<uint8_t> Bytes;
    const char *Message;
    // Defaults to TImportLimits{}, whose cap the "claims 4 GiB" message gives as 67108864 bytes.
    TImportLimits Limits = {};
  } cases[] = {
      {"wrong magic",
       {'G', 'I', 'F', '8', '9', 'a'},
       "Not a session file: it is not a zip archive."},
      {"truncated", truncated, "Not a valid session file ("},
      {"no metadata", MakeZip({{"version", "2"}, {"logic-1-1", "x"}}), "it has no metadata entry"},
      {"no version", MakeZip({{"metadata", meta}}), "it has no version entry"},
      {"version 3", Session(meta, "x", "3"), "Session file version 3 is not supported"},
      {"no capture file", Session("[device 1]\ntotal probes=8\n", "x"), "holds no logic capture"},
      {"no data", Session(meta, "x", "2", "other"), "no sample data (logic-1 missing)"},
      {"unit size 9", Session("[device 1]\ncapturefile=logic-1\ntotal probes=8\nunitsize=9\n", "x"),
       "unit size '9' is not one of 1 to 8 bytes"},
      {"probes past the unit",
       Session("[device 1]\ncapturefile=logic-1\ntotal probes=9\nunitsize=1\n", "x"),
       "probe count '9' does not fit its unit size of 1"},
      {"absurd probe count",
       Session("[device 1]\ncapturefile=logic-1\ntotal probes=99999999999999999999\n", "x"),
       "probe count"},
      {"bad rate", Session(meta + "samplerate=fast\n", "x"),
       "sample rate 'fast' is not a frequency"},
      {"bad metadata line", Session("[device 1]\ngarbage\n", "x"), "metadata line 'garbage'"},
      {"claims 4 GiB",
       ClaimedHuge(MakeZip({{"version", "2"}, {"metadata", meta}, {"logic-1-1", "abcd"}})),
       "unpack to 4042322160 bytes; at most 67108864 are read"},
      {"bomb over a smaller cap", bomb, "unpack to 4194304 bytes; at most 1048576 are read", small},
      {"corrupt data", corrupt, "damaged"},
  };
  for (const TCase &t : cases) {
    SCOPED_TRACE(t.What);
    // Each case must fail, name its reason and return no samples.
    const TImportResult r = ImportSession(Span(t.Bytes), t.Limits);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find(t.Message), std::string::npos) << r.Error;
    EXPECT_TRUE(r.Capture.Samples.empty());
  }
}

TEST(InteropBroken, FilesThatAreNoCapture) {
  // Path problems come before content: a missing file and a folder each get a message with the
  // path.
  EXPECT_EQ(ImportLogicFile("/nonexistent/x.vcd").Error, "/nonexistent/x.vcd: no such file");
  EXPECT_EQ(ImportLogicFile("/tmp").Error, "/tmp: not a regular file");
  // A file not named as a session is read as VCD, so text that does not start with $ gets the VCD
  // message.
  EXPECT_EQ(ImportLogicFile(Captures("README.md")).Error,
            "Not a VCD file: it does not begin with a $ keyword.");
}

} // namespace
