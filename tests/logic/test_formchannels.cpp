// The channel dialog and the interpreter editor on an emulated Brisk: OK's
// checks and what it writes, the group operations, the interpreter list with
// its limits and the editor's channel lists, the state table with its files,
// and the three ways the logic window opens the dialog.
#include "formchannels.h"

#include "dialoghooks.h"
#include "edges.h"
#include "formdigital.h"
#include "forminterpreter.h"
#include "labelex.h"
#include "quiet_ui.h"
#include "rows.h"
#include "startup.h"
#include "statedefs.h"
#include "tabcontrolex.h"
#include "temp_home.h"
#include "ui.h"
#include "velkemu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>

namespace {

// Converts a fixed-size name from the record into a QString with Latin-1, so it can be compared
// with the expected literals.
QString Name(const char *name) {
  return QString::fromLatin1(name);
}

// Each test gets a fresh temporary home, an emulated "Brisk" device and a started record. The
// record holds 1000 samples at the 1 MHz clock, where every sample's value equals its index. The
// channel dialog is built on that record. Hooks stand in for modal loops and message boxes, so
// every dialog opened and every message shown can be observed.
class ChannelDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.IsValid());
    velkemu_set_speed(1);
    velkemu_set_noise(0);
    // Clears the hooks left by an earlier test before installing new ones; the lambdas capture
    // this, which would dangle once that earlier fixture is gone.
    DialogHooks() = TDialogHooks();
    // Every message is kept as "caption: text", so tests can compare the exact list. Returning 0
    // answers the box.
    DialogHooks().Message = [this](int, const QString &text, const QString &caption) {
      messages << caption + QStringLiteral(": ") + text;
      return 0;
    };
    // The dialogs are driven by the test instead of a modal loop.
    DialogHooks().Exec = [this](QDialog &d) {
      // Dispatches on the dialog's dynamic type, counts the opening and lets the test's callback
      // press OK or Cancel. The returned result is whatever that callback left; with no callback
      // set, the dialog's result is returned unchanged.
      if (auto *e = dynamic_cast<TfrmInterpreter *>(&d)) {
        ++editorsOpened;
        if (onEditor) onEditor(*e);
      } else if (auto *c = dynamic_cast<TfrmChannels *>(&d)) {
        ++channelsOpened;
        if (onChannels) onChannels(*c);
      }
      return d.result();
    };
    // The device is reset before startup, so the record it creates is built for the emulated
    // Brisk.
    velkemu_reset("Brisk");
    TStartupOptions options;
    options.AppFolder = QStringLiteral(VELK_TEST_BIN_DIR "/");
    options.InstallRecordFolder = home.InstallRecordFolder();
    startup = std::make_unique<TStartup>(&ui, options);
    // The record only exists after Init succeeds, and R() dereferences it, so the rest of SetUp
    // depends on this assertion.
    ASSERT_TRUE(startup->Init());
    TVELK &r = R();
    r.BuffLength = 1000;
    // SamplingRate holds an index into the library's clock list rather than a frequency, hence the
    // lookup.
    r.SamplingRate = Clock(1000000);
    r.ActiveDigitalTab = 0;
    // The vector has at least 1000 entries even if BufferCapacity is smaller. The iota fill makes
    // sample n hold n, so channel c at sample n is bit c of n. The window test relies on this when
    // it checks a decoded bus value.
    r.DigitalSamples[0].assign(std::max<uint32_t>(r.BufferCapacity, 1000), 0);
    std::iota(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0u);
    // Created last, after the buffer, rate and samples are set.
    dialog = std::make_unique<TfrmChannels>(r);
  }
  void TearDown() override {
    // Hooks are dropped first, and the dialog and window are destroyed before Shutdown, since both
    // hold references to the record that startup owns.
    DialogHooks() = TDialogHooks();
    dialog.reset();
    window.reset();
    if (startup) startup->Shutdown(false);
  }
  TVELK &R() { return *startup->Record(); }
  // Asks the library for the clock count with 0x100 and for item i's rate with 0x200 plus i, then
  // returns the first index whose rate matches. On a miss it records a failure and falls back to
  // index 0, so the test can go on.
  int Clock(int hz) {
    for (int i = 0; i < R().Lib.GetClockItems(0x100); ++i)
      if (R().Lib.GetClockItems(0x200 + i) == hz) return i;
    ADD_FAILURE() << "no clock of " << hz << " Hz";
    return 0;
  }
  // The name is copied with strcpy, so it must fit TIntpDef::Name. The type is left at TIntpDef's
  // default. The returned slot comes straight from CreateInterpreter; the tests assert it is
  // non-negative where that matters.
  int MakeBus(const std::vector<int> &members, const char *name = "Bus") {
    TIntpDef def;
    std::strcpy(def.Name, name);
    return CreateInterpreter(R(), def, members);
  }
  // An RS-232 decoder has exactly one member channel.
  int MakeUart(int channel, const char *name = "Uart") {
    TIntpDef def;
    std::strcpy(def.Name, name);
    def.Type = kIntpRS232;
    return CreateInterpreter(R(), def, {channel});
  }
  // The editor as a user fills it for a new bus: channels picked in the
  // channel list by number, in the given order.
  static void PickBus(TfrmInterpreter &e, const std::vector<int> &channels) {
    e.ChooseType(kIntpBus);
    // For each wanted channel, exactly that row is selected before Add. Rows are matched by the
    // channel number stored in Qt::UserRole, because added channels leave the list and row
    // positions shift. Members therefore end up in the vector's order.
    for (int c : channels) {
      for (int i = 0; i < e.lbChannels->count(); ++i)
        e.lbChannels->item(i)->setSelected(e.lbChannels->item(i)->data(Qt::UserRole).toInt() == c);
      e.AddChannels();
    }
  }
  std::vector<uint32_t> Words() const {
    // A copy of the dialog's working configuration words, used to prove that a refused or
    // cancelled action changed nothing.
    return std::vector<uint32_t>(std::begin(dialog->WorkConfig), std::end(dialog->WorkConfig));
  }
  // Row index equals channel number.
  QCheckBox *Box(int ch) { return dialog->ChRows[ch].cbChVisible; }

  // Supplies the install-record folder, so settings are read from and written to a throwaway
  // place.
  TTempHome home;
  TQuietUi ui;
  std::unique_ptr<TStartup> startup;
  std::unique_ptr<TfrmChannels> dialog;
  std::unique_ptr<TfrmDigital> window;
  // Handed to the logic window in the last tests.
  TNoCaptures commands;
  QStringList messages;
  // Set per test before the dialog is opened through the Exec hook; an unset callback leaves the
  // dialog untouched.
  std::function<void(TfrmInterpreter &)> onEditor;
  std::function<void(TfrmChannels &)> onChannels;
  int editorsOpened = 0, channelsOpened = 0;
};

// --- Channels tab and OK ---

TEST_F(ChannelDialogTest, OkNeedsAVisibleChannelAndWritesFlagsNamesColoursAndInterpreters) {
  TVELK &r = R();
  // Bus members 4 and 5 get disabled boxes, which matters for the all-clear step below.
  const int bus = MakeBus({4, 5});
  // Hiding is a flag bit in the channel's configuration word, and Prepare shows it as an unchecked
  // box.
  r.ChConfig[3] |= kChHidden; // channel 3 hidden before
  std::vector<uint32_t> before(std::begin(r.ChConfig), std::end(r.ChConfig));
  int applied = 0;
  dialog->Applied = [&] { ++applied; };
  dialog->Prepare(TfrmChannels::tabChannels);
  EXPECT_FALSE(Box(3)->isChecked());
  EXPECT_TRUE(Box(2)->isChecked());

  // Every box clear (the bus members' boxes cannot be cleared, so they go too).
  DeleteInterpreter(r, bus);
  // The snapshot is taken again, because deleting the bus rewrote the record's words.
  before.assign(std::begin(r.ChConfig), std::end(r.ChConfig));
  dialog->Prepare(TfrmChannels::tabChannels);
  dialog->cbChannelsSel->setCurrentIndex(TfrmChannels::grAll);
  dialog->SetGroupVisible(false);
  // This edit must not reach the record: the refusal below leaves ChName[0] at its default.
  dialog->ChRows[0].eChName->setText(QStringLiteral("Clock"));
  // With no box checked, OK shows the error and leaves the dialog Rejected. Applied is not called,
  // and no word or name is written.
  dialog->accept();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error: At least one channel must be visible.")});
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(std::vector<uint32_t>(std::begin(r.ChConfig), std::end(r.ChConfig)), before);
  EXPECT_EQ(Name(r.ChName[0]), QStringLiteral("Channel 1"));

  // One box checked: the others' words are hidden, names and colours written.
  Box(7)->setChecked(true);
  // Colours are kept in WorkChColors and copied to Colors.DigitalCh only on OK.
  dialog->WorkChColors[7] = 0x123456;
  dialog->ChRows[7].eChName->setText(QStringLiteral("Data strobe"));
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(applied, 1);
  // Only words of channel kind are checked; the configuration also holds words of other kinds.
  // Every channel except 7 must now carry kChHidden.
  for (int i = 0; i < kChConfigCount; ++i) {
    const uint32_t w = r.ChConfig[i];
    if (ChKind(w) == kChChannel) {
      EXPECT_EQ((w & kChHidden) != 0, ChId(w) != 7) << "channel " << ChId(w);
    }
  }
  EXPECT_EQ(Name(r.ChName[0]), QStringLiteral("Clock"));
  EXPECT_EQ(Name(r.ChName[7]), QStringLiteral("Data strobe"));
  EXPECT_EQ(r.Colors.DigitalCh[7], 0x123456u);
}

TEST_F(ChannelDialogTest, GroupsInvertAndResetLeaveBusMembersAlone) {
  const int slot = MakeBus({1, 20});
  dialog->Prepare(TfrmChannels::tabChannels);
  // The group table below assumes 32 channels.
  ASSERT_EQ(R().DigitalChannelCount, 32);
  // The member's marker is "I" followed by the slot number counted from 1, so slot 0 shows "I1".
  EXPECT_EQ(dialog->ChRows[20].stChInBus->Caption(), QStringLiteral("I%1").arg(slot + 1));
  EXPECT_EQ(dialog->ChRows[20].stChInBus->toolTip(),
            QStringLiteral("Channel assigned to interpreter 'Bus'"));
  EXPECT_FALSE(Box(20)->isEnabled());
  EXPECT_TRUE(dialog->ChRows[2].stChInBus->Caption().isEmpty());

  // Each group is a half-open range of channels [first, end). For example, grQuarter3 covers
  // channels 16 to 23.
  struct TCase {
    int group, first, end;
  } cases[] = {{TfrmChannels::grAll, 0, 32},      {TfrmChannels::grHalf1, 0, 16},
               {TfrmChannels::grHalf2, 16, 32},   {TfrmChannels::grQuarter1, 0, 8},
               {TfrmChannels::grQuarter2, 8, 16}, {TfrmChannels::grQuarter3, 16, 24},
               {TfrmChannels::grQuarter4, 24, 32}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(dialog->GroupRange(c.group), std::make_pair(c.first, c.end));
    dialog->cbChannelsSel->setCurrentIndex(TfrmChannels::grAll);
    // All boxes are checked again first, so each case only sees its own group cleared. Members 1
    // and 20 stay checked whatever the group.
    dialog->SetGroupVisible(true);
    dialog->cbChannelsSel->setCurrentIndex(c.group);
    dialog->SetGroupVisible(false);
    for (int ch = 0; ch < 32; ++ch) {
      const bool member = ch == 1 || ch == 20;
      EXPECT_EQ(Box(ch)->isChecked(), member || ch < c.first || ch >= c.end) << ch;
    }
  }
  // Invert skips the members; everything else flips.
  dialog->cbChannelsSel->setCurrentIndex(TfrmChannels::grAll);
  dialog->SetGroupVisible(true);
  Box(3)->setChecked(false);
  // Starting from all checked except 3, the flip leaves only 3 checked, plus the disabled members,
  // which keep their state.
  dialog->InvertBoxes();
  for (int ch = 0; ch < 32; ++ch)
    EXPECT_EQ(Box(ch)->isChecked(), ch == 1 || ch == 20 || ch == 3) << ch;
  // Reset: names, black and checked boxes.
  dialog->ChRows[3].eChName->setText(QStringLiteral("X"));
  dialog->WorkChColors[3] = 0xFF;
  // Reset restores "Channel N" with N = index + 1, colour 0 and a checked box. Box 5 is checked
  // here to show it covers more than the edited row.
  dialog->ResetChannels();
  EXPECT_EQ(dialog->WorkNames[3], QStringLiteral("Channel 4"));
  EXPECT_EQ(dialog->ChRows[3].eChName->text(), QStringLiteral("Channel 4"));
  EXPECT_EQ(dialog->WorkChColors[3], 0u);
  EXPECT_TRUE(Box(3)->isChecked() && Box(5)->isChecked());
}

TEST_F(ChannelDialogTest, NameFieldsTakeWhatTheRecordCanHold) {
  dialog->Prepare(TfrmChannels::tabChannels);
  QLineEdit *e = dialog->ChRows[0].eChName;
  e->clear();
  // The field keeps 15 characters: the 22 typed shrink to "A name of twent".
  QTest::keyClicks(e, QStringLiteral("A name of twenty chars"));
  EXPECT_EQ(e->text(), QStringLiteral("A name of twent"));
  // Pasting goes through the validator too: a character no 8-bit name holds.
  e->clear();
  // A paste containing a tab is refused whole rather than trimmed, so the field stays empty.
  e->insert(QStringLiteral("Tab\there"));
  EXPECT_TRUE(e->text().isEmpty());
  // WorkNames follows the edit as it changes, without waiting for OK.
  e->insert(QStringLiteral("Ok"));
  EXPECT_EQ(dialog->WorkNames[0], QStringLiteral("Ok"));
}

// --- Interpreters tab and the editor ---

TEST_F(ChannelDialogTest, AddEditAndDeleteGoThroughTheEditorOnTheWorkingCopies) {
  TVELK &r = R();
  dialog->Prepare(TfrmChannels::tabInterpreters);
  // The interpreter grid is disabled while it has no rows.
  EXPECT_FALSE(dialog->sgInterpreters->isEnabled());
  // A bus of channels 3, 1, 2 in that order: bit 0 is channel 3.
  onEditor = [](TfrmInterpreter &e) {
    // A new interpreter gets the default name "Interpreter N" and starts with no type. The type
    // box locks once members have been added.
    EXPECT_EQ(e.eName->text(), QStringLiteral("Interpreter 1"));
    EXPECT_EQ(e.cbType->currentIndex(), -1);
    EXPECT_TRUE(e.cbType->isEnabled());
    PickBus(e, {2, 0, 1});
    EXPECT_FALSE(e.cbType->isEnabled());
    e.cbBusDispMode->setCurrentIndex(kDispDecimal);
    e.accept();
  };
  dialog->AddInterpreter();
  ASSERT_EQ(dialog->sgInterpreters->rowCount(), 1);
  EXPECT_EQ(dialog->SelectedSlot(), 0);
  // Members are stored in pick order, the first being bit 0. The details list them with 1-based
  // numbers: channel 2 shows as "(3) Channel 3".
  EXPECT_EQ(InterpreterMembers(TChConfigView(dialog->WorkConfig, kChConfigCount), 0),
            (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(dialog->mDetails->toPlainText(),
            QStringLiteral("Name:\tInterpreter 1\nType:\tBus\nWidth:\t3 channels\n"
                           "Channels (LSB first):\n\t(3) Channel 3\n\t(1) Channel 1\n"
                           "\t(2) Channel 2\n\nDisplay mode:\tDecimal"));
  // Channel 0 is now a member in the working copy, so its box is disabled there even though the
  // record is untouched.
  EXPECT_FALSE(Box(0)->isEnabled());
  EXPECT_FALSE(r.Interpreters[0]) << "nothing reaches the record before OK";

  // Editing shows the members and keeps the type; a member moved up.
  onEditor = [](TfrmInterpreter &e) {
    // The type cannot change when an existing interpreter is edited.
    EXPECT_FALSE(e.cbType->isEnabled());
    EXPECT_EQ(e.BusMembers(), (std::vector<int>{2, 0, 1}));
    // Moving the member at row 2 (channel 1) up by one swaps it with channel 0, giving {2, 1, 0}.
    e.lbBus->setCurrentRow(2);
    e.MoveMember(-1);
    e.eName->setText(QStringLiteral("Address"));
    e.accept();
  };
  dialog->EditInterpreter();
  EXPECT_EQ(InterpreterMembers(TChConfigView(dialog->WorkConfig, kChConfigCount), 0),
            (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(dialog->sgInterpreters->item(0, 1)->text(), QStringLiteral("Address"));

  // An RS-232 decoder with its settings.
  onEditor = [](TfrmInterpreter &e) {
    // The channel list offers only the free channels, so its default is channel 3, the first one
    // outside the bus {0, 1, 2}. The list runs 03, 04, 05, ..., so index 5 is channel 8, shown as
    // "09".
    e.ChooseType(kIntpRS232);
    EXPECT_EQ(e.cbChannel->currentText(), QStringLiteral("04: Channel 4"));
    e.cbChannel->setCurrentIndex(5); // 09: the channels after 4 are 5..
    e.cbBaudRate->setCurrentText(QStringLiteral("115200"));
    e.cbDataBits->setCurrentIndex(3);
    e.cbStopBit->setCurrentIndex(2);
    e.cbParity->setCurrentIndex(2);
    e.cbRS232DispMode->setCurrentIndex(kDispAscii);
    e.accept();
  };
  dialog->AddInterpreter();
  ASSERT_EQ(dialog->sgInterpreters->rowCount(), 2);
  ASSERT_TRUE(dialog->WorkIntp[1]);
  EXPECT_EQ(dialog->sgInterpreters->item(1, 2)->text(), QStringLiteral("RS-232"));
  EXPECT_EQ(dialog->mDetails->toPlainText(),
            QStringLiteral("Name:\tInterpreter 2\nType:\tRS232\nParameters:\n"
                           "\tChannel:\t(9) Channel 9\n\tBaud rate:\t115200 bits/s\n"
                           "\tData bits:\t7\n\tStop bits:\t2\n\tParity:  \todd\n\n"
                           "Display mode:\tASCII"));

  // Cancel in the editor changes nothing.
  const std::vector<uint32_t> before = Words();
  // PickBus uses channels 10 and 11, which are still free, so the refusal shown afterwards comes
  // only from the cancel.
  onEditor = [](TfrmInterpreter &e) {
    PickBus(e, {10, 11});
    e.reject();
  };
  dialog->AddInterpreter();
  EXPECT_EQ(Words(), before);
  EXPECT_EQ(dialog->sgInterpreters->rowCount(), 2);

  // Deleting the bus (first row) puts its channels back where it stood.
  dialog->sgInterpreters->setCurrentCell(0, 1);
  // The row where the bus's word sits in the working configuration, taken before the deletion.
  const int at = InterpreterRow(TChConfigView(dialog->WorkConfig, kChConfigCount), 0);
  // The members are put back as plain channel words starting at that row, in member order 2, 1, 0.
  // That places channel 2 at at and channel 0 at at+2.
  dialog->DeleteInterpreter();
  EXPECT_FALSE(dialog->WorkIntp[0]);
  EXPECT_EQ(ChKind(dialog->WorkConfig[at]), kChChannel);
  EXPECT_EQ(ChId(dialog->WorkConfig[at]), 2);
  EXPECT_EQ(ChId(dialog->WorkConfig[at + 2]), 0);
  EXPECT_TRUE(Box(0)->isEnabled());
  ASSERT_EQ(dialog->sgInterpreters->rowCount(), 1);

  // OK: the record gets the decoder with a fresh array of words.
  dialog->accept();
  // Only on OK do the working slots replace the record's. The decoder in slot 1 gets a data array
  // of BufferCapacity words, and the emptied slot 0 has none.
  EXPECT_FALSE(r.Interpreters[0]);
  ASSERT_TRUE(r.Interpreters[1]);
  EXPECT_EQ(r.Interpreters[1]->RS232.BaudRate, 115200);
  EXPECT_EQ(r.Interpreters[1]->RS232.DataBits, 7);
  EXPECT_EQ(r.InterpreterData[1].size(), r.BufferCapacity);
  EXPECT_TRUE(r.InterpreterData[0].empty());
}

TEST_F(ChannelDialogTest, AddingANinthInterpreterIsRefusedBeforeTheEditorOpens) {
  // Pairs 0-1, 2-3 and so on fill every slot. The grid shows 8 rows, and Add refuses before any
  // editor opens.
  for (int i = 0; i < kMaxInterpreters; ++i)
    ASSERT_GE(MakeBus({2 * i, 2 * i + 1}), 0);
  dialog->Prepare(TfrmChannels::tabInterpreters);
  EXPECT_EQ(dialog->sgInterpreters->rowCount(), 8);
  dialog->AddInterpreter();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error: Could not add more interpreters.")});
  EXPECT_EQ(editorsOpened, 0);
}

TEST_F(ChannelDialogTest, TheEditorWithoutFreeChannelsExplainsAndChangesNothing) {
  // The two buses take channels 0 to 15 and 16 to 31, leaving no plain channel.
  std::vector<int> low(16), high(16);
  std::iota(low.begin(), low.end(), 0);
  std::iota(high.begin(), high.end(), 16);
  MakeBus(low);
  MakeBus(high);
  dialog->Prepare(TfrmChannels::tabInterpreters);
  const std::vector<uint32_t> before = Words();
  // The editor works directly on the dialog's working copies. Prepare(-1) sets it up for a new
  // interpreter.
  TfrmInterpreter editor(TChConfigSpan(dialog->WorkConfig, kChConfigCount), dialog->WorkIntp,
                         dialog->WorkNames);
  editor.Prepare(-1);
  EXPECT_EQ(editor.lbChannels->count(), 0);
  EXPECT_EQ(editor.cbChannel->count(), 0);
  EXPECT_FALSE(editor.cbChannel->isEnabled());

  editor.ChooseType(kIntpRS232);
  // The refused OK shows the message and leaves the editor Rejected, with the working words
  // untouched.
  editor.accept();
  EXPECT_EQ(messages.last(),
            QStringLiteral("Error: No channel is free for the RS-232 interpreter."));
  EXPECT_EQ(editor.result(), QDialog::Rejected);
  EXPECT_EQ(Words(), before);

  TfrmInterpreter busEditor(TChConfigSpan(dialog->WorkConfig, kChConfigCount), dialog->WorkIntp,
                            dialog->WorkNames);
  busEditor.Prepare(-1);
  busEditor.ChooseType(kIntpBus);
  // With nothing to add, Add is disabled. OK on an empty bus is refused with the two-channel rule,
  // and slot 2 stays empty.
  EXPECT_FALSE(busEditor.bAdd->isEnabled());
  busEditor.accept();
  EXPECT_EQ(messages.last(),
            QStringLiteral("Error: Bus must be composed using at least two channels."));
  EXPECT_EQ(Words(), before);
  EXPECT_FALSE(dialog->WorkIntp[2]);
}

TEST_F(ChannelDialogTest, TheEditorsListsAndFields) {
  dialog->Prepare(TfrmChannels::tabInterpreters);
  TfrmInterpreter e(TChConfigSpan(dialog->WorkConfig, kChConfigCount), dialog->WorkIntp,
                    dialog->WorkNames);
  e.Prepare(-1);
  // Every channel is free here. Labels use two digits counted from 1, so row 8 is "09: Channel 9".
  ASSERT_EQ(e.lbChannels->count(), 32);
  EXPECT_EQ(e.lbChannels->item(8)->text(), QStringLiteral("09: Channel 9"));
  EXPECT_EQ(e.cbBaudRate->currentText(), QStringLiteral("9600"));
  EXPECT_EQ(e.cbDataBits->currentText(), QStringLiteral("8"));

  // Add takes the selection in list order and stops at 16 members.
  e.ChooseType(kIntpBus);
  // Remove starts disabled because the bus list is empty.
  EXPECT_FALSE(e.bRemove->isEnabled());
  for (int i = 0; i < e.lbChannels->count(); ++i)
    e.lbChannels->item(i)->setSelected(true);
  // All 32 rows are selected, but only the first 16 in list order (channels 0 to 15) are taken.
  // The rest stay, and Add disables at the cap.
  e.AddChannels();
  EXPECT_EQ(e.lbBus->count(), 16);
  EXPECT_EQ(e.lbChannels->count(), 16);
  EXPECT_FALSE(e.bAdd->isEnabled());
  EXPECT_TRUE(e.bUp->isEnabled() && e.bDown->isEnabled());
  // Remove puts the selected members back at the end of the channel list.
  e.lbBus->item(0)->setSelected(true);
  e.lbBus->item(3)->setSelected(true);
  // Members 0 and 3 go to the end of the channel list in their bus order, landing at rows 16 and
  // 17. Channel 1 becomes the first member.
  e.RemoveChannels();
  EXPECT_EQ(e.lbBus->count(), 14);
  EXPECT_EQ(e.lbChannels->item(16)->text(), QStringLiteral("01: Channel 1"));
  EXPECT_EQ(e.lbChannels->item(17)->text(), QStringLiteral("04: Channel 4"));
  EXPECT_EQ(e.BusMembers().front(), 1);

  // The baud rate takes digits only, typed or pasted, up to the fastest clock.
  QLineEdit *baud = e.cbBaudRate->lineEdit();
  // Typed non-digits are dropped one by one, while a pasted value above the limit is refused
  // whole.
  baud->clear();
  QTest::keyClicks(baud, QStringLiteral("12a3"));
  EXPECT_EQ(baud->text(), QStringLiteral("123"));
  baud->clear();
  baud->insert(QStringLiteral("999999999"));
  EXPECT_TRUE(baud->text().isEmpty());
  // An interpreter name holds 16 characters.
  e.eName->clear();
  // Seventeen characters typed, sixteen kept.
  QTest::keyClicks(e.eName, QStringLiteral("Seventeen chars!!"));
  EXPECT_EQ(e.eName->text(), QStringLiteral("Seventeen chars!"));
}

TEST_F(ChannelDialogTest, EditingAnRs232DecoderOffersItsOwnChannelAndKeepsItsSettings) {
  TIntpDef def;
  std::strcpy(def.Name, "Line");
  def.Type = kIntpRS232;
  // The settings given in TIntpDef's RS232 field order. The editor shows them as 19200, 7 data
  // bits, "1.5" stop bits, "Mark" parity and decimal display.
  def.RS232 = {19200, 7, 1, 3, kDispDecimal};
  // The decoder sits on channel 12. The bus {0, 1} added next leaves 29 plain channels besides it.
  const int slot = CreateInterpreter(R(), def, {12});
  MakeBus({0, 1});
  dialog->Prepare(TfrmChannels::tabInterpreters, slot);
  ASSERT_EQ(dialog->SelectedSlot(), slot);
  onEditor = [](TfrmInterpreter &e) {
    // The channel list holds the 29 plain rows plus the decoder's own channel, which is
    // preselected.
    EXPECT_EQ(e.cbChannel->count(), 30) << "29 plain rows and its own channel";
    EXPECT_EQ(e.cbChannel->currentText(), QStringLiteral("13: Channel 13"));
    EXPECT_EQ(e.cbBaudRate->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(e.cbDataBits->currentText(), QStringLiteral("7"));
    EXPECT_EQ(e.cbStopBit->currentText(), QStringLiteral("1.5"));
    EXPECT_EQ(e.cbParity->currentText(), QStringLiteral("Mark"));
    EXPECT_EQ(e.cbRS232DispMode->currentIndex(), kDispDecimal);
    e.cbChannel->setCurrentIndex(e.cbChannel->findText(QStringLiteral("04: Channel 4")));
    e.accept();
  };
  dialog->EditInterpreter();
  EXPECT_EQ(editorsOpened, 1);
  const TChConfigView cfg(dialog->WorkConfig, kChConfigCount);
  // Channel 3 (shown "04") replaces 12 as the single member, and the other settings are kept.
  EXPECT_EQ(InterpreterMembers(cfg, slot), std::vector<int>{3});
  EXPECT_EQ(dialog->WorkIntp[slot]->RS232.BaudRate, 19200);
  EXPECT_EQ(dialog->WorkIntp[slot]->RS232.Parity, 3);
  // Channel 13 is a plain row again; 4 is no longer one.
  const std::vector<int> free = FreeChannels(cfg);
  // Channel 12 returns to the plain rows and its box is enabled again; channel 3 leaves them and
  // its box is disabled.
  EXPECT_EQ(std::count(free.begin(), free.end(), 12), 1);
  EXPECT_EQ(std::count(free.begin(), free.end(), 3), 0);
  EXPECT_TRUE(dialog->ChRows[12].cbChVisible->isEnabled());
  EXPECT_FALSE(dialog->ChRows[3].cbChVisible->isEnabled());
}

TEST_F(ChannelDialogTest, AnEmptyBaudRateBecomes9600) {
  dialog->Prepare(TfrmChannels::tabInterpreters);
  onEditor = [](TfrmInterpreter &e) {
    e.ChooseType(kIntpRS232);
    // An empty baud rate is accepted and stored as 9600. With no bus present, the default channel
    // is 0.
    e.cbBaudRate->setCurrentText(QString());
    e.accept();
  };
  dialog->AddInterpreter();
  ASSERT_TRUE(dialog->WorkIntp[0]);
  EXPECT_EQ(dialog->WorkIntp[0]->RS232.BaudRate, 9600);
  EXPECT_EQ(InterpreterMembers(TChConfigView(dialog->WorkConfig, kChConfigCount), 0),
            std::vector<int>{0});
}

// --- The state table ---

TEST_F(ChannelDialogTest, DeletingTheStateBusDetachesTheTableAndOkTakesOnlyADefinedBus) {
  TVELK &r = R();
  const int bus = MakeBus({0, 1, 2});
  const int uart = MakeUart(8);
  // StateDefIntp is a slot number; -1 means no bus. The caption shows the bus's name.
  r.StateDefIntp = bus;
  r.StateDefs = {TStateDef{1, "One"}};
  dialog->Prepare(TfrmChannels::tabStates);
  EXPECT_EQ(dialog->stStateToBus->Caption(), QStringLiteral("Bus"));
  // Only buses are offered.
  dialog->ChooseStateBus(uart);
  // Choosing a slot that holds no bus leaves the state table with no bus (-1) rather than the
  // decoder.
  EXPECT_EQ(dialog->WorkStateIntp, -1);
  dialog->ChooseStateBus(bus);
  dialog->sgInterpreters->setCurrentCell(0, 1);
  ASSERT_EQ(dialog->SelectedSlot(), bus);
  // Deleting the interpreter the table points at detaches the table in the working copy, and OK
  // carries the -1 into the record.
  dialog->DeleteInterpreter();
  EXPECT_EQ(dialog->WorkStateIntp, -1);
  EXPECT_EQ(dialog->stStateToBus->Caption(), QStringLiteral("None"));
  dialog->accept();
  EXPECT_EQ(r.StateDefIntp, -1);

  // A record that names a slot with no bus (a stale settings file) is put right on OK.
  r.StateDefIntp = 5;
  // On OK a slot that is empty (5) or holds a non-bus (the decoder) is written as -1.
  dialog->Prepare(TfrmChannels::tabStates);
  dialog->accept();
  EXPECT_EQ(r.StateDefIntp, -1);
  r.StateDefIntp = uart;
  dialog->Prepare(TfrmChannels::tabStates);
  dialog->accept();
  EXPECT_EQ(r.StateDefIntp, -1);
}

TEST_F(ChannelDialogTest, StatesAreAddedByCodeAndNameInEachNumberSystem) {
  dialog->Prepare(TfrmChannels::tabStates);
  QLineEdit *code = dialog->eEnterCode, *name = dialog->eEnterName;
  // Hex codes are upper-cased and letters beyond F are dropped: "1fz" becomes "1F".
  QTest::keyClicks(code, QStringLiteral("1fz"));
  EXPECT_EQ(code->text(), QStringLiteral("1F"));
  // Spaces in a state name become underscores.
  QTest::keyClicks(name, QStringLiteral("Start bit"));
  EXPECT_EQ(name->text(), QStringLiteral("Start_bit"));
  QTest::keyClick(name, Qt::Key_Return); // Enter in the name adds
  // The state is added with the code's value, 0x1F. The code field then moves on to the next
  // value, 0x20, shown with four hex digits, and the name field is cleared.
  ASSERT_EQ(dialog->WorkStates.size(), 1u);
  EXPECT_EQ(dialog->WorkStates[0].Value, 0x1F);
  EXPECT_STREQ(dialog->WorkStates[0].Name, "Start_bit");
  EXPECT_EQ(code->text(), QStringLiteral("0020"));
  EXPECT_TRUE(name->text().isEmpty());

  // No name: nothing; an existing code: refused.
  dialog->AddState();
  // The name field is empty after the add, so AddState does nothing.
  EXPECT_EQ(dialog->WorkStates.size(), 1u);
  code->setText(QStringLiteral("001F"));
  name->setText(QStringLiteral("Again"));
  dialog->AddState();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error: State already defined.")});
  // Replace overwrites the name of the state whose code matches.
  dialog->ReplaceState();
  EXPECT_STREQ(dialog->WorkStates[0].Name, "Again");

  // Codes above 65535 cannot be typed in any system; a paste of anything but
  // digits of the system, or of too large a value, is refused.
  struct TCase {
    int system;
    QString typed, kept, pasted;
  } cases[] = {{TfrmChannels::nsHex, "FFFF1", "FFFF", "12G4"},
               {TfrmChannels::nsDecimal, "65536", "6553", "70000"},
               {TfrmChannels::nsBinary, "11111111111111111", "1111111111111111", "1012"}};
  for (const TCase &c : cases) {
    dialog->SetNumSystem(c.system);
    code->clear();
    QTest::keyClicks(code, c.typed);
    EXPECT_EQ(code->text(), c.kept) << c.system;
    code->clear();
    code->insert(c.pasted);
    EXPECT_TRUE(code->text().isEmpty()) << c.system;
  }
  // Changing the system converts the code and the list.
  dialog->SetNumSystem(TfrmChannels::nsHex);
  // Converting 0x00FF: binary pads to 16 digits, while decimal shows "255" without padding. The
  // table's 0x1F row is shown in binary as well, and the system indicator reads "d" for decimal.
  code->setText(QStringLiteral("00FF"));
  dialog->SetNumSystem(TfrmChannels::nsBinary);
  EXPECT_EQ(code->text(), QStringLiteral("0000000011111111"));
  EXPECT_EQ(dialog->lvStateDefs->topLevelItem(0)->text(0), QStringLiteral("0000000000011111"));
  dialog->SetNumSystem(TfrmChannels::nsDecimal);
  EXPECT_EQ(code->text(), QStringLiteral("255"));
  EXPECT_EQ(dialog->pStateNumSystem->Caption(), QStringLiteral("d"));

  // Selecting a row copies its code and name into the fields.
  dialog->lvStateDefs->setCurrentItem(dialog->lvStateDefs->topLevelItem(0));
  // The row's code is copied in the current system, so 0x1F appears as "31".
  EXPECT_EQ(code->text(), QStringLiteral("31"));
  EXPECT_EQ(name->text(), QStringLiteral("Again"));
  code->setText(QStringLiteral("255"));

  // Sort and delete; the last one leaves an empty table.
  name->setText(QStringLiteral("Max"));
  // The table now holds 31, 255 and 3. Sorting gives 3, 31, 255, and deleting row 1 removes 31.
  dialog->AddState();
  code->setText(QStringLiteral("3"));
  name->setText(QStringLiteral("Three"));
  dialog->AddState();
  dialog->SortStates();
  ASSERT_EQ(dialog->WorkStates.size(), 3u);
  EXPECT_EQ(dialog->WorkStates[0].Value, 3);
  EXPECT_EQ(dialog->WorkStates[2].Value, 255);
  dialog->lvStateDefs->topLevelItem(1)->setSelected(true);
  dialog->DeleteState();
  EXPECT_EQ(dialog->WorkStates.size(), 2u);
  EXPECT_EQ(dialog->WorkStates[1].Value, 255);
}

TEST_F(ChannelDialogTest, StateFilesRoundTripAndABrokenFileLeavesTheTable) {
  TVELK &r = R();
  const int bus = MakeBus({0, 1, 2, 3});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("states"));
  // Both file hooks return answer, so each save or load uses the path set just before the call.
  QString answer;
  DialogHooks().SaveFile = DialogHooks().OpenFile =
      [&](const QString &, const QString &, const QStringList &, int &) { return answer; };

  dialog->Prepare(TfrmChannels::tabStates);
  dialog->WorkStates = {TStateDef{0x10, "Sixteen"}, TStateDef{2, "Two"}};
  dialog->eOthersName->setText(QStringLiteral("Other"));
  dialog->ChooseStateBus(bus);
  answer = path; // no extension: ".def" is added
  // The file is a title line followed by one line per state, in table order, with a four-digit hex
  // code and the name.
  dialog->SaveStates();
  ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_EQ(dialog->WorkStateFile, path + QStringLiteral(".def"));
  QFile saved(path + QStringLiteral(".def"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("Other\n0010 Sixteen\n0002 Two\n"));

  // A place that cannot take the file: the message, the old name kept.
  answer = dir.filePath(QStringLiteral("missing/states.def"));
  // The folder does not exist, so saving fails. The message is shown, and the previous file name
  // is kept.
  dialog->SaveStates();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error: Could not save file.")});
  EXPECT_EQ(dialog->WorkStateFile, path + QStringLiteral(".def"));

  // Loaded back into a cleared table.
  dialog->ClearStates();
  // Clear also drops the bus and resets the file caption to "None".
  EXPECT_TRUE(dialog->WorkStates.empty());
  EXPECT_EQ(dialog->WorkStateIntp, -1);
  EXPECT_EQ(dialog->stFileName->Caption(), QStringLiteral("None"));
  answer = path + QStringLiteral(".def");
  dialog->LoadStates();
  ASSERT_EQ(dialog->WorkStates.size(), 2u);
  EXPECT_EQ(dialog->WorkStates[0].Value, 0x10);
  EXPECT_STREQ(dialog->WorkStates[1].Name, "Two");
  EXPECT_EQ(dialog->eOthersName->text(), QStringLiteral("Other"));
  EXPECT_EQ(dialog->lvStateDefs->topLevelItemCount(), 2);

  // Files that cannot be read: a folder, a binary file, a missing one.
  QFile binary(dir.filePath(QStringLiteral("image.def")));
  // The file holds a NUL among its first bytes, ahead of lines that look valid. It is refused all
  // the same.
  ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
  static const char kBinary[] = "PNG\0\x01\x02\n0001 One\n";
  binary.write(QByteArray(kBinary, sizeof kBinary - 1));
  binary.close();
  // A folder, that binary file and a missing file each show the message and leave the table and
  // the file name as they were.
  for (const QString &broken : {dir.path(), binary.fileName(), dir.filePath("none.def")}) {
    messages.clear();
    answer = broken;
    dialog->LoadStates();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: Could not load file.")})
        << broken.toStdString();
    EXPECT_EQ(dialog->WorkStates.size(), 2u);
    EXPECT_EQ(dialog->WorkStateFile, path + QStringLiteral(".def"));
  }

  // A CSV file in any letter case reads decimal lines; one line only: no states.
  const QString csv = dir.filePath(QStringLiteral("S.CSV"));
  // An upper-case extension is still read as CSV: a title, then decimal "code,name" lines. CRLF
  // endings are accepted, and the file type becomes 1.
  QFile c(csv);
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  c.write("Rest\r\n10,Ten\r\n");
  c.close();
  answer = csv;
  dialog->LoadStates();
  ASSERT_EQ(dialog->WorkStates.size(), 1u);
  EXPECT_EQ(dialog->WorkStates[0].Value, 10);
  EXPECT_EQ(dialog->WorkStateFileType, 1);

  // Saved under a CSV name the lines are decimal, so the file reads back as saved.
  dialog->WorkStates.push_back(TStateDef{0x1234, "Big"});
  // Saving under .csv writes decimal codes with LF endings: 0x1234 becomes "4660". Loading that
  // file back after Clear gives the same two states.
  answer = dir.filePath(QStringLiteral("round.csv"));
  dialog->SaveStates();
  QFile round(answer);
  ASSERT_TRUE(round.open(QIODevice::ReadOnly));
  EXPECT_EQ(round.readAll(), QByteArray("Rest\n10,Ten\n4660,Big\n"));
  dialog->ClearStates();
  dialog->LoadStates();
  ASSERT_EQ(dialog->WorkStates.size(), 2u);
  EXPECT_EQ(dialog->WorkStates[1].Value, 0x1234);
  answer = csv;
  // Loading the original CSV again leaves one state for the OK below.
  dialog->LoadStates();

  // OK gives the record the table, its file and its bus.
  dialog->ChooseStateBus(bus);
  // OK copies the table, its title, file name, file type and bus into the record.
  dialog->accept();
  EXPECT_EQ(r.StateDefs.size(), 1u);
  EXPECT_EQ(r.StateDefTitle, QStringLiteral("Rest"));
  EXPECT_EQ(r.StateDefFile, csv);
  EXPECT_EQ(r.StateDefFileType, 1);
  EXPECT_EQ(r.StateDefIntp, bus);
}

TEST_F(ChannelDialogTest, CancelLeavesTheRecordAsItWas) {
  TVELK &r = R();
  MakeBus({0, 1});
  r.StateDefs = {TStateDef{1, "One"}};
  r.StateDefIntp = 0;
  const std::vector<uint32_t> before(std::begin(r.ChConfig), std::end(r.ChConfig));
  dialog->Prepare(TfrmChannels::tabStates);
  dialog->ClearStates();
  // Deleting the bus also detaches the state table, which the record must not see either.
  dialog->sgInterpreters->setCurrentCell(0, 1);
  dialog->DeleteInterpreter();
  dialog->ChRows[5].eChName->setText(QStringLiteral("Changed"));
  // Reject discards every working copy: configuration words, interpreters, states, state bus and
  // names.
  dialog->reject();
  EXPECT_EQ(std::vector<uint32_t>(std::begin(r.ChConfig), std::end(r.ChConfig)), before);
  EXPECT_TRUE(r.Interpreters[0]);
  EXPECT_EQ(r.StateDefs.size(), 1u);
  EXPECT_EQ(r.StateDefIntp, 0);
  EXPECT_EQ(Name(r.ChName[5]), QStringLiteral("Channel 6"));
}

// --- Opening from the logic window ---

TEST_F(ChannelDialogTest, TheWindowOpensTheDialogThreeWaysAndRelayoutsAfterOk) {
  TVELK &r = R();
  const int bus = MakeBus({4, 5, 6});
  // The window is prepared, shown and refreshed before its controls are used, and the button must
  // be enabled.
  window = std::make_unique<TfrmDigital>(r, commands);
  window->PrepareShow();
  window->show();
  window->RefreshAll();
  ASSERT_TRUE(window->bChannels->isEnabled());

  int tab = -1, slot = -1;
  // The callback records which tab and slot the dialog opened on, then cancels so the record stays
  // unchanged.
  onChannels = [&](TfrmChannels &c) {
    tab = c.tceTabs->Active();
    slot = c.SelectedSlot();
    c.reject();
  };
  window->bChannels->Click();
  EXPECT_EQ(channelsOpened, 1);
  EXPECT_EQ(tab, 0);

  // "Edit bus" on the bus's number panel: the interpreters tab on that bus.
  const int row = InterpreterRow(TChConfigView(r.ChConfig, kChConfigCount), bus);
  // A right press on the bus row's number panel builds pmChNumber. The menu is closed before its
  // action is triggered.
  QWidget *no = window->Rows[row].No;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), no->mapToGlobal(QPointF(2, 2)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(no, &press);
  QAction *edit = nullptr;
  for (QAction *a : window->pmChNumber->actions())
    if (a->text() == QStringLiteral("Edit bus")) edit = a;
  window->pmChNumber->close();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isEnabled());
  edit->trigger();
  EXPECT_EQ(channelsOpened, 2);
  EXPECT_EQ(tab, 1);
  // "Edit bus" opens the interpreters tab with that bus selected.
  EXPECT_EQ(slot, bus);

  // The options column's menu.
  window->OptionsClick(0);
  // OptionsClick(0) fills the options menu for row 0, and its "Channels" entry opens the dialog on
  // the channels tab.
  QAction *channels = nullptr;
  for (QAction *a : window->pmChEgdeCounter->actions())
    if (a->text() == QStringLiteral("Channels")) channels = a;
  window->pmChEgdeCounter->close();
  ASSERT_NE(channels, nullptr);
  ASSERT_TRUE(channels->isEnabled());
  channels->trigger();
  EXPECT_EQ(channelsOpened, 3);
  EXPECT_EQ(tab, 0);

  // OK with a hidden channel and a new name: the window lays its rows out again.
  const int ch9 = [&] {
    // Rows include interpreter rows, so channel 9's row is found by searching the words rather
    // than by its number.
    for (int i = 0; i < kChConfigCount; ++i)
      if (ChKind(r.ChConfig[i]) == kChChannel && ChId(r.ChConfig[i]) == 9) return i;
    return -1;
  }();
  ASSERT_GT(window->RowHeights[ch9], 0);
  onChannels = [](TfrmChannels &c) {
    c.ChRows[9].cbChVisible->setChecked(false);
    c.ChRows[10].eChName->setText(QStringLiteral("Strobe"));
    c.accept();
  };
  window->bChannels->Click();
  // After OK the hidden channel's row height drops to 0 and the new name is in the record. Sample
  // 80 = 0b1010000 has bits 4 and 6 set, so members 4, 5, 6 read 1, 0, 1 from the LSB, giving 5.
  EXPECT_EQ(window->RowHeights[ch9], 0);
  EXPECT_EQ(Name(r.ChName[10]), QStringLiteral("Strobe"));
  EXPECT_EQ(r.InterpreterData[bus][80], 5u) << "the bus was decoded again: 80 = 0b1010000";

  // Locked for a capture: no dialog.
  window->LockControlsForCapture(true);
  // Locking for a capture disables the Channels button.
  EXPECT_FALSE(window->bChannels->isEnabled());
  window->OpenChannels(0);
  EXPECT_EQ(channelsOpened, 4);
  window->LockControlsForCapture(false);
}

TEST_F(ChannelDialogTest, AtAnInterleavedClockOnlyTheChannelsTabIsOffered) {
  TVELK &r = R();
  int interleaved = -1;
  // Looks for a clock whose 0x1000 query returns 2; that index is used as the interleaved clock.
  for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
    if (r.Lib.GetClockItems(0x1000 + i) == 2) interleaved = i;
  ASSERT_GE(interleaved, 0);
  r.SamplingRate = interleaved;
  // Prepare reads the current SamplingRate, so the change made just above applies to the dialog
  // built in SetUp.
  dialog->Prepare(TfrmChannels::tabInterpreters);
  // The other two tabs are shown as "-" and the channels tab is forced active, even though the
  // interpreters tab was asked for.
  EXPECT_EQ(dialog->tceTabs->Tabs(),
            (QStringList{QStringLiteral("Channels"), QStringLiteral("-"), QStringLiteral("-")}));
  EXPECT_EQ(dialog->tceTabs->Active(), 0);
  // Rows only for the channels the clock leaves.
  const int usable = LogicUsableChannels(r);
  // Rows from LogicUsableChannels onward are hidden, and the row just below that bound stays
  // visible.
  ASSERT_LT(usable, 32);
  EXPECT_FALSE(dialog->ChRows[usable].eChName->isVisibleTo(dialog.get()));
  EXPECT_TRUE(dialog->ChRows[usable - 1].eChName->isVisibleTo(dialog.get()));
}

} // namespace
