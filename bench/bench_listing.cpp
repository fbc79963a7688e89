// The logic window's sample listing and printout on a full record: 32 channels
// of 524288 samples (channels 0-15 a counter, 16-31 random levels), eight
// expanded buses over 30 of them, the first with a table of 65536 state names:
// 8 bus, 30 member and 2 channel columns.
// - BM_ListingPage: one page of the listing (every line and column on screen)
//   painted into an image of the grid's size, 1200 x 900 window.
// - BM_PrintPdf: the logic printout of the whole record at 600 dpi into a PDF
//   file through the printer; the label gives the file's size.
//
// VELK_BENCH_IMAGE=FILE.png saves the listing page for a look.
#include "digitaldata.h"
#include "formdigital.h"
#include "formtextdisplay.h"
#include "interpreters.h"
#include "printdigital.h"
#include "rows.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

constexpr uint32_t kLength = 524288;

struct TNoCaptures : TCaptureCommands {
  void CaptureClick(TCaptureControl::TSender) override {}
  void StopClick() override {}
  void TriggerClick() override {}
  void AutosetClick() override {}
  bool Busy() const override { return false; }
  bool AskQuit() override { return false; }
  void Quit() override {}
};

struct TScene {
  TVELK r;
  TNoCaptures commands;
  std::unique_ptr<TfrmDigital> window;

  TScene() {
    r.DigitalChannelCount = 32;
    r.DeviceFeatures = 0x02;
    r.BufferCapacity = kLength;
    r.BuffLength = kLength;
    r.TriggerAt = kLength / 2;
    r.ActiveDigitalTab = 0;
    r.ClockSource = 1; // an external generator: no library needed for the rate
    r.ExtGenFreq = 1e6;
    for (int i = 0; i < kMaxChannels; ++i) {
      r.ChConfig[i] = kChChannel | static_cast<uint32_t>(i);
      std::snprintf(r.ChName[i], kChNameSize, "Channel %d", i + 1);
      r.Colors.DigitalCh[i] = 0x008000;
    }
    r.Colors.DigitalRulerBack = 0xF0F0F0;
    r.Colors.DigitalCurX = 0x0000FF;
    r.Colors.DigitalCurY = 0x800000;
    r.Colors.DigitalCurT = 0xFF00FF;
    std::vector<uint32_t> &s = r.DigitalSamples[0];
    s.resize(kLength);
    std::mt19937 random(3);
    for (uint32_t i = 0; i < kLength; ++i)
      s[i] = (i & 0xFFFF) | (static_cast<uint32_t>(random()) & 0xFFFF0000u);
    // Bus 1 over channels 0-15 (the state bus), buses 2-8 over the pairs 16/17
    // .. 28/29; channels 30 and 31 stay channels.
    for (int b = 0; b < kMaxInterpreters; ++b) {
      std::vector<int> members;
      if (b == 0)
        for (int c = 0; c < 16; ++c)
          members.push_back(c);
      else
        members = {16 + 2 * (b - 1), 17 + 2 * (b - 1)};
      TIntpDef def;
      std::snprintf(def.Name, sizeof def.Name, "Bus %d", b + 1);
      CreateInterpreter(r, def, members);
    }
    for (int b = 0; b < kMaxInterpreters; ++b)
      ToggleExpanded(r.ChConfig, b);
    r.StateDefs.resize(65536);
    for (int v = 0; v < 65536; ++v) {
      r.StateDefs[v].Value = 65535 - v;
      std::snprintf(r.StateDefs[v].Name, sizeof r.StateDefs[v].Name, "S%05X", v);
    }
    r.StateDefTitle = QStringLiteral("Other");
    r.StateDefIntp = 0;
    DecodeInterpreters(r, 1e6);
    window = std::make_unique<TfrmDigital>(r, commands);
    window->RefreshAll();
  }
};

TScene &Scene() {
  static TScene scene;
  return scene;
}

void BM_ListingPage(benchmark::State &state) {
  TScene &s = Scene();
  s.window->TextDisplayClick();
  TfrmTextDisplay &l = *s.window->TextDisplay();
  l.resize(1200, 900);
  l.RefreshListing(true);
  l.ScrollToSample(kLength / 3);
  s.window->SetLinkedCursor('X', kLength / 3 + 5);
  QImage image(l.dgText->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    l.PaintGrid(p);
  }
  state.SetLabel(std::to_string(l.Columns().size()) + " columns x " + std::to_string(l.DataRows()) +
                 " lines");
  if (const char *file = std::getenv("VELK_BENCH_IMAGE")) image.save(QString::fromLocal8Bit(file));
}
BENCHMARK(BM_ListingPage)->Unit(benchmark::kMillisecond);

void BM_PrintPdf(benchmark::State &state) {
  TScene &s = Scene();
  s.window->ZoomAll();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("logic.pdf"));
  const TDigitalPageTexts texts = s.window->PageTexts();
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    if (!PrintDigitalPage(printer, texts, *s.window->DisplayD, s.window.get()))
      state.SkipWithError("the printer did not start");
  }
  state.SetLabel(std::to_string(s.window->DisplayD->VisibleSamples) + " samples, PDF " +
                 std::to_string(QFileInfo(file).size() / 1024) + " KiB");
}
BENCHMARK(BM_PrintPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
