// The logic display's repaint: 32 channels and two interpreter rows (a bus of
// the eight low counter bits, a 9600-baud serial line decoded at 1 MHz) into a
// 1600 x 700 image, laid out as in the logic window (grid, ruler, T, X and Y
// cursors). Records of 524288 and 8192 samples, each at zoom-all, at 32768 (or
// 2048) visible samples and at 1:1 (1600 visible); then the capture index's
// builds.
//
// The samples: channels 0-15 a binary counter, 16-27 quiet with one one-sample
// pulse each, 28-30 constant, 31 the serial line (0 idle, as the decoder reads
// it).
//
// VELK_BENCH_IMAGE=FILE.png saves the picture of the zoom-all repaint for a look.
#include "digitaldata.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1600, kHeight = 700, kRulerHeight = 20, kRows = 34;
constexpr int kSerialChannel = 31;
constexpr double kRate = 1e6;

std::vector<uint32_t> MakeSamples(uint32_t count) {
  std::vector<uint32_t> s(count);
  for (uint32_t i = 0; i < count; ++i)
    s[i] = i & 0xFFFF;
  for (int ch = 16; ch < 28; ++ch)
    s[(static_cast<uint64_t>(ch - 15) * count / 13) % count] |= 1u << ch;
  for (uint32_t i = 0; i < count; ++i)
    s[i] |= 0x70000000u & (i < count / 2 ? 0x10000000u : 0x60000000u);
  // 8N1 at 9600 baud: a character every 12 bit times, start bit high (the
  // decoder's inverted levels), data bits inverted, stop bit low.
  const double bit = kRate / 9600;
  for (uint32_t c = 0;; ++c) {
    const double start = 100 + c * 12 * bit;
    if (start + 10 * bit >= count) break;
    const uint8_t ch = static_cast<uint8_t>('A' + c % 26);
    for (int b = 0; b < 10; ++b) {
      const bool high = b == 0 ? true : b == 9 ? false : !((ch >> (b - 1)) & 1);
      for (auto i = static_cast<uint32_t>(start + b * bit); i < start + (b + 1) * bit; ++i)
        if (high) s[i] |= 1u << kSerialChannel;
    }
  }
  return s;
}

struct TScene {
  std::vector<uint32_t> s;
  TLogicIndex index;
  TIntpDefs defs;
  std::array<std::vector<uint32_t>, kMaxInterpreters> words;
  std::array<uint32_t, kChConfigCount> config{};
  std::array<int32_t, kChConfigCount> heights{};
  std::array<uint32_t, kMaxChannels> chColors{};
  std::array<uint32_t, kMaxInterpreters> intpColors{};
  TDigitalData d;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};

  explicit TScene(uint32_t count) : s(MakeSamples(count)) {
    defs[0] = std::make_unique<TIntpDef>();
    defs[0]->Type = kIntpBus;
    defs[0]->Bus.Width = 8;
    defs[1] = std::make_unique<TIntpDef>();
    defs[1]->Type = kIntpRS232;
    words[0].resize(count);
    words[1].resize(count);
    DecodeBus(s.data(), count, {0, 1, 2, 3, 4, 5, 6, 7}, words[0].data());
    DecodeRS232(s.data(), count, kSerialChannel, defs[1]->RS232, kRate, words[1].data());
    index.Build(s.data(), count);
    index.BuildInterpreter(0, words[0]);
    index.BuildInterpreter(1, words[1]);

    // An open bus over channels 0-7, channels 8-30, the serial interpreter with
    // its channel.
    int n = 0;
    config[n++] = 0x1800 | 0x100 | 32;
    for (int ch = 0; ch < 8; ++ch)
      config[n++] = 0x1C00 | ch;
    for (int ch = 8; ch < 31; ++ch)
      config[n++] = 0x1400 | ch;
    config[n++] = 0x1800 | 0x100 | 33;
    config[n++] = 0x1C00 | kSerialChannel;
    heights.fill((kHeight - kRulerHeight) / kRows);
    for (int i = 0; i < kMaxChannels; ++i)
      chColors[i] = 0x000080u + static_cast<uint32_t>(i) * 0x040300u;
    intpColors.fill(0x008000);

    d.resize(kWidth, kHeight);
    d.RulerHeight = kRulerHeight;
    d.Data = s.data();
    d.Index = &index;
    d.IntpDefs = &defs;
    d.IntpData = &words;
    d.SampleCount = count;
    d.SampleRate = kRate;
    d.ChConfig = config.data();
    d.ChConfigCount = kChConfigCount;
    d.RowHeights = heights.data();
    d.ChColors = chColors.data();
    d.IntpColors = intpColors.data();
    d.CursorTEn = d.CursorXEn = d.CursorYEn = true;
    d.CursorTPos = count / 2;
    d.CursorXPos = count / 4;
    d.CursorYPos = count / 4 * 3;
  }

  void Window(uint32_t first, uint32_t visible) {
    d.FirstSample = first;
    d.VisibleSamples = visible;
  }

  void Paint() {
    QPainter p(&image);
    d.Render(p, image.rect(), dmScreen);
  }
};

TScene &Scene(uint32_t count) {
  static TScene *large = new TScene(524288);
  static TScene *small = new TScene(8192);
  return count == 524288 ? *large : *small;
}

// Arguments: record length, visible samples (0 = the whole record).
void BM_Repaint(benchmark::State &state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto visible = state.range(1) == 0 ? count : static_cast<uint32_t>(state.range(1));
  TScene &s = Scene(count);
  s.Window(count / 2 - visible / 2, visible);
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
  if (visible == count && count == 524288)
    if (const char *file = std::getenv("VELK_BENCH_IMAGE")) s.image.save(file);
  state.SetLabel(visible == count ? "zoom-all" : visible == 1600 ? "1:1" : "zoomed");
}
BENCHMARK(BM_Repaint)
    ->Args({524288, 0})
    ->Args({524288, 32768})
    ->Args({524288, 1600})
    ->Args({8192, 0})
    ->Args({8192, 2048})
    ->Args({8192, 1600})
    ->Unit(benchmark::kMillisecond);

// The same without the index: the columns scanned, the cells walked sample by sample.
void BM_RepaintWithoutIndex(benchmark::State &state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  TScene &s = Scene(count);
  s.Window(0, count);
  s.d.Index = nullptr;
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
  s.d.Index = &s.index;
  state.SetLabel("zoom-all");
}
BENCHMARK(BM_RepaintWithoutIndex)->Arg(524288)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State &state) {
  TScene &s = Scene(524288);
  TLogicIndex index;
  for (auto _ : state) {
    index.Build(s.s.data(), 524288);
    benchmark::DoNotOptimize(index.ChangesIn(0, 524287));
  }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

// Argument: the slot, 0 the counter bus (a cell per sample), 1 the serial line.
void BM_IndexBuildInterpreter(benchmark::State &state) {
  TScene &s = Scene(524288);
  const int slot = static_cast<int>(state.range(0));
  TLogicIndex index;
  for (auto _ : state) {
    index.BuildInterpreter(slot, s.words[slot]);
    benchmark::DoNotOptimize(index.CellStarts(slot).data());
  }
  state.SetLabel(slot == 0 ? "8-bit counter bus" : "RS-232");
}
BENCHMARK(BM_IndexBuildInterpreter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
