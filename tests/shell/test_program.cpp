// The program as a user meets it, against the emulator under the offscreen
// platform: start-up and its dialogs, a capture from the keyboard drawn in the
// oscilloscope, stopping a repeat capture, quitting during a capture.
#include "program_fixture.h"

#include "analogdata.h"
#include "formanalog.h"
#include "formfft.h"
#include "formselectdevice.h"
#include "formxyplot.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Columns of the plot where a pixel has exactly the colour given (0x00BBGGRR).
int ColumnsWithColour(const QImage &image, uint32_t bgr) {
  // The colour arrives as 0x00BBGGRR, so the low byte is red and the third byte is blue, while
  // qRgb takes red, green, blue in that order; 0x0000FF00, for example, becomes qRgb(0, 0xFF, 0).
  const QRgb want = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  int columns = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) {
        ++columns;
        break;
      }
  return columns;
}

TEST_F(ProgramTest, EnterCapturesAndTheTraceIsDrawnAcrossThePlot) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  EXPECT_TRUE(Analog().isVisible());
  EXPECT_EQ(Analog().windowTitle(), QStringLiteral("Analog (Dorian)"));
  R().TriggerType = 0;
  const int before = R().CaptureCount;
  QTest::keyClick(&Analog(), Qt::Key_Return);
  // The key handler sets Capturing itself, so it is checked before Serve lets any queued event
  // run.
  EXPECT_EQ(R().Capturing, 1) << "set before any event is processed";
  // This waits for both a newer capture and an idle shell, so the grab below shows a finished
  // capture rather than one being drawn.
  ASSERT_TRUE(Serve([&] { return R().CaptureCount > before && !program->Shell()->Busy(); }));
  TAnalogData &display = *Analog().DisplayA;
  QImage image = display.grab().toImage();
  const int plot = display.GetDisplayWidth();
  // The test requires that more than nine tenths of the plot width holds channel A's colour; with
  // a 1000-pixel plot that means at least 901 columns.
  EXPECT_GT(ColumnsWithColour(image, R().Colors.AnalogChA), plot * 9 / 10)
      << "channel A's trace spans the plot";
}

TEST_F(ProgramTest, XYButtonOpensTheXYWindowWhichFollowsEachCapture) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  TfrmXYPlot *xy = program->XYPlot();
  ASSERT_NE(xy, nullptr) << "an instrument with channel B has the XY window";
  ASSERT_TRUE(Analog().ChannelBUsable());
  EXPECT_TRUE(Analog().bXYplot->isEnabled());
  EXPECT_FALSE(xy->isVisible());
  Analog().bXYplot->Click();
  EXPECT_TRUE(xy->isVisible());
  // The X range is expected to be the full span, twice the half range.
  EXPECT_EQ(xy->XYPlot->RangeX, 2 * xy->XYPlot->HalfRange);

  // Marked as taken with other settings; the next capture is drawn solid.
  xy->XYPlot->DataValid = false;
  R().TriggerType = 0;
  R().EnabledChA = R().EnabledChB = true;
  const int before = R().CaptureCount;
  QTest::keyClick(&Analog(), Qt::Key_Return);
  ASSERT_TRUE(Serve([&] { return R().CaptureCount > before && !program->Shell()->Busy(); }));
  EXPECT_TRUE(xy->XYPlot->DataValid);
  const QImage image = xy->XYPlot->grab().toImage();
  // Pointer equality shows the XY plot reads the record's own sample buffers after the capture
  // swapped them in.
  EXPECT_EQ(xy->XYPlot->DataA, R().SamplesA.data()) << "the buffers swapped in by the capture";
  EXPECT_EQ(xy->XYPlot->DataB, R().SamplesB.data());
  EXPECT_GT(ColumnsWithColour(image, R().Colors.AnalogChM), 5) << "the trace is drawn";

  // A gain change: the samples on screen were taken with the old one.
  Analog().ChooseGain('A', R().GainChA == 0 ? 1 : 0);
  EXPECT_FALSE(xy->XYPlot->DataValid);

  // A clock that interleaves both converters into channel A (the warning is
  // answered OK): there is no channel B to plot, the window goes and its
  // button is locked.
  int interleaved = -1;
  // Keeps the last index i for which the 0x1000+i query is not 1 and the 0x400+i query is 0. It
  // stays -1 when no clock matches, and the assertion below then stops the test.
  for (int i = 0; i < R().Lib.GetClockItems(0x100); ++i)
    if (R().Lib.GetClockItems(0x1000 + i) != 1 && R().Lib.GetClockItems(0x400 + i) == 0)
      interleaved = i;
  ASSERT_GE(interleaved, 0);
  ASSERT_TRUE(Analog().ChooseClock(interleaved));
  EXPECT_FALSE(xy->isVisible());
  EXPECT_FALSE(Analog().bXYplot->isEnabled());
}

// The XY and spectrum windows and the multimeter panel open in a new run where
// the user left them in the last one.
TEST_F(ProgramTest, ToolWindowsComeBackWhereTheUserLeftThem) {
  // Finds the multimeter panel by object name among the top-level widgets. The cast gives both
  // returns the same pointer type, and the result is null while the panel is absent.
  auto meterPanel = [] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("pimbraPanel")) return w;
    return static_cast<QWidget *>(nullptr);
  };
  // Three distinct, arbitrary positions mean that a default placement cannot pass the checks by
  // chance.
  const QPoint xyAt(23, 31), fftAt(41, 17), meterAt(300, 220);
  QSize xySize, fftSize;
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  // Without this flag, ending the program below would write no settings to restore.
  R().SaveSettingsOnExit = true;
  Analog().bXYplot->Click();
  TfrmXYPlot *xy = program->XYPlot();
  ASSERT_TRUE(xy && xy->isVisible());
  xy->move(xyAt);
  xySize = xy->size();
  Analog().bFFT->Click();
  TfrmFFT *fft = program->Spectrum();
  ASSERT_TRUE(fft && fft->isVisible());
  fft->move(fftAt);
  fftSize = fft->size();
  fft->hide(); // a closed window keeps its place too
  Analog().MultimeterClick();
  QWidget *panel = meterPanel();
  ASSERT_TRUE(panel && panel->isVisible());
  panel->move(meterAt);
  // Destroying the program runs its shutdown, which the test relies on to write the window places.
  program.reset(); // the program ends, the settings are written

  // The same fixture starts the program a second time, after clearing shown as the other restarts
  // in this suite do.
  shown = false;
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  Analog().bXYplot->Click();
  // The geometry comparison checks position and size together.
  EXPECT_EQ(program->XYPlot()->geometry(), QRect(xyAt, xySize));
  Analog().bFFT->Click();
  EXPECT_EQ(program->Spectrum()->geometry(), QRect(fftAt, fftSize));
  Analog().MultimeterClick();
  ASSERT_NE(meterPanel(), nullptr);
  EXPECT_EQ(meterPanel()->pos(), meterAt);
}

TEST_F(ProgramTest, EscStopsARepeatCaptureWithinASecond) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  QTest::keyClick(&Analog(), Qt::Key_R);
  ASSERT_EQ(R().TriggerType, 1);
  QTest::keyClick(&Analog(), Qt::Key_Return);
  const int before = R().CaptureCount;
  // Waiting for three captures shows the repeat mode keeps capturing before Esc is tried.
  ASSERT_TRUE(Serve([&] { return R().CaptureCount >= before + 3; }));
  EXPECT_TRUE(Analog().bStop->isEnabled());
  EXPECT_FALSE(Analog().bConfig->isEnabled()) << "settings locked during the capture";
  // Keys respect the locks: a second Enter starts nothing, R/A/S change nothing.
  QTest::keyClick(&Analog(), Qt::Key_S);
  // S is pressed during the capture and must leave the trigger type unchanged.
  EXPECT_EQ(R().TriggerType, 1);
  QTest::keyClick(&Analog(), Qt::Key_Escape);
  // The second argument bounds the wait at 1000 ms, the second promised by the test name.
  EXPECT_TRUE(Serve([&] { return !program->Shell()->Busy(); }, 1000))
      << "the repeat capture ended within a second";
  EXPECT_EQ(R().Capturing, 0);
  EXPECT_EQ(R().Status(), QStringLiteral("Capture stopped."));
  // The end notification unlocked the controls.
  EXPECT_FALSE(Analog().bStop->isEnabled());
  EXPECT_TRUE(Analog().bConfig->isEnabled());
  EXPECT_TRUE(Analog().bCapture->isEnabled());
}

TEST_F(ProgramTest, ClosingDuringACaptureStopsItAndWritesTheSettings) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  R().SaveSettingsOnExit = true;
  R().TriggerType = 1;
  // A non-default gain gives the written file a value to look for.
  R().GainChA = 3;
  QTest::keyClick(&Analog(), Qt::Key_Return);
  ASSERT_TRUE(Serve([&] { return R().CaptureCount >= 2; }));
  Analog().close(); // the quit question is answered yes
  // The single message is the quit question, which the fixture answers yes.
  EXPECT_EQ(messages.size(), 1u);
  program->Finish();
  const QString settings = home.FilePath("data/TORVASK/VELK/Dorian.ini");
  ASSERT_TRUE(QFile::exists(settings));
  QFile f(settings);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file is read as UTF-16 in host byte order, skipping its first two bytes, the byte-order
  // mark.
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t *>(f.readAll().constData() + 2));
  EXPECT_TRUE(text.contains(QStringLiteral("GainChA"))) << "the settings were written";
}

TEST_F(ProgramTest, SeveralInstrumentsOpenTheSelectionDialog) {
  QStringList offered;
  DialogHooks().Exec = [&](QDialog &dialog) {
    auto *select = dynamic_cast<TfrmSelectDevice *>(&dialog);
    // Only the device selection dialog is answered. Any other dialog returns 0 without being
    // accepted.
    if (!select) return 0;
    auto *box = dialog.findChild<QComboBox *>();
    for (int i = 0; box && i < box->count(); ++i)
      offered << box->itemText(i);
    // Index 1 picks the second entry offered, " 2: Cobalt".
    if (box) box->setCurrentIndex(1);
    dialog.accept();
    return 1;
  };
  ASSERT_TRUE(Start(QStringLiteral("Dorian,Cobalt")));
  EXPECT_EQ(offered, (QStringList{QStringLiteral(" 1: Dorian"), QStringLiteral(" 2: Cobalt")}));
  EXPECT_EQ(R().ModelCode, 3) << "the second one was chosen";
}

TEST_F(ProgramTest, WithoutAnInstrumentTheModelsAreOfferedForDemoMode) {
  QStringList offered;
  DialogHooks().Exec = [&](QDialog &dialog) {
    auto *box = dialog.findChild<QComboBox *>();
    for (int i = 0; box && i < box->count(); ++i)
      offered << box->itemText(i);
    // Index 3 of the offered list is "Dorian", the model the window title is checked against.
    if (box) box->setCurrentIndex(3);
    dialog.accept();
    return 1;
  };
  // Pointing the driver variable at a file that does not exist leaves no instrument to find, which
  // leads to demo mode.
  home.Set("VELK_D2XX_LIBRARY", home.FilePath("no-driver.so").toLocal8Bit().constData());
  ASSERT_TRUE(Start(QString()));
  EXPECT_EQ(offered, (QStringList{"Ardent", "Brisk", "Cobalt", "Dorian", "Dorian-12"}));
  EXPECT_FALSE(R().HardwarePresent);
  EXPECT_EQ(Analog().windowTitle(), QStringLiteral("Analog (Dorian) - DEMO"));
}

TEST_F(ProgramTest, AFailedStartShowsOneErrorBoxAndExitsNonZero) {
  // A program folder without the device library.
  QDir().mkpath(home.FilePath("empty"));
  // The second argument is the program folder, passed with a trailing slash. It is empty, so the
  // start must fail.
  EXPECT_FALSE(Start(QStringLiteral("Dorian"), home.FilePath("empty") + QLatin1Char('/')));
  EXPECT_EQ(program->ExitCode(), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error: Missing library.");
}

TEST_F(ProgramTest, AutosetFromTheWindowFindsTheSineAndEndsWithASolidCapture) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  velkemu_set_speed(50);
  ASSERT_EQ(velkemu_set_signals("A=sine:1000:5000"), 0);
  // Gain, rate and zoom start from values autoset has to change, so the checks below show what it
  // chose.
  R().GainChA = 7;
  R().SamplingRate = 0;
  Analog().imgZoomInX->Click();
  ASSERT_LT(Analog().DisplayA->VisibleSamples, R().BuffLength);
  const int before = R().CaptureCount;
  Analog().bAutoset->Click();
  EXPECT_FALSE(Analog().bCapture->isEnabled()) << "controls locked while autoset runs";
  EXPECT_FALSE(Analog().bAutoset->isEnabled());
  EXPECT_TRUE(Analog().bStop->isEnabled());
  ASSERT_TRUE(
      Serve([&] { return R().Status().startsWith(QStringLiteral("Autoset in progress")); }));
  // Autoset takes several captures, hence the 20 second bound.
  ASSERT_TRUE(Serve([&] { return !program->Shell()->Busy() && R().CaptureCount > before; }, 20000));
  EXPECT_NE(R().Status(), QStringLiteral("Autoset error."));
  EXPECT_EQ(R().GainChA, 1) << "10000 mV: the most sensitive range above 5000 mV";
  EXPECT_NEAR(R().StatsA.Freq, 1000, 10);
  // The closing capture was taken with what autoset chose: drawn solid, and the
  // controls are back.
  EXPECT_TRUE(Analog().DataValidA());
  EXPECT_TRUE(Analog().bCapture->isEnabled());
  EXPECT_TRUE(Analog().bAutoset->isEnabled());
  EXPECT_EQ(Analog().DisplayA->VisibleSamples, R().BuffLength) << "the whole buffer is shown";
}

TEST_F(ProgramTest, StoppingAutosetKeepsWhatItReachedAndGivesTheControlsBack) {
  ASSERT_TRUE(Start(QStringLiteral("Dorian")));
  velkemu_set_speed(1);
  ASSERT_EQ(velkemu_set_signals("A=sine:1000:5000"), 0);
  // This length is checked after the stop to show autoset put back the buffer length it replaced.
  R().BuffLength = 4096;
  Analog().bAutoset->Click();
  ASSERT_TRUE(
      Serve([&] { return R().Status().startsWith(QStringLiteral("Autoset in progress... ")); }));
  QTest::keyClick(&Analog(), Qt::Key_Escape);
  ASSERT_TRUE(Serve([&] { return !program->Shell()->Busy(); }, 20000));
  EXPECT_EQ(R().Status(), QStringLiteral("Autoset not complete."));
  EXPECT_EQ(R().AutosetRunning, 0);
  EXPECT_EQ(R().BuffLength, 4096u) << "the short measurement buffer is not left behind";
  EXPECT_FALSE(Analog().bStop->isEnabled());
  EXPECT_TRUE(Analog().bCapture->isEnabled());
  EXPECT_TRUE(Analog().bAutoset->isEnabled());
}

} // namespace

int main(int argc, char **argv) {
  // The platform variable must be set before QApplication is constructed, because the platform
  // plugin is chosen then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
