// TfrmDigital: the rows. Their side panels (number, name, trigger pictures,
// options, level), the layout from the channel-configuration words, binding the
// display, and the row commands: rename, hide, show, expand, drag, default order,
// and the digital trigger set from the pictures.
#include "formdigital.h"

#include "colors.h"
#include "dialoghooks.h"
#include "edges.h"
#include "formsimpleinput.h"
#include "rows.h"

#include <QMenu>

namespace {

// kMemberColor marks bus member rows and interpreter rows whose word carries kChHidden.
// kStateBusColor marks the interpreter that defines the state readout.
constexpr uint32_t kMemberColor = 0xBEEFF3;
constexpr uint32_t kStateBusColor = 0xA0FFFF;
// Pixel widths of the side panels. PlaceRows derives every x position from these widths.
constexpr int kNoWidth = 22, kNameWidth = 86, kInfoWidth = 36, kOptionsWidth = 22;

} // namespace

void TfrmDigital::BuildRows() {
  // One set of panels is made for each of the kChConfigCount row positions. All of them start
  // hidden until PlaceRows shows the rows with a height above zero. The callbacks capture the row
  // position i, not a channel, so a click acts on whichever configuration word stands at that
  // position when it happens.
  for (int i = 0; i < kChConfigCount; ++i) {
    TRowPanels &p = Rows[i];
    auto field = [this](const QString &hint) {
      auto *f = new TFieldText({}, pWindow);
      f->setToolTip(hint);
      f->SetColor(kPanelColor);
      f->SetBevel(true);
      f->hide();
      return f;
    };
    p.No = field(QStringLiteral("Channel"));
    // The number panel gets a vertical-resize cursor and routes its events through this form's
    // event filter. DragRow and the drag methods below work on rows picked by that panel.
    p.No->setCursor(Qt::SizeVerCursor);
    p.No->installEventFilter(this);
    p.Name = field({});
    p.Name->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    p.Options = field({});
    p.Val = field({});
    p.Val->setCursor(Qt::ArrowCursor);
    p.Edge = new TPictureField(pWindow);
    p.Pattern = new TPictureField(pWindow);
    p.Expand = new TPictureField(pWindow);
    p.Edge->setToolTip(QStringLiteral("Trigger edge\nClick to change"));
    p.Pattern->setToolTip(QStringLiteral("Trigger pattern\nClick to change"));
    p.Expand->setToolTip(QStringLiteral("Show/hide bus channels"));
    for (QWidget *w : {static_cast<QWidget *>(p.Edge), static_cast<QWidget *>(p.Pattern),
                       static_cast<QWidget *>(p.Expand)})
      w->hide();
    p.Name->OnClick = [this, i] { RenameRow(i); };
    p.Edge->OnClick = [this, i] { EdgeImageClick(i); };
    p.Pattern->OnClick = [this, i] { PatternImageClick(i); };
    p.Edge->OnRightClick = [this] { ShowTrigInfoMenu(); };
    p.Pattern->OnRightClick = [this] { ShowTrigInfoMenu(); };
    p.Expand->OnClick = [this, i] { ToggleBus(i); };
    p.Options->OnClick = [this, i] { OptionsClick(i); };
  }
}

int TfrmDigital::RowAt(QWidget *w) const {
  // Maps a number panel back to its row position. It returns -1 for null and for any widget that
  // is not a number panel.
  if (!w) return -1;
  for (int i = 0; i < kChConfigCount; ++i)
    if (Rows[i].No == w) return i;
  return -1;
}

int TfrmDigital::UsableChannels() const {
  return LogicUsableChannels(R);
}

double TfrmDigital::SampleRate() const {
  return LogicSampleRate(R);
}

void TfrmDigital::LayoutRows() {
  const int area = DisplayD->SignalHeight();
  // Heights come first: every Update step below skips rows whose height is zero or less, and
  // BindDisplay hands RowHeights to the display.
  LayoutRowHeights(TChConfigView(R.ChConfig, kChConfigCount), UsableChannels(), area,
                   RowHeights.data());
  PlaceRows();
  UpdateTriggerImages();
  UpdateOptionsColumn();
  UpdateTriggerPanel();
  UpdateStatusBar();
  UpdateStateReadout();
  UpdateChannelNames();
  UpdateValueColumn();
  UpdateScrollBar();
  BindDisplay();
  RefreshTextDisplay();
}

void TfrmDigital::PlaceRows() {
  // Stacks the shown rows downward from the display's top edge, adding each row's height to y. The
  // number panel starts at x 4, the name panel at 4+22+1 = 27 and the trigger pictures at 27+86+1
  // = 114. The options and value panels sit right of the display.
  const QRect d = DisplayD->geometry();
  int y = d.top();
  const int xNo = 4, xName = xNo + kNoWidth + 1, xInfo = xName + kNameWidth + 1;
  const int xOptions = d.right() + 2, xVal = xOptions + kOptionsWidth + 1;
  const TChConfigView cfg(R.ChConfig, kChConfigCount);
  for (int i = 0; i < kChConfigCount; ++i) {
    TRowPanels &p = Rows[i];
    const int h = RowHeights[i];
    // A height of zero hides all seven panels of the row. The row then takes no vertical space,
    // because y is not advanced for it.
    const bool shown = h > 0;
    for (QWidget *w : {static_cast<QWidget *>(p.No), static_cast<QWidget *>(p.Name),
                       static_cast<QWidget *>(p.Options), static_cast<QWidget *>(p.Val),
                       static_cast<QWidget *>(p.Edge), static_cast<QWidget *>(p.Pattern),
                       static_cast<QWidget *>(p.Expand)})
      w->setVisible(shown);
    if (!shown) continue;
    const uint32_t w = R.ChConfig[i];
    const bool intp = ChKind(w) == kChIntp;
    const int slot = ChId(w) - kIntpIdBase;
    uint32_t color = kPanelColor;
    if (ChKind(w) == kChMember) color = kMemberColor;
    // The interpreter that defines the state readout takes the state colour first. Otherwise the
    // kChHidden bit picks the member colour.
    if (intp)
      color = slot == R.StateDefIntp ? kStateBusColor
              : (w & kChHidden)      ? kMemberColor
                                     : kPanelColor;
    // Panels are one pixel shorter than the row, which leaves a gap between rows. Pictures are at
    // most 16 pixels and centred vertically. For h = 20: ph = 19, pic = 16, offset (19-16)/2 = 1.
    // For h = 1: ph stays 1 and pic is 1.
    const int ph = std::max(1, h - 1);
    p.No->setGeometry(xNo, y, kNoWidth, ph);
    p.Name->setGeometry(xName, y, kNameWidth, ph);
    const int pic = std::min(16, ph);
    p.Edge->setGeometry(xInfo, y + (ph - pic) / 2, 17, pic);
    p.Pattern->setGeometry(xInfo + 18, y + (ph - pic) / 2, 17, pic);
    p.Options->setGeometry(xOptions, y, kOptionsWidth, ph);
    p.Expand->setGeometry(xOptions + (kOptionsWidth - pic) / 2, y + (ph - pic) / 2, pic, pic);
    // The value panel fills the form's width up to 15 pixels from the right edge, but is never
    // narrower than 8 pixels.
    p.Val->setGeometry(xVal, y, std::max(8, width() - 15 - xVal), ph);
    p.No->SetColor(color);
    p.Name->SetColor(color);
    p.Val->SetColor(color);
    // Numbers shown are 1-based: interpreter slot 0 shows as "I1", channel id 0 as "1".
    p.No->SetCaption(intp ? QStringLiteral("I%1").arg(slot + 1) : QString::number(ChId(w) + 1));
    p.No->setToolTip(intp ? QStringLiteral("Interpreter") : QStringLiteral("Channel"));
    // Options exist only for non-interpreter rows and the expand picture only for interpreter
    // rows. The kChHidden bit of the interpreter word picks which expand picture is drawn.
    p.Options->setVisible(!intp);
    p.Expand->setVisible(intp);
    if (intp) p.Expand->SetPicture(w & kChHidden ? TLogicPicture::Collapse : TLogicPicture::Expand);
    // The bus's pattern picture only; its edge picture shows whether a member
    // is the edge channel.
    (void)cfg;
    y += h;
  }
}

void TfrmDigital::BindDisplay() {
  // Copies colours, rates and layout from R into the display on every call. The display keeps
  // pointers to ChConfig, RowHeights, the index and the interpreter data, so it reads later
  // changes through them until the next bind.
  TDigitalData &d = *DisplayD;
  d.ChColors = R.Colors.DigitalCh;
  d.IntpColors = R.Colors.DigitalIntp;
  d.CursorXColor = R.Colors.DigitalCurX;
  d.CursorYColor = R.Colors.DigitalCurY;
  d.CursorZColor = R.Colors.DigitalCurZ;
  d.CursorTColor = R.Colors.DigitalCurT;
  d.BackColor = R.Colors.DigitalBack;
  d.GridColor = R.Colors.DigitalGrid;
  d.RulerBackColor = R.Colors.DigitalRulerBack;
  d.RulerTextColor = R.Colors.DigitalRulerText;
  d.SampleRate = LogicDisplayRate(R);
  d.SampleCount = R.BuffLength;
  // With clock source 2, cursor T stands at the stop position, clamped so that a negative value
  // gives 0. Otherwise T stands at the trigger sample.
  d.CursorTPos =
      R.ClockSource == 2 ? static_cast<uint32_t>(std::max(R.StopPosition, 0)) : R.TriggerAt;
  d.ChConfig = R.ChConfig;
  d.ChConfigCount = kChConfigCount;
  d.RowHeights = RowHeights.data();
  // The active tab is clamped to 0..2, so an out-of-range tab value still selects one of the three
  // sample buffers.
  const int tab = std::clamp(R.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &buffer = R.DigitalSamples[tab];
  // Samples are handed over only when the buffer holds at least BuffLength words. For example,
  // BuffLength 1000 with 500 stored samples gives no data and a sample count of 0, so the display
  // never reads past the buffer.
  d.Data = buffer.size() >= R.BuffLength && !buffer.empty() ? buffer.data() : nullptr;
  if (!d.Data) d.SampleCount = 0;
  d.Index = &fIndex;
  d.IntpDefs = &R.Interpreters;
  d.IntpData = &R.InterpreterData;
  d.IntpIdBase = kIntpIdBase;
  d.UsableChannels = UsableChannels();
  d.FirstSample = static_cast<uint32_t>(fView.FirstSample());
  d.VisibleSamples = static_cast<uint32_t>(fView.VisibleSamples());
  d.update();
  RepaintTextDisplay();
}

void TfrmDigital::RebuildIndex() {
  const int tab = std::clamp(R.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &buffer = R.DigitalSamples[tab];
  // The index covers at most the shorter of BuffLength and the stored samples. Interpreter words
  // are clipped to the same count.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(R.BuffLength, buffer.size()));
  fIndex.Build(buffer.data(), n);
  for (int s = 0; s < kMaxInterpreters; ++s) {
    const std::vector<uint32_t> &words = R.InterpreterData[s];
    // Slots with no interpreter or no decoded words are given an empty span. This keeps no earlier
    // slot's words in this build.
    if (R.Interpreters[s] && !words.empty())
      fIndex.BuildInterpreter(
          s, std::span<const uint32_t>(words.data(), std::min<size_t>(n, words.size())));
    else
      fIndex.BuildInterpreter(s, {});
  }
}

void TfrmDigital::DecodeInterpreters() {
  ::DecodeInterpreters(R);
  // The index is rebuilt from the freshly decoded interpreter words, so edge counts and lookups
  // match the new decoding.
  RebuildIndex();
}

void TfrmDigital::UpdateChannelNames() {
  for (int i = 0; i < kChConfigCount; ++i) {
    // Rows with no height are skipped and keep their old captions.
    if (RowHeights[i] <= 0) continue;
    const uint32_t w = R.ChConfig[i];
    const int id = ChId(w);
    QString name;
    uint32_t color = 0;
    if (ChKind(w) == kChIntp) {
      const int slot = id - kIntpIdBase;
      // A missing interpreter leaves the name empty. A slot outside the range also leaves the
      // colour at 0.
      if (slot >= 0 && slot < kMaxInterpreters && R.Interpreters[slot])
        name = QString::fromLatin1(R.Interpreters[slot]->Name);
      if (slot >= 0 && slot < kMaxInterpreters) color = R.Colors.DigitalIntp[slot];
    } else if (id < kMaxChannels) {
      // The length is bounded by kChNameSize, so a name that fills the whole buffer without a
      // terminator still reads correctly.
      name = QString::fromLatin1(R.ChName[id], qstrnlen(R.ChName[id], kChNameSize));
      color = R.Colors.DigitalCh[id];
    }
    // The caption is padded with a leading space. The tooltip gets the name without it.
    Rows[i].Name->SetCaption(QLatin1Char(' ') + name);
    Rows[i].Name->SetTextColor(color);
    Rows[i].Name->setToolTip(name);
  }
}

// --- Trigger pictures ---

void TfrmDigital::UpdateTriggerImages() {
  // Trigger type 2 disables every picture, including those of hidden rows, because enabling
  // happens before the height check. For a bus row, the edge picture shows EdgeInBus when any
  // member is the edge channel and an edge type is set. Its pattern picture shows PatternSet when
  // any member has a level other than kLevelAny.
  const TChConfigView cfg(R.ChConfig, kChConfigCount);
  const bool enabled = R.TriggerType != 2;
  for (int i = 0; i < kChConfigCount; ++i) {
    TRowPanels &p = Rows[i];
    p.Edge->setEnabled(enabled);
    p.Pattern->setEnabled(enabled);
    if (RowHeights[i] <= 0) continue;
    const uint32_t w = R.ChConfig[i];
    if (ChKind(w) == kChIntp) {
      const std::vector<int> members = InterpreterMembers(cfg, ChId(w) - kIntpIdBase);
      bool edge = false, pattern = false;
      for (int ch : members) {
        if (ch < 0 || ch >= kMaxChannels) continue;
        if (ch == R.EdgeChannel && R.DigitalEdgeType != kEdgeNone) edge = true;
        if (R.ChPattern[ch] != kLevelAny) pattern = true;
      }
      p.Edge->SetPicture(edge ? TLogicPicture::EdgeInBus : TLogicPicture::EdgeNone);
      p.Pattern->SetPicture(pattern ? TLogicPicture::PatternSet : TLogicPicture::PatternAny);
      continue;
    }
    const int ch = ChId(w);
    if (ch >= kMaxChannels) continue;
    TLogicPicture edge = TLogicPicture::EdgeNone;
    // Only the edge channel shows an edge. Any edge type outside the three handled ones leaves
    // EdgeNone.
    if (ch == R.EdgeChannel) {
      switch (R.DigitalEdgeType) {
      case kEdgeRising:
        edge = TLogicPicture::EdgeRising;
        break;
      case kEdgeFalling:
        edge = TLogicPicture::EdgeFalling;
        break;
      case kEdgeEither:
        edge = TLogicPicture::EdgeEither;
        break;
      default:
        break;
      }
    }
    p.Edge->SetPicture(edge);
    const uint8_t level = R.ChPattern[ch];
    p.Pattern->SetPicture(level == kLevelLow    ? TLogicPicture::PatternLow
                          : level == kLevelHigh ? TLogicPicture::PatternHigh
                                                : TLogicPicture::PatternAny);
  }
}

void TfrmDigital::EdgeImageClick(int index) {
  // Works only on channel and member rows, and not under trigger type 2. The options column is
  // refreshed too, because its ES marker follows the edge channel.
  if (index < 0 || index >= kChConfigCount || R.TriggerType == 2) return;
  const uint32_t w = R.ChConfig[index];
  if (ChKind(w) != kChChannel && ChKind(w) != kChMember) return;
  ClickEdgePicture(R, ChId(w));
  InvalidateData();
  UpdateTriggerImages();
  UpdateOptionsColumn();
}

void TfrmDigital::PatternImageClick(int index) {
  if (index < 0 || index >= kChConfigCount || R.TriggerType == 2) return;
  const uint32_t w = R.ChConfig[index];
  // A bus row edits the whole bus value in an input box. The mask has one bit per member, capped
  // at 16: width 4 gives 0xF, and width 16 or more gives 0xFFFF. Cancelling returns before the
  // data is invalidated.
  if (ChKind(w) == kChIntp) {
    const int slot = ChId(w) - kIntpIdBase;
    const int width = InterpreterWidth(TChConfigView(R.ChConfig, kChConfigCount), slot);
    TfrmSimpleInput box(this);
    box.PreparePattern(BusPattern(R, slot), 0, width >= 16 ? 0xFFFF : (1 << width) - 1);
    TPictureField *pic = Rows[index].Pattern;
    // The box opens just right of the clicked picture.
    if (!box.Execute(pic->mapToGlobal(QPoint(pic->width() + 2, 0)))) return;
    SetBusPattern(R, slot, box.Value());
  } else if (ChKind(w) == kChChannel || ChKind(w) == kChMember) {
    ClickPatternPicture(R, ChId(w));
  } else {
    return;
  }
  InvalidateData();
  UpdateTriggerImages();
}

void TfrmDigital::ShowTrigInfoMenu() {
  if (R.TriggerType == 2) return;
  // clear() deletes the actions the menu owns, so the connections of earlier popups do not pile
  // up.
  pmChTrigInfo->clear();
  auto resetEdge = [this] {
    Change([this] {
      R.DigitalEdgeType = kEdgeRising;
      // Resetting the edge sets a rising edge on channel id 1, which the number panel shows as
      // "2".
      R.EdgeChannel = 1;
    });
  };
  auto resetPattern = [this] {
    Change([this] { std::fill(std::begin(R.ChPattern), std::end(R.ChPattern), kLevelAny); });
  };
  auto after = [this] {
    // ConfigApplied is cleared and the data invalidated after each reset. The pictures and options
    // are then redrawn from the new settings.
    R.ConfigApplied = 0;
    InvalidateData();
    UpdateTriggerImages();
    UpdateOptionsColumn();
  };
  connect(pmChTrigInfo->addAction(QStringLiteral("Reset edge")), &QAction::triggered, this, [=] {
    resetEdge();
    after();
  });
  connect(pmChTrigInfo->addAction(QStringLiteral("Reset pattern")), &QAction::triggered, this, [=] {
    resetPattern();
    after();
  });
  connect(pmChTrigInfo->addAction(QStringLiteral("Reset edge and pattern")), &QAction::triggered,
          this, [=] {
            resetEdge();
            resetPattern();
            after();
          });
  pmChTrigInfo->popup(QCursor::pos());
}

// --- Row commands ---

void TfrmDigital::AfterRowsChanged() {
  // Every row command below ends here, so heights, panels, columns and the display are all
  // recomputed after each change of ChConfig.
  LayoutRows();
}

void TfrmDigital::HideRow(int index) {
  // Only plain channel rows can be hidden. Bus and member rows are ignored.
  if (index < 0 || index >= kChConfigCount || ChKind(R.ChConfig[index]) != kChChannel) return;
  HideChannel(R.ChConfig, ChId(R.ChConfig[index]));
  AfterRowsChanged();
}

void TfrmDigital::ShowAllRows() {
  ShowAllChannels(R.ChConfig, UsableChannels());
  AfterRowsChanged();
}

void TfrmDigital::ResetOrder() {
  ResetRowOrder(R.ChConfig);
  AfterRowsChanged();
}

void TfrmDigital::ToggleBus(int index) {
  // Works only on interpreter rows. The slot comes from the word's id minus kIntpIdBase.
  if (index < 0 || index >= kChConfigCount || ChKind(R.ChConfig[index]) != kChIntp) return;
  ToggleExpanded(R.ChConfig, ChId(R.ChConfig[index]) - kIntpIdBase);
  AfterRowsChanged();
}

void TfrmDigital::DragRow(int from, int to) {
  // Runs a whole drag in one call. A negative `to` counts as a drop off the panels, which restores
  // the order.
  StartDrag(from);
  DragOver(to);
  EndDrag(to >= 0);
}

void TfrmDigital::StartDrag(int index) {
  if (index < 0 || index >= kChConfigCount) return;
  // Every move during the drag is computed from this snapshot, not from the live array. Repeated
  // DragOver calls therefore replace the previous move instead of stacking on it.
  std::copy(std::begin(R.ChConfig), std::end(R.ChConfig), fDragSnapshot);
  fDragFrom = index;
  fDragWord = R.ChConfig[index];
  // EndDrag reads a fDragTarget of 0 as "no other row reached yet". An fDragOver of -1 means no
  // panel is highlighted.
  fDragTarget = 0;
  fDragOver = -1;
}

void TfrmDigital::DragOver(int index) {
  // Rows are found by their word value, here and in the lookups below. This relies on each word
  // appearing only once in ChConfig.
  if (fDragFrom < 0) return;
  if (index < 0 || index >= kChConfigCount || R.ChConfig[index] == fDragWord) {
    // Off the panels, or over the dragged row itself (where the last move put
    // it): the order stays; the panel left takes back its colour.
    if (index < 0 && fDragOver >= 0) Rows[fDragOver].No->SetColor(Rows[fDragOver].Name->Color());
    if (index < 0) fDragOver = -1;
    return;
  }
  // Staying over the same target does nothing, which avoids a relayout on every mouse move.
  if (index == fDragOver) return;
  const uint32_t target = R.ChConfig[index];
  // Bus members take no drop: their panels do not light up.
  const auto snapshotIndex = [this](uint32_t word) {
    const auto it = std::find(std::begin(fDragSnapshot), std::end(fDragSnapshot), word);
    return it == std::end(fDragSnapshot) ? -1 : static_cast<int>(it - std::begin(fDragSnapshot));
  };
  uint32_t out[kChConfigCount];
  if (ChKind(target) == kChMember ||
      !MoveRowBlock(fDragSnapshot, fDragFrom, snapshotIndex(target), out)) {
    if (fDragOver >= 0) Rows[fDragOver].No->SetColor(Rows[fDragOver].Name->Color());
    fDragOver = -1;
    return;
  }
  // The words rebuilt from the snapshot with the block at the target's place,
  // laid out at once; the target's panel (where it stands now) turns yellow.
  std::copy(out, out + kChConfigCount, R.ChConfig);
  fDragTarget = target;
  LayoutRows();
  // The target is looked up again after the layout, because the move may have shifted its
  // position. Its panel is then highlighted.
  const auto now = std::find(std::begin(R.ChConfig), std::end(R.ChConfig), target);
  fDragOver = static_cast<int>(now - std::begin(R.ChConfig));
  if (fDragOver < kChConfigCount) Rows[fDragOver].No->SetColor(0x00FFFF);
}

void TfrmDigital::EndDrag(bool onAPanel) {
  if (fDragFrom < 0) return;
  // Dropped nowhere, or without ever reaching another row: the order as it was.
  if (!onAPanel || fDragTarget == 0)
    std::copy(fDragSnapshot, fDragSnapshot + kChConfigCount, R.ChConfig);
  // The drag state is reset before the relayout, so a later DragOver without StartDrag returns at
  // once.
  fDragFrom = fDragOver = -1;
  fDragTarget = fDragWord = 0;
  AfterRowsChanged();
}

void TfrmDigital::ShowNumberMenu(int index) {
  if (index < 0 || index >= kChConfigCount) return;
  // The row is remembered in fMenuRow. "Hide channel" is offered only for plain channels, and
  // "Edit bus" only for interpreter rows, disabled while the form is locked.
  fMenuRow = index;
  const uint32_t w = R.ChConfig[index];
  pmChNumber->clear();
  if (ChKind(w) == kChChannel)
    connect(pmChNumber->addAction(QStringLiteral("Hide channel")), &QAction::triggered, this,
            [this, index] { HideRow(index); });
  connect(pmChNumber->addAction(QStringLiteral("Show all channels")), &QAction::triggered, this,
          [this] { ShowAllRows(); });
  connect(pmChNumber->addAction(QStringLiteral("Reset order")), &QAction::triggered, this,
          [this] { ResetOrder(); });
  if (ChKind(w) == kChIntp) {
    const int slot = ChId(w) - kIntpIdBase;
    QAction *edit = pmChNumber->addAction(QStringLiteral("Edit bus"));
    edit->setEnabled(!fLocked);
    connect(edit, &QAction::triggered, this, [this, slot] { OpenChannels(1, slot); });
  }
  pmChNumber->popup(QCursor::pos());
}

void TfrmDigital::RenameRow(int index) {
  // Reads the row's current name and colour into the input box. A missing interpreter, or a
  // channel id at or above kMaxChannels, opens no box.
  if (index < 0 || index >= kChConfigCount) return;
  const uint32_t w = R.ChConfig[index];
  const int id = ChId(w);
  QString name;
  uint32_t color = 0;
  if (ChKind(w) == kChIntp) {
    const int slot = id - kIntpIdBase;
    if (slot < 0 || slot >= kMaxInterpreters || !R.Interpreters[slot]) return;
    name = QString::fromLatin1(R.Interpreters[slot]->Name);
    color = R.Colors.DigitalIntp[slot];
  } else if (id < kMaxChannels) {
    name = QString::fromLatin1(R.ChName[id], qstrnlen(R.ChName[id], kChNameSize));
    color = R.Colors.DigitalCh[id];
  } else {
    return;
  }
  TfrmSimpleInput box(this);
  box.PrepareName(name, color);
  TFieldText *panel = Rows[index].Name;
  // The box opens right of the name panel. Cancelling leaves the name and colour unchanged.
  if (!box.Execute(panel->mapToGlobal(QPoint(panel->width() + 2, 0)))) return;
  SetRowName(index, box.Name(), box.Color());
}

void TfrmDigital::SetRowName(int index, const QString &name, uint32_t color) {
  if (index < 0 || index >= kChConfigCount) return;
  const uint32_t w = R.ChConfig[index];
  const int id = ChId(w);
  // The name is cut to kChNameSize-1 characters before the Latin-1 conversion.
  const QByteArray latin = name.left(kChNameSize - 1).toLatin1();
  if (ChKind(w) == kChIntp) {
    const int slot = id - kIntpIdBase;
    if (slot < 0 || slot >= kMaxInterpreters || !R.Interpreters[slot]) return;
    TIntpDef &def = *R.Interpreters[slot];
    // The buffer is zeroed first, so the shorter copied name always ends in a zero byte.
    std::fill(std::begin(def.Name), std::end(def.Name), '\0');
    std::copy_n(latin.constData(), std::min<qsizetype>(latin.size(), kChNameSize), def.Name);
    R.Colors.DigitalIntp[slot] = color;
  } else if (id < kMaxChannels) {
    std::fill(std::begin(R.ChName[id]), std::end(R.ChName[id]), '\0');
    std::copy_n(latin.constData(), std::min<qsizetype>(latin.size(), kChNameSize - 1),
                R.ChName[id]);
    R.Colors.DigitalCh[id] = color;
  } else {
    return;
  }
  // BindDisplay passes the new colours to the display. UpdateChannelNames redraws the captions.
  BindDisplay();
  UpdateChannelNames();
}
