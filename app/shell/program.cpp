#include "program.h"

#include "dialoghooks.h"
#include "formabout.h"
#include "formanalog.h"
#include "formconfig.h"
#include "formdigital.h"
#include "formfft.h"
#include "formselectdevice.h"
#include "formsetup.h"
#include "formsplash.h"
#include "formxyplot.h"
#include "guiui.h"
#include "hints.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>

TProgram::TProgram(TProgramOptions options) : fOptions(std::move(options)) {
  if (fOptions.AppFolder.isEmpty())
    fOptions.AppFolder = QApplication::applicationDirPath() + QLatin1Char('/');
}

TProgram::~TProgram() {
  Finish();
}

bool TProgram::Start() {
  if (!fOptions.Emulate.isEmpty()) {
    // The library loads its D2XX provider at start-up: the emulator beside us.
    qputenv("VELK_D2XX_LIBRARY",
            QFile::encodeName(fOptions.AppFolder + QStringLiteral("libvelkemu.so")));
    qputenv("VELK_EMULATE", fOptions.Emulate.toUtf8());
  }
  QApplication::setApplicationName(QStringLiteral("Velk"));
  fHints = std::make_unique<THintHandler>();
  fSplash = std::make_unique<TfrmSplash>();
  fSplash->show();
  QApplication::processEvents();
  fSelect = std::make_unique<TfrmSelectDevice>();
  fUi = std::make_unique<TGuiUserInterface>(fSplash.get(), fSelect.get());
  TStartupOptions startupOptions;
  startupOptions.AppFolder = fOptions.AppFolder;
  fStartup = std::make_unique<TStartup>(fUi.get(), startupOptions);
  if (!fStartup->Init()) {
    fSplash->hide();
    fExitCode = fStartup->CancelledFlag ? 0 : 1;
    // A failed start shows its one "Error" box here; a cancelled one nothing.
    fStartup->Shutdown(false);
    fFinished = true;
    return false;
  }
  TVELK &r = *fStartup->Record();
  QApplication::setApplicationDisplayName(fStartup->Title());

  fShell = std::make_unique<TShell>(r);
  fShell->QuitQuestion = [] {
    return MessageDlg(nullptr, 3, QStringLiteral("Do you really want to quit?")) == 0;
  };
  // exit, not quit: quit would close the windows again, asking the question twice.
  fShell->OnQuit = [] { QCoreApplication::exit(0); };

  // The windows, in their order: the logic window before the oscilloscope.
  if (r.HasDigital()) {
    fDigital = std::make_unique<TfrmDigital>(r, *fShell);
    fShell->AddView(fDigital.get());
  }
  if (r.HasAnalog()) {
    fAnalog = std::make_unique<TfrmAnalog>(r, *fShell);
    fShell->AddView(fAnalog.get());
    // The spectrum window; its worker runs while it is shown and stops with the others.
    fFFT = std::make_unique<TfrmFFT>(r);
    fShell->AddWorker([fft = fFFT.get()] { fft->StopWorker(); });
    // The XY window plots channel B against channel A: only with a channel B.
    if (r.HasChannelB) fXYPlot = std::make_unique<TfrmXYPlot>(r);
  }
  LinkWindows(r);
  QTimer::singleShot(0, fShell.get(), [this] { IdleHandler(); });
  return true;
}

void TProgram::LinkWindows(TVELK &r) {
  TfrmAnalog *analog = fAnalog.get();
  TfrmDigital *digital = fDigital.get();
  QWidget *main = digital ? static_cast<QWidget *>(digital) : analog;
  // The dialogs both windows open.
  auto configure = [&r, analog, digital, main] {
    TfrmConfig dialog(r, main->isVisible() ? main : nullptr);
    // A new length resets the views and their zoom history; new colours repaint.
    QObject::connect(&dialog, &TfrmConfig::bufferLengthChanged, main, [analog, digital] {
      if (analog) analog->BufferLengthChanged();
      if (digital) digital->BufferLengthChanged();
    });
    dialog.Prepare();
    if (ExecDialog(dialog) == QDialog::Accepted) {
      if (analog) analog->RefreshAll();
      if (digital) digital->RefreshAll();
    }
  };
  auto about = [&r, main] {
    TfrmAbout dialog(r, main);
    dialog.Execute();
  };
  auto setup = [&r, analog, digital, main] {
    // A running capture or autoset owns the settings the dialog replaces.
    if (!TfrmSetup::CanOpen(r)) return;
    TfrmSetup dialog(r, main->isVisible() ? main : nullptr);
    if (analog) dialog.SaveReference = [analog](char channel) { analog->SaveReference(channel); };
    dialog.Prepare();
    const int32_t oldClock = r.SamplingRate;
    const uint8_t oldSource = r.ClockSource;
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    if (r.SamplingRate != oldClock) {
      if (analog)
        analog->ApplyClockChange(dialog.AnalogAffected(), dialog.DigitalAffected());
      else if (digital)
        digital->ClockChanged(dialog.DigitalAffected());
    }
    if (analog) analog->RefreshAll();
    if (digital) digital->RefreshAll();
    if (!analog || !digital) return;
    // The oscilloscope has no time base with an external clock; the window of
    // the page last shown comes to the front.
    if (r.ClockSource != oldSource && digital->Links.ClockSourceChanged)
      digital->Links.ClockSourceChanged(r.ClockSource == 0);
    QWidget *front =
        r.ActiveWindow == 1 || r.ClockSource != 0 ? static_cast<QWidget *>(digital) : analog;
    front->raise();
    front->activateWindow();
  };
  if (analog) {
    analog->Links.Configure = configure;
    analog->Links.About = about;
    analog->Links.Setup = setup;
    if (TfrmFFT *fft = fFFT.get()) {
      analog->Links.ShowSpectrum = [fft] {
        fft->show();
        fft->raise();
        fft->activateWindow();
      };
      analog->Links.CursorsMoved = [fft] { fft->CursorsMoved(); };
    }
  }
  if (TfrmXYPlot *xy = fXYPlot.get()) {
    analog->Links.ShowXY = [xy] {
      xy->show();
      xy->raise();
      xy->activateWindow();
    };
    analog->Links.RefreshXY = [xy](bool valid, bool channelB) {
      if (!xy->isVisible()) return;
      if (!channelB) {
        xy->hide();
        return;
      }
      xy->XYPlot->DataValid = valid;
      xy->UpdatePlot();
    };
  }
  if (digital) {
    digital->Links.Configure = configure;
    digital->Links.About = about;
    digital->Links.Setup = setup;
  }
  if (!analog || !digital) return;

  analog->Links.LogicVisible = [digital] { return digital->isVisible(); };
  analog->Links.ShowLogic = [digital] {
    digital->show();
    digital->raise();
    digital->activateWindow();
  };
  analog->Links.LogicRefresh = [digital] {
    digital->UpdateTriggerPanel();
    digital->UpdateTriggerImages();
  };
  analog->Links.LogicClockChanged = [digital](bool affected) { digital->ClockChanged(affected); };
  analog->Links.FileLoaded = [digital](TFileOutcome outcome) { digital->FileLoaded(outcome); };
  analog->Links.LinkCursor = [digital](char c, uint32_t pos) { digital->SetLinkedCursor(c, pos); };

  digital->Links.AnalogVisible = [analog] { return analog->isVisible(); };
  digital->Links.ShowAnalog = [analog] {
    analog->show();
    analog->raise();
    analog->activateWindow();
  };
  digital->Links.ClockSourceChanged = [analog](bool internal) {
    // The oscilloscope has no time base with an external clock: it is shown
    // only with the internal one.
    if (internal) {
      analog->PrepareShow();
      analog->show();
      analog->RefreshAll();
    } else {
      analog->hide();
    }
  };
  digital->Links.LinkCursor = [analog](char c, uint32_t pos) { analog->SetLinkedCursor(c, pos); };
  digital->Links.ClockChanged = [analog](bool affected) {
    analog->ApplyClockChange(affected, false);
  };
  digital->Links.TriggerTypeChanged = [analog] { analog->UpdateControls(); };
  digital->Links.OpenFile = [analog](const QString &path) { return analog->OpenFile(path); };
  digital->Links.CountdownText = [analog](const QString &text) { analog->ShowStatusText(text); };
}

void TProgram::IdleHandler() {
  TVELK &r = *Record();
  fUi->SplashLine(5);
  const QString description = QString::fromLatin1(r.DeviceDescription);
  if (r.HardwarePresent) {
    r.SetStatus(description + QStringLiteral(" found."));
    fShell->ShowStatus();
  }
  if (fDigital)
    fDigital->SetCaption(r.HardwarePresent
                             ? QStringLiteral("Digital (%1)").arg(description)
                             : QStringLiteral("Digital (%1 - DEMO)").arg(description));
  if (fAnalog)
    fAnalog->SetCaption(r.HardwarePresent ? QStringLiteral("Analog (%1)").arg(description)
                                          : QStringLiteral("Analog (%1) - DEMO").arg(description));
  // The logic window with a digital part; the oscilloscope with an analog part,
  // unless a digital part runs on an external clock (no time base for it).
  bool showAnalog = fAnalog && !(r.HasDigital() && r.ClockSource != 0);
  bool showDigital = static_cast<bool>(fDigital);
  // Never a run without a window: an instrument whose features call for none
  // gets the logic window, or the oscilloscope when that is all there is.
  if (!showAnalog && !showDigital) (fDigital ? showDigital : showAnalog) = true;
  if (showDigital) {
    fDigital->PrepareShow();
    fDigital->show();
  }
  if (showAnalog) {
    fAnalog->PrepareShow();
    fAnalog->show();
    fAnalog->RefreshAll();
  }
  if (fDigital) fDigital->PrepareShow(); // bAnalog follows the oscilloscope's visibility
  // The window last in front comes to the front again.
  QWidget *front = r.ActiveWindow == 1 && showDigital ? static_cast<QWidget *>(fDigital.get())
                   : showAnalog                       ? static_cast<QWidget *>(fAnalog.get())
                                                      : fDigital.get();
  if (front) {
    front->raise();
    front->activateWindow();
  }
  fUi->SplashResult(5, QStringLiteral("Done"));
  fSplash->StartTimer();
  if (!fAnalog && !fDigital) {
    // An instrument with neither part: nothing to show it with.
    MessageDlg(nullptr, 2, QStringLiteral("Velk has no window for '%1'.").arg(description));
    fShell->Quit();
    return;
  }
  if (!fOptions.File.isEmpty()) {
    if (fAnalog)
      fAnalog->OpenFile(fOptions.File);
    else
      fDigital->OpenFile(fOptions.File);
  }
  if (FirstShown) FirstShown();
}

void TProgram::Finish() {
  if (fFinished) return;
  fFinished = true;
  if (fShell) {
    fShell->StopAndJoin();
    fShell->ClearViews();
  }
  // Bounds of the windows still shown go into the settings with the rest.
  if (fAnalog && fAnalog->isVisible()) fAnalog->StoreBounds();
  if (fDigital && fDigital->isVisible()) fDigital->StoreBounds();
  if (fXYPlot && fXYPlot->isVisible()) fXYPlot->StoreBounds();
  if (fFFT && fFFT->isVisible()) fFFT->StoreBounds();
  fFFT.reset();
  fXYPlot.reset();
  fAnalog.reset();
  fDigital.reset();
  fShell.reset();
  if (fStartup) {
    TVELK *r = fStartup->Record();
    fStartup->Shutdown(r && r->SaveSettingsOnExit);
  }
  fSplash.reset();
}
