// The spectrum window in the program: opened from the oscilloscope against the
// emulator's default signals (a 1 kHz sine on A), fed by captures, its settings
// and the DFT span, and its worker joined on close and on quit.
#include "program_fixture.h"

#include "analogdata.h"
#include "formanalog.h"
#include "formfft.h"

#include <algorithm>
#include <cmath>

namespace {

class SpectrumProgramTest : public ProgramTest {
protected:
  // Starts the oscilloscope at 100 kHz with 65536 samples, captures once and
  // opens the spectrum window with bFFT.
  void Open() {
    ASSERT_TRUE(Start(QStringLiteral("Dorian")));
    R().TriggerType = 0;
    R().BuffLength = 65536;
    R().TriggerAt = 0;
    for (int i = 0; i < R().Lib.GetClockItems(0x100); ++i)
      if (R().Lib.GetClockItems(0x200 + i) == 100000) R().SamplingRate = i;
    ASSERT_EQ(R().Lib.GetClockItems(0x200 + R().SamplingRate), 100000);
    R().FFTType = kFFTTypeFFT;
    R().FFTWindow = 4;
    R().FFTWinSize = 12;
    Capture();
    ASSERT_TRUE(Analog().bFFT->isEnabled());
    QTest::mouseClick(Analog().bFFT, Qt::LeftButton);
    ASSERT_TRUE(Fft().isVisible());
    ASSERT_TRUE(Fft().WorkerRunning());
    ASSERT_TRUE(Serve([&] { return Fft().PublishCount() > 0; }));
  }
  void Capture() {
    const int before = R().CaptureCount;
    program->Shell()->CaptureClick(TCaptureControl::kAnalogWindow);
    ASSERT_TRUE(Serve([&] { return R().CaptureCount > before && !program->Shell()->Busy(); }));
  }
  TfrmFFT &Fft() { return *program->Spectrum(); }
  uint32_t PeakBin() const {
    const std::vector<double> &m = program->Spectrum()->ResultMagA();
    return uint32_t(std::max_element(m.begin() + 1, m.end()) - m.begin());
  }
};

TEST_F(SpectrumProgramTest, TheSineOfChannelAPeaksAtItsFrequencyAndTheCursorReadsIt) {
  Open();
  // 1 kHz at 100 kHz over 4096 samples: bin 40.96.
  ASSERT_EQ(Fft().ResultLength(), 4096u);
  EXPECT_EQ(PeakBin(), 41u);
  EXPECT_TRUE(Fft().DisplayFFT->SolidA());
  EXPECT_EQ(Fft().DisplayFFT->PointCount, 2048u);
  // A sine of 2000 mV amplitude: near its own level, far above the rest.
  const std::vector<double> &m = Fft().ResultMagA();
  EXPECT_GT(m[41], 20 * m[200]);
  Fft().SetCursor('X', 41);
  EXPECT_EQ(Fft().MeasurementText(0), QStringLiteral("1.001kHz"));
  EXPECT_TRUE(Fft().MeasurementText(1).endsWith(QStringLiteral("dB")));

  // The trace is drawn in channel A's colour.
  const QImage image = Fft().DisplayFFT->grab().toImage();
  const uint32_t c = R().Colors.AnalogChA;
  const QRgb want = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  int pixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      pixels += (image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
  EXPECT_GT(pixels, image.width() / 2);

  // The next capture feeds the open window.
  const int published = Fft().PublishCount();
  Capture();
  EXPECT_TRUE(Serve([&] { return Fft().PublishCount() > published; }));
}

TEST_F(SpectrumProgramTest, AResultIsSolidOnlyForTheSettingsItWasComputedWith) {
  Open();
  // A new size: the old result is drawn dotted until the new one arrives.
  Fft().ChooseSize(10);
  EXPECT_FALSE(Fft().DisplayFFT->SolidA());
  ASSERT_TRUE(Serve([&] { return Fft().ResultLength() == 1024; }));
  EXPECT_TRUE(Fft().DisplayFFT->SolidA());
  EXPECT_EQ(PeakBin(), 10u); // 10.24
  EXPECT_EQ(Fft().DisplayFFT->PointCount, 512u);
  Fft().ChooseWindow(0);
  EXPECT_FALSE(Fft().DisplayFFT->SolidA());
  ASSERT_TRUE(Serve([&] { return Fft().DisplayFFT->ResultSettings.Window == 0; }));
  EXPECT_TRUE(Fft().DisplayFFT->SolidA());
  // The size menu stops at the capture length.
  R().BuffLength = 1000;
  EXPECT_EQ(Fft().SizeExponents(), (std::vector<int>{7, 8, 9}));
}

TEST_F(SpectrumProgramTest, TheDftSpanFollowsTheCursorsAndIsClampedToTheLongestTransform) {
  Open();
  struct {
    uint32_t X, Y, Length; // 0: nothing requested
  } cases[] = {
      {1000, 1250, 250},   // an ordinary span, cursors in order
      {6000, 5000, 1000},  // the lower cursor first
      {100, 60000, 32768}, // longer than the longest transform
      {300, 301, 0},       // a single sample: never requested
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Length);
    R().CursorPos[0][1] = c.X;
    R().CursorPos[0][2] = c.Y;
    const int published = Fft().PublishCount();
    Fft().ChooseType(kFFTTypeDFT);
    if (c.Length == 0) {
      Serve([] { return false; }, 300);
      EXPECT_EQ(Fft().PublishCount(), published);
      EXPECT_FALSE(Fft().DisplayFFT->SolidA());
      continue;
    }
    ASSERT_TRUE(Serve(
        [&] { return Fft().PublishCount() > published && Fft().ResultLength() == c.Length; }));
    EXPECT_TRUE(Fft().DisplayFFT->SolidA());
    EXPECT_EQ(Fft().CurrentSettings().Size, c.Length);
    EXPECT_EQ(Fft().stWindowSize->text(), QString::number(c.Length / 2)) << "the bins taken";
    EXPECT_FALSE(Fft().pBusy->isVisible()) << "the busy panel hides after the DFT";
  }
}

TEST_F(SpectrumProgramTest, CursorsPlacedInTheOscilloscopeSetTheDftSpan) {
  Open();
  R().CursorPos[0][1] = 0;
  R().CursorPos[0][2] = 32000;
  Fft().ChooseType(kFFTTypeDFT); // a long transform, likely still running below
  TAnalogData &d = *Analog().DisplayA;
  d.grab(); // painted once: the scales a click is measured with
  const int y = (d.height() - d.RulerHeight) / 2;
  QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.RulerWidthL + 300, y));
  QTest::mouseClick(&d, Qt::RightButton, Qt::NoModifier, QPoint(d.RulerWidthL + 100, y));
  const uint32_t x = d.CursorXPos, yPos = d.CursorYPos;
  ASSERT_GT(x, yPos + 1);
  const uint32_t length = x - yPos;
  EXPECT_EQ(Fft().CurrentSettings().Size, length) << "the span follows at once";
  ASSERT_TRUE(Serve([&] { return Fft().ResultLength() == length && !Fft().pBusy->isVisible(); }));
  EXPECT_TRUE(Fft().DisplayFFT->SolidA());

  // Cursors on one sample leave the span as it was; so does the FFT type.
  const int published = Fft().PublishCount();
  QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.RulerWidthL + 100, y));
  EXPECT_EQ(Fft().CurrentSettings().Size, length);
  Fft().ChooseType(kFFTTypeFFT);
  ASSERT_TRUE(Serve([&] { return Fft().PublishCount() > published; }));
  const uint32_t fftSize = Fft().CurrentSettings().Size;
  QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(d.RulerWidthL + 400, y));
  EXPECT_EQ(Fft().CurrentSettings().Size, fftSize);
}

TEST_F(SpectrumProgramTest, ClosingTheWindowAndQuittingJoinTheWorker) {
  Open();
  Fft().close();
  EXPECT_FALSE(Fft().WorkerRunning());
  QTest::mouseClick(Analog().bFFT, Qt::LeftButton);
  EXPECT_TRUE(Fft().WorkerRunning());
  // Quitting during a repeat capture with a DFT running: every worker ends.
  R().CursorPos[0][1] = 0;
  R().CursorPos[0][2] = 32768;
  Fft().ChooseType(kFFTTypeDFT);
  R().TriggerType = 1;
  program->Shell()->CaptureClick(TCaptureControl::kAnalogWindow);
  ASSERT_TRUE(Serve([&] { return R().CaptureCount >= 2; }));
  program->Shell()->Quit();
  EXPECT_FALSE(Fft().WorkerRunning());
  EXPECT_FALSE(program->Shell()->Busy());
  program->Finish();
}

} // namespace
