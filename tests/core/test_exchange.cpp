// The record's side of the capture exchange: which channels an export writes,
// and imports adapted to the instrument (clock, channels, length, names) or
// refused without a change, on the fake logic analyzer and scope.
#include "exchange.h"
#include "fake_library.h"
#include "files.h"
#include "myini.h"
#include "settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ExchangeTest : public ::testing::Test {
protected:
  // The fake record's settings are read from an empty ini, so every setting starts at its default.
  void Make(TFakeModel model, const char *description, uint32_t capacity = kSimulatedCapacity) {
    SetUpFakeRecord(r, model, description, capacity);
    CMyIni empty;
    ReadSettings(r, empty);
  }
  // A VCD of `count` samples at `rate` on `channels` channels (a counter).
  QString Vcd(const char *name, double rate, int channels, size_t count) {
    TLogicCapture c;
    c.SampleRate = rate;
    c.ChannelCount = channels;
    for (int n = 0; n < channels; ++n)
      c.ChannelNames.push_back("w" + std::to_string(n));
    for (size_t i = 0; i < count; ++i)
      c.Samples.push_back(static_cast<uint32_t>(i) & (channels == 32 ? ~0u : (1u << channels) - 1));
    const QString path = dir.filePath(QLatin1String(name));
    std::string error;
    EXPECT_TRUE(ExportVcd(path.toStdString(), c, &error)) << error;
    return path;
  }
  // GetClockItems(0x100) gives the number of clocks, and 0x200 + i gives clock i in Hz. Returns -1
  // if no clock matches.
  int ClockOf(double hz) const {
    for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
      if (r.Lib.GetClockItems(0x200 + i) == hz) return i;
    return -1;
  }
  QTemporaryDir dir;
  TVELK r;
};

TEST_F(ExchangeTest, ExportsWriteTheChannelsTheRowsShow) {
  Make(TFakeModel::Logic, "Brisk");
  r.SamplingRate = ClockOf(1e6);
  for (int i = 0; i < kChConfigCount; ++i)
    r.ChConfig[i] = i < 32 ? kChChannel | static_cast<uint32_t>(i) : kChEmpty;
  EXPECT_EQ(VisibleChannels(r).size(), 32u);
  // A hidden row drops its channel. Bus members and the order of the rows do not affect the list.
  r.ChConfig[3] |= kChHidden;
  r.ChConfig[5] = kChMember | 5u; // inside a bus: still a channel of the export
  std::swap(r.ChConfig[0], r.ChConfig[1]);
  const std::vector<int> shown = VisibleChannels(r);
  ASSERT_EQ(shown.size(), 31u);
  EXPECT_EQ(shown[0], 0) << "channel order, whatever the rows' order";
  EXPECT_EQ(shown[1], 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 3), 0);
  // The fastest clock samples 16 channels: the rest are no channels of it.
  r.SamplingRate = 0;
  EXPECT_EQ(VisibleChannels(r).size(), 15u);
  // No row shows a channel: every channel of the clock.
  std::fill(std::begin(r.ChConfig), std::end(r.ChConfig), kChEmpty);
  EXPECT_EQ(VisibleChannels(r).size(), 16u);
}

TEST_F(ExchangeTest, ImportsAreAdaptedToTheAnalyzer) {
  Make(TFakeModel::Logic, "Brisk");
  struct TCase {
    const char *File;
    double Rate;
    int Channels;
    size_t Count;
    double Clock;
    uint32_t Length;
    const char *Status;
  } cases[] = {
      {"same.vcd", 1e6, 4, 1000, 1e6, 1024, "'same.vcd' imported."},
      {"odd.vcd", 3e6, 4, 3000, 2e6, 2048, "Clock 3MHz of the file resampled to 2MHz."},
      {"wide.vcd", 200e6, 32, 512, 100e6, 256, "Clock 200MHz of the file resampled to 100MHz."},
      {"long.vcd", 1e6, 8, 200000, 1e6, 131072, "Cut to 131072 samples."},
  };
  for (const TCase &t : cases) {
    SCOPED_TRACE(t.File);
    QString problem;
    QStringList notes;
    ASSERT_TRUE(ImportCaptureFile(r, Vcd(t.File, t.Rate, t.Channels, t.Count), &problem, &notes))
        << problem.toStdString();
    EXPECT_EQ(r.Status(), QString::fromLatin1(t.Status));
    EXPECT_EQ(r.Lib.GetClockItems(0x200 + r.SamplingRate), t.Clock);
    EXPECT_EQ(r.ClockSource, 0);
    EXPECT_EQ(r.BuffLength, t.Length);
    EXPECT_EQ(QString::fromLatin1(r.ChName[1]), QStringLiteral("w1"));
    const std::vector<uint32_t> &d = r.DigitalSamples[0];
    // A file resampled from 3 MHz to 2 MHz has step 1.5: sample i takes file sample floor(i *
    // 1.5), and the 1e-9 guards that floor against rounding. Past `held` (3000 / 1.5 = 2000) the
    // last file value is repeated up to the 2048-sample length.
    const double step = t.Rate / t.Clock; // file samples a sample
    const size_t held = static_cast<size_t>(static_cast<double>(t.Count) / step);
    for (uint32_t i = 0; i < t.Length; ++i) {
      const size_t at = std::min<size_t>(static_cast<size_t>(i * step + 1e-9), t.Count - 1);
      const uint32_t value = static_cast<uint32_t>(i < held ? at : t.Count - 1);
      // At 100 MHz the analyzer keeps 16 channels, so a 32-channel file is masked to 0xFFFF.
      const uint32_t kept = t.Channels >= 32 ? 0xFFFFu : (1u << t.Channels) - 1; // 16 at 100 MHz
      ASSERT_EQ(d[i], value & kept) << i;
    }
  }
}

TEST_F(ExchangeTest, RefusedImportsLeaveTheRecordAsItWas) {
  Make(TFakeModel::Logic, "Brisk");
  r.SamplingRate = ClockOf(5e6);
  r.BuffLength = 4096;
  std::strcpy(r.ChName[0], "Clock");
  std::fill(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0xABCDu);
  QFile junk(dir.filePath("junk.vcd"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // The last timestamp, #3, comes after #5, so the import must refuse the file.
  junk.write("$var wire 1 ! a $end $enddefinitions $end #0 1! #5 0! #3");
  junk.close();
  struct {
    QString Path, Problem;
  } cases[] = {
      {dir.filePath("junk.vcd"), "junk.vcd: The VCD time goes backwards at '#3'."},
      {dir.filePath("none.sr"), "none.sr: no such file"},
  };
  // Each refusal must leave the clock, length, channel name and samples exactly as they were set
  // above, and set the same status.
  for (const auto &c : cases) {
    QString problem;
    EXPECT_FALSE(ImportCaptureFile(r, c.Path, &problem));
    EXPECT_EQ(r.Status(), QStringLiteral("Could not open file."));
    EXPECT_EQ(problem, c.Problem);
    EXPECT_EQ(r.Lib.GetClockItems(0x200 + r.SamplingRate), 5e6);
    EXPECT_EQ(r.BuffLength, 4096u);
    EXPECT_STREQ(r.ChName[0], "Clock");
    EXPECT_EQ(std::count(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0xABCDu),
              static_cast<std::ptrdiff_t>(r.DigitalSamples[0].size()));
  }
  TVELK scope;
  SetUpFakeRecord(scope, TFakeModel::Scope, "Dorian");
  QString problem;
  // A scope has no logic channels, so a VCD import is refused with that reason.
  EXPECT_FALSE(ImportCaptureFile(scope, Vcd("s.vcd", 1e6, 1, 10), &problem));
  EXPECT_EQ(problem, "s.vcd: this instrument has no logic channels to import into");
}

} // namespace
