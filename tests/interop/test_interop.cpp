// Round trips through the exchange formats, our exports read by readers
// written here from the formats' public definitions, resampling and the
// analog CSV.
#include "interop.h"
#include "zip_maker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace {

// A capture whose channel n changes every 2^(n % 7) + 1 samples and at even
// sample numbers only, so the time stamps alone would suggest twice the period.
TLogicCapture Pattern(int channels, size_t count, double rate) {
  TLogicCapture c;
  c.SampleRate = rate;
  c.ChannelCount = channels;
  for (int n = 0; n < channels; ++n)
    c.ChannelNames.push_back(n == 1 ? "SDA line" : "D" + std::to_string(n));
  c.Samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t w = 0;
    for (int n = 0; n < channels; ++n)
      w |= static_cast<uint32_t>(((i / 2) / ((1u << (n % 7)) + 1) + n) & 1) << n;
    c.Samples[i] = w;
  }
  return c;
}

std::span<const uint8_t> Span(const std::vector<uint8_t> &v) {
  return {v.data(), v.size()};
}

TEST(InteropRoundTrip, VcdAndSessionGiveBackTheSamplesRateAndNames) {
  struct TCase {
    int Channels;
    size_t Count;
    double Rate;
  } cases[] = {{1, 1, 200e6},  {8, 1000, 200e6}, {16, 4096, 50e6}, {32, 5000, 3e6},
               {32, 300, 0.5}, {12, 777, 0},     {32, 64, 200},    {3, 6, 0}};
  for (const TCase &t : cases) {
    SCOPED_TRACE(::testing::Message() << t.Channels << " channels at " << t.Rate << " Hz");
    const TLogicCapture c = Pattern(t.Channels, t.Count, t.Rate);
    const TImportResult vcd = ImportVcd(VcdText(c));
    std::vector<uint8_t> zip;
    std::string error;
    ASSERT_TRUE(SessionBytes(c, zip, &error)) << error;
    const TImportResult sr = ImportSession(Span(zip));
    // Both readers must give the same samples, channel count and rate, and no notes.
    for (const TImportResult *r : {&vcd, &sr}) {
      ASSERT_TRUE(r->Ok) << r->Error;
      EXPECT_TRUE(r->Notes.empty());
      EXPECT_EQ(r->Capture.Samples, c.Samples);
      EXPECT_EQ(r->Capture.ChannelCount, t.Channels);
      EXPECT_DOUBLE_EQ(r->Capture.SampleRate, t.Rate);
    }
    // Only the session format keeps names as they are. The VCD checks below expect the blank
    // turned into an underscore.
    EXPECT_EQ(sr.Capture.ChannelNames, c.ChannelNames);
    // VCD names have no blanks.
    EXPECT_EQ(vcd.Capture.ChannelNames[0], "D0");
    if (t.Channels > 1) {
      EXPECT_EQ(vcd.Capture.ChannelNames[1], "SDA_line");
    }
  }
}

TEST(InteropRoundTrip, ChosenChannelsAreWrittenInTheirOrder) {
  TLogicCapture c = Pattern(8, 200, 1e6);
  const int chosen[] = {5, 2, 5, 40}; // a repeat and a channel that is none are left out
  for (bool session : {false, true}) {
    TImportResult r;
    if (session) {
      std::vector<uint8_t> zip;
      ASSERT_TRUE(SessionBytes(c, zip, nullptr, chosen));
      r = ImportSession(Span(zip));
    } else {
      r = ImportVcd(VcdText(c, chosen));
    }
    ASSERT_TRUE(r.Ok) << r.Error;
    // The repeated 5 and channel 40 (past the 8 channels) are dropped, leaving two channels packed
    // in the given order: bit 0 holds channel 5 and bit 1 holds channel 2.
    ASSERT_EQ(r.Capture.ChannelCount, 2);
    EXPECT_EQ(r.Capture.ChannelNames, (std::vector<std::string>{"D5", "D2"}));
    for (size_t i = 0; i < c.Samples.size(); ++i)
      ASSERT_EQ(r.Capture.Samples[i], ((c.Samples[i] >> 5) & 1) | (((c.Samples[i] >> 2) & 1) << 1))
          << i;
  }
}

// --- Readers from the public definitions ---

// IEEE 1364 value change dump, the parts a logic export uses: $timescale,
// one-bit $var wires, #time and scalar changes. The value of each wire at
// time t seconds.
struct TVcdReader {
  // Seconds per VCD time tick, set from $timescale; it stays 0 until one is read.
  double Unit = 0;
  std::map<std::string, std::string> NameOf; // identifier -> reference
  // For each identifier, its (time in seconds, value) changes in file order.
  std::map<std::string, std::vector<std::pair<double, int>>> Changes;
  // Time of the last # stamp read, in seconds.
  double End = 0;

  explicit TVcdReader(const std::string &text) {
    std::istringstream in(text);
    std::string tok;
    double now = 0;
    while (in >> tok) {
      if (tok == "$timescale") {
        std::string a, b;
        in >> a;
        // Accepts both "1 ns" and "1ns". An all-digit token means the unit is the next word;
        // otherwise the token is split at its first non-digit, so "10ps" gives a = "10" and b =
        // "ps".
        if (a.find_first_not_of("0123456789") == std::string::npos)
          in >> b;
        else
          b = a.substr(a.find_first_not_of("0123456789")), a = a.substr(0, a.size() - b.size());
        const std::map<std::string, double> units = {{"s", 1},     {"ms", 1e-3},  {"us", 1e-6},
                                                     {"ns", 1e-9}, {"ps", 1e-12}, {"fs", 1e-15}};
        // units.at throws on a unit outside the table, so an unexpected timescale fails the test.
        Unit = std::stod(a) * units.at(b);
        in >> tok; // $end
      } else if (tok == "$var") {
        std::string type, size, id, ref;
        in >> type >> size >> id >> ref >> tok;
        EXPECT_EQ(type, "wire");
        EXPECT_EQ(size, "1");
        NameOf[id] = ref;
      } else if (tok[0] == '#') {
        now = std::stod(tok.substr(1)) * Unit;
        End = now;
      } else if (tok[0] == '0' || tok[0] == '1') {
        Changes[tok.substr(1)].emplace_back(now, tok[0] - '0');
      } else if (tok[0] == '$' && tok != "$dumpvars" && tok != "$end") {
        while (in >> tok && tok != "$end") {
        }
      }
    }
  }
  // Returns the value of the last change at or before t, or -1 if there is none. The relative
  // slack of 1e-12 lets a change stamped exactly at t still count after tick × Unit rounds.
  // Changes.at throws for an identifier that never changed.
  int ValueAt(const std::string &id, double t) const {
    int v = -1;
    for (const auto &[time, value] : Changes.at(id))
      if (time <= t * (1 + 1e-12)) v = value;
    return v;
  }
};

TEST(InteropIndependentReaders, VcdExportReadByThePublicDefinition) {
  const TLogicCapture c = Pattern(4, 50, 5e6); // 200 ns a sample
  const TVcdReader vcd(VcdText(c));
  ASSERT_GT(vcd.Unit, 0);
  ASSERT_EQ(vcd.NameOf.size(), 4u);
  // A sample lasts 200 ns, so the export must close with a stamp at 50 × 200 ns = 10 µs, one
  // sample period after the last sample starts.
  EXPECT_NEAR(vcd.End, 50 * 200e-9, 1e-15); // the capture's end
  int checked = 0;
  for (const auto &[id, name] : vcd.NameOf) {
    // Maps names back to channels: "SDA_line" is channel 1, and any other name is D followed by
    // its number.
    const int channel = name == "SDA_line" ? 1 : std::stoi(name.substr(1));
    for (size_t i = 0; i < c.Samples.size(); ++i, ++checked)
      ASSERT_EQ(vcd.ValueAt(id, static_cast<double>(i) * 200e-9),
                int((c.Samples[i] >> channel) & 1))
          << name << " sample " << i;
  }
  // Four channels of 50 samples give 200 checks, which proves every declared wire was compared.
  EXPECT_EQ(checked, 200);
}

TEST(InteropIndependentReaders, SessionExportReadByThePublicDefinition) {
  TLogicCapture c = Pattern(20, 3000, 25e6);
  std::vector<uint8_t> zip;
  ASSERT_TRUE(SessionBytes(c, zip, nullptr));
  ASSERT_GE(zip.size(), 4u);
  // A zip begins with a local file header, and these four bytes are its signature.
  EXPECT_EQ(std::string(zip.begin(), zip.begin() + 4), std::string("PK\x03\x04", 4));
  std::map<std::string, std::string> entries;
  for (auto &[name, content] : ReadZip(zip))
    entries[name] = content;
  EXPECT_EQ(entries["version"], "2");
  std::map<std::string, std::string> meta;
  std::istringstream lines(entries["metadata"]);
  std::string line, section;
  // Minimal INI reading: a line starting with [ opens a section, and key=value pairs are kept only
  // from [device 1].
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line[0] == '[')
      section = line;
    else if (section == "[device 1]")
      meta[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  EXPECT_EQ(meta["samplerate"], "25 MHz");
  EXPECT_EQ(meta["unitsize"], "4");
  EXPECT_EQ(meta["total probes"], "20");
  // Probes are numbered from 1, so probe2 is channel 1, and its blank survives in this format.
  EXPECT_EQ(meta["probe2"], "SDA line");
  EXPECT_EQ(meta["probe20"], "D19");
  ASSERT_EQ(meta["capturefile"], "logic-1");
  const std::string &data = entries["logic-1-1"];
  ASSERT_EQ(data.size(), c.Samples.size() * 4);
  for (size_t i = 0; i < c.Samples.size(); ++i) {
    const auto *b = reinterpret_cast<const uint8_t *>(data.data() + i * 4);
    // Each sample is four little-endian bytes. b[3] is widened to uint32_t before the shift by 24,
    // so a top byte of 0x80 or more does not land in the sign bit of an int.
    ASSERT_EQ(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24), c.Samples[i]) << i;
  }
}

TEST(InteropResample, HoldsTheLastValueOnTheNewClock) {
  const std::vector<uint32_t> s = {1, 2, 3, 4, 5, 6, 7, 8};
  struct TCase {
    double From, To;
    uint64_t Count;
    std::vector<uint32_t> Expected;
  } cases[] = {
      {4, 4, 0, {1, 2, 3, 4, 5, 6, 7, 8}},                         // same clock
      {4, 2, 0, {1, 3, 5, 7}},                                     // slower: every other sample
      {4, 8, 0, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}}, // faster: held
      {3, 2, 0, {1, 2, 4, 5, 7}},                                  // 1.5 source samples a step
      {4, 2, 6, {1, 3, 5, 7, 8, 8}}, // longer than the source: last value held
      {3e6, 1e6, 0, {1, 4}},
      {1e300, 1e-300, 3, {1, 8, 8}}, // far past the end: the last sample
  };
  // Count 0 lets the length follow from the rates. For example, 8 samples going from 3 Hz to 2 Hz
  // give 5 outputs at source indexes 0, 1, 3, 4 and 6 (k × 1.5 rounded down), hence 1, 2, 4, 5, 7.
  // In the last case the ratio of the rates is beyond the range of a double, so only the first
  // output falls inside the source.
  for (const TCase &t : cases)
    EXPECT_EQ(ResampleHold(s, t.From, t.To, t.Count), t.Expected) << t.From << " -> " << t.To;
}

TEST(InteropAnalogCsv, ParsesBackToTheSameVolts) {
  TAnalogCapture a;
  a.SampleRate = 1e6;
  // Times are measured from the trigger at sample 2, so the first row is at −2 µs.
  a.TriggerAt = 2;
  a.ChannelNames = {"Channel A", "Channel B"};
  a.Volts = {{-1.25, 0, 0.000123456789, 4.99, 1e-7}, {3.3, -3.3, 0.5, 0.25, -12.75}};
  const std::string csv = AnalogCsvText(a);
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Time (s),Channel A (V),Channel B (V)");
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(std::getline(in, line));
    double t, va, vb;
    char c1, c2;
    std::istringstream f(line);
    f >> t >> c1 >> va >> c2 >> vb;
    EXPECT_NEAR(t, (double(i) - 2) * 1e-6, 1e-15);
    // Casting both sides to float checks that the printed value matches at single precision. The
    // relative tolerances below are tighter, and for the 0 entry they demand an exact match.
    EXPECT_DOUBLE_EQ(static_cast<float>(va), static_cast<float>(a.Volts[0][i]));
    EXPECT_NEAR(va, a.Volts[0][i], std::abs(a.Volts[0][i]) * 1e-8);
    EXPECT_NEAR(vb, a.Volts[1][i], std::abs(a.Volts[1][i]) * 1e-8);
  }
  // Exactly one header and five rows, with nothing after them.
  EXPECT_FALSE(std::getline(in, line));
}

TEST(InteropFiles, AFailedExportLeavesTheFileThatWasThere) {
  // Putting the process id in the folder name keeps concurrent runs apart.
  const auto dir =
      std::filesystem::temp_directory_path() / ("velk-interop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const TLogicCapture c = Pattern(4, 100, 1e6);
  std::string error;
  const std::string file = (dir / "a.vcd").string();
  ASSERT_TRUE(ExportVcd(file, c, &error)) << error;
  EXPECT_TRUE(ImportLogicFile(file).Ok);
  // A damaged session file is refused as a session file, whatever its bytes.
  {
    std::ofstream junk(dir / "junk.SR", std::ios::binary);
    junk << "$timescale but not a zip";
  }
  // The upper-case .SR suffix still picks the session reader even though the bytes begin like a
  // VCD, so the error must name the session format.
  const TImportResult junk = ImportLogicFile((dir / "junk.SR").string());
  EXPECT_FALSE(junk.Ok);
  EXPECT_NE(junk.Error.find("session"), std::string::npos) << junk.Error;
  std::filesystem::remove(dir / "junk.SR");
  // A folder under the name is not replaced; a missing folder is a message.
  std::filesystem::create_directories(dir / "folder.sr");
  // An existing folder at the target path must make the export fail and stay in place.
  EXPECT_FALSE(ExportSession((dir / "folder.sr").string(), c, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(ExportSession((dir / "missing" / "x.sr").string(), c, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // Nothing is left behind but the files asked for.
  size_t entries = 0;
  for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir))
    ++entries;
  // Only a.vcd and folder.sr may remain; any temporary file left by the failed exports would raise
  // the count.
  EXPECT_EQ(entries, 2u);
  std::filesystem::remove_all(dir);
}

} // namespace
