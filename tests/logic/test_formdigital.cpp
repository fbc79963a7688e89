// The logic-analyzer window on an emulated Brisk (Cobalt where the clock limits
// the channels): the row commands through the window, the view's clamps under
// every zoom and scroll command, the status bar, value and options columns with
// the edge counter, and the trigger panel with the dotted trace after a change.
//
// The active buffer holds a counter (sample i = i), so channel k's level at
// sample i is bit k of i.
#include "formdigital.h"

#include "dialoghooks.h"
#include "digitaldata.h"
#include "edges.h"
#include "format.h"
#include "formsimpleinput.h"
#include "interpreters.h"
#include "quiet_ui.h"
#include "rows.h"
#include "startup.h"
#include "temp_home.h"
#include "ui.h"
#include "uicall.h"
#include "velkemu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// The shared handlers as the shell provides them: with Control set they drive
// the real capture control and pass its notifications to the window.
struct TTestShell : TCaptureCommands, TCaptureObserver {
  // Set by Open to the record that startup owns; ShowStatus reads the status text from it, so it
  // must be set before any notification arrives.
  TVELK *R = nullptr;
  // Set only after the window is constructed, because the window needs the shell first; every
  // observer handler dereferences it without a null check.
  TfrmDigital *Window = nullptr;
  // Null in every test but the emulator capture one; while it is null, capture and stop clicks do
  // nothing and Busy reports false.
  std::unique_ptr<TCaptureControl> Control;

  // The window is locked before the capture starts so its controls are already disabled while the
  // control runs; CaptureFinished releases them again.
  void CaptureClick(TCaptureControl::TSender sender) override {
    if (!Control) return;
    Window->LockControlsForCapture(true);
    Control->Capture(sender);
  }
  void StopClick() override {
    if (Control) Control->Stop();
  }
  void TriggerClick() override {}
  void AutosetClick() override {}
  bool Busy() const override { return Control && Control->Busy(); }
  bool AskQuit() override { return false; }
  void Quit() override {}

  TUiCaller Caller;
  // Notifications from the capture control are passed through TUiCaller, which takes each function
  // given to OnUiThread.
  void OnUiThread(const std::function<void()> &fn) override { Caller.Call(fn); }
  void ShowStatus() override { Window->ShowStatusText(R->Status()); }
  // The force-trigger control is enabled once the pre-trigger part is filled and disabled again in
  // TriggerSeen.
  void PreTriggerFilled() override { Window->EnableForceTrigger(true); }
  void TriggerSeen() override { Window->EnableForceTrigger(false); }
  void PresentCapture() override { Window->PresentCapture(); }
  void CaptureFinished() override { Window->LockControlsForCapture(false); }
  void ControlsLocked(bool locked) override { Window->LockControlsForCapture(locked); }
};

// Scans every ChConfig word and returns the first whose kind bits equal `kind` and whose id bits
// equal `id`; returns -1 when no word matches. Hidden and other flag bits are masked off, so a
// hidden row is still found.
int IndexOf(const TVELK &r, uint32_t kind, int id) {
  for (int i = 0; i < kChConfigCount; ++i)
    if ((r.ChConfig[i] & kChKindMask) == kind && static_cast<int>(r.ChConfig[i] & kChIdMask) == id)
      return i;
  return -1;
}

// Takes a copy of the whole ChConfig array, so a test can snapshot the row order and compare it
// after a command.
std::vector<uint32_t> Words(const TVELK &r) {
  return std::vector<uint32_t>(std::begin(r.ChConfig), std::end(r.ChConfig));
}

// A view: first sample, visible samples.
using TView = std::pair<int64_t, int64_t>;

// The row heights are expected to add up to the display's signal height, so a hidden row's space
// must go to the other rows.
int HeightSum(const TfrmDigital &w) {
  return std::accumulate(w.RowHeights.begin(), w.RowHeights.end(), 0);
}

class DigitalWindowTest : public ::testing::Test {
protected:
  // Each test starts with the emulator at speed 1 and without noise, and with empty dialog hooks
  // so that no Exec or file hook set by another test answers its dialogs.
  void SetUp() override {
    ASSERT_TRUE(home.IsValid());
    velkemu_set_speed(1);
    velkemu_set_noise(0);
    DialogHooks() = TDialogHooks();
  }
  // The window refers to the record and to the shell, so it is destroyed first. The capture
  // control goes next, and startup is shut down last because it owns the record.
  void TearDown() override {
    DialogHooks() = TDialogHooks();
    window.reset();
    shell.Control.reset();
    if (startup) startup->Shutdown(false);
  }
  // The window shown on a record of `length` samples of the counter, 1 MHz,
  // T at 400.
  TVELK &Open(const char *model = "Brisk", uint32_t length = 1000) {
    // The emulator is reset to the requested model before startup, so Init sees that device.
    velkemu_reset(model);
    TStartupOptions options;
    options.AppFolder = QStringLiteral(VELK_TEST_BIN_DIR "/");
    options.InstallRecordFolder = home.InstallRecordFolder();
    startup = std::make_unique<TStartup>(&ui, options);
    EXPECT_TRUE(startup->Init());
    TVELK &r = *startup->Record();
    // The trigger, clock and edge settings below are overwritten so that every test starts from
    // the same single edge-triggered capture of `length` samples with T at sample 400.
    r.BuffLength = length;
    r.TriggerAt = 400;
    r.CaptureDelay = 0;
    r.TriggerBeep = 0;
    r.TriggerType = 0;
    r.TriggerCond = kCondEdge;
    r.ClockSource = 0;
    r.EdgeChannel = 0;
    r.EdgeSkip = 0;
    r.EdgeCounter = false;
    // SamplingRate holds a clock index rather than a frequency; Clock finds the index whose
    // frequency is 1 MHz.
    r.SamplingRate = Clock(r, 1000000);
    r.ActiveDigitalTab = 0;
    // The buffer is at least the device's capacity, so later tests that raise BuffLength up to
    // that capacity still read filled samples.
    r.DigitalSamples[0].assign(std::max(r.BufferCapacity, length), 0);
    // Fills the buffer so that sample i holds i. For example, at sample 5 (0b101) channel 0 reads
    // 1 and channel 1 reads 0.
    std::iota(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0u);
    shell.R = &r;
    window = std::make_unique<TfrmDigital>(r, shell);
    shell.Window = window.get();
    window->PrepareShow();
    window->show();
    window->RefreshAll();
    return r;
  }
  TVELK &R() { return *startup->Record(); }
  // Returns the first index i, below the count the 0x100 query gives, for which the 0x200+i query
  // equals `hz`. If there is none, the test fails and index 0 is used.
  static int Clock(TVELK &r, int hz) {
    for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
      if (r.Lib.GetClockItems(0x200 + i) == hz) return i;
    ADD_FAILURE() << "no clock of " << hz << " Hz";
    return 0;
  }
  // A bus of the given channels, collapsed; returns its slot.
  int MakeBus(const std::vector<int> &members, const char *name = "Bus") {
    TIntpDef def;
    std::strcpy(def.Name, name);
    const int slot = CreateInterpreter(R(), def, members);
    EXPECT_GE(slot, 0);
    window->RefreshAll();
    return slot;
  }
  // A bus row is found by its interpreter id, which is kIntpIdBase plus the slot.
  int BusRow(int slot) { return IndexOf(R(), kChIntp, kIntpIdBase + slot); }
  int ChannelRow(int ch) { return IndexOf(R(), kChChannel, ch); }

  // A drag of a number panel by the mouse: pressed on `from`, moved over
  // `over` (any widget), released there.
  void Drag(int from, QWidget *over) {
    // The press, move and release all go to the source panel, because the pressed panel keeps the
    // mouse. Positions over other widgets are therefore mapped into the source's coordinates.
    QWidget *source = window->Rows[from].No;
    const QPoint start = source->mapToGlobal(source->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, source->rect().center(), start, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &press);
    MoveTo(from, over);
    const QPoint end = over->mapToGlobal(over->rect().center());
    QMouseEvent release(QEvent::MouseButtonRelease, source->mapFromGlobal(end), end, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(source, &release);
  }
  // A right-button press two pixels inside `w`, which opens that widget's context menu.
  static void RightPress(QWidget *w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
  // The pointer of a drag that started on `from` over a widget (the pressed
  // panel keeps the mouse).
  void MoveTo(int from, QWidget *over) {
    // Only the button state is LeftButton, as in a real drag. The move's local position is given
    // relative to the source, while the global position points at the centre of `over`.
    QWidget *source = window->Rows[from].No;
    const QPoint g = over->mapToGlobal(over->rect().center());
    QMouseEvent move(QEvent::MouseMove, source->mapFromGlobal(g), g, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(source, &move);
  }

  // Cursors X and Y placed as a click in the display places them.
  void Cursors(uint32_t x, uint32_t y) {
    // The linked setter is used rather than the display's fields, so readouts, value column and
    // state readout all update just as after a click.
    window->SetLinkedCursor('X', x);
    window->SetLinkedCursor('Y', y);
  }

  // What every view command must leave: the view inside the record, at least
  // 20 samples (or the record) across, the display and the scroll bar on it.
  void ExpectViewInRecord(const std::string &what) {
    // The view must lie within [0, length] and be at least 20 samples across; a record shorter
    // than 20 must be shown whole. The display, the scroll bar range and the zoom-previous button
    // must all agree with the view.
    const TScopeView &v = window->View();
    const int64_t length = R().BuffLength;
    EXPECT_GE(v.FirstSample(), 0) << what;
    EXPECT_LE(v.FirstSample() + v.VisibleSamples(), length) << what;
    EXPECT_GE(v.VisibleSamples(), std::min<int64_t>(20, length)) << what;
    EXPECT_EQ(window->DisplayD->FirstSample, v.FirstSample()) << what;
    EXPECT_EQ(window->DisplayD->VisibleSamples, v.VisibleSamples()) << what;
    EXPECT_EQ(window->ScrollBarX->value(), v.FirstSample()) << what;
    // Scrolling is possible up to length minus visible. For example, 100 visible of 1000 gives a
    // maximum of 900, and the bar is disabled when the whole record is shown.
    EXPECT_EQ(window->ScrollBarX->maximum(), length - v.VisibleSamples()) << what;
    EXPECT_EQ(window->ScrollBarX->isEnabled(), v.VisibleSamples() < length) << what;
    EXPECT_EQ(window->imgZoomPrev->isEnabled(), v.CanZoomPrevious()) << what;
  }
  std::pair<int64_t, int64_t> ViewNow() const {
    return {window->View().FirstSample(), window->View().VisibleSamples()};
  }
  // Sends an angle delta of `angle` in y at pixel (x, 10) of the display. One notch is 120, and
  // the sign chooses the direction.
  void Wheel(int angle, Qt::KeyboardModifiers mods, int x = 0) {
    const QPointF pos(x, 10);
    QWheelEvent e(pos, window->DisplayD->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton,
                  mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->DisplayD, &e);
  }

  TTempHome home;
  TQuietUi ui;
  TTestShell shell;
  std::unique_ptr<TStartup> startup;
  std::unique_ptr<TfrmDigital> window;
};

// --- Rows ---

// A caption wider than its field (a 16-bit bus value in the value column)
// shrinks instead of losing both ends to the field's edges.
TEST(FieldText, ACaptionWiderThanTheFieldShrinksInsteadOfLosingItsEnds) {
  // This test needs no fixture: a bold caption is put in a field that is too narrow at 11 px but
  // wide enough at 8 px, and the grabbed image is scanned for dark pixels.
  TFieldText field;
  QFont font = field.font();
  font.setBold(true);
  font.setPixelSize(11);
  const int at11 = QFontMetrics(font).horizontalAdvance(QStringLiteral("8A11"));
  font.setPixelSize(8);
  const int at8 = QFontMetrics(font).horizontalAdvance(QStringLiteral("8A11"));
  ASSERT_LT(at8, at11);
  // The midpoint between the two text widths plus 4 px lies strictly between them, given the
  // assertion above that 8 px is narrower.
  const int w = (at8 + at11) / 2 + 4; // too narrow at 11 pixels, wide enough at 8
  field.resize(w, 16);
  field.SetColor(0xFFFFFF);
  field.SetTextColor(0x000000);
  field.SetBold(true);
  field.SetCaption(QStringLiteral("8A11"));
  const QImage image = field.grab().toImage();
  // Tracks the leftmost and rightmost columns holding a dark pixel, skipping the top and bottom
  // pixel rows of the 16 px field.
  int first = w, last = -1;
  for (int x = 0; x < w; ++x)
    for (int y = 1; y < 15; ++y)
      if (qGray(image.pixel(x, y)) < 128) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  ASSERT_GE(last, first);
  // A clipped, centred caption would reach within 2 px of both edges; a caption that was shrunk
  // leaves a margin on at least one side.
  EXPECT_FALSE(first <= 2 && last >= w - 3) << "cut at both edges: " << first << ".." << last;
}

TEST_F(DigitalWindowTest, RenamingSetsTheNameAndColourOfAChannelOrABus) {
  TVELK &r = Open();
  const int slot = MakeBus({2, 3, 4});
  const int bus = BusRow(slot), channel = ChannelRow(6);
  struct TCase {
    int row;
    QString name, stored;
  } cases[] = {
      {channel, "Clock", "Clock"},
      {channel, "A name longer than fifteen", "A name longer t"},
      {bus, "Address", "Address"},
      {bus, "", ""},
  };
  // Each case adds 0x010101 before renaming, so the channel's second case leaves 0x122232. The
  // name-box rename below is expected to keep that colour.
  uint32_t color = 0x102030;
  // The second case shows that names are cut to 15 characters: "A name longer than fifteen" is
  // stored as "A name longer t". The last case shows that an empty name is allowed.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    color += 0x010101;
    window->SetRowName(c.row, c.name, color);
    if (c.row == bus) {
      EXPECT_EQ(QString::fromLatin1(r.Interpreters[slot]->Name), c.stored);
      EXPECT_EQ(r.Colors.DigitalIntp[slot], color);
      EXPECT_EQ(window->DisplayD->IntpColors[slot], color);
    } else {
      EXPECT_EQ(QString::fromLatin1(r.ChName[6]), c.stored);
      EXPECT_EQ(r.Colors.DigitalCh[6], color);
      EXPECT_EQ(window->DisplayD->ChColors[6], color);
    }
    // The name panel shows the stored name after a leading space, in the new colour.
    EXPECT_EQ(window->Rows[c.row].Name->Caption(), QLatin1Char(' ') + c.stored);
    EXPECT_EQ(window->Rows[c.row].Name->TextColor(), color);
  }

  // Through the name box: accepted, and cancelled.
  QString shown;
  // The hook stands in for the modal dialog. It records the name the box was opened with, types
  // "Data" and accepts.
  DialogHooks().Exec = [&](QDialog &d) {
    auto &box = static_cast<TfrmSimpleInput &>(d);
    shown = box.eName->text();
    box.eName->setText(QStringLiteral("Data"));
    box.accept();
    return d.result();
  };
  window->Rows[channel].Name->OnClick();
  EXPECT_EQ(shown, "A name longer t");
  EXPECT_STREQ(r.ChName[6], "Data");
  EXPECT_EQ(window->Rows[channel].Name->Caption(), " Data");
  EXPECT_EQ(r.Colors.DigitalCh[6], 0x122232u) << "the colour as it was";
  // A rejected box must leave the bus name as the last case set it, which is empty.
  DialogHooks().Exec = [](QDialog &) { return static_cast<int>(QDialog::Rejected); };
  window->Rows[bus].Name->OnClick();
  EXPECT_STREQ(r.Interpreters[slot]->Name, "");
}

TEST_F(DigitalWindowTest, HidingARowGivesItsSpaceToTheOthersAndShowAllBringsItBack) {
  TVELK &r = Open();
  const int area = window->DisplayD->SignalHeight();
  // Before any row is hidden, the rows already fill the signal area exactly.
  ASSERT_EQ(HeightSum(*window), area);
  const auto before = window->RowHeights;
  const int row = ChannelRow(5);

  // Through the number panel's menu, opened by the right button.
  RightPress(window->Rows[row].No);
  // The right press opens the number panel's menu. Its actions are read and the menu is closed at
  // once so that it does not stay open for the rest of the test.
  QList<QAction *> items = window->pmChNumber->actions();
  window->pmChNumber->close();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Hide channel");
  items[0]->trigger();
  EXPECT_TRUE(r.ChConfig[row] & kChHidden);
  EXPECT_EQ(window->RowHeights[row], 0);
  for (QWidget *w : {static_cast<QWidget *>(window->Rows[row].No),
                     static_cast<QWidget *>(window->Rows[row].Name),
                     static_cast<QWidget *>(window->Rows[row].Val),
                     static_cast<QWidget *>(window->Rows[row].Options),
                     static_cast<QWidget *>(window->Rows[row].Edge)})
    EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(HeightSum(*window), area);
  // A hidden row's height is shared out: no other row may shrink.
  for (int i = 0; i < kChConfigCount; ++i)
    if (i != row) {
      EXPECT_GE(window->RowHeights[i], before[i]) << i;
    }
  // The panels follow their rows: the row after the hidden one starts where
  // the hidden one did.
  EXPECT_EQ(window->Rows[row + 1].No->y(),
            window->Rows[row - 1].No->y() + window->RowHeights[row - 1]);

  window->HideRow(ChannelRow(9));
  ASSERT_EQ(window->RowHeights[ChannelRow(9)], 0);
  // Show all must restore the exact heights from before either row was hidden. The number panel
  // keeps its 1-based caption, which is "6" for channel 5.
  window->ShowAllRows();
  EXPECT_EQ(window->RowHeights, before);
  EXPECT_TRUE(window->Rows[row].No->isVisible());
  EXPECT_EQ(window->Rows[row].No->Caption(), "6");

  // A bus row has no "Hide channel", nor does hiding reach it or a member.
  const int slot = MakeBus({2, 3});
  // Toggling expands the collapsed bus so that its member rows exist as targets for the HideRow
  // calls below.
  window->ToggleBus(BusRow(slot));
  const std::vector<uint32_t> words = Words(r);
  RightPress(window->Rows[BusRow(slot)].No);
  items = window->pmChNumber->actions();
  window->pmChNumber->close();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Show all channels");
  EXPECT_EQ(items[2]->text(), "Edit bus");
  // Neither the bus row nor a member row can be hidden, so every ChConfig word stays as it was.
  window->HideRow(BusRow(slot));
  window->HideRow(IndexOf(r, kChMember, 2));
  EXPECT_EQ(Words(r), words);
}

TEST_F(DigitalWindowTest, RowsKeepTheirHeightWhenTheClockLimitsTheChannels) {
  TVELK &r = Open("Cobalt");
  // On this model, at the start clock, 16 channels are usable.
  ASSERT_EQ(window->UsableChannels(), 16);
  const auto before = window->RowHeights;
  const int fastest = 0;
  // The test needs clock 0 to report 8, and after choosing it only 8 channels are usable.
  ASSERT_EQ(r.Lib.GetClockItems(0x800 + fastest), 8);
  ASSERT_TRUE(window->ChooseClock(fastest));
  EXPECT_EQ(window->UsableChannels(), 8);
  for (int ch = 0; ch < 16; ++ch) {
    const int row = ChannelRow(ch);
    // Rows 8–15 drop to height 0, but the remaining rows keep their old heights instead of growing
    // into the freed space.
    EXPECT_EQ(window->RowHeights[row], ch < 8 ? before[row] : 0) << ch;
    EXPECT_EQ(window->Rows[row].No->isVisible(), ch < 8) << ch;
  }
  // Since the rows do not grow, more than a third of the signal area stays empty.
  EXPECT_LT(HeightSum(*window), window->DisplayD->SignalHeight() * 2 / 3)
      << "the lower part stays empty";
  // Show all does not bring back channels the clock does not sample.
  window->ShowAllRows();
  EXPECT_EQ(window->RowHeights[ChannelRow(12)], 0);
}

TEST_F(DigitalWindowTest, DraggingANumberPanelMovesTheRowOrTheWholeBus) {
  TVELK &r = Open();
  const int slot = MakeBus({2, 3, 4});
  // The ChConfig word of the bus row: the interpreter kind with its id.
  const uint32_t bus = kChIntp | (kIntpIdBase + slot);
  auto ch = [](int c) { return static_cast<uint32_t>(kChChannel | c); };
  auto member = [](int c) { return static_cast<uint32_t>(kChMember | c); };
  // ChConfig as made: 0 1 [bus 2 3 4] 5 6 ...
  ASSERT_EQ(r.ChConfig[2], bus);
  const std::vector<uint32_t> made = Words(r);
  // Builds the expected order: the given head, then channels 5–31 not already in it, in ascending
  // order, padded with zeros to kChConfigCount. Channels 0–4 must appear in the head where a case
  // needs them.
  auto rest = [&](std::vector<uint32_t> head) {
    for (int c = 5; c < 32; ++c)
      if (std::find(head.begin(), head.end(), ch(c)) == head.end()) head.push_back(ch(c));
    head.resize(kChConfigCount, 0);
    return head;
  };
  struct TCase {
    const char *what;
    int from, to; // ChConfig positions of the panels
    std::vector<uint32_t> want;
  } cases[] = {
      {"the bus up onto D0", 2, 0, rest({bus, member(2), member(3), member(4), ch(0), ch(1)})},
      {"D1 down onto the bus: after its members", 1, 2,
       rest({ch(0), bus, member(2), member(3), member(4), ch(1)})},
      {"the bus down onto D7", 2, 8,
       rest({ch(0), ch(1), ch(5), ch(6), ch(7), bus, member(2), member(3), member(4)})},
      {"D6 up onto D5", 7, 6,
       rest({ch(0), ch(1), bus, member(2), member(3), member(4), ch(6), ch(5)})},
  };
  // Each case restores the order as made and re-lays it out, so cases do not build on each other.
  // A bus always moves together with its three members.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The first case moves the bus with its members ahead of D0 and D1. In the second, D1 dropped
    // on the bus lands after the members, not between them.
    std::copy(made.begin(), made.end(), r.ChConfig);
    window->ResetOrder();
    Drag(c.from, window->Rows[c.to].No);
    EXPECT_EQ(Words(r), c.want);
    // Every visible number panel must end with its name panel's colour, so no drop highlight is
    // left behind.
    for (int i = 0; i < kChConfigCount; ++i)
      if (window->Rows[i].No->isVisible()) {
        EXPECT_EQ(window->Rows[i].No->Color(), window->Rows[i].Name->Color()) << i;
      }
  }
  // The new order is laid out: the bus row leads and carries its caption.
  std::copy(made.begin(), made.end(), r.ChConfig);
  window->ResetOrder();
  // After the bus is moved to the top, row 0 is captioned "I1" and row 4 holds channel 0,
  // captioned "1". Rows 1–3 are collapsed members, each of height 0.
  Drag(2, window->Rows[0].No);
  EXPECT_EQ(window->Rows[0].No->Caption(), "I1");
  EXPECT_EQ(window->Rows[4].No->Caption(), "1");
  EXPECT_GT(window->RowHeights[0], 0);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(window->RowHeights[i], 0) << "members of a collapsed bus";

  // The panel under the pointer turns yellow while the drag is over it.
  std::copy(made.begin(), made.end(), r.ChConfig);
  window->ResetOrder();
  QWidget *source = window->Rows[6].No;
  QMouseEvent press(QEvent::MouseButtonPress, source->rect().center(),
                    source->mapToGlobal(source->rect().center()), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Only a press is sent here, so the drag stays open while the pointer is moved.
  QApplication::sendEvent(source, &press);
  // Entering D8's panel rebuilds the order at once (D5 after D8) and lights D8
  // up where it stands now.
  ASSERT_EQ(r.ChConfig[9], ch(8));
  // Moving over D8's panel, at position 9, reorders at once: D5 goes after D8. The highlight then
  // goes to D8's panel at its new position, found again through ChannelRow.
  MoveTo(6, window->Rows[9].No);
  EXPECT_EQ(Words(r),
            rest({ch(0), ch(1), bus, member(2), member(3), member(4), ch(6), ch(7), ch(8), ch(5)}));
  const int d8 = ChannelRow(8);
  EXPECT_EQ(window->Rows[d8].No->Color(), 0x00FFFFu);
  // Moving on over the display, which is not a row panel, removes the highlight.
  MoveTo(6, window->DisplayD);
  EXPECT_NE(window->Rows[d8].No->Color(), 0x00FFFFu);
  // Released nowhere: the order as it was.
  QMouseEvent release(QEvent::MouseButtonRelease, QPoint(1, 1), QPoint(1, 1), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  // A release at (1, 1), away from every panel, cancels the drag and restores the order from
  // before the press.
  QApplication::sendEvent(source, &release);
  EXPECT_EQ(Words(r), made);

  // Dragged on down over two rows one after the other: the order follows the
  // pointer and the drop keeps the last one.
  std::copy(made.begin(), made.end(), r.ChConfig);
  window->ResetOrder();
  QWidget *d0 = window->Rows[0].No;
  QMouseEvent press0(QEvent::MouseButtonPress, d0->rect().center(),
                     d0->mapToGlobal(d0->rect().center()), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  // D0 is dragged down over D5 and then over D6. After each move D0 sits right after the panel it
  // is over.
  QApplication::sendEvent(d0, &press0);
  MoveTo(0, window->Rows[ChannelRow(5)].No);
  EXPECT_EQ(Words(r), rest({ch(1), bus, member(2), member(3), member(4), ch(5), ch(0)}));
  MoveTo(0, window->Rows[ChannelRow(6)].No);
  EXPECT_EQ(Words(r), rest({ch(1), bus, member(2), member(3), member(4), ch(5), ch(6), ch(0)}));
  QWidget *over = window->Rows[ChannelRow(0)].No;
  const QPoint at = over->mapToGlobal(over->rect().center());
  // The drop is made over D0's own panel at its new place, and the order from the last move stays.
  QMouseEvent drop(QEvent::MouseButtonRelease, d0->mapFromGlobal(at), at, Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(d0, &drop);
  EXPECT_EQ(Words(r), rest({ch(1), bus, member(2), member(3), member(4), ch(5), ch(6), ch(0)}));

  // A member is neither dragged nor a target; dropped on itself nothing moves.
  window->ToggleBus(BusRow(slot));
  const std::vector<uint32_t> expanded = Words(r);
  const int m3 = IndexOf(r, kChMember, 3);
  ASSERT_TRUE(window->Rows[m3].No->isVisible());
  // A member cannot be dragged, nor can a channel be dropped on a member. A panel dropped on
  // itself leaves the order unchanged.
  Drag(m3, window->Rows[0].No);
  EXPECT_EQ(Words(r), expanded);
  Drag(ChannelRow(7), window->Rows[m3].No);
  EXPECT_EQ(Words(r), expanded);
  Drag(ChannelRow(7), window->Rows[ChannelRow(7)].No);
  EXPECT_EQ(Words(r), expanded);
}

TEST_F(DigitalWindowTest, ResetOrderPutsTheBusWhereItsLowestChannelWas) {
  TVELK &r = Open();
  // Members are given out of order (6, 3, 9), so the bus's place comes from its lowest channel
  // (3), while the members keep the given order.
  const int slot = MakeBus({6, 3, 9});
  const std::vector<uint32_t> made = Words(r);
  // Channel 1 is hidden before the shuffle, so the reset is also seen to keep the hidden flag.
  window->HideRow(ChannelRow(1));
  Drag(BusRow(slot), window->Rows[0].No);
  Drag(ChannelRow(20), window->Rows[ChannelRow(2)].No);
  ASSERT_NE(Words(r), made);
  window->ResetOrder();
  const uint32_t bus = kChIntp | (kIntpIdBase + slot);
  // Expected result: channels 0–2, then the bus at the place of channel 3 (index 3, the fourth
  // channel), its members, then the other channels in order, except 6 and 9, which are members.
  std::vector<uint32_t> want = {
      kChChannel | 0, kChChannel | 1 | kChHidden, kChChannel | 2, bus, kChMember | 6, kChMember | 3,
      kChMember | 9};
  for (int c = 4; c < 32; ++c)
    if (c != 6 && c != 9) want.push_back(kChChannel | c);
  want.resize(kChConfigCount, 0);
  EXPECT_EQ(Words(r), want) << "flags kept";
  EXPECT_EQ(r.ChConfig[3], static_cast<uint32_t>(kChIntp | (kIntpIdBase + slot)))
      << "at channel 4's place";
  // The bus panel takes its caption from the new place.
  EXPECT_EQ(window->Rows[3].No->Caption(), "I1");
}

// --- The view ---

TEST_F(DigitalWindowTest, ZoomCommandsGiveTheirSpans) {
  Open();
  struct TCase {
    const char *what;
    uint32_t x, y; // cursors of a first Zoom XY (equal: zoom all)
    std::function<void(TfrmDigital &)> command;
    TView want;
  } cases[] = {
      {"zoom in on everything", 0, 0, [](TfrmDigital &w) { w.ZoomIn(); }, {250, 500}},
      {"zoom in at 40", 100, 180, [](TfrmDigital &w) { w.ZoomIn(), w.ZoomIn(); }, {130, 20}},
      {"zoom in at 30 keeps the start",
       100,
       160,
       [](TfrmDigital &w) { w.ZoomIn(), w.ZoomIn(); },
       {115, 20}},
      {"zoom in at 20 stays",
       100,
       160,
       [](TfrmDigital &w) { w.ZoomIn(), w.ZoomIn(), w.ZoomIn(); },
       {115, 20}},
      {"zoom out at the end keeps the end",
       900,
       1000,
       [](TfrmDigital &w) { w.ZoomOut(); },
       {800, 200}},
      {"zoom out at the start", 10, 110, [](TfrmDigital &w) { w.ZoomOut(); }, {0, 200}},
      {"zoom out to more than the record",
       300,
       900,
       [](TfrmDigital &w) { w.ZoomOut(); },
       {0, 1000}},
      {"zoom all", 300, 400, [](TfrmDigital &w) { w.ZoomAll(); }, {0, 1000}},
      {"zoom previous", 300, 400, [](TfrmDigital &w) { w.ZoomIn(), w.ZoomPrevious(); }, {300, 100}},
      {"zoom XY two apart", 500, 502, [](TfrmDigital &) {}, {500, 50}},
      {"zoom XY two apart at the end", 998, 996, [](TfrmDigital &) {}, {950, 50}},
      {"zoom XY with X right of Y", 700, 600, [](TfrmDigital &) {}, {600, 100}},
      {"zoom 1:1",
       100,
       300,
       [](TfrmDigital &w) { w.Zoom11(); },
       {100, 0 /* the display's width - 1, below */}},
  };
  // Every case starts from ZoomAll. Unequal cursors first zoom to the span between them, which
  // becomes the starting view for the command.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    window->ZoomAll();
    if (c.x != c.y) {
      Cursors(c.x, c.y);
      window->ZoomXY();
    }
    c.command(*window);
    TView want = c.want;
    // The 1:1 case leaves its span as 0 in the table; here it is replaced by the display width
    // minus 1, and its start is limited so the view ends within the 1000 samples.
    if (want.second == 0) {
      want.second = window->DisplayD->width() - 1;
      want.first = std::min<int64_t>(want.first, 1000 - want.second);
    }
    EXPECT_EQ(ViewNow(), want);
    ExpectViewInRecord(c.what);
  }

  // Zoom XY with X on Y does nothing, not even enter the history.
  window->ZoomAll();
  Cursors(300, 300);
  window->ZoomIn();
  const TView in = ViewNow();
  // ZoomXY with both cursors on one sample must leave the view unchanged and add nothing to the
  // history.
  const int saved = window->View().HistoryCount();
  window->ZoomXY();
  EXPECT_EQ(ViewNow(), in);
  EXPECT_EQ(window->View().HistoryCount(), saved);
}

TEST_F(DigitalWindowTest, ZoomOneToOneOnAShortRecordShowsAllOfIt) {
  TVELK &r = Open("Brisk", 200);
  // The record is only 200 samples, which is narrower than the display, so 1:1 cannot show one
  // sample per pixel and shows the whole record.
  ASSERT_GT(window->DisplayD->width() - 1, 200);
  window->ZoomIn();
  window->Zoom11();
  EXPECT_EQ(ViewNow(), TView(0, r.BuffLength));
}

TEST_F(DigitalWindowTest, EveryViewCommandKeepsTheViewInsideTheRecord) {
  TVELK &r = Open();
  // A fixed seed, so a failing sequence of commands repeats on every run.
  std::mt19937 random(20240611);
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(random);
  };
  const char letters[] = {'X', 'Y', 'Z', 'T'};
  struct TCommand {
    const char *what;
    std::function<void()> run;
  };
  const std::vector<TCommand> commands = {
      {"zoom in", [&] { window->ZoomIn(); }},
      {"zoom out", [&] { window->ZoomOut(); }},
      {"zoom all", [&] { window->ZoomAll(); }},
      {"zoom previous", [&] { window->ZoomPrevious(); }},
      {"zoom XY",
       [&] {
         // The cursors may go up to 5 samples past the end, so ZoomXY must clamp positions outside
         // the record.
         Cursors(static_cast<uint32_t>(pick(0, r.BuffLength + 5)),
                 static_cast<uint32_t>(pick(0, r.BuffLength + 5)));
         window->ZoomXY();
       }},
      {"zoom 1:1", [&] { window->Zoom11(); }},
      {"scroll", [&] { window->ScrollTo(pick(-2 * r.BuffLength, 2 * r.BuffLength)); }},
      {"scroll bar",
       [&] { window->ScrollBarX->setValue(static_cast<int>(pick(0, r.BuffLength))); }},
      {"jump", [&] { window->JumpTo(letters[pick(0, 3)]); }},
      {"wheel", [&] { Wheel(static_cast<int>(pick(-3, 3)) * 120, Qt::NoModifier); }},
      {"ctrl wheel",
       [&] {
         Wheel(static_cast<int>(pick(-2, 2)) * 120, Qt::ControlModifier,
               static_cast<int>(pick(0, window->DisplayD->width())));
       }},
      {"plus", [&] { QTest::keyClick(window->DisplayD, Qt::Key_Plus); }},
      {"keypad minus",
       [&] { QTest::keyClick(window->DisplayD, Qt::Key_Minus, Qt::KeypadModifier); }},
      {"new length",
       [&] {
         // One length in three is at most 40, often below the 20-sample minimum, where the view
         // must cover the whole record.
         r.BuffLength = static_cast<uint32_t>(pick(1, 3) == 1 ? pick(1, 40) : pick(41, 5000));
         window->BufferLengthChanged();
         EXPECT_FALSE(window->View().CanZoomPrevious()) << "history cleared";
         EXPECT_EQ(ViewNow(), TView(0, r.BuffLength));
       }},
  };
  // 600 random commands, each followed by the full view check. The first failure stops the loop,
  // so the output shows the step, the command and the length that broke it.
  for (int step = 0; step < 600; ++step) {
    const TCommand &c = commands[pick(0, static_cast<int64_t>(commands.size()) - 1)];
    c.run();
    ExpectViewInRecord(std::to_string(step) + ": " + c.what + " at length " +
                       std::to_string(r.BuffLength));
    if (HasFailure()) break;
  }
}

TEST_F(DigitalWindowTest, JumpsCentreTheCursorAndStopAtTheRecordsEnds) {
  Open();
  Cursors(100, 200);
  // 100 to 200 gives a view 100 samples across. Each jump below keeps that width and only moves
  // the start.
  window->ZoomXY(); // 100 samples across
  struct TCase {
    uint32_t position;
    int64_t first;
  } cases[] = {{10, 0}, {500, 450}, {990, 900}, {999, 900}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.position);
    window->SetLinkedCursor('Y', c.position);
    QTest::keyClick(window->DisplayD, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(ViewNow(), TView(c.first, 100));
    ExpectViewInRecord("jump");
  }
  // T at 400 centres to 350.
  window->bJumpToT->Click();
  EXPECT_EQ(window->View().FirstSample(), 350) << "T at 400";
  const int saved = window->View().HistoryCount();
  window->SetLinkedCursor('Z', 0);
  window->bJumpToZ->Click();
  EXPECT_EQ(window->View().FirstSample(), 0);
  // Jumps move the view without adding to the zoom history.
  EXPECT_EQ(window->View().HistoryCount(), saved) << "jumps are not zooms";
}

TEST_F(DigitalWindowTest, TheWheelScrollsAndWithCtrlZoomsAtThePointer) {
  Open();
  Cursors(100, 200);
  window->ZoomXY();
  // A plain notch scrolls by a tenth of the view: with 100 visible, -120 moves 10 later and +3
  // notches move 30 earlier (110 to 80). Large turns clamp at 0 and at 1000 - 100 = 900.
  Wheel(-120, Qt::NoModifier);
  EXPECT_EQ(ViewNow(), TView(110, 100)) << "a notch towards the user: a tenth later";
  Wheel(3 * 120, Qt::NoModifier);
  EXPECT_EQ(ViewNow(), TView(80, 100));
  Wheel(120 * 20, Qt::NoModifier);
  EXPECT_EQ(ViewNow(), TView(0, 100));
  Wheel(-120 * 200, Qt::NoModifier);
  EXPECT_EQ(ViewNow(), TView(900, 100));
  ExpectViewInRecord("wheel");

  window->ScrollTo(100);
  // With the pointer at pixel 0, the first visible sample (100) stays put. One notch halves the
  // span to 50, and one notch back doubles it to 100.
  Wheel(120, Qt::ControlModifier, 0);
  EXPECT_EQ(ViewNow(), TView(100, 50)) << "the sample under the pointer stays";
  Wheel(-120, Qt::ControlModifier, 0);
  EXPECT_EQ(ViewNow(), TView(100, 100));
  // Five halvings from 100 would give 3, but the span stops at the 20-sample minimum. Twelve
  // notches out reach the whole record.
  for (int i = 0; i < 5; ++i)
    Wheel(120, Qt::ControlModifier, window->DisplayD->width() / 2);
  EXPECT_EQ(window->View().VisibleSamples(), 20);
  Wheel(-120 * 12, Qt::ControlModifier, window->DisplayD->width() / 2);
  EXPECT_EQ(ViewNow(), TView(0, 1000));
  ExpectViewInRecord("ctrl wheel");
}

TEST_F(DigitalWindowTest, PlusAndMinusOfBothKeyboardsZoom) {
  Open();
  struct TCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int64_t visible;
  } cases[] = {
      {Qt::Key_Plus, Qt::NoModifier, 500},          {Qt::Key_Plus, Qt::KeypadModifier, 250},
      {Qt::Key_Equal, Qt::NoModifier, 125},         {Qt::Key_Minus, Qt::NoModifier, 250},
      {Qt::Key_Minus, Qt::KeypadModifier, 500},     {Qt::Key_Plus, Qt::ShiftModifier, 250},
      {Qt::Key_Asterisk, Qt::KeypadModifier, 1000}, {Qt::Key_Slash, Qt::KeypadModifier, 250},
  };
  // The cases run in sequence, each from the previous span: plus, keypad plus and = halve it;
  // minus and keypad minus double it; shifted plus halves it; keypad * shows all 1000; and keypad
  // / brings back 250, the span before that zoom all.
  for (const TCase &c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    QTest::keyClick(window->DisplayD, c.key, c.mods);
    EXPECT_EQ(window->View().VisibleSamples(), c.visible);
    ExpectViewInRecord("key");
  }
}

// --- Status bar, value and options columns ---

TEST_F(DigitalWindowTest, StatusBarReadoutsInEveryMode) {
  TVELK &r = Open();
  Cursors(100, 350);
  // The buffer-size field shows 1000 samples, and a click switches it to the time they take: 1000
  // at 1 MHz is 1 ms.
  EXPECT_EQ(window->pBufferSize->Caption(), "1000");
  window->pBufferSize->OnClick();
  EXPECT_EQ(window->pBufferSize->Caption(), FormatTime(1e-3));
  EXPECT_EQ(window->pPrePostLabel->Caption(), "Pre/Post");
  // Pre/post is T's share of the record: 400 of 1000 is 40%.
  EXPECT_EQ(window->pPrePostValue->Caption(), "40%");
  struct {
    uint32_t triggerAt;
    const char *percent;
  } prePost[] = {{333, "33%"}, {335, "34%"}, {0, "0%"}, {999, "100%"}};
  for (const auto &c : prePost) {
    r.TriggerAt = c.triggerAt;
    window->UpdateStatusBar();
    EXPECT_EQ(window->pPrePostValue->Caption(), c.percent);
  }
  r.TriggerAt = 400;
  window->RefreshAll();
  // A click on the pre/post value switches it to T's sample number.
  window->pPrePostValue->OnClick();
  EXPECT_EQ(window->pPrePostValue->Caption(), "400");

  // Cursors: time from T, negative to its left; samples.
  EXPECT_EQ(window->pCPosLabel[0]->Caption(), "X");
  EXPECT_EQ(window->pCPosLabel[0]->TextColor(), r.Colors.DigitalCurX);
  // Cursor times count from T at 1 µs per sample: X at 100 is 300 samples before T, so -300 µs; Y
  // at 350 is -50 µs.
  EXPECT_EQ(window->pCPosValue[0]->Caption(), FormatTime(-300e-6));
  EXPECT_EQ(window->pCPosValue[1]->Caption(), FormatTime(-50e-6));
  EXPECT_TRUE(window->pCPosValue[0]->Caption().startsWith('-'));
  window->SetLinkedCursor('Y', 650);
  EXPECT_EQ(window->pCPosValue[1]->Caption(), FormatTime(250e-6));
  window->SetLinkedCursor('Y', 350);
  // A click switches the cursor value to samples and updates its tooltip to match.
  window->pCPosValue[0]->OnClick();
  EXPECT_EQ(window->pCPosValue[0]->Caption(), "100");
  EXPECT_EQ(window->pCPosValue[0]->toolTip(), "Cursor X position (samples)");
  // A click on the label changes which cursor the field reads; four clicks go X, Y, Z and back to
  // X.
  window->pCPosLabel[0]->OnClick();
  EXPECT_EQ(window->pCPosLabel[0]->Caption(), "Y");
  EXPECT_EQ(window->pCPosValue[0]->Caption(), "350");
  window->pCPosLabel[0]->OnClick();
  window->pCPosLabel[0]->OnClick();
  EXPECT_EQ(window->pCPosLabel[0]->Caption(), "X") << "X, Y, Z, X";

  // Distances: the same with the cursors either way round; X on Y.
  struct TDist {
    uint32_t x, y;
    const char *modes; // mode per expected text
    std::vector<QString> texts;
  } dists[] = {
      {100, 350, "tfs", {FormatTime(250e-6), FormatFrequency(4000), "250"}},
      {350, 100, "tfs", {FormatTime(250e-6), FormatFrequency(4000), "250"}},
      {200, 200, "tfs", {FormatTime(0), "Inf Hz", "0"}},
  };
  for (const TDist &d : dists) {
    Cursors(d.x, d.y);
    for (int k = 0; d.modes[k]; ++k) {
      SCOPED_TRACE(std::to_string(d.x) + "-" + std::to_string(d.y) + " " + d.modes[k]);
      window->DistMode[1] = d.modes[k];
      window->UpdateStatusBar();
      EXPECT_EQ(window->pDistValue[1]->Caption(), d.texts[k]);
    }
  }
  EXPECT_EQ(window->pDistValue[1]->toolTip(), "Distance in samples (XY)");
  EXPECT_EQ(window->pDistCursor1[1]->TextColor(), r.Colors.DigitalCurX);
  // Mode steps: t f s t without the counter; a cursor steps past the other end.
  window->DistMode[0] = 't';
  const char *steps = "fst";
  for (int k = 0; steps[k]; ++k) {
    window->pDistValue[0]->OnClick();
    EXPECT_EQ(window->DistMode[0], steps[k]);
  }
  // With Y at the other end of this distance, the first cursor steps from X past Y to Z, then to
  // T, then back to X.
  window->pDistCursor1[0]->OnClick();
  EXPECT_EQ(window->pDistCursor1[0]->Caption(), "Z") << "Y is the other end";
  window->pDistCursor1[0]->OnClick();
  EXPECT_EQ(window->pDistCursor1[0]->Caption(), "T");
  window->pDistCursor1[0]->OnClick();
  EXPECT_EQ(window->pDistCursor1[0]->Caption(), "X");
}

TEST_F(DigitalWindowTest, EdgeDistancesCountTheCountersChannelAndFallBackToTime) {
  TVELK &r = Open();
  // The counter is turned on before the mode click, so that the step from 's' goes to 'e'.
  r.EdgeCounter = true;
  struct TCase {
    uint32_t x, y;
    uint8_t channel, type;
    int64_t edges;
  } cases[] = {
      {100, 350, 0, 0, 125}, {350, 100, 0, 0, 125}, {100, 350, 0, 1, 125}, {100, 350, 1, 0, 63},
      {100, 350, 2, 1, 31},  {998, 999, 0, 0, 1},   {999, 999, 0, 0, 0},
  };
  window->DistMode[0] = 's';
  window->pDistValue[0]->OnClick();
  ASSERT_EQ(window->DistMode[0], 'e') << "s steps to e while the counter is on";
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "-" + std::to_string(c.y) + " ch " +
                 std::to_string(c.channel) + " type " + std::to_string(c.type));
    r.EdgeCounterCh = c.channel;
    r.EdgeCountType = c.type;
    Cursors(c.x, c.y);
    EXPECT_EQ(window->pDistValue[0]->Caption(), QString::number(c.edges));
    // While the counter is on, the distance's first-cursor field takes the counter's colour.
    EXPECT_EQ(window->pDistCursor1[0]->Color(), 0xD1FFD1u);
  }
  // The tooltip numbers the channel from 1 and names type 0 as rising, from the last case (channel
  // 0, type 0).
  EXPECT_EQ(window->pDistValue[0]->toolTip(),
            "Edges counted (synchrously) between cursors (XY)\n  Type: rising\n  Channel: 1");
  // The counter off: both distances back to time.
  window->DistMode[1] = 'e';
  // With the counter turned off, the next update returns both distance modes from 'e' to time,
  // including the one set to 'e' directly above.
  r.EdgeCounter = false;
  Cursors(100, 350);
  EXPECT_EQ(window->DistMode[0], 't');
  EXPECT_EQ(window->DistMode[1], 't');
  EXPECT_EQ(window->pDistValue[0]->Caption(), FormatTime(250e-6));
  EXPECT_EQ(window->pDistCursor1[0]->Color(), 0xE1FFFFu);
}

TEST_F(DigitalWindowTest, ExternalClocksShowSamplesInEveryReadout) {
  TVELK &r = Open();
  Cursors(100, 350);
  window->DistMode[0] = 't';
  window->DistMode[1] = 'f';
  // Clock source 1 with a set generator frequency: every position and distance is read in samples,
  // and the delay field is disabled.
  r.ClockSource = 1;
  r.ExtGenFreq = 2000000;
  window->RefreshAll();
  EXPECT_EQ(window->pCPosValue[0]->Caption(), "100");
  EXPECT_EQ(window->pCPosValue[1]->Caption(), "350");
  EXPECT_EQ(window->pDistValue[0]->Caption(), "250");
  EXPECT_EQ(window->pDistValue[1]->Caption(), "250");
  EXPECT_FALSE(window->pDelayValue->isEnabled());
  EXPECT_EQ(window->pPrePostLabel->Caption(), "Pre/Post");
  // A press on a value toggles, the next refresh forces samples again.
  window->pCPosValue[0]->OnClick();
  EXPECT_EQ(window->pCPosValue[0]->Caption(), "100");

  // Clock source 2 counts external clocks: the pre/post field shows the stop position, clicking it
  // still shows samples, and the display puts cursor T there.
  r.ClockSource = 2;
  r.StopPosition = 777;
  window->RefreshAll();
  EXPECT_EQ(window->pPrePostLabel->Caption(), "Ext. Clks");
  EXPECT_EQ(window->pPrePostValue->Caption(), "777");
  window->pPrePostValue->OnClick();
  EXPECT_EQ(window->pPrePostValue->Caption(), "777");
  EXPECT_EQ(window->pDistValue[1]->Caption(), "250");
  EXPECT_EQ(window->DisplayD->CursorTPos, 777u) << "T at the stop position";
}

TEST_F(DigitalWindowTest, TheValueColumnShowsLevelsAtTheChosenCursor) {
  TVELK &r = Open();
  const int slot = MakeBus({2, 3, 4});
  // X = 5 = 0b101 and Y = 2 = 0b10, so channel k shows bit k of the chosen cursor's sample.
  Cursors(5, 2); // X: 0b101, Y: 0b10
  struct TCase {
    int channel;
    const char *atX, *atY;
  } cases[] = {{0, "1", "0"}, {1, "0", "1"}, {5, "0", "0"}, {31, "0", "0"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(window->Rows[ChannelRow(c.channel)].Val->Caption(), c.atX);
    EXPECT_EQ(window->Rows[ChannelRow(c.channel)].Val->TextColor(), r.Colors.DigitalCurX);
  }
  // The bus reads its members' bits, channel 2 as the lowest: 5 gives bits 2, 3, 4 = 1, 0, 0,
  // which is 1.
  EXPECT_EQ(window->Rows[BusRow(slot)].Val->Caption(), "1") << "members 2, 3, 4 of 5";
  EXPECT_EQ(window->stValue->Caption(), "X");
  window->stValue->OnClick();
  EXPECT_EQ(window->stValue->Caption(), "Y");
  for (const TCase &c : cases)
    EXPECT_EQ(window->Rows[ChannelRow(c.channel)].Val->Caption(), c.atY) << c.channel;
  window->SetLinkedCursor('Y', 28);
  // 28 = 0b11100 sets all three member bits, so the bus reads 7.
  EXPECT_EQ(window->Rows[BusRow(slot)].Val->Caption(), "7");
  // Past the record: nothing.
  window->SetLinkedCursor('Y', 1000);
  for (const TCase &c : cases)
    EXPECT_EQ(window->Rows[ChannelRow(c.channel)].Val->Caption(), "") << c.channel;
  EXPECT_EQ(window->Rows[BusRow(slot)].Val->Caption(), "");
  // T: steps Y, Z, T, X.
  window->stValue->OnClick();
  window->stValue->OnClick();
  EXPECT_EQ(window->stValue->Caption(), "T");
  EXPECT_EQ(window->Rows[ChannelRow(7)].Val->Caption(), "1") << "400 = 0b110010000";
  EXPECT_EQ(window->Rows[ChannelRow(0)].Val->Caption(), "0");
}

TEST_F(DigitalWindowTest, TheEdgeCounterAndSkipperFromTheOptionsColumn) {
  TVELK &r = Open();
  // The model must report both of these feature bits, or the options column has no counter or
  // skipper to test.
  ASSERT_TRUE(r.DeviceFeatures & 0x04);
  ASSERT_TRUE(r.DeviceFeatures & 0x08);
  const int row3 = ChannelRow(3), row6 = ChannelRow(6), row8 = ChannelRow(8);
  r.EdgeChannel = 3;
  r.EdgeSkip = 5;
  r.EdgeCountType = 0;
  window->RefreshAll();
  // A skip on channel 3 marks that row "ES" in the skipper's colour, and the status field shows
  // the skip count.
  EXPECT_EQ(window->Rows[row3].Options->Caption(), "ES");
  EXPECT_EQ(window->Rows[row3].Options->Color(), 0xFFD1D1u);
  EXPECT_EQ(window->pEdgeCountLabel->Caption(), "Edge skip");
  EXPECT_EQ(window->pEdgeCountLabel->Color(), 0xFFD1D1u);
  EXPECT_EQ(window->pEdgeCount->Caption(), "5");
  EXPECT_EQ(window->pEdgeCount->toolTip(), "Edges skipped before trigger");

  // The menu on the edge channel: the counter can be enabled, the skipper changed.
  window->Rows[row3].Options->OnClick();
  QList<QAction *> items = window->pmChEgdeCounter->actions();
  window->pmChEgdeCounter->close();
  ASSERT_GE(items.size(), 2);
  QMenu *counter = items[0]->menu();
  QMenu *skipper = items[1]->menu();
  ASSERT_TRUE(counter && skipper);
  EXPECT_TRUE(counter->isEnabled());
  EXPECT_TRUE(skipper->isEnabled());
  // On a channel without the counter, Show is disabled and the next item offers Enable.
  EXPECT_FALSE(counter->actions()[0]->isEnabled()) << "Show: only on the counter's channel";
  EXPECT_EQ(counter->actions()[1]->text(), "Enable");

  // Enabling the counter elsewhere clears the skip and shows the floating panel.
  r.ConfigApplied = 1;
  // Enabling the counter on channel 6 clears the skip on channel 3 and moves the marking to row 6
  // as "EC". The floating panel appears inside the window.
  window->EdgeCounterMenuAction(row6, TfrmDigital::oaEnableDisable);
  EXPECT_TRUE(r.EdgeCounter);
  EXPECT_EQ(r.EdgeCounterCh, 6);
  EXPECT_EQ(r.EdgeSkip, 0);
  EXPECT_EQ(r.ConfigApplied, 0);
  EXPECT_EQ(window->Rows[row6].Options->Caption(), "EC");
  EXPECT_EQ(window->Rows[row6].Options->Color(), 0xD1FFD1u);
  EXPECT_EQ(window->Rows[row3].Options->Caption(), "");
  EXPECT_EQ(window->pEdgeCountLabel->Caption(), "Edge count");
  EXPECT_TRUE(window->pEdgeCounter->isVisible());
  EXPECT_TRUE(window->pWindow->rect().contains(window->pEdgeCounter->geometry()));
  // The status field and the panel show the before-trigger count; the panel also shows the
  // after-trigger count. The tooltip numbers channel 6 as 7.
  r.EdgesBeforeTrigger = 12;
  r.EdgesAfterTrigger = 34;
  window->UpdateStatusBar();
  EXPECT_EQ(window->pEdgeCount->Caption(), "12");
  EXPECT_EQ(window->stEdgeCounterValA->Caption(), "12 ");
  EXPECT_EQ(window->stEdgeCounterValS->Caption(), "34 ");
  EXPECT_EQ(window->pEdgeCount->toolTip(),
            "Edge counter (asynchrous)\n  Type: rising\n  Channel: 7");

  // A click on another channel's options moves the counter there.
  r.ConfigApplied = 1;
  // A plain click on another channel's options field moves the counter there, resets both counts
  // and marks the config as not applied.
  window->Rows[row8].Options->OnClick();
  EXPECT_EQ(r.EdgeCounterCh, 8);
  EXPECT_EQ(r.EdgesBeforeTrigger, 0);
  EXPECT_EQ(r.EdgesAfterTrigger, 0);
  EXPECT_EQ(r.ConfigApplied, 0);
  EXPECT_EQ(window->Rows[row8].Options->Caption(), "EC");
  EXPECT_EQ(window->Rows[row6].Options->Caption(), "");
  // Hide and show the panel.
  window->EdgeCounterMenuAction(row8, TfrmDigital::oaShowHide);
  EXPECT_FALSE(window->pEdgeCounter->isVisible());
  window->EdgeCounterMenuAction(row8, TfrmDigital::oaShowHide);
  EXPECT_TRUE(window->pEdgeCounter->isVisible());

  // Changing the skip turns the counter off; cancelled and empty keep the count.
  struct TSkip {
    const char *typed;
    bool accept;
    int32_t want;
  } skips[] = {{"7", true, 7}, {"9", false, 7}, {"", true, 7}, {"0012", true, 12}};
  for (const TSkip &s : skips) {
    SCOPED_TRACE(s.typed);
    r.EdgeCounter = true;
    window->ShowEdgeCounterPanel(true);
    // The hook types the case's text into the skip box and accepts or rejects it, then returns the
    // result as a modal dialog would.
    DialogHooks().Exec = [&](QDialog &d) {
      auto &box = static_cast<TfrmSimpleInput &>(d);
      box.eEdgeSkipCount->setText(QString::fromLatin1(s.typed));
      if (s.accept)
        box.accept();
      else
        box.reject();
      return d.result();
    };
    window->EdgeCounterMenuAction(row3, TfrmDigital::oaSkipChange);
    EXPECT_FALSE(r.EdgeCounter);
    EXPECT_FALSE(window->pEdgeCounter->isVisible());
    EXPECT_EQ(r.EdgeSkip, s.want);
    EXPECT_EQ(window->Rows[row3].Options->Caption(), "ES");
    EXPECT_EQ(window->Rows[row8].Options->Caption(), "");
    EXPECT_EQ(window->pEdgeCount->Caption(), QString::number(s.want));
  }
  // Disabling the skipper sets it to 0, clears the "ES" mark and gives the status label back its
  // plain colour.
  window->EdgeCounterMenuAction(row3, TfrmDigital::oaSkipDisable);
  EXPECT_EQ(r.EdgeSkip, 0);
  EXPECT_EQ(window->Rows[row3].Options->Caption(), "");
  EXPECT_EQ(window->pEdgeCountLabel->Color(), 0xE1FFFFu);

  // On its own channel Enable/Disable turns the counter off again.
  window->EdgeCounterMenuAction(row6, TfrmDigital::oaEnableDisable);
  ASSERT_TRUE(r.EdgeCounter);
  window->EdgeCounterMenuAction(row6, TfrmDigital::oaEnableDisable);
  EXPECT_FALSE(r.EdgeCounter);
  EXPECT_FALSE(window->pEdgeCounter->isVisible());
  EXPECT_EQ(window->Rows[row6].Options->Caption(), "");
}

TEST_F(DigitalWindowTest, TheFloatingCounterPanelStaysInsideTheWindow) {
  TVELK &r = Open();
  const int last = ChannelRow(31);
  // The counter on the last channel puts the panel beside the bottom row, where it could reach
  // past the window's corner.
  window->EdgeCounterMenuAction(last, TfrmDigital::oaEnableDisable);
  ASSERT_TRUE(r.EdgeCounter);
  TPanelEx *panel = window->pEdgeCounter;
  auto inside = [&] { return window->pWindow->rect().contains(panel->geometry()); };
  EXPECT_TRUE(inside()) << "beside the last row, at the window's corner";

  // Dragged by its handle beyond every edge.
  auto drag = [&](QPoint by) {
    // Press, move and release all go to the handle, each offset by `by`, as in a drag of that
    // length.
    QWidget *handle = window->stEdgeMove;
    const QPoint start = handle->mapToGlobal(QPoint(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5) + by, start + by, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(5, 5) + by, start + by, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
  };
  // Drags far past each edge and corner must leave the panel entirely inside the window, with x
  // never below 0.
  for (QPoint by : {QPoint(-5000, -5000), QPoint(5000, 0), QPoint(0, 5000), QPoint(-300, -200)}) {
    drag(by);
    EXPECT_TRUE(inside()) << by.x() << "," << by.y();
    EXPECT_GE(panel->x(), 0);
  }
  // After a 40-pixel move, which keeps it inside, a 10-pixel move to the left moves the panel by
  // exactly 10 pixels.
  drag(QPoint(-40, -40));
  const QPoint moved = panel->pos();
  drag(QPoint(-10, 0));
  EXPECT_EQ(panel->pos(), moved - QPoint(10, 0)) << "moves with the pointer inside";

  // A window made smaller again keeps the panel within it.
  window->resize(window->width() + 300, window->height() + 200);
  drag(QPoint(5000, 5000));
  window->resize(window->minimumSize());
  EXPECT_TRUE(inside());
}

// --- Trigger panel ---

TEST_F(DigitalWindowTest, TheTriggerPanelShowsTheRecord) {
  TVELK &r = Open();
  struct TCase {
    uint8_t source;
    double genFreq;
    uint8_t strobeType, type, threshold, condition;
    QString clockSrc, clock, triggerType, thresholdText, conditionText;
    bool typeEnabled, conditionEnabled;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, "INTERNAL", FormatFrequency(1e6), "SINGLE", "0.8V", "EDGE", true, true},
      {0, 0, 0, 1, 3, 2, "INTERNAL", FormatFrequency(1e6), "REPEAT", "1.5V", "EDGE AND PPATTERN",
       true, true},
      {0, 0, 0, 2, 1, 1, "INTERNAL", FormatFrequency(1e6), "AUTO", "1.0V", "---", true, false},
      {1, 0, 0, 0, 5, 1, "EXT. (GEN)", "Unset", "SINGLE", "2.2V", "PATTERN", true, true},
      {1, 2.5e6, 0, 1, 4, 3, "EXT. (GEN)", FormatFrequency(2.5e6), "REPEAT", "1.8V",
       "EDGE OR PATTERN", true, true},
      {2, 0, 0, 1, 2, 0, "EXT. (STR)", "IMMED.", "SINGLE", "1.2V", "EDGE", false, true},
      {2, 0, 1, 2, 2, 0, "EXT. (STR)", "FROM T.", "SINGLE", "1.2V", "EDGE", false, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.clockSrc.toStdString() + " " + c.clock.toStdString() + " " +
                 c.triggerType.toStdString());
    r.ClockSource = c.source;
    r.ExtGenFreq = c.genFreq;
    r.ExtStbType = c.strobeType;
    r.TriggerType = c.type;
    r.DigitalThreshold = c.threshold;
    r.TriggerCond = c.condition;
    window->UpdateTriggerPanel();
    EXPECT_EQ(window->stClockSrc->Caption(), c.clockSrc);
    EXPECT_EQ(window->stClock->Caption(), c.clock);
    EXPECT_EQ(window->stTriggerType->Caption(), c.triggerType);
    EXPECT_EQ(window->stThreshold->Caption(), c.thresholdText);
    EXPECT_EQ(window->stTriggerCond->Caption(), c.conditionText);
    // The trigger type is disabled with the strobe clock, and the condition is disabled with
    // trigger type 2.
    EXPECT_EQ(window->stTriggerType->isEnabled(), c.typeEnabled);
    EXPECT_EQ(window->stTriggerCond->isEnabled(), c.conditionEnabled);
  }
  // After the strobe cases, updating the panel has reset the record's trigger type to 0, so the
  // single caption matches the record.
  EXPECT_EQ(r.TriggerType, 0) << "the strobe clock captures single";
}

TEST_F(DigitalWindowTest, ASettingChangeDotsTheTraceUntilACaptureWithItIsPresented) {
  TVELK &r = Open();
  // Opens the field's menu with a click, closes it, then triggers the item at `item`. A missing
  // item fails the test instead of crashing.
  auto menuItem = [&](TFieldText *field, QMenu *menu, int item) {
    field->OnClick();
    QAction *a = menu->actions().value(item);
    menu->close();
    ASSERT_NE(a, nullptr);
    a->trigger();
  };
  struct TCase {
    const char *what;
    std::function<void()> change;
    std::function<bool()> changed;
  } cases[] = {
      {"threshold", [&] { menuItem(window->stThreshold, window->pmThreshold, 4); },
       [&] { return r.DigitalThreshold == 4 && r.ThresholdApplied == 0; }},
      {"trigger condition", [&] { menuItem(window->stTriggerCond, window->pmTriggerCond, 1); },
       [&] { return r.TriggerCond == 1 && r.ConfigApplied == 0; }},
      {"clock", [&] { menuItem(window->stClock, window->pmClock, Clock(r, 2000000)); },
       [&] { return r.SamplingRate == Clock(r, 2000000) && r.ConfigApplied == 0; }},
      {"clock source", [&] { menuItem(window->stClockSrc, window->pmClockSrc, 1); },
       [&] { return r.ClockSource == 1 && r.ConfigApplied == 0; }},
      {"edge picture", [&] { window->Rows[ChannelRow(5)].Edge->OnClick(); },
       [&] { return r.EdgeChannel == 5 && r.ConfigApplied == 0; }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same settings and from a capture presented with the current
    // settings generation, so the trace is solid.
    r.ClockSource = 0;
    r.SamplingRate = Clock(r, 1000000);
    r.DigitalThreshold = 0;
    r.TriggerCond = 0;
    r.EdgeChannel = 0;
    window->RefreshAll();
    r.PresentedGeneration = r.SettingsGeneration;
    window->PresentCapture();
    ASSERT_TRUE(window->DisplayD->DataValid);

    // A change must mark the setting as not applied and dot the trace at once.
    c.change();
    EXPECT_TRUE(c.changed());
    EXPECT_FALSE(window->DisplayD->DataValid);
    // Presenting while PresentedGeneration is behind SettingsGeneration keeps the trace dotted.
    // Only a capture taken with the new settings makes it solid again.
    window->PresentCapture(); // a capture that began before the change was sent
    EXPECT_FALSE(window->DisplayD->DataValid);
    r.PresentedGeneration = r.SettingsGeneration; // the worker's copy holds it
    window->PresentCapture();
    EXPECT_TRUE(window->DisplayD->DataValid);
  }
  // The same setting again is no change.
  window->ChooseThreshold(r.DigitalThreshold);
  EXPECT_TRUE(window->DisplayD->DataValid);
}

TEST_F(DigitalWindowTest, ACaptureOnTheEmulatorIsPresentedSolid) {
  TVELK &r = Open();
  // Only this test gives the shell a real capture control, so the capture click reaches the
  // emulator.
  shell.Control = std::make_unique<TCaptureControl>(r, shell);
  r.TriggerType = 0;
  r.TriggerCond = kCondEdge;
  r.EdgeChannel = 0;
  r.DigitalEdgeType = kEdgeRising;
  r.DigitalThreshold = 0;
  // Threshold 2 differs from the 0 set just above, so the trace is dotted before the capture.
  window->ChooseThreshold(2);
  ASSERT_FALSE(window->DisplayD->DataValid);
  window->bCapture->Click();
  // Waits for the capture to finish, so the checks below see the presented result and not one
  // still in progress.
  shell.Control->Wait();
  ASSERT_EQ(r.Capturing, 0);
  EXPECT_TRUE(window->DisplayD->DataValid);
  // The capture sent the threshold, and the display now reads the active buffer itself, with T
  // where the record puts it.
  EXPECT_EQ(r.ThresholdApplied, 1);
  const std::vector<uint32_t> &d = r.DigitalSamples[r.ActiveDigitalTab];
  EXPECT_EQ(window->DisplayD->Data, d.data());
  EXPECT_EQ(window->DisplayD->CursorTPos, r.TriggerAt);
  // The value column reads the new samples.
  window->SetLinkedCursor('X', r.TriggerAt + 3);
  // Three samples after T, each value field must show the channel's bit of the captured sample,
  // whatever the emulator produced.
  for (int ch : {0, 1, 8})
    EXPECT_EQ(window->Rows[ChannelRow(ch)].Val->Caption(),
              QString::number((d[r.TriggerAt + 3] >> ch) & 1))
        << ch;
}

} // namespace

namespace {

TEST_F(DigitalWindowTest, TheStateReadoutNamesTheBusValueAtItsCursor) {
  Open();
  // The state field stays hidden until the record holds state definitions.
  EXPECT_FALSE(window->pState->isVisible()) << "no state definitions yet";
  const int slot = MakeBus({0, 1});
  TStateDef idle, two;
  std::strcpy(idle.Name, "IDLE");
  idle.Value = 0;
  std::strcpy(two.Name, "TWO");
  two.Value = 2;
  // State definitions map bus values 0 and 2 to names. Any other value shows StateDefTitle, and
  // the bus in `slot` is the one read.
  R().StateDefs = {idle, two};
  R().StateDefTitle = QStringLiteral("Unknown");
  R().StateDefIntp = slot;
  window->RefreshAll();
  ASSERT_TRUE(window->pState->isVisible());
  // Sample i holds i: the bus of channels 0 and 1 reads i & 3.
  const struct {
    char Cursor;
    uint32_t Position;
    const char *Text;
  } cases[] = {
      {'X', 2, "TWO"},     {'X', 6, "TWO"},  {'X', 3, "Unknown"},   {'Y', 4, "IDLE"},
      {'Y', 1, "Unknown"}, {'Z', 8, "IDLE"}, {'Z', 5000, "Unknown"}}; // past the record: no value,
                                                                      // the title
  for (const auto &c : cases) {
    // Steps the state cursor until it is the one the case places, then moves that cursor.
    while (window->StateCursor != c.Cursor)
      window->StepStateCursor();
    window->SetLinkedCursor(c.Cursor, c.Position);
    EXPECT_EQ(window->lState->text(), QString::fromLatin1(c.Text)) << c.Cursor << c.Position;
    EXPECT_EQ(window->stStateCursor->Caption(), QString(QLatin1Char(c.Cursor)));
  }
  window->StepStateCursor();
  EXPECT_EQ(window->StateCursor, 'X') << "X, Y, Z and round again";
}

TEST_F(DigitalWindowTest, TheCaptureDelayCountsDownInTheStatus) {
  Open();
  // A delay of 3 starts a timer; after a little more than one second the count stands at 2 and the
  // message shows the time left.
  window->DelayCountdown(3);
  EXPECT_TRUE(window->CountdownTimer->isActive());
  QTest::qWait(1100);
  EXPECT_EQ(window->Countdown, 2);
  EXPECT_EQ(window->lMessage->text(), QStringLiteral("Capture delay... ") + FormatTime(2));
  // The trigger came: the countdown stops where it is.
  window->DelayCountdown(0);
  EXPECT_FALSE(window->CountdownTimer->isActive());
}

} // namespace

namespace {

TEST_F(DigitalWindowTest, TheStatusBarFieldsStandSideBySideAcrossTheBar) {
  Open();
  // Checked at the minimum width and 400 px wider, after pending layout events are processed.
  for (int width : {0, 400}) {
    window->resize(window->minimumWidth() + width, window->minimumHeight());
    QApplication::processEvents();
    const QList<TFieldText *> fields =
        window->peBackStatus->findChildren<TFieldText *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(fields.size(), 18);
    QList<QRect> boxes;
    for (const TFieldText *f : fields)
      boxes << f->geometry();
    // Sorted by left edge, each field must be at least 10 px wide, lie within the bar, and start
    // after the previous one ends.
    std::sort(boxes.begin(), boxes.end(),
              [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    for (int i = 0; i < boxes.size(); ++i) {
      EXPECT_GE(boxes[i].width(), 10) << i;
      EXPECT_GE(boxes[i].left(), 0) << i;
      EXPECT_LE(boxes[i].right(), window->peBackStatus->width()) << i;
      if (i > 0) {
        EXPECT_GT(boxes[i].left(), boxes[i - 1].right()) << i;
      }
    }
    // The last field must end in the bar's final tenth, so a wider window spreads the fields out
    // instead of leaving a gap.
    EXPECT_GT(boxes.last().right(), window->peBackStatus->width() * 9 / 10) << "the bar is filled";
  }
}

} // namespace

namespace {

TEST_F(DigitalWindowTest, TheFileMenuShowsItsItemsHints) {
  Open();
  window->bFile->Click();
  ASSERT_TRUE(window->pmFile->isVisible());
  // Hints are expected in the menu, since a QMenu shows its items' tooltips only when
  // toolTipsVisible is set.
  EXPECT_TRUE(window->pmFile->toolTipsVisible()) << "a menu hides its items' hints by default";
  QStringList items;
  // Separators are skipped when the item texts are compared; the tooltip check below indexes all
  // actions, separators included.
  for (const QAction *a : window->pmFile->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items,
            (QStringList{"Open file", "Save file", "Quick save file", "Save settings on exit"}));
  EXPECT_EQ(window->pmFile->actions()[2]->toolTip(),
            QStringLiteral("Saves a file with last settings"));
  window->pmFile->hide();
}

TEST_F(DigitalWindowTest, CapturesOfOtherSoftwareSaveAndOpenThroughTheFileMenu) {
  // A record of 1024 counter samples; `counter` keeps a copy to compare after the saves and opens.
  TVELK &r = Open("Brisk", 1024);
  const std::vector<uint32_t> counter(r.DigitalSamples[0].begin(),
                                      r.DigitalSamples[0].begin() + 1024);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList filters;
  int chosen = 0;
  // The save hook returns the chosen filter index and the name "cap" without an extension, so the
  // save adds the filter's extension.
  DialogHooks().SaveFile = [&](const QString &, const QString &, const QStringList &f, int &index) {
    filters = f;
    index = chosen;
    return dir.filePath("cap");
  };
  // The product's own types keep their places (and stored indexes).
  struct {
    int Index;
    const char *File, *Status;
  } saves[] = {{5, "cap.vcd", "VCD file 'cap.vcd' saved."},
               {6, "cap.sr", "Session file 'cap.sr' saved."}};
  for (const auto &s : saves) {
    chosen = s.Index;
    window->FileCommands().SaveClick(false);
    EXPECT_EQ(r.Status(), QString::fromLatin1(s.Status));
    // The stored file type is the filter index plus 1: 5 is VCD and 6 is the session file.
    EXPECT_EQ(r.LastSaveFileType, s.Index + 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(s.File)));
  }
  // The name typed without its extension: a file under the full name is not
  // replaced without asking, and Cancel leaves it.
  {
    QFile vcd(dir.filePath("cap.vcd"));
    ASSERT_TRUE(vcd.open(QIODevice::ReadOnly));
    const QByteArray kept = vcd.readAll();
    vcd.close();
    chosen = 5;
    const int asked = ui.Questions;
    ui.Answer = false;
    // The buffer is overwritten first, so a file that was written anyway would differ from `kept`.
    // With Answer false, the one question asked is declined and the file on disk stays the same.
    std::fill(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0x5555u);
    window->FileCommands().SaveClick(false);
    EXPECT_EQ(ui.Questions, asked + 1);
    ASSERT_TRUE(vcd.open(QIODevice::ReadOnly));
    EXPECT_TRUE(vcd.readAll() == kept) << "the file that was there stays";
    vcd.close();
    ui.Answer = true;
    // With the counter restored and Answer true, the second question is accepted and the VCD is
    // written again.
    std::copy(counter.begin(), counter.end(), r.DigitalSamples[0].begin());
    window->FileCommands().SaveClick(false);
    EXPECT_EQ(ui.Questions, asked + 2);
    EXPECT_EQ(r.Status(), QStringLiteral("VCD file 'cap.vcd' saved."));
  }
  // The save list has the product's own types first, so VCD and session stay at 5 and 6.
  EXPECT_EQ(filters,
            (QStringList{"Project file (*.prj)", "Settings file (*.set)",
                         "Binary data file - Digital (*.bin)", "Text data file - Digital (*.txt)",
                         "Screenshot (*.bmp)", "VCD file (*.vcd)", "Session file (*.sr)"}));

  // A file named as a session file that holds no valid session, for the failure case below.
  QFile junk(dir.filePath("junk.sr"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("PK\x03\x04 and then nothing of a zip");
  junk.close();
  QString opened;
  int openIndex = 0;
  DialogHooks().OpenFile = [&](const QString &, const QString &, const QStringList &f, int &index) {
    filters = f;
    index = openIndex;
    return opened;
  };
  for (const char *name : {"cap.vcd", "cap.sr"}) {
    SCOPED_TRACE(name);
    // Before each open the buffer is filled with 0xFFFF and the length set to 4096, so a correct
    // import must restore the 1024-sample counter from the file.
    std::fill(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0xFFFFu);
    r.BuffLength = 4096;
    opened = dir.filePath(name);
    // name[4] is the first letter of the extension. The open list puts VCD at 4 and session at 5,
    // one place earlier than in the save list.
    openIndex = name[4] == 'v' ? 4 : 5;
    window->FileCommands().OpenClick();
    EXPECT_EQ(r.Status(), QStringLiteral("'%1' imported.").arg(name));
    EXPECT_EQ(r.LastOpenFileType, openIndex + 1);
    EXPECT_EQ(r.BuffLength, 1024u);
    EXPECT_TRUE(std::equal(counter.begin(), counter.end(), r.DigitalSamples[0].begin()));
    // The import resets the view to the imported 1024 samples.
    EXPECT_EQ(window->DisplayD->VisibleSamples, 1024) << "the view shows the imported length";
  }
  EXPECT_EQ(filters.mid(4), (QStringList{"VCD file (*.vcd)", "Session file (*.sr)"}));
  // A broken file changes nothing but the status line: the capture stays
  // solid.
  ASSERT_TRUE(window->DisplayD->DataValid);
  opened = dir.filePath("junk.sr");
  // Opening the broken file must leave the length, the samples and the solid trace as they were,
  // and only the status line reports the error.
  window->FileCommands().OpenClick();
  EXPECT_TRUE(r.Status().startsWith("Could not open file. junk.sr: Not a valid session file"))
      << r.Status().toStdString();
  EXPECT_EQ(r.BuffLength, 1024u);
  EXPECT_TRUE(std::equal(counter.begin(), counter.end(), r.DigitalSamples[0].begin()));
  EXPECT_TRUE(window->DisplayD->DataValid);
}

} // namespace
