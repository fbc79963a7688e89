// Captures exchanged with other analyzer software: a logic capture of 32
// channels x 524288 samples exported to and imported from a VCD and a session
// file, and two analog channels of 524288 samples exported as CSV, through
// files in a temporary folder. Argument 0: a counter (channel n toggles every
// 2^n samples, about two changes a sample); 1: hashed words (half the channels
// change at every sample, the worst case for a VCD).
#include "interop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr size_t kSamples = 524288;

TLogicCapture Capture(int pattern) {
  TLogicCapture c;
  c.SampleRate = 100e6;
  c.ChannelCount = 32;
  for (int n = 0; n < 32; ++n)
    c.ChannelNames.push_back("D" + std::to_string(n));
  c.Samples.resize(kSamples);
  for (size_t i = 0; i < kSamples; ++i)
    c.Samples[i] = pattern == 0 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(i * 2654435761u);
  return c;
}

std::string TempPath(const char *name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("velk-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

void Export(benchmark::State &state, bool vcd) {
  const TLogicCapture c = Capture(static_cast<int>(state.range(0)));
  const std::string path = TempPath(vcd ? "b.vcd" : "b.sr");
  std::string error;
  for (auto _ : state) {
    const bool ok = vcd ? ExportVcd(path, c, &error) : ExportSession(path, c, &error);
    if (!ok) state.SkipWithError(error.c_str());
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

void Import(benchmark::State &state, bool vcd) {
  const TLogicCapture c = Capture(static_cast<int>(state.range(0)));
  const std::string path = TempPath(vcd ? "i.vcd" : "i.sr");
  std::string error;
  if (!(vcd ? ExportVcd(path, c, &error) : ExportSession(path, c, &error)))
    state.SkipWithError(error.c_str());
  for (auto _ : state) {
    const TImportResult r = ImportLogicFile(path);
    if (!r.Ok || r.Capture.Samples.size() != kSamples) state.SkipWithError(r.Error.c_str());
    benchmark::DoNotOptimize(r.Capture.Samples.data());
  }
  std::filesystem::remove(path);
}

void BM_ExportVcd(benchmark::State &state) {
  Export(state, true);
}
void BM_ImportVcd(benchmark::State &state) {
  Import(state, true);
}
void BM_ExportSession(benchmark::State &state) {
  Export(state, false);
}
void BM_ImportSession(benchmark::State &state) {
  Import(state, false);
}
BENCHMARK(BM_ExportVcd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVcd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportAnalogCsv(benchmark::State &state) {
  TAnalogCapture a;
  a.SampleRate = 100e6;
  a.TriggerAt = kSamples / 2;
  a.ChannelNames = {"Channel A", "Channel B"};
  a.Volts.assign(2, std::vector<double>(kSamples));
  for (size_t i = 0; i < kSamples; ++i) {
    a.Volts[0][i] = 2.5 * std::sin(static_cast<double>(i) * 0.001);
    a.Volts[1][i] = static_cast<double>(static_cast<int>(i % 256) - 128) * 0.0390625;
  }
  const std::string path = TempPath("a.csv");
  std::string error;
  for (auto _ : state)
    if (!ExportAnalogCsv(path, a, &error)) state.SkipWithError(error.c_str());
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_ExportAnalogCsv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
