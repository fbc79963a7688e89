// The windowed program's memory over many captures: starts it as Velk does
// against an emulated instrument (offscreen platform), runs repeat mode from
// the logic window (the oscilloscope on a model without one) and prints the process's peak resident
// set size (VmHWM) once SHORT and once LONG captures have been presented. scripts/soak runs it with
// instant captures (VELK_EMULATE_SPEED=0).
//
//   soak_window [MODEL [SHORT [LONG]]]     defaults: Dorian 20 1000
//
// Output, one line: MODEL CAPTURES-SHORT PEAK-SHORT-KIB CAPTURES-LONG PEAK-LONG-KIB.
// Exit status 1 when the program does not start or the captures stall, 3 for
// a model without a window.
#include "program.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

long PeakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Runs the event loop until the program has presented `count` captures or
// no capture came for 30 s.
bool WaitForCaptures(const TVELK &r, int count) {
  QElapsedTimer quiet;
  quiet.start();
  int seen = r.CaptureCount;
  while (r.CaptureCount < count) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (r.CaptureCount != seen) {
      seen = r.CaptureCount;
      quiet.restart();
    } else if (quiet.elapsed() > 30000) {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // Settings, runtime and install-record folders of its own.
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
  QDir().mkpath(home.filePath("run"));
  QFile::setPermissions(home.filePath("run"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("run")));
  qputenv("VELK_INSTALL_RECORD_DIR", QFile::encodeName(home.filePath("etc")));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString model = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Dorian");
  const int shortRun = argc > 2 ? std::atoi(argv[2]) : 20;
  const int longRun = argc > 3 ? std::atoi(argv[3]) : 1000;

  TProgramOptions options;
  options.Emulate = model;
  options.AppFolder = QStringLiteral(VELK_BENCH_BIN_DIR);
  TProgram program(options);
  bool shown = false;
  program.FirstShown = [&] { shown = true; };
  if (!program.Start()) {
    std::fprintf(stderr, "soak_window: the program did not start\n");
    return 1;
  }
  if (!program.Analog() && !program.Digital()) {
    std::fprintf(stderr, "soak_window: %s has no window\n", model.toLocal8Bit().constData());
    return 3;
  }
  while (!shown)
    QApplication::processEvents(QEventLoop::AllEvents, 10);

  TVELK &r = *program.Record();
  r.TriggerType = 1; // repeat
  // From the logic window when there is one (the analyzer has no other).
  program.Shell()->CaptureClick(program.Digital() ? TCaptureControl::kLogicWindow
                                                  : TCaptureControl::kAnalogWindow);
  bool ok = WaitForCaptures(r, shortRun);
  const int capturesShort = r.CaptureCount;
  const long peakShort = PeakKiB();
  ok = ok && WaitForCaptures(r, longRun);
  const int capturesLong = r.CaptureCount;
  const long peakLong = PeakKiB();
  program.Shell()->StopClick();
  program.Finish();
  if (!ok) {
    std::fprintf(stderr, "soak_window: captures stalled at %d\n", capturesLong);
    return 1;
  }
  std::printf("%s %d %ld %d %ld\n", model.toLocal8Bit().constData(), capturesShort, peakShort,
              capturesLong, peakLong);
  return 0;
}
