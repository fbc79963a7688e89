// The spectrum display's repaint: two channels of 16384 bins (a 32768-point
// transform) into a 1600 x 600 image, laid out as in the spectrum window (grid,
// rulers, cursors X and Y). The control repaints on every mouse move over the
// plot, so one repaint must stay well inside a frame.
//
//   whole spectrum, log / linear: about ten bins a column, folded per column
//   zoomed, log:                  1024 bins, under one bin a column
//   invalid data, log:            the dotted pen of a result for other settings
//   widget repaint:               the paint event (off-screen image, copy)
//
// VELK_BENCH_IMAGE=FILE.png saves the whole-spectrum picture for a look.
#include "fftdata.h"
#include "spectrum.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t kN = 32768, kBins = kN / 2;
constexpr int kWidth = 1600, kHeight = 600;

struct TScene {
  std::vector<float> a, b;
  TFFTData d;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};

  TScene() {
    // Channel A: tones of 100 and 20 codes with a little noise; channel B: a
    // square of 60 codes (odd harmonics); both through the real computation
    // (Hanning), 8-bit scale.
    std::vector<float> sa(kN), sb(kN);
    uint32_t seed = 1;
    for (uint32_t i = 0; i < kN; ++i) {
      seed = seed * 1103515245u + 12345u;
      const float noise = static_cast<float>((seed >> 16) % 5) - 2.0f;
      const double t = 2 * std::numbers::pi * i / kN;
      sa[i] = static_cast<float>(std::round(100 * std::sin(t * 1000.3) + 20 * std::sin(t * 5300)) +
                                 noise);
      sb[i] = ((i / 300) % 2 ? 60.0f : -60.0f) + noise;
    }
    TSpectrumRequest rq;
    rq.WinSize = 15;
    rq.Window = 5;
    rq.ChannelB = true;
    TSpectrum s;
    ComputeSpectrum(sa.data(), sb.data(), kN, rq, s);
    a.assign(s.MagA.begin(), s.MagA.end());
    b.assign(s.MagB.begin(), s.MagB.end());

    d.resize(kWidth, kHeight);
    d.CursorXEn = d.CursorYEn = true;
    d.CursorXBin = 1000;
    d.CursorYBin = 5300;
    d.LendData(a.data(), b.data(), static_cast<uint32_t>(a.size()));
    d.DataValidA = d.DataValidB = true;
    d.ResultSettings = d.CurrentSettings = {kN, 0, 5};
    d.PointCount = kBins;
    d.SampleRate = 1e6;
    d.FullScale = d.RangeY = 128;
    d.VoltsPerCodeA = d.VoltsPerCodeB = 5000.0 / 128;
    View(0, kBins, true);
  }
  void View(uint32_t first, uint32_t visible, bool log) {
    d.FirstPoint = first;
    d.VisiblePoints = visible;
    d.LogScale = log;
  }
  void Paint() {
    QPainter p(&image);
    d.Render(p, image.rect(), dmScreen);
  }
};

TScene &Scene() {
  static TScene scene;
  return scene;
}

void BM_Whole(benchmark::State &state) {
  TScene &s = Scene();
  const bool log = state.range(0) != 0;
  s.View(0, kBins, log);
  s.d.CurrentSettings = s.d.ResultSettings;
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
  state.SetLabel(log ? "log" : "linear");
  if (const char *file = std::getenv("VELK_BENCH_IMAGE"); file && log) s.image.save(file);
}
BENCHMARK(BM_Whole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Zoomed(benchmark::State &state) {
  TScene &s = Scene();
  s.View(500, 1024, true);
  s.d.CurrentSettings = s.d.ResultSettings;
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
}
BENCHMARK(BM_Zoomed)->Unit(benchmark::kMillisecond);

void BM_InvalidData(benchmark::State &state) {
  TScene &s = Scene();
  s.View(0, kBins, true);
  s.d.CurrentSettings = {kN, 0, 4}; // the window was changed: drawn dotted
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
  s.d.CurrentSettings = s.d.ResultSettings;
}
BENCHMARK(BM_InvalidData)->Unit(benchmark::kMillisecond);

void BM_WidgetRepaint(benchmark::State &state) {
  TScene &s = Scene();
  s.View(0, kBins, true);
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    s.d.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_WidgetRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
