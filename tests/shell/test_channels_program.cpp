// The channel dialog end to end against the emulated analyzer: an RS-232
// decoder defined in the dialog on D8 reads the emulator's serial greeting, and
// a bus over the counter on D0..D7 with a state table loaded in the dialog names
// the counter's values in the state readout.
#include "program_fixture.h"

#include "digitaldata.h"
#include "formchannels.h"
#include "formdigital.h"
#include "forminterpreter.h"
#include "interpreters.h"
#include "rows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <cstdio>

namespace {

class ChannelsProgramTest : public ProgramTest {
protected:
  TfrmDigital &Digital() { return *program->Digital(); }
  // The analyzer at 1 MHz, 65536 samples, triggered by a rising edge of D8.
  void StartAnalyzer() {
    ASSERT_TRUE(Start(QStringLiteral("Brisk")));
    TVELK &r = R();
    r.TriggerType = 0;
    r.BuffLength = 65536;
    r.TriggerAt = 1000;
    r.EdgeChannel = 8;
    r.DigitalEdgeType = 0;
    r.TriggerCond = 0;
    for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
      if (r.Lib.GetClockItems(0x200 + i) == 1000000) r.SamplingRate = i;
    Digital().RefreshAll();
  }
  // The channel dialog opened by its button and driven by `fill`; the editor,
  // when the dialog opens it, by `edit`.
  void ChannelDialog(const std::function<void(TfrmChannels &)> &fill,
                     const std::function<void(TfrmInterpreter &)> &edit) {
    DialogHooks().Exec = [&](QDialog &d) {
      if (auto *e = dynamic_cast<TfrmInterpreter *>(&d))
        edit(*e);
      else if (auto *c = dynamic_cast<TfrmChannels *>(&d))
        fill(*c);
      return d.result();
    };
    Digital().bChannels->Click();
    DialogHooks().Exec = nullptr;
  }
  bool Capture() {
    const int before = R().CaptureCount;
    QTest::keyClick(&Digital(), Qt::Key_Return);
    return Serve([&] { return R().CaptureCount > before && !program->Shell()->Busy(); });
  }
  int RowOf(int slot) { return InterpreterRow(TChConfigView(R().ChConfig, kChConfigCount), slot); }
};

void PickChannels(QListWidget *list, const std::vector<int> &channels) {
  for (int i = 0; i < list->count(); ++i) {
    const int c = list->item(i)->data(Qt::UserRole).toInt();
    list->item(i)->setSelected(std::find(channels.begin(), channels.end(), c) != channels.end());
  }
}

TEST_F(ChannelsProgramTest, AnRs232DecoderDefinedInTheDialogReadsTheSerialLine) {
  StartAnalyzer();
  ChannelDialog(
      [](TfrmChannels &c) {
        c.AddInterpreter();
        c.accept();
      },
      [](TfrmInterpreter &e) {
        e.eName->setText(QStringLiteral("Serial"));
        e.ChooseType(kIntpRS232);
        e.cbChannel->setCurrentIndex(e.cbChannel->findText(QStringLiteral("09: Channel 9")));
        e.cbBaudRate->setCurrentText(QStringLiteral("9600"));
        e.cbRS232DispMode->setCurrentIndex(kDispAscii);
        e.accept();
      });
  ASSERT_TRUE(messages.empty()) << messages.front();
  const int slot = 0;
  ASSERT_TRUE(R().Interpreters[slot]);
  EXPECT_EQ(InterpreterMembers(TChConfigView(R().ChConfig, kChConfigCount), slot),
            std::vector<int>{8});
  const int row = RowOf(slot);
  ASSERT_GE(row, 0);
  EXPECT_GT(Digital().RowHeights[row], 0) << "the decoder has its row";
  ASSERT_TRUE(Capture());

  // The characters of the row's cells, one per frame.
  const std::vector<uint32_t> &words = R().InterpreterData[slot];
  std::string text;
  std::vector<uint32_t> starts;
  for (uint32_t j = 0; j < R().BuffLength; ++j) {
    // A cell starts where the word changes, or where an equal character follows.
    const bool start = (words[j] & kIntpInFrame) &&
                       (j == 0 || (words[j] & kIntpRepeated) ||
                        (words[j] & ~kIntpRepeated) != (words[j - 1] & ~kIntpRepeated));
    if (!start) continue;
    text += static_cast<char>(words[j] & 0xFF);
    starts.push_back(j);
  }
  const size_t at = text.find("Hello from Velk\r\n");
  ASSERT_NE(at, std::string::npos) << text;
  // (The capture may begin inside a character: frames before the first pause
  // can be misread; the message after it is whole.)
  for (size_t k = at; k < at + 17; ++k)
    EXPECT_FALSE(words[starts[k]] & kIntpFramingError) << "character " << k - at;
  // The readout of the row at cursor X, placed inside each character.
  QString readout;
  for (size_t k = at; k < at + 15; ++k) {
    Digital().SetLinkedCursor('X', starts[k] + 50);
    readout += Digital().Rows[row].Val->Caption();
  }
  EXPECT_EQ(readout, QStringLiteral("Hello from Velk"));
  // The row draws the cells: zoomed to the first five characters, the
  // interpreter's colour runs across its row.
  Digital().SetLinkedCursor('X', starts[at]);
  Digital().SetLinkedCursor('Y', starts[at + 5]);
  Digital().ZoomXY();
  const QImage image = Digital().DisplayD->grab().toImage();
  int top = 0;
  for (int i = 0; i < row; ++i)
    top += Digital().RowHeights[i];
  const uint32_t bgr = R().Colors.DigitalIntp[slot];
  const QRgb want = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFF;
  int columns = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = top; y < std::min(top + Digital().RowHeights[row], image.height()); ++y)
      if ((image.pixel(x, y) & 0xFFFFFF) == want) {
        ++columns;
        break;
      }
  EXPECT_GT(columns, image.width() * 8 / 10);
  // In the pause after the line feed the line is idle: no character.
  Digital().SetLinkedCursor('X', starts[at + 16] + 1500);
  EXPECT_TRUE(Digital().Rows[row].Val->Caption().isEmpty());
}

TEST_F(ChannelsProgramTest, ABusOverTheCounterWithAStateTableNamesItsValues) {
  StartAnalyzer();
  // Names for the values below 128; the others are "Other".
  const QString path = QDir(home.Path()).filePath(QStringLiteral("counter.def"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Other\n");
    char line[32];
    for (int v = 0; v < 128; ++v) {
      std::snprintf(line, sizeof line, "%04X Count%03d\n", v, v);
      f.write(line);
    }
  }
  DialogHooks().OpenFile = [&](const QString &, const QString &, const QStringList &, int &) {
    return path;
  };
  ChannelDialog(
      [](TfrmChannels &c) {
        c.AddInterpreter();
        c.LoadStates();
        c.ChooseStateBus(0);
        c.accept();
      },
      [](TfrmInterpreter &e) {
        e.eName->setText(QStringLiteral("Counter"));
        e.ChooseType(kIntpBus);
        PickChannels(e.lbChannels, {0, 1, 2, 3, 4, 5, 6, 7});
        e.AddChannels();
        e.accept();
      });
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_EQ(R().StateDefIntp, 0);
  EXPECT_EQ(R().StateDefs.size(), 128u);
  EXPECT_EQ(R().StateDefFile, path);
  ASSERT_TRUE(Capture());
  EXPECT_TRUE(Digital().pState->isVisible());

  // The counter steps every 10 samples at 1 MHz: the middle of each step.
  const std::vector<uint32_t> &d = R().DigitalSamples[R().ActiveDigitalTab];
  uint32_t j = 1;
  while (j < R().BuffLength && (d[j] & 0xFF) == (d[j - 1] & 0xFF))
    ++j;
  ASSERT_LT(j + 3000, R().BuffLength);
  int named = 0, others = 0;
  uint32_t previous = 0;
  for (uint32_t pos = j + 5; pos < j + 3000; pos += 10) {
    const uint32_t v = d[pos] & 0xFF;
    if (pos > j + 5) {
      EXPECT_EQ(v, (previous + 1) & 0xFF) << "a counter at " << pos;
    }
    previous = v;
    Digital().SetLinkedCursor('X', pos);
    const QString expected = v < 128 ? QStringLiteral("Count%1").arg(v, 3, 10, QLatin1Char('0'))
                                     : QStringLiteral("Other");
    EXPECT_EQ(Digital().lState->text(), expected) << "at " << pos;
    (v < 128 ? named : others) += 1;
  }
  EXPECT_GT(named, 100);
  EXPECT_GT(others, 100);
}

} // namespace
