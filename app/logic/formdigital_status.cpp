// TfrmDigital: the status bar with the buffer, pre/post, delay, edge, cursor and
// distance readouts; the value column, the state readout, the options column
// with its edge-counter menu, and the floating edge-counter panel.
#include "formdigital.h"

#include "colors.h"
#include "edges.h"
#include "format.h"
#include "formsimpleinput.h"
#include "mainkeys.h"
#include "rows.h"

#include <QLabel>
#include <QMenu>

#include <cstring>

namespace {

// Height of the status field row, passed to LayoutFieldRow.
constexpr int kStatusHeight = 26;
// Background colours for the edge field in counter mode, for an active edge skip and for a
// non-zero capture delay.
constexpr uint32_t kEdgeModeColor = 0xD1FFD1, kSkipColor = 0xFFD1D1, kDelayColor = 0xD1D1FF;

// Returns the letter after `letter` in `order`, wrapping from the last letter to the first. An
// unknown letter gives the first. If the result equals `skip`, it steps once more. For example, in
// "XYZT" with letter 'Z' and skip 'T', the first step gives 'T' and the second wraps to 'X'.
char NextLetter(const char *order, char letter, char skip = 0) {
  for (int step = 0; step < 2; ++step) {
    const char *p = std::strchr(order, letter);
    letter = p && p[1] ? p[1] : order[0];
    if (letter != skip) break;
  }
  return letter;
}

} // namespace

void TfrmDigital::BuildStatusBar() {
  // All status fields are children of peBackStatus. PlaceStatusBar lays them out in one row.
  peBackStatus = new QWidget(pWindow);
  auto field = [this](const QString &caption, const QString &hint = {}) {
    auto *f = new TFieldText(caption, peBackStatus);
    f->setToolTip(hint);
    f->SetBevel(true);
    f->SetColor(kFieldColor);
    return f;
  };
  pBufferLabel = field(QStringLiteral("Buffer"), QStringLiteral("Buffer size"));
  pBufferSize = field({}, QStringLiteral("Buffer size"));
  pPrePostLabel = field(QStringLiteral("Pre/Post"), QStringLiteral("Pre/Post trigger buffer size"));
  pPrePostValue = field({}, QStringLiteral("Pre/Post trigger buffer size"));
  pDelayLabel = field(QStringLiteral("Delay"), QStringLiteral("Capture delay"));
  pDelayValue = field({}, QStringLiteral("Capture delay"));
  pEdgeCountLabel = field({});
  pEdgeCount = field({});
  for (int i = 0; i < 2; ++i) {
    pCPosLabel[i] = field({}, QStringLiteral("Position of cursor"));
    pCPosValue[i] = field({}, QStringLiteral("Position of cursor"));
    pDistCursor1[i] = field({}, QStringLiteral("Time period / Frequency"));
    pDistCursor2[i] = field({}, QStringLiteral("Time period / Frequency"));
    pDistValue[i] = field({}, QStringLiteral("Time period / Frequency"));
    // Each cursor readout's label steps its letter and its value switches between samples and
    // time. Each distance's two letters step its cursors and its value steps the distance mode.
    pCPosLabel[i]->OnClick = [this, i] { StepCursorReadout(i); };
    pCPosValue[i]->OnClick = [this, i] { ToggleCursorMode(i); };
    pDistCursor1[i]->OnClick = [this, i] { StepDistCursor(i, 0); };
    pDistCursor2[i]->OnClick = [this, i] { StepDistCursor(i, 1); };
    pDistValue[i]->OnClick = [this, i] { StepDistMode(i); };
  }
  // Clicking "Buffer" decodes the interpreters again and rebinds the display.
  pBufferLabel->OnClick = [this] {
    DecodeInterpreters();
    BindDisplay();
  };
  pBufferSize->OnClick = [this] {
    BufferMode = BufferMode == 's' ? 't' : 's';
    UpdateStatusBar();
  };
  pPrePostValue->OnClick = [this] {
    PrePostMode = PrePostMode == 's' ? '%' : 's';
    UpdateStatusBar();
  };
  auto setup = [this] {
    // Setup runs only when a setup link exists and the form is not locked. The trigger panel and
    // status bar are refreshed after it.
    if (Links.Setup && !fLocked) {
      Links.Setup();
      UpdateTriggerPanel();
      UpdateStatusBar();
    }
  };
  pDelayLabel->OnClick = setup;
  pDelayValue->OnClick = setup;
  pEdgeCountLabel->setCursor(Qt::ArrowCursor);
  pEdgeCount->setCursor(Qt::ArrowCursor);

  // The value column's header and the state readout sit beside the time ruler.
  stValue = new TFieldText({}, pWindow);
  stValue->SetBevel(true);
  stValue->SetColor(kPanelColor);
  stValue->setToolTip(QStringLiteral("Cursor of the level column\nClick to change"));
  stValue->OnClick = [this] { StepValueCursor(); };
  // The state readout stays hidden until UpdateStateReadout finds a state definition to show.
  pState = new QWidget(pWindow);
  lState = new QLabel(pState);
  QFont f = lState->font();
  f.setPixelSize(11);
  f.setBold(true);
  lState->setFont(f);
  stStateCursor = new TFieldText({}, pState);
  stStateCursor->SetBevel(true);
  stStateCursor->SetColor(kFieldColor);
  stStateCursor->setToolTip(QStringLiteral("Active cursor, click to change"));
  stStateCursor->OnClick = [this] { StepStateCursor(); };
  pState->hide();
}

void TfrmDigital::PlaceStatusBar() {
  LayoutFieldRow(peBackStatus,
                 {{pBufferLabel, 40, 1},
                  {pBufferSize, 56, 5},
                  {pPrePostLabel, 58, 1},
                  {pPrePostValue, 48, 5},
                  {pDelayLabel, 36, 1},
                  {pDelayValue, 50, 5},
                  {pEdgeCountLabel, 62, 1},
                  {pEdgeCount, 46, 5},
                  {pCPosLabel[0], 15, 1},
                  {pCPosValue[0], 70, 5},
                  {pCPosLabel[1], 15, 1},
                  {pCPosValue[1], 70, 5},
                  {pDistCursor1[0], 15, 1},
                  {pDistCursor2[0], 15, 1},
                  {pDistValue[0], 70, 5},
                  {pDistCursor1[1], 15, 1},
                  {pDistCursor2[1], 15, 1},
                  {pDistValue[1], 70, 0}},
                 kStatusHeight);
  // The state text leaves 22 pixels at the right for the 16-pixel cursor field. Both keep a
  // minimum size on very small panels.
  lState->setGeometry(2, 0, std::max(10, pState->width() - 22), pState->height());
  stStateCursor->setGeometry(pState->width() - 18, 2, 16, std::max(4, pState->height() - 4));
}

void TfrmDigital::UpdateStatusBar() {
  // The modes are normalised before any caption is written. Without a time base, cursor readouts
  // show samples, and time or frequency distances turn into samples. Edge-count mode is kept.
  const bool timeBase = R.ClockSource == 0;
  if (!timeBase) {
    // No time base: every readout in samples.
    CursorMode[0] = CursorMode[1] = 's';
    for (char &m : DistMode)
      if (m == 't' || m == 'f') m = 's';
  }
  // Without the edge counter, both distances fall back to time, even if only one was in edge mode.
  if (!R.EdgeCounter && (DistMode[0] == 'e' || DistMode[1] == 'e')) DistMode[0] = DistMode[1] = 't';

  pBufferSize->SetCaption(BufferSizeText(R, BufferMode));
  // With clock source 2, the pre/post field is relabelled and always shows samples.
  if (R.ClockSource == 2) {
    pPrePostLabel->SetCaption(QStringLiteral("Ext. Clks"));
    pPrePostValue->SetCaption(PrePostText(R, 's'));
  } else {
    pPrePostLabel->SetCaption(QStringLiteral("Pre/Post"));
    pPrePostValue->SetCaption(PrePostText(R, PrePostMode));
  }
  const double rate = SampleRate();
  pDelayLabel->setEnabled(timeBase);
  pDelayValue->setEnabled(timeBase);
  // The delay is stored in samples and shown as time. At a rate of 1e6, a delay of 1000 samples
  // gives 0.001 s. A rate of zero shows "0".
  pDelayValue->SetCaption(rate > 0 ? FormatTime(R.CaptureDelay / rate) : QStringLiteral("0"));
  pDelayLabel->SetColor(R.CaptureDelay != 0 && timeBase ? kDelayColor : kFieldColor);

  if (R.EdgeCounter) {
    pEdgeCountLabel->SetCaption(QStringLiteral("Edge count"));
    pEdgeCountLabel->SetColor(kEdgeModeColor);
    pEdgeCount->SetCaption(QString::number(R.EdgesBeforeTrigger));
  } else {
    pEdgeCountLabel->SetCaption(QStringLiteral("Edge skip"));
    pEdgeCountLabel->SetColor(R.EdgeSkip != 0 ? kSkipColor : kFieldColor);
    pEdgeCount->SetCaption(QString::number(R.EdgeSkip));
  }
  pEdgeCount->setToolTip(EdgeFieldHint(R));
  // The floating counter's values are filled only while it is visible. ShowEdgeCounterPanel calls
  // this method after showing it.
  if (pEdgeCounter->isVisible()) {
    stEdgeCounterValA->SetCaption(QString::number(R.EdgesBeforeTrigger) + QLatin1Char(' '));
    stEdgeCounterValS->SetCaption(QString::number(R.EdgesAfterTrigger) + QLatin1Char(' '));
    iEdgeCountType->SetPicture(R.EdgeCountType == 0 ? TLogicPicture::EdgeRising
                                                    : TLogicPicture::EdgeFalling);
  }

  for (int i = 0; i < 2; ++i) {
    const char c = CursorLetter[i];
    pCPosLabel[i]->SetCaption(QString(QLatin1Char(c)));
    pCPosLabel[i]->SetTextColor(CursorColor(c));
    pCPosValue[i]->SetCaption(LogicCursorText(R, CursorPos(c), CursorMode[i]));
    const QString hint = CursorMode[i] == 's' ? QStringLiteral("Cursor %1 position (samples)")
                                              : QStringLiteral("Cursor %1 position (time)");
    pCPosValue[i]->setToolTip(hint.arg(QLatin1Char(c)));
    pCPosLabel[i]->setToolTip(hint.arg(QLatin1Char(c)));

    const char a = DistCursor1[i], b = DistCursor2[i];
    const uint32_t back = DistMode[i] == 'e' ? kEdgeModeColor : kFieldColor;
    pDistCursor1[i]->SetCaption(QString(QLatin1Char(a)));
    pDistCursor1[i]->SetTextColor(CursorColor(a));
    pDistCursor1[i]->SetColor(back);
    pDistCursor2[i]->SetCaption(QString(QLatin1Char(b)));
    pDistCursor2[i]->SetTextColor(CursorColor(b));
    pDistCursor2[i]->SetColor(back);
    if (DistMode[i] == 'e')
      // From the capture's prefix sums (the index is built for every record
      // shown, and counts nothing without one): no scan on a cursor move.
      pDistValue[i]->SetCaption(QString::number(fIndex.CountEdges(
          std::min(CursorPos(a), CursorPos(b)), std::max(CursorPos(a), CursorPos(b)),
          R.EdgeCounterCh, R.EdgeCountType)));
    else
      pDistValue[i]->SetCaption(LogicDistanceText(R, CursorPos(a), CursorPos(b), DistMode[i]));
    pDistValue[i]->setToolTip(LogicDistanceHint(R, a, b, DistMode[i]));
  }
}

void TfrmDigital::StepCursorReadout(int which) {
  // Position readouts step through X, Y and Z only. T has no position readout.
  CursorLetter[which] = NextLetter("XYZ", CursorLetter[which]);
  UpdateStatusBar();
}

void TfrmDigital::ToggleCursorMode(int which) {
  CursorMode[which] = CursorMode[which] == 's' ? 't' : 's';
  UpdateStatusBar();
}

void TfrmDigital::StepDistCursor(int dist, int which) {
  char &letter = which == 0 ? DistCursor1[dist] : DistCursor2[dist];
  // The letter being stepped skips the other end's letter, so both ends always differ. With X and
  // Y, stepping X gives Y, which is skipped, and lands on Z.
  letter = NextLetter("XYZT", letter, which == 0 ? DistCursor2[dist] : DistCursor1[dist]);
  UpdateStatusBar();
}

void TfrmDigital::StepDistMode(int dist) {
  char &m = DistMode[dist];
  // The modes cycle t, f, s, then e when the edge counter is on, otherwise t. Any other value goes
  // to t. Without a time base, UpdateStatusBar turns t and f back into s, so without a counter the
  // mode stays s.
  switch (m) {
  case 't':
    m = 'f';
    break;
  case 'f':
    m = 's';
    break;
  case 's':
    m = R.EdgeCounter ? 'e' : 't';
    break;
  default:
    m = 't';
    break;
  }
  UpdateStatusBar();
}

// --- Value column and state readout ---

void TfrmDigital::UpdateValueColumn() {
  // The header shows the active cursor's letter. Each shown row's value is read at that cursor
  // from the active tab's samples.
  stValue->SetCaption(QString(QLatin1Char(ValueCursor)));
  stValue->SetTextColor(CursorColor(ValueCursor));
  const int tab = std::clamp(R.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &buffer = R.DigitalSamples[tab];
  const uint32_t pos = CursorPos(ValueCursor);
  // A cursor may stand past the record (T at a strobe capture's stop position).
  const bool have = R.BuffLength != 0 && pos < R.BuffLength && pos < buffer.size();
  const int usable = UsableChannels();
  const TChConfigView cfg(R.ChConfig, kChConfigCount);
  for (int i = 0; i < kChConfigCount; ++i) {
    TFieldText *val = Rows[i].Val;
    if (RowHeights[i] <= 0) continue;
    const uint32_t w = R.ChConfig[i];
    QString text;
    const int slot = ChId(w) - kIntpIdBase;
    const TIntpDef *def = ChKind(w) == kChIntp && slot >= 0 && slot < kMaxInterpreters
                              ? R.Interpreters[slot].get()
                              : nullptr;
    // For an RS-232 interpreter, the decoded word at the cursor is shown. A framing error shows
    // "ERR", a word inside a frame shows its low 8 bits in the interpreter's display mode, and
    // anything else leaves the panel empty.
    if (have && def && def->Type == kIntpRS232) {
      // The character received at the cursor (the line's level says nothing).
      const std::vector<uint32_t> &words = R.InterpreterData[slot];
      const uint32_t word = pos < words.size() ? words[pos] : 0;
      if (word & kIntpFramingError)
        text = QStringLiteral("ERR");
      else if (word & kIntpInFrame)
        text = TDigitalData::FormatText(word & 0xFF, 8, def->RS232.DispMode);
    } else if (have && ChKind(w) == kChIntp) {
      const std::vector<int> members = InterpreterMembers(cfg, slot);
      uint32_t v = 0;
      // Member k of the bus supplies bit k of the value. With members {3, 5} and only channel 3
      // high, v is 1. With both high, v is 3. The value is shown in uppercase hex.
      for (size_t k = 0; k < members.size(); ++k)
        if (members[k] >= 0 && members[k] < kMaxChannels)
          v |= ((buffer[pos] >> members[k]) & 1u) << k;
      text = QString::number(v, 16).toUpper();
    } else if (have && ChId(w) < usable) {
      text = (buffer[pos] >> ChId(w)) & 1u ? QStringLiteral("1") : QStringLiteral("0");
    }
    val->SetCaption(text);
    val->SetTextColor(CursorColor(ValueCursor));
  }
}

void TfrmDigital::StepValueCursor() {
  // The value column's cursor steps through X, Y, Z and T.
  ValueCursor = NextLetter("XYZT", ValueCursor);
  UpdateValueColumn();
}

void TfrmDigital::UpdateStateReadout() {
  // The readout is shown only when the state-defining interpreter exists and at least one state is
  // defined.
  const bool on = R.StateDefIntp >= 0 && R.StateDefIntp < kMaxInterpreters &&
                  R.Interpreters[R.StateDefIntp] && !R.StateDefs.empty();
  pState->setVisible(on);
  if (!on) return;
  stStateCursor->SetCaption(QString(QLatin1Char(StateCursor)));
  stStateCursor->SetTextColor(CursorColor(StateCursor));
  const int tab = std::clamp(R.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &buffer = R.DigitalSamples[tab];
  const uint32_t pos = CursorPos(StateCursor);
  // The title stays when the cursor lies past the record or no state matches. The first state
  // whose value matches wins.
  QString text = R.StateDefTitle;
  if (pos < R.BuffLength && pos < buffer.size()) {
    const std::vector<int> members =
        InterpreterMembers(TChConfigView(R.ChConfig, kChConfigCount), R.StateDefIntp);
    int32_t v = 0;
    for (size_t k = 0; k < members.size(); ++k)
      if (members[k] >= 0 && members[k] < kMaxChannels) v |= ((buffer[pos] >> members[k]) & 1) << k;
    for (const TStateDef &d : R.StateDefs)
      if (d.Value == v) {
        text = QString::fromLatin1(d.Name, qstrnlen(d.Name, sizeof d.Name));
        break;
      }
  }
  lState->setText(text);
}

void TfrmDigital::StepStateCursor() {
  // The state cursor steps through X, Y and Z only.
  StateCursor = NextLetter("XYZ", StateCursor);
  UpdateStateReadout();
}

// --- Options column and the edge counter ---

void TfrmDigital::UpdateOptionsColumn() {
  // Every row is updated, including hidden ones, and only usable channels get a marker. When the
  // edge channel is also the counter channel, ES wins over EC.
  const int usable = UsableChannels();
  for (int i = 0; i < kChConfigCount; ++i) {
    TFieldText *o = Rows[i].Options;
    const uint32_t w = R.ChConfig[i];
    const bool channel = ChKind(w) == kChChannel || ChKind(w) == kChMember;
    const int ch = ChId(w);
    QString text;
    uint32_t color = kPanelColor;
    if (channel && ch < usable) {
      if (R.EdgeSkip != 0 && ch == R.EdgeChannel) {
        text = QStringLiteral("ES");
        color = kSkipColor;
      } else if (R.EdgeCounter && ch == R.EdgeCounterCh) {
        text = QStringLiteral("EC");
        color = kEdgeModeColor;
      }
    }
    o->SetCaption(text);
    o->SetColor(color);
  }
  // The floating counter panel is hidden as soon as the counter is off.
  if (!R.EdgeCounter) pEdgeCounter->hide();
}

void TfrmDigital::OptionsClick(int index) {
  if (R.Capturing || index < 0 || index >= kChConfigCount) return;
  const uint32_t w = R.ChConfig[index];
  if (ChKind(w) != kChChannel && ChKind(w) != kChMember) return;
  const int ch = ChId(w);
  // While the counter is on, a click on another channel moves the counter there and resets both
  // counts, without opening the menu.
  if (R.EdgeCounter && R.EdgeCounterCh != ch) {
    Change([&] {
      R.EdgeCounterCh = static_cast<uint8_t>(ch);
      R.EdgesBeforeTrigger = R.EdgesAfterTrigger = 0;
    });
    R.ConfigApplied = 0;
    UpdateOptionsColumn();
    UpdateStatusBar();
    return;
  }
  fMenuRow = index;
  pmChEgdeCounter->clear();
  // The device feature bits decide whether the counter and skipper submenus can be used.
  const bool hasCounter = R.DeviceFeatures & 0x04;
  const bool hasSkipper = R.DeviceFeatures & 0x08;
  const bool mine = R.EdgeCounter && R.EdgeCounterCh == ch;
  QMenu *counter = pmChEgdeCounter->addMenu(QStringLiteral("Edge counter"));
  counter->setEnabled(hasCounter);
  QAction *show = counter->addAction(pEdgeCounter->isVisible() ? QStringLiteral("Hide")
                                                               : QStringLiteral("Show"));
  // Show/Hide works only on the channel that owns the counter. The skipper below needs the edge
  // channel under an edge trigger condition.
  show->setEnabled(mine);
  connect(show, &QAction::triggered, this,
          [this, index] { EdgeCounterMenuAction(index, oaShowHide); });
  QAction *enable = counter->addAction(mine ? QStringLiteral("Disable") : QStringLiteral("Enable"));
  connect(enable, &QAction::triggered, this,
          [this, index] { EdgeCounterMenuAction(index, oaEnableDisable); });
  QMenu *skipper = pmChEgdeCounter->addMenu(QStringLiteral("Edge skipper"));
  skipper->setEnabled(ch == R.EdgeChannel && R.TriggerCond == kCondEdge && hasSkipper);
  connect(skipper->addAction(QStringLiteral("Change")), &QAction::triggered, this,
          [this, index] { EdgeCounterMenuAction(index, oaSkipChange); });
  connect(skipper->addAction(QStringLiteral("Disable")), &QAction::triggered, this,
          [this, index] { EdgeCounterMenuAction(index, oaSkipDisable); });
  QAction *channels = pmChEgdeCounter->addAction(QStringLiteral("Channels"));
  channels->setEnabled(!fLocked);
  connect(channels, &QAction::triggered, this, [this] { OpenChannels(0); });
  QAction *setup = pmChEgdeCounter->addAction(QStringLiteral("Capture setup"));
  setup->setEnabled(static_cast<bool>(Links.Setup));
  connect(setup, &QAction::triggered, this, [this] {
    if (Links.Setup) Links.Setup();
    UpdateTriggerPanel();
    UpdateOptionsColumn();
    UpdateStatusBar();
  });
  TFieldText *o = Rows[index].Options;
  pmChEgdeCounter->popup(o->mapToGlobal(QPoint(o->width(), 0)));
}

void TfrmDigital::EdgeCounterMenuAction(int index, int action) {
  // Ignored while capturing and for rows whose id is at or above kMaxChannels.
  if (R.Capturing || index < 0 || index >= kChConfigCount) return;
  const int ch = ChId(R.ChConfig[index]);
  if (ch >= kMaxChannels) return;
  switch (action) {
  case oaShowHide:
    ShowEdgeCounterPanel(!pEdgeCounter->isVisible());
    break;
  case oaEnableDisable: {
    // The action turns the counter on unless it is already on for this channel. Turning it on
    // clears the edge skip, so counter and skip are never active together.
    const bool on = !(R.EdgeCounter && R.EdgeCounterCh == ch);
    Change([&] {
      R.EdgeCounter = on;
      R.EdgeCounterCh = static_cast<uint8_t>(ch);
      if (on) R.EdgeSkip = 0;
    });
    R.ConfigApplied = 0;
    ShowEdgeCounterPanel(on);
    if (on) {
      // Right of the options panel, centred on it.
      TFieldText *o = Rows[index].Options;
      // The panel is then clamped, so a row near the window edge cannot push it outside.
      pEdgeCounter->move(o->geometry().right() + 2,
                         o->geometry().center().y() - pEdgeCounter->height() / 2);
      KeepEdgeCounterInside();
    }
    break;
  }
  case oaSkipChange: {
    // Changing the skip turns the counter off first. A cancelled box or a negative value keeps the
    // old skip, but ConfigApplied is still cleared.
    Change([&] { R.EdgeCounter = false; });
    ShowEdgeCounterPanel(false);
    TfrmSimpleInput box(this);
    box.PrepareEdgeSkipCount(R.EdgeSkip);
    TFieldText *o = Rows[index].Options;
    if (box.Execute(o->mapToGlobal(QPoint(o->width() + 2, 0))) && box.Value() >= 0)
      Change([&] { R.EdgeSkip = box.Value(); });
    R.ConfigApplied = 0;
    break;
  }
  case oaSkipDisable:
    Change([&] { R.EdgeSkip = 0; });
    R.ConfigApplied = 0;
    break;
  default:
    // An unknown action returns without refreshing anything.
    return;
  }
  UpdateOptionsColumn();
  UpdateStatusBar();
}

void TfrmDigital::BuildEdgeCounterPanel() {
  // The panel has a fixed size of 96×62. The "Move" strip routes its events through this form's
  // event filter, and the panel starts hidden.
  pEdgeCounter = new TPanelEx(pWindow);
  pEdgeCounter->SetFaceColor(kPanelColor);
  pEdgeCounter->SetBorderColor(kFrameDark);
  pEdgeCounter->SetBorderStyle(TPanelEx::pbsRounded);
  stEdgeMove = new TFieldText(QStringLiteral("Move"), pEdgeCounter);
  stEdgeMove->SetColor(0x8AC8CB);
  stEdgeMove->setCursor(Qt::SizeAllCursor);
  stEdgeMove->installEventFilter(this);
  stEdgeCounterValA = new TFieldText({}, pEdgeCounter);
  stEdgeCounterValA->SetBevel(true);
  stEdgeCounterValA->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  stEdgeCounterValA->setToolTip(QStringLiteral("Edges counted asynchronously"));
  stEdgeCounterValA->setCursor(Qt::ArrowCursor);
  stEdgeCounterValS = new TFieldText({}, pEdgeCounter);
  stEdgeCounterValS->SetBevel(true);
  stEdgeCounterValS->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  stEdgeCounterValS->setToolTip(QStringLiteral("Edges counted synchronously"));
  stEdgeCounterValS->setCursor(Qt::ArrowCursor);
  iEdgeCountType = new TPictureField(pEdgeCounter);
  iEdgeCountType->setToolTip(QStringLiteral("Edge type\nClick to change"));
  iEdgeCountType->OnClick = [this] { ToggleEdgeCountType(); };
  pEdgeCounter->resize(96, 62);
  stEdgeMove->setGeometry(3, 3, 90, 14);
  stEdgeCounterValA->setGeometry(3, 20, 68, 18);
  stEdgeCounterValS->setGeometry(3, 40, 68, 18);
  iEdgeCountType->setGeometry(74, 30, 18, 18);
  pEdgeCounter->hide();
}

void TfrmDigital::ShowEdgeCounterPanel(bool on) {
  // The panel stays hidden while the counter is off, even when showing it is requested.
  pEdgeCounter->setVisible(on && R.EdgeCounter);
  if (pEdgeCounter->isVisible()) {
    pEdgeCounter->raise();
    KeepEdgeCounterInside();
    // Called after the panel is visible, so UpdateStatusBar fills in the counter's values.
    UpdateStatusBar();
  }
}

void TfrmDigital::ToggleEdgeCountType() {
  // Ignored while capturing. The type flips between 0 and 1 and both counts restart at 0.
  if (R.Capturing) return;
  Change([&] {
    R.EdgeCountType = R.EdgeCountType == 0 ? 1 : 0;
    R.EdgesBeforeTrigger = R.EdgesAfterTrigger = 0;
  });
  R.ConfigApplied = 0;
  UpdateStatusBar();
}

void TfrmDigital::KeepEdgeCounterInside() {
  QRect g = pEdgeCounter->geometry();
  const QRect area = pWindow->rect();
  // Clamps the top-left corner so the panel stays inside pWindow. With a window 500 wide and a
  // panel 96 wide, a left of 450 becomes 404. A window smaller than the panel pins it at 0.
  g.moveLeft(std::clamp(g.left(), 0, std::max(0, area.width() - g.width())));
  g.moveTop(std::clamp(g.top(), 0, std::max(0, area.height() - g.height())));
  pEdgeCounter->setGeometry(g);
}
