// The logic analyzer as a user meets it, against the emulator: the analyzer
// alone starts with its window and captures with the digital trigger; the
// combined model shows both windows with linked cursors, or the logic window
// alone on an external clock; the capture buffers keep their captures; closing
// during a capture stops it first; the pattern search finds the emulated
// counter's value and, like the listing, sets the cursors of both windows.
#include "program_fixture.h"

#include "digitaldata.h"
#include "formanalog.h"
#include "formdigital.h"
#include "formsearch.h"
#include "formtextdisplay.h"
#include "tabcontrolex.h"

#include <QLabel>
#include <QScrollBar>

namespace {

// Rows of the display where a pixel of the colour is found, counting columns:
// the number of distinct columns holding it within [top, bottom).
int ColumnsInRows(const QImage &image, uint32_t bgr, int top, int bottom) {
  const QRgb want = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFF;
  int columns = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
      if ((image.pixel(x, y) & 0xFFFFFF) == want) {
        ++columns;
        break;
      }
  return columns;
}

// Top and bottom (exclusive) of the row of ChConfig position `index`.
std::pair<int, int> RowSpan(const TfrmDigital &w, int index) {
  int top = 0;
  for (int i = 0; i < index; ++i)
    top += w.RowHeights[i];
  return {top, top + w.RowHeights[index]};
}

int IndexOfChannel(const TVELK &r, int channel) {
  for (int i = 0; i < kChConfigCount; ++i)
    if ((r.ChConfig[i] & kChKindMask) == kChChannel &&
        static_cast<int>(r.ChConfig[i] & kChIdMask) == channel)
      return i;
  return -1;
}

class LogicProgramTest : public ProgramTest {
protected:
  TfrmDigital &Digital() { return *program->Digital(); }
  // Enter in the logic window; true once the capture is presented and over.
  bool CaptureByKey() {
    const int before = R().CaptureCount;
    QTest::keyClick(&Digital(), Qt::Key_Return);
    return Serve([&] { return R().CaptureCount > before && !program->Shell()->Busy(); });
  }
};

TEST_F(LogicProgramTest, TheAnalyzerStartsWithTheLogicWindowAndEnterCaptures) {
  ASSERT_TRUE(Start(QStringLiteral("Brisk")));
  EXPECT_EQ(program->Analog(), nullptr);
  ASSERT_NE(program->Digital(), nullptr);
  EXPECT_TRUE(Digital().isVisible());
  EXPECT_EQ(Digital().windowTitle(), QStringLiteral("Digital (Brisk)"));
  EXPECT_TRUE(messages.empty());
  R().TriggerType = 0;
  R().BuffLength = 8192;
  R().TriggerAt = 4096;
  // A rising edge of D8, the serial line, at 1 MHz.
  R().EdgeChannel = 8;
  R().DigitalEdgeType = 0;
  R().TriggerCond = 0;
  for (int i = 0; i < R().Lib.GetClockItems(0x100); ++i)
    if (R().Lib.GetClockItems(0x200 + i) == 1000000) R().SamplingRate = i;
  Digital().RefreshAll();
  ASSERT_TRUE(CaptureByKey());
  EXPECT_TRUE(Digital().DisplayD->DataValid);
  // The counter on D0 toggles every 10 samples: both levels across the whole
  // row at zoom-all; the serial line has edges too.
  const QImage image = Digital().DisplayD->grab().toImage();
  const int width = Digital().DisplayD->width();
  for (int ch : {0, 1, 8}) {
    const int index = IndexOfChannel(R(), ch);
    ASSERT_GE(index, 0);
    const auto [top, bottom] = RowSpan(Digital(), index);
    EXPECT_GT(ColumnsInRows(image, R().Colors.DigitalCh[ch], top, bottom), width * 9 / 10)
        << "channel " << ch << " drawn across the display";
  }
  // The trigger found D8's rising edge at T: low before, high after.
  const std::vector<uint32_t> &d = R().DigitalSamples[R().ActiveDigitalTab];
  EXPECT_EQ((d[R().TriggerAt - 2] >> 8) & 1, 0u);
  EXPECT_EQ((d[R().TriggerAt + 2] >> 8) & 1, 1u);
}

TEST_F(LogicProgramTest, TheCombinedModelShowsBothWindowsWithLinkedCursors) {
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  ASSERT_NE(program->Analog(), nullptr);
  EXPECT_TRUE(Digital().isVisible());
  EXPECT_TRUE(Analog().isVisible());
  EXPECT_TRUE(Digital().bAnalog->isEnabled());
  // Channels the clock samples: 16, 8 at the fastest clock.
  R().SamplingRate = 0;
  Digital().RefreshAll();
  EXPECT_EQ(Digital().UsableChannels(), 8);
  EXPECT_GT(Digital().RowHeights[IndexOfChannel(R(), 7)], 0);
  EXPECT_EQ(Digital().RowHeights[IndexOfChannel(R(), 8)], 0) << "not sampled at 200 MHz";
  R().SamplingRate = 5;
  Digital().RefreshAll();
  EXPECT_EQ(Digital().UsableChannels(), 16);
  // Ctrl + click in the logic display sets the oscilloscope's X too, and back.
  TDigitalData &d = *Digital().DisplayD;
  QTest::mouseClick(&d, Qt::LeftButton, Qt::ControlModifier, QPoint(d.width() / 4, 10));
  EXPECT_TRUE(d.CursorXEn);
  EXPECT_TRUE(Analog().DisplayA->CursorXEn);
  EXPECT_EQ(Analog().DisplayA->CursorXPos, d.CursorXPos);
  Analog().PlotMouseDown(Qt::RightButton, Qt::ControlModifier, 100, 50);
  EXPECT_TRUE(d.CursorYEn);
  EXPECT_EQ(d.CursorYPos, Analog().DisplayA->CursorYPos);
  // Without Ctrl the other window's cursor stays.
  const uint32_t y = d.CursorYPos;
  QTest::mouseClick(&d, Qt::RightButton, Qt::NoModifier, QPoint(d.width() / 2, 10));
  EXPECT_NE(d.CursorYPos, y);
  EXPECT_EQ(Analog().DisplayA->CursorYPos, y);
}

TEST_F(LogicProgramTest, TheCombinedModelOnAnExternalClockShowsTheLogicWindow) {
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  R().ClockSource = 1;
  R().SaveSettingsOnExit = true;
  program->Finish();
  program.reset();
  shown = false;
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  EXPECT_EQ(R().ClockSource, 1);
  EXPECT_TRUE(Digital().isVisible()) << "never a run without a window";
  EXPECT_FALSE(Analog().isVisible()) << "no time base for the oscilloscope";
  EXPECT_FALSE(Digital().bAnalog->isEnabled());
  // Back to the internal clock: the oscilloscope comes back.
  Digital().ChooseClockSource(0);
  EXPECT_TRUE(Analog().isVisible());
  EXPECT_TRUE(Digital().bAnalog->isEnabled());
}

TEST_F(LogicProgramTest, EachBufferKeepsItsCapture) {
  ASSERT_TRUE(Start(QStringLiteral("Brisk")));
  R().TriggerType = 0;
  R().BuffLength = 4096;
  R().TriggerAt = 100;
  Digital().RefreshAll();
  ASSERT_TRUE(CaptureByKey());
  const std::vector<uint32_t> first(R().DigitalSamples[0].begin(),
                                    R().DigitalSamples[0].begin() + R().BuffLength);
  Digital().ChooseBuffer(1);
  EXPECT_EQ(R().ActiveDigitalTab, 1);
  EXPECT_EQ(Digital().pBuffer->Active(), 1);
  // A new tab starts empty; a capture there leaves the first one as it was.
  EXPECT_EQ(R().DigitalSamples[1][10], 0u);
  R().TriggerAt = 3000;
  ASSERT_TRUE(CaptureByKey());
  const std::vector<uint32_t> second(R().DigitalSamples[1].begin(),
                                     R().DigitalSamples[1].begin() + R().BuffLength);
  EXPECT_NE(first, second);
  Digital().ChooseBuffer(0);
  EXPECT_EQ(std::vector<uint32_t>(R().DigitalSamples[0].begin(),
                                  R().DigitalSamples[0].begin() + R().BuffLength),
            first);
  EXPECT_EQ(Digital().DisplayD->Data, R().DigitalSamples[0].data());
  // While a capture runs the tabs do not change.
  R().TriggerType = 1;
  QTest::keyClick(&Digital(), Qt::Key_Return);
  Digital().ChooseBuffer(2);
  EXPECT_EQ(R().ActiveDigitalTab, 0);
  QTest::keyClick(&Digital(), Qt::Key_Escape);
  EXPECT_TRUE(Serve([&] { return !program->Shell()->Busy(); }, 2000));
}

TEST_F(LogicProgramTest, TheQuitQuestionStopsARunningCaptureFirst) {
  ASSERT_TRUE(Start(QStringLiteral("Brisk")));
  R().TriggerType = 1;
  QTest::keyClick(&Digital(), Qt::Key_Return);
  ASSERT_TRUE(Serve([&] { return R().CaptureCount >= 2; }));
  EXPECT_TRUE(Digital().bStop->isEnabled());
  EXPECT_FALSE(Digital().bFile->isEnabled()) << "settings locked during the capture";
  Digital().bClose->Click(); // stops, then the question, answered yes
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(program->Shell()->Busy()) << "quitting joined the worker";
  EXPECT_EQ(R().Capturing, 0);
}

TEST_F(LogicProgramTest, AProjectSavedFromTheLogicWindowOpensAgain) {
  for (const char *model : {"Brisk", "Cobalt"}) {
    SCOPED_TRACE(model);
    program.reset();
    shown = false;
    ASSERT_TRUE(Start(QString::fromLatin1(model)));
    R().TriggerType = 0;
    ASSERT_TRUE(CaptureByKey());
    const int tab = R().ActiveDigitalTab;
    const std::vector<uint32_t> saved(R().DigitalSamples[tab].begin(),
                                      R().DigitalSamples[tab].begin() + R().BuffLength);
    const QString path = home.FilePath(QStringLiteral("%1.prj").arg(QLatin1String(model)));
    DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &filters,
                                 int &filter) {
      EXPECT_EQ(filters.value(2), QStringLiteral("Binary data file - Digital (*.bin)"));
      filter = 0;
      return path;
    };
    QTest::keyClick(&Digital(), Qt::Key_S, Qt::ControlModifier); // no name yet: the dialog
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(Digital().lMessage->text(),
              QStringLiteral("Project file '%1.prj' saved.").arg(QLatin1String(model)));
    ASSERT_TRUE(CaptureByKey());
    ASSERT_NE(std::vector<uint32_t>(R().DigitalSamples[tab].begin(),
                                    R().DigitalSamples[tab].begin() + R().BuffLength),
              saved);
    DialogHooks().OpenFile = [&](const QString &, const QString &, const QStringList &, int &) {
      return path;
    };
    Digital().FileCommands().OpenClick();
    EXPECT_EQ(std::vector<uint32_t>(R().DigitalSamples[tab].begin(),
                                    R().DigitalSamples[tab].begin() + R().BuffLength),
              saved);
    const QString loaded = QStringLiteral("'%1.prj' loaded.").arg(QLatin1String(model));
    EXPECT_EQ(Digital().lMessage->text(), loaded);
    if (program->Analog()) {
      EXPECT_EQ(Analog().lMessage->text(), loaded);
    }
    EXPECT_TRUE(Digital().DisplayD->DataValid);
    EXPECT_EQ(Digital().View().FirstSample(), 0);
    EXPECT_EQ(Digital().View().VisibleSamples(), static_cast<int64_t>(R().BuffLength));
  }
}

TEST_F(LogicProgramTest, ThePatternSearchFindsTheEmulatedCounterValueInBothWindows) {
  ASSERT_TRUE(Start(QStringLiteral("Cobalt")));
  R().TriggerType = 0;
  R().BuffLength = 8192;
  R().TriggerAt = 100;
  for (int i = 0; i < R().Lib.GetClockItems(0x100); ++i)
    if (R().Lib.GetClockItems(0x200 + i) == 1000000) R().SamplingRate = i;
  Digital().RefreshAll();
  ASSERT_TRUE(CaptureByKey());
  // D0-D7 count at 100 kHz: the value 0x5A stands for ten samples at a time.
  const std::vector<uint32_t> &d = R().DigitalSamples[R().ActiveDigitalTab];
  int64_t hits[2] = {-1, -1};
  DialogHooks().Exec = [&](QDialog &dialog) {
    auto *s = dynamic_cast<TfrmSearch *>(&dialog);
    EXPECT_NE(s, nullptr);
    if (!s) return 0;
    for (int c = 0; c < 8; ++c)
      s->Choose(c, (0x5A >> c) & 1 ? kPatternHigh : kPatternLow);
    s->bSearch->Click();
    hits[0] = Digital().DisplayD->CursorXPos;
    EXPECT_EQ(s->lblSearchInfo->text(), QStringLiteral("Pattern found \nat: %1").arg(hits[0]));
    // On past the run of equal samples to the next one of 0x5A.
    Digital().SetLinkedCursor('X', static_cast<uint32_t>(hits[0] + 20));
    s->bFindNext->Click();
    hits[1] = Digital().DisplayD->CursorXPos;
    return 0;
  };
  Digital().bSearchPattern->Click();
  ASSERT_GE(hits[0], 0);
  EXPECT_EQ(d[hits[0]] & 0xFF, 0x5Au);
  if (hits[0] > 0) {
    EXPECT_NE(d[hits[0] - 1] & 0xFF, 0x5Au) << "the first sample of the run";
  }
  EXPECT_GT(hits[1], hits[0] + 20);
  EXPECT_EQ(d[hits[1]] & 0xFF, 0x5Au);
  // Cursor X in both windows on the hit.
  EXPECT_TRUE(Analog().DisplayA->CursorXEn);
  EXPECT_EQ(Analog().DisplayA->CursorXPos, Digital().DisplayD->CursorXPos);

  // The listing of the capture: Ctrl with a right click on a line sets Y in both.
  Digital().bTextDisplay->Click();
  TfrmTextDisplay &listing = *Digital().TextDisplay();
  EXPECT_TRUE(listing.isVisible());
  listing.GoTo('X');
  EXPECT_EQ(listing.FirstSample(), static_cast<uint32_t>(hits[1]));
  EXPECT_EQ(listing.Cell(1, static_cast<uint32_t>(hits[1])).Text, QStringLiteral("0"))
      << "D0 of 0x5A";
  listing.PressLine(2 + 3, Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(Digital().DisplayD->CursorYPos, static_cast<uint32_t>(hits[1] + 3));
  EXPECT_EQ(Analog().DisplayA->CursorYPos, static_cast<uint32_t>(hits[1] + 3));
}

} // namespace
