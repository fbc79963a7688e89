// The XY display's repaint: 524288 sample pairs into a 600 x 600 control with
// 20-pixel rulers, grid and the three cursors, 8-bit scale (RangeX = RangeY =
// 256). The window repaints after every capture, so one repaint must stay well
// inside a frame.
//
//   circle:    two sines in quadrature, 64 turns: long runs of samples on one
//              pixel, drawn as one point each
//   lissajous: 3:2 over 1024 turns with noise: nearly every sample a new pixel
//   dotted:    the circle with the pen of samples taken with other settings
//   frame:     grid, rulers and cursors without a trace
//   widget:    the paint event (off-screen image, copy)
//
// A long path is drawn in two halves on two threads: the figures are wall time.
//
// VELK_BENCH_IMAGE=FILE.png saves the lissajous picture for a look.
#include "xyplot.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t kN = 524288;
constexpr int kSize = 600;

struct TScene {
  std::vector<float> circleA, circleB, lissA, lissB;
  TXYPlot d;
  QImage image{kSize, kSize, QImage::Format_RGB32};

  TScene() : circleA(kN), circleB(kN), lissA(kN), lissB(kN) {
    uint32_t seed = 1;
    for (uint32_t i = 0; i < kN; ++i) {
      seed = seed * 1103515245u + 12345u;
      const float noise = static_cast<float>((seed >> 16) % 5) - 2.0f;
      const double t = 2 * std::numbers::pi * i / kN;
      circleA[i] = static_cast<float>(std::round(100 * std::cos(64 * t)));
      circleB[i] = static_cast<float>(std::round(100 * std::sin(64 * t)));
      lissA[i] = static_cast<float>(std::round(110 * std::sin(3 * 1024 * t)) + noise);
      lissB[i] = static_cast<float>(std::round(110 * std::sin(2 * 1024 * t)) + noise);
    }
    d.resize(kSize, kSize);
    d.RulerSize = 20;
    d.HalfRange = 128;
    d.HalfScaleA = d.HalfScaleB = 5000;
    d.GridDiv = 5;
    d.RangeX = d.RangeY = 256;
    d.CursorXEn = d.CursorYEn = d.CursorZEn = true;
    d.CursorXA = -40;
    d.CursorXB = 30;
    d.CursorYA = 60;
    d.CursorYB = -20;
    d.CursorZA = 10;
    d.CursorZB = 90;
    d.Color = 0x808000;
    Lend(circleA, circleB);
  }
  void Lend(const std::vector<float> &a, const std::vector<float> &b) {
    d.DataA = a.data();
    d.DataB = b.data();
    d.DataLength = kN;
    d.SampleCount = kN;
  }
  void Paint() {
    QPainter p(&image);
    d.Render(p, image.rect());
  }
};

TScene &Scene() {
  static TScene scene;
  return scene;
}

void Run(benchmark::State &state, const std::vector<float> &a, const std::vector<float> &b,
         bool valid) {
  TScene &s = Scene();
  s.Lend(a, b);
  s.d.DataValid = valid;
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
  s.d.DataValid = true;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kN);
}

void BM_Circle(benchmark::State &state) {
  Run(state, Scene().circleA, Scene().circleB, true);
}
BENCHMARK(BM_Circle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lissajous(benchmark::State &state) {
  Run(state, Scene().lissA, Scene().lissB, true);
  if (const char *file = std::getenv("VELK_BENCH_IMAGE")) Scene().image.save(file);
}
BENCHMARK(BM_Lissajous)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dotted(benchmark::State &state) {
  Run(state, Scene().circleA, Scene().circleB, false);
}
BENCHMARK(BM_Dotted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame alone (grid, rulers with their labels, cursors): what the trace
// adds to a repaint is the difference.
void BM_Frame(benchmark::State &state) {
  TScene &s = Scene();
  s.d.DataB = nullptr;
  for (auto _ : state) {
    s.Paint();
    benchmark::DoNotOptimize(s.image.constBits());
  }
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

void BM_WidgetRepaint(benchmark::State &state) {
  TScene &s = Scene();
  s.Lend(s.circleA, s.circleB);
  QImage target(kSize, kSize, QImage::Format_RGB32);
  for (auto _ : state) {
    s.d.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_WidgetRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
