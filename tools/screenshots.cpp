// Renders every window and dialog of the program into PNG files, in a
// representative state: the oscilloscope after a capture of the emulator's
// default signals (a sine on A, a square on B), the start-up dialogs as the
// start-up fills them. Run by scripts/screenshots under the offscreen platform.
#include "analogdata.h"
#include "dialoghooks.h"
#include "edges.h"
#include "formabout.h"
#include "formanalog.h"
#include "formchannels.h"
#include "formconfig.h"
#include "formdigital.h"
#include "formfft.h"
#include "forminterpreter.h"
#include "formmessage.h"
#include "formsearch.h"
#include "formselectdevice.h"
#include "formsetup.h"
#include "formsimpleinput.h"
#include "formsplash.h"
#include "formtextdisplay.h"
#include "formxyplot.h"
#include "interpreters.h"
#include "printanalog.h"
#include "printdigital.h"
#include "program.h"
#include "rows.h"
#include "velkemu.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QString gOut;
int gFailures = 0;

void Save(QWidget &w, const char *name) {
  w.show();
  QApplication::processEvents();
  const QString path = gOut + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
  if (w.grab().save(path)) {
    std::printf("%s\n", path.toLocal8Bit().constData());
  } else {
    std::fprintf(stderr, "velk-screenshots: could not write %s\n", path.toLocal8Bit().constData());
    ++gFailures;
  }
}

bool Serve(const std::function<bool()> &until, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!until()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

bool Capture(TProgram &program, TCaptureControl::TSender sender) {
  TVELK &r = *program.Record();
  r.TriggerType = 0;
  const int before = r.CaptureCount;
  program.Shell()->CaptureClick(sender);
  if (!Serve([&] { return r.CaptureCount > before && !program.Shell()->Busy(); })) {
    std::fprintf(stderr, "velk-screenshots: no capture\n");
    return false;
  }
  return true;
}

bool StartProgram(std::unique_ptr<TProgram> &program, const char *model) {
  TProgramOptions options;
  options.Emulate = QString::fromLatin1(model);
  options.AppFolder = QStringLiteral(VELK_BIN_DIR);
  velkemu_reset(model);
  program = std::make_unique<TProgram>(options);
  bool shown = false;
  program->FirstShown = [&] { shown = true; };
  if (!program->Start() || !Serve([&] { return shown; })) {
    std::fprintf(stderr, "velk-screenshots: %s did not start against the emulator\n", model);
    return false;
  }
  return true;
}

int Clock(TVELK &r, int hz) {
  for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
    if (r.Lib.GetClockItems(0x200 + i) == hz) return i;
  return r.SamplingRate;
}

// The spectrum window over a capture of the default sine (1 kHz on A) at
// 100 kHz: 4096 points with the Hamming window, zoomed to the cursors.
bool FftShot() {
  std::unique_ptr<TProgram> program;
  if (!StartProgram(program, "Dorian")) return false;
  TVELK &r = *program->Record();
  r.BuffLength = 65536;
  r.TriggerAt = 0;
  r.SamplingRate = Clock(r, 100000);
  r.FFTType = kFFTTypeFFT;
  r.FFTWindow = 4;
  r.FFTWinSize = 12;
  if (!Capture(*program, TCaptureControl::kAnalogWindow)) return false;
  TfrmFFT &w = *program->Spectrum();
  w.show();
  if (!Serve([&] { return w.PublishCount() > 0; })) {
    std::fprintf(stderr, "velk-screenshots: no spectrum\n");
    return false;
  }
  // The fundamental and the square's third harmonic on B, zoomed between them.
  w.SetCursor('X', 41);
  w.SetCursor('Y', 123);
  w.ZoomXY();
  w.MeasRows[2].Cursor = 'Y';
  w.CycleMeasType(2);
  Save(w, "fft");
  program->Finish();
  return true;
}

// The channel dialog's three tabs over the logic window's bus and decoder (the
// counter's first values named), and the editor of each kind.
void ChannelShots(TVELK &r, TfrmDigital &w) {
  const char *names[] = {"Idle", "One", "Two", "Three", "Four", "Five"};
  r.StateDefs.clear();
  for (int v = 0; v < 6; ++v) {
    TStateDef d;
    d.Value = v;
    std::snprintf(d.Name, sizeof d.Name, "%s", names[v]);
    r.StateDefs.push_back(d);
  }
  r.StateDefTitle = QStringLiteral("Other");
  r.StateDefIntp = 0;
  r.StateDefFile = QStringLiteral("/home/user/velk/counter-states.def");
  TfrmChannels channels(r, &w);
  channels.Prepare(TfrmChannels::tabChannels);
  Save(channels, "channels");
  channels.Prepare(TfrmChannels::tabInterpreters, 1);
  Save(channels, "channels-interpreters");
  channels.Prepare(TfrmChannels::tabStates);
  channels.eEnterCode->setText(QStringLiteral("0006"));
  channels.eEnterName->setText(QStringLiteral("Six"));
  Save(channels, "channels-states");
  TfrmInterpreter editor(TChConfigSpan(channels.WorkConfig, kChConfigCount), channels.WorkIntp,
                         channels.WorkNames, &channels);
  editor.Prepare(0);
  Save(editor, "interpreter-bus");
  editor.Prepare(1);
  Save(editor, "interpreter-rs232");
  editor.Prepare(-1);
  Save(editor, "interpreter-new");
}

// The logic window of the analyzer: a capture of the default signals at 1 MHz
// with a bus over the counter and an RS-232 decoder on the serial line, at
// zoom-all and zoomed to a character; the edge counter; the status bar's modes.
bool LogicShots() {
  std::unique_ptr<TProgram> program;
  if (!StartProgram(program, "Brisk")) return false;
  TVELK &r = *program->Record();
  TfrmDigital &w = *program->Digital();
  w.resize(1100, 720);
  r.BuffLength = 65536;
  r.TriggerAt = 6554;
  r.SamplingRate = Clock(r, 1000000);
  r.EdgeChannel = 8;
  r.DigitalEdgeType = 1;
  TIntpDef bus;
  std::snprintf(bus.Name, sizeof bus.Name, "Counter");
  bus.Type = kIntpBus;
  CreateInterpreter(r, bus, {0, 1, 2, 3, 4, 5, 6, 7});
  TIntpDef uart;
  std::snprintf(uart.Name, sizeof uart.Name, "Serial");
  uart.Type = kIntpRS232;
  uart.RS232.DispMode = kDispAscii;
  CreateInterpreter(r, uart, {8});
  w.RefreshAll();
  if (!Capture(*program, TCaptureControl::kLogicWindow)) return false;
  Save(w, "logic");
  // The printed page at 100 dpi (A4 landscape), as a PDF viewer shows it.
  {
    QImage page(1169, 827, QImage::Format_RGB32);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter p(&page);
    DrawDigitalPage(p, DigitalPageLayout(page.size(), 100, 100, w.logicalDpiY()), w.PageTexts(),
                    *w.DisplayD, &w);
    p.end();
    w.BindDisplay();
    const QString path = gOut + QStringLiteral("/logic-printout.png");
    if (page.save(path))
      std::printf("%s\n", path.toLocal8Bit().constData());
    else
      ++gFailures;
  }
  // The pattern-search dialog after a search for a counter value.
  {
    TfrmSearch search(r, w, &w);
    for (int c = 0; c < 8; ++c)
      search.Choose(c, (0x41 >> c) & 1 ? kPatternHigh : kPatternLow);
    search.Choose(8, kPatternHigh);
    search.Search();
    Save(search, "search");
  }
  // The listing of the samples at T with the bus expanded, cursors X and Y on it.
  {
    ToggleExpanded(r.ChConfig, 0);
    w.LayoutRows();
    w.SetLinkedCursor('X', r.TriggerAt + 3);
    w.SetLinkedCursor('Y', r.TriggerAt + 6);
    w.TextDisplayClick();
    TfrmTextDisplay &listing = *w.TextDisplay();
    listing.resize(760, 560);
    listing.GoTo('T');
    listing.ChooseSearch(1);
    Save(listing, "listing");
    listing.hide();
    ToggleExpanded(r.ChConfig, 0);
    w.LayoutRows();
  }
  // A character of the serial line: 10 bits at 9600 baud are ~1040 samples.
  w.DisplayD->CursorXEn = w.DisplayD->CursorYEn = true;
  w.SetLinkedCursor('X', r.TriggerAt);
  w.SetLinkedCursor('Y', r.TriggerAt + 2200);
  w.ZoomXY();
  Save(w, "logic-zoomed");
  // The edge counter on channel 11 with its floating panel.
  r.EdgeCounter = true;
  r.EdgeCounterCh = 10;
  ComputeEdgeCounts(r, 0);
  w.UpdateOptionsColumn();
  w.ShowEdgeCounterPanel(true);
  w.pEdgeCounter->move(w.DisplayD->geometry().right() - 120, w.DisplayD->geometry().top() + 40);
  w.UpdateStatusBar();
  Save(w, "logic-edge-counter");
  // The status bar in each readout mode: samples, times and percent, edges.
  struct {
    const char *Name;
    char Cursor, PrePost, Buffer, Dist0, Dist1;
  } modes[] = {{"logic-status-time", 't', '%', 't', 't', 'f'},
               {"logic-status-samples", 's', 's', 's', 's', 'e'}};
  for (const auto &m : modes) {
    w.CursorMode[0] = w.CursorMode[1] = m.Cursor;
    w.PrePostMode = m.PrePost;
    w.BufferMode = m.Buffer;
    w.DistMode[0] = m.Dist0;
    w.DistMode[1] = m.Dist1;
    w.UpdateStatusBar();
    Save(*w.peBackStatus, m.Name);
  }
  ChannelShots(r, w);
  program->Finish();
  return true;
}

// The combined model's two windows side by side after one capture.
bool CombinedShot() {
  std::unique_ptr<TProgram> program;
  if (!StartProgram(program, "Cobalt")) return false;
  TVELK &r = *program->Record();
  r.SamplingRate = Clock(r, 1000000);
  program->Digital()->RefreshAll();
  program->Analog()->RefreshAll();
  if (!Capture(*program, TCaptureControl::kLogicWindow)) return false;
  const QPixmap a = program->Analog()->grab(), d = program->Digital()->grab();
  QImage both(a.width() + d.width() + 10, std::max(a.height(), d.height()), QImage::Format_RGB32);
  both.fill(Qt::darkGray);
  {
    QPainter p(&both);
    p.drawPixmap(0, 0, d);
    p.drawPixmap(d.width() + 10, 0, a);
  }
  const QString path = gOut + QStringLiteral("/combined.png");
  if (!both.save(path)) {
    ++gFailures;
    return false;
  }
  std::printf("%s\n", path.toLocal8Bit().constData());
  // The capture setup dialog on both of its pages, with a trigger condition on
  // the logic page.
  r.TriggerType = 0;
  r.TriggerCond = 3;
  r.EdgeChannel = 8;
  r.DigitalEdgeType = 1;
  r.ChPattern[0] = 1;
  r.ChPattern[1] = 0;
  r.EdgeCounter = true;
  r.EdgeCounterCh = 3;
  r.CaptureDelay = 1500;
  TfrmSetup setup(r);
  r.ActiveWindow = 0;
  setup.Prepare();
  Save(setup, "setup-analog");
  setup.hide();
  r.ActiveWindow = 1; // the page shown is the one last shown
  Save(setup, "setup-digital");
  program->Finish();
  return true;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(gOut);
  // Settings, locks and the installation record stay in a folder of our own.
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
  QDir().mkpath(home.filePath("run"));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("run")));
  qputenv("VELK_INSTALL_RECORD_DIR", QFile::encodeName(home.filePath("etc")));
  // Modal dialogs are pictured instead of run; message boxes answer OK.
  DialogHooks().Exec = [](QDialog &dialog) {
    Save(dialog,
         dialog.objectName().isEmpty() ? "dialog" : dialog.objectName().toLatin1().constData());
    return 0;
  };
  DialogHooks().Message = [](int, const QString &, const QString &) { return 0; };

  TProgramOptions options;
  options.Emulate = QStringLiteral("Dorian");
  options.AppFolder = QStringLiteral(VELK_BIN_DIR);
  velkemu_set_noise(1);
  // The emulator is loaded with this program already: it takes its list now.
  velkemu_reset("Dorian");
  TProgram program(options);
  bool shown = false;
  program.FirstShown = [&] { shown = true; };
  if (!program.Start() || !Serve([&] { return shown; })) {
    std::fprintf(stderr, "velk-screenshots: the program did not start against the emulator\n");
    return 1;
  }
  TVELK &r = *program.Record();
  TfrmAnalog &analog = *program.Analog();
  analog.resize(1100, 700);
  // One single capture of the default signals.
  r.TriggerType = 0;
  const int before = r.CaptureCount;
  program.Shell()->CaptureClick(TCaptureControl::kAnalogWindow);
  if (!Serve([&] { return r.CaptureCount > before && !program.Shell()->Busy(); })) {
    std::fprintf(stderr, "velk-screenshots: no capture\n");
    return 1;
  }
  Save(analog, "analog");
  {
    // Cursors X and Y a period apart, Z on the trough, and the overlay of the
    // readouts over the plot.
    TAnalogData &d = *analog.DisplayA;
    d.grab(); // a paint sets the scales the clicks use
    const int w = d.width() - d.RulerWidthL - d.RulerWidthR, h = d.height() - d.RulerHeight;
    analog.PlotMouseDown(Qt::LeftButton, Qt::NoModifier, w / 5, h / 3);
    analog.PlotMouseDown(Qt::RightButton, Qt::NoModifier, w * 3 / 5, h / 2);
    analog.PlotMouseDown(Qt::MiddleButton, Qt::NoModifier, w * 4 / 5, h * 2 / 3);
    analog.ToggleOverlay();
    Save(analog, "analog-cursors");
    analog.ToggleOverlay();
    // The multimeter panel beside the window, reading the capture.
    analog.MultimeterClick();
    Serve([] { return false; }, 200);
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->objectName() == QStringLiteral("pimbraPanel") && top->isVisible()) {
        Save(*top, "multimeter");
        analog.MultimeterClick();
      }
  }
  {
    // The printed page at 100 dpi (A4 landscape), as a PDF viewer shows it.
    QImage page(1169, 827, QImage::Format_RGB32);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter p(&page);
    DrawAnalogPage(p, AnalogPageLayout(page.size(), 100, 100, analog.logicalDpiY()),
                   analog.PageTexts(), *analog.DisplayA);
    p.end();
    analog.DisplayA->update();
    const QString path = gOut + QStringLiteral("/printout.png");
    if (page.save(path))
      std::printf("%s\n", path.toLocal8Bit().constData());
    else
      ++gFailures;
  }

  if (TfrmXYPlot *xy = program.XYPlot()) {
    // The XY window over a capture of two sines a quarter turn apart, with
    // cursors X and Y placed by clicks.
    velkemu_set_signals("A=sine:2000:1500,B=sine:2000:1000:0:90");
    for (int i = 0; i < r.Lib.GetGainItems(0x100); ++i)
      if (r.Lib.GetGainItems(0x200 + i) == 2500) { // 500 mV a division
        analog.ChooseGain('A', i);
        analog.ChooseGain('B', i);
      }
    program.Shell()->CaptureClick(TCaptureControl::kAnalogWindow);
    const int shown = r.CaptureCount;
    if (!Serve([&] { return r.CaptureCount > shown && !program.Shell()->Busy(); })) {
      std::fprintf(stderr, "velk-screenshots: no capture for the XY window\n");
      ++gFailures;
    }
    analog.bXYplot->Click();
    xy->resize(420, 460);
    xy->XYPlot->grab(); // a paint sets the scales the clicks use
    const QPoint c(xy->XYPlot->width() / 2, xy->XYPlot->height() / 2);
    xy->PlotMouseDown(Qt::LeftButton, Qt::NoModifier, c.x() + 40, c.y() - 60);
    xy->PlotMouseDown(Qt::RightButton, Qt::NoModifier, c.x() - 90, c.y() + 30);
    Save(*xy, "xy");
    xy->hide();
  }

  // The start-up windows and the minor dialogs, filled as their callers fill them.
  TfrmSplash splash;
  splash.show(); // showing clears the results: they come after
  const char *lines[] = {"Dorian found.", "OK", "Dorian, #00001234", "OK", "Done"};
  for (int i = 1; i <= 5; ++i) {
    splash.EnableLine(i);
    splash.SetResult(i, QString::fromLatin1(lines[i - 1]));
  }
  Save(splash, "splash");
  TfrmSelectDevice select;
  select.Prepare(QStringLiteral("2 devices found."), QStringLiteral("Select device to open."),
                 {QStringLiteral(" 1: Dorian"), QStringLiteral(" 2: Brisk")});
  Save(select, "select-device");
  TfrmSelectDevice demo;
  demo.Prepare(QStringLiteral("Hardware not found."),
               QStringLiteral("Select device to enter Demo Mode."),
               {"Ardent", "Brisk", "Cobalt", "Dorian", "Dorian-12"});
  Save(demo, "select-demo");
  TfrmMessage message;
  message.Prepare(3, QStringLiteral("Do you really want to quit?"));
  Save(message, "message-quit");
  TfrmMessage warning;
  warning.Prepare(
      1,
      QStringLiteral(
          "Selection of this sampling frequency will reduce count of available "
          "channels\nand may change or disable some of options.\n\nPress OK to continue."),
      QStringLiteral("Warning"));
  Save(warning, "message-warning");
  TfrmSimpleInput input;
  input.PrepareEdgeSkipCount(12);
  Save(input, "simple-input");
  TfrmAbout about(r);
  about.Prepare();
  Save(about, "about");
  TfrmConfig config(r);
  config.Prepare();
  Save(config, "config");

  program.Finish();
  if (!LogicShots()) ++gFailures;
  if (!CombinedShot()) ++gFailures;
  if (!FftShot()) ++gFailures;
  return gFailures ? 1 : 0;
}
