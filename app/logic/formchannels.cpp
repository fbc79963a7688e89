/*
 * Edits working copies of the record's channel words, interpreters, channel names and colours, and
 * state definitions in a three-tab dialog, and writes them back only in accept. Prepare fills the
 * Work* members from the record and refreshes each page. The buttons, menus and event filter then
 * change only those copies and the widgets that show them. Execute runs Prepare and the modal
 * loop, then drops the interpreter copies. accept insists on at least one visible channel, folds
 * the check boxes into the words' hidden flags, copies names, colours, interpreters and the state
 * table into the record, and calls Applied.
 */
#include "formchannels.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "dialoghooks.h"
#include "edges.h"
#include "forminterpreter.h"
#include "formsimpleinput.h"
#include "labelex.h"
#include "panelex.h"
#include "rows.h"
#include "scopewidgets.h" // ContrastColor
#include "statedefs.h"
#include "tabcontrolex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

namespace {

// Fixed dialog size; kRowPitch is the vertical distance between channel rows on the first tab.
constexpr int kW = 540, kH = 500;
constexpr int kRowPitch = 21;
// The interpreter table's first cell keeps its slot under this role; SelectedSlot reads it back,
// so a row's position need not match its slot.
constexpr int kSlotRole = Qt::UserRole;

// Each page is appended to the stack. The constructor's call order therefore fixes the page
// indices 0, 1 and 2 that ShowTab shares with the tab control.
TPanelEx *Page(QStackedWidget *pages) {
  auto *p = new TPanelEx;
  p->SetFaceColor(kPanelColor);
  p->SetBorderColor(0);
  p->SetBorderOpen(TPanelEx::boTop);
  pages->addWidget(p);
  return p;
}

// Sets only the Base colour, the background of editable fields, and returns the widget so it can
// wrap a new.
template <typename W> W *Field(W *w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, FromBGR(kFieldColor));
  w->setPalette(pal);
  return w;
}

TLabelEx *Label(QWidget *parent, const QString &text, QRect geometry) {
  auto *l = new TLabelEx(text, parent);
  l->setGeometry(geometry);
  return l;
}

TBitmapButton *Button(QWidget *parent, const QString &caption, QRect geometry) {
  auto *b = new TBitmapButton(caption, parent);
  b->setGeometry(geometry);
  b->SetBorderColor(kFrameDark);
  b->SetBorderOver(0xFFFFFF);
  return b;
}

// A text field that reads as a clickable setting: bevelled, hand cursor.
TLabelEx *Clickable(QWidget *parent, QRect geometry) {
  auto *l = new TLabelEx(parent);
  l->setGeometry(geometry);
  l->SetTransparent(false);
  l->SetColor(kFieldColor);
  l->SetAlignment(Qt::AlignCenter);
  l->setCursor(Qt::PointingHandCursor);
  return l;
}

// Reads up to the first NUL, or all size bytes when there is none, so a name that fills its whole
// buffer is still read within bounds.
QString Latin1(const char *text, size_t size) {
  return QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, size)));
}

// Zero-fills the buffer and then copies at most size - 1 bytes, so the result always ends in NUL;
// size must be at least 1. Example: size 16 with a 20-character name stores 15 characters and a
// zero. toLatin1 decides what becomes of characters outside Latin-1.
void CopyName(char *to, size_t size, const QString &name) {
  const QByteArray latin = name.toLatin1();
  std::memset(to, 0, size);
  std::memcpy(to, latin.constData(), std::min<size_t>(static_cast<size_t>(latin.size()), size - 1));
}

// Any mode other than decimal or ASCII reads as hexadecimal.
const char *DispModeText(uint8_t mode) {
  switch (mode) {
  case kDispDecimal:
    return "Decimal";
  case kDispAscii:
    return "ASCII";
  default:
    return "Hexadecimal";
  }
}

} // namespace

TfrmChannels::TfrmChannels(TVELK &record, QWidget *parent) : TFrameDialog(parent), R(record) {
  SetCaption(QStringLiteral("Channels"));
  Frame()->SetButtonCorner(25);
  setFixedSize(kW, kH);
  TPanelEx *panel = Content();

  tceTabs = new TTabControlEx(panel);
  tceTabs->setGeometry(8, 8, kW - 20, 22);
  tceTabs->SetTabColor(kPanelColor);
  tceTabs->SetTabColorU(Dark3D(kPanelColor));
  tceTabs->SetBorderColor(0);
  QFont bold = tceTabs->font();
  bold.setBold(true);
  tceTabs->SetFont(bold);
  Pages = new QStackedWidget(panel);
  Pages->setGeometry(8, 30, kW - 20, kH - 18 - 30 - 50);
  // The tab bar and the stack are kept in step only through ShowTab.
  connect(tceTabs, &TTabControlEx::changed, this, [this](int tab) { ShowTab(tab); });

  // These calls must stay in the order of the tab captions set in Prepare: channels, interpreters,
  // states.
  BuildChannelsPage(Page(Pages));
  BuildInterpretersPage(Page(Pages));
  BuildStatesPage(Page(Pages));

  // OK runs the overridden accept, which can refuse and keep the dialog open; Cancel rejects at
  // once, so no working copy reaches the record.
  bOK = Button(panel, QStringLiteral("OK"), {kW / 2 - 80, kH - 18 - 40, 75, 25});
  bCancel = Button(panel, QStringLiteral("Cancel"), {kW / 2 + 5, kH - 18 - 40, 75, 25});
  connect(bOK, &TBitmapButton::clicked, this, &TfrmChannels::accept);
  connect(bCancel, &TBitmapButton::clicked, this, &QDialog::reject);
  Frame()->CloseButton()->setToolTip(QStringLiteral("Close"));
}

// --- Building ---

void TfrmChannels::BuildChannelsPage(TPanelEx *page) {
  // A single menu serves every channel number; it is cleared and rebuilt on each click so its
  // action holds the clicked channel.
  pmChannel = new QMenu(this);
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    TChannelRow &row = ChRows[ch];
    // Two columns of 16 rows: channel index 16 (shown as 17) sits at x 266, y 8, and index 15 at x
    // 10, y 323.
    const int x = 10 + (ch / 16) * 256, y = 8 + (ch % 16) * kRowPitch;
    row.stChNumber = Clickable(page, {x, y, 24, 19});
    row.stChNumber->SetCaption(QString::number(ch + 1));
    row.stChNumber->setToolTip(QStringLiteral("Click for the channel's menu"));
    row.sChColor = new TPanelEx(page);
    row.sChColor->setGeometry(x + 27, y + 2, 16, 15);
    row.sChColor->setCursor(Qt::PointingHandCursor);
    row.sChColor->setToolTip(QStringLiteral("Click to change the colour"));
    row.cbChVisible = new QCheckBox(page);
    row.cbChVisible->setGeometry(x + 48, y, 18, 19);
    row.cbChVisible->setToolTip(QStringLiteral("Channel visible/hidden"));
    row.eChName = Field(new QLineEdit(page));
    row.eChName->setGeometry(x + 68, y, 140, 19);
    // One byte less than the buffer, which leaves room for the NUL that CopyName writes.
    row.eChName->setMaxLength(kChNameSize - 1);
    row.eChName->setValidator(new TNameValidator(row.eChName));
    row.eChName->setToolTip(QStringLiteral("Name of the channel"));
    row.stChInBus = new TLabelEx(page);
    row.stChInBus->setGeometry(x + 212, y, 28, 19);
    row.stChInBus->SetAlignment(Qt::AlignCenter);
    QFont f = row.stChInBus->font();
    f.setBold(true);
    row.stChInBus->setFont(f);
    connect(row.stChNumber, &TLabelEx::clicked, this, [this, ch] {
      pmChannel->clear();
      connect(pmChannel->addAction(QStringLiteral("Reset name and color")), &QAction::triggered,
              this, [this, ch] { ResetChannel(ch); });
      TLabelEx *n = ChRows[ch].stChNumber;
      pmChannel->popup(n->mapToGlobal(QPoint(0, n->height())));
    });
    connect(row.sChColor, &TPanelEx::clicked, this, [this, ch] { ChangeColor(ch); });
    row.eChName->installEventFilter(this);
    // WorkNames follows every edit, so accept and DetailsText see names without reading the
    // fields.
    connect(row.eChName, &QLineEdit::textChanged, this,
            [this, ch](const QString &text) { WorkNames[ch] = text; });
  }
  // The group buttons sit 10 pixels below the 16th row.
  const int y = 8 + 16 * kRowPitch + 10;
  cbChannelsSel = Field(new QComboBox(page));
  cbChannelsSel->setGeometry(10, y, 110, 24);
  // currentIndex goes to GroupRange as a group number, so these entries must stay in the order of
  // the gr values, with "All" as the default case.
  cbChannelsSel->addItems({QStringLiteral("All"), QStringLiteral("1st half"),
                           QStringLiteral("2nd half"), QStringLiteral("1st quarter"),
                           QStringLiteral("2nd quarter"), QStringLiteral("3rd quarter"),
                           QStringLiteral("4th quarter")});
  bVisible = Button(page, QStringLiteral("Visible"), {128, y, 70, 24});
  bHidden = Button(page, QStringLiteral("Hidden"), {202, y, 70, 24});
  bInvert = Button(page, QStringLiteral("Invert"), {296, y, 70, 24});
  bReset = Button(page, QStringLiteral("Reset"), {370, y, 70, 24});
  connect(bVisible, &TBitmapButton::clicked, this, [this] { SetGroupVisible(true); });
  connect(bHidden, &TBitmapButton::clicked, this, [this] { SetGroupVisible(false); });
  connect(bInvert, &TBitmapButton::clicked, this, &TfrmChannels::InvertBoxes);
  connect(bReset, &TBitmapButton::clicked, this, &TfrmChannels::ResetChannels);
}

void TfrmChannels::BuildInterpretersPage(TPanelEx *page) {
  // Leaves 8-pixel margins and a 34-pixel strip for the Add, Edit and Delete buttons below the
  // table and the details.
  const int h = Pages->height() - 16 - 34;
  sgInterpreters = Field(new QTableWidget(0, 3, page));
  sgInterpreters->setGeometry(10, 8, 254, h);
  sgInterpreters->setHorizontalHeaderLabels(
      {QString(), QStringLiteral(" Name"), QStringLiteral(" Type")});
  sgInterpreters->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  sgInterpreters->verticalHeader()->hide();
  sgInterpreters->setColumnWidth(0, 20);
  sgInterpreters->setColumnWidth(1, 160);
  sgInterpreters->setColumnWidth(2, 68);
  sgInterpreters->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgInterpreters->setSelectionMode(QAbstractItemView::SingleSelection);
  sgInterpreters->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgInterpreters->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Any change of the current row shows that slot's details; RefreshInterpreters blocks this
  // signal and sets the details itself.
  connect(sgInterpreters, &QTableWidget::currentCellChanged, this,
          [this] { mDetails->setPlainText(DetailsText(SelectedSlot())); });
  connect(sgInterpreters, &QTableWidget::cellDoubleClicked, this, [this] { EditInterpreter(); });

  mDetails = Field(new QPlainTextEdit(page));
  mDetails->setGeometry(272, 8, Pages->width() - 282, h);
  mDetails->setReadOnly(true);
  mDetails->setTabStopDistance(70);

  const int y = 8 + h + 8;
  bIntpAdd = Button(page, QStringLiteral("Add"), {10, y, 78, 24});
  bIntpEdit = Button(page, QStringLiteral("Edit"), {94, y, 78, 24});
  bIntpDelete = Button(page, QStringLiteral("Delete"), {178, y, 78, 24});
  connect(bIntpAdd, &TBitmapButton::clicked, this, &TfrmChannels::AddInterpreter);
  connect(bIntpEdit, &TBitmapButton::clicked, this, &TfrmChannels::EditInterpreter);
  connect(bIntpDelete, &TBitmapButton::clicked, this, &TfrmChannels::DeleteInterpreter);
}

void TfrmChannels::BuildStatesPage(TPanelEx *page) {
  const int h = Pages->height() - 16;
  // Row i of this list always shows WorkStates[i]; the selection handler, DeleteState and
  // ReplaceState depend on that match.
  lvStateDefs = Field(new QTreeWidget(page));
  lvStateDefs->setGeometry(10, 8, 230, h);
  lvStateDefs->setColumnCount(2);
  lvStateDefs->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name")});
  lvStateDefs->setColumnWidth(0, 90);
  lvStateDefs->setRootIsDecorated(false);
  lvStateDefs->setUniformRowHeights(true);
  lvStateDefs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Copies the chosen state into the entry fields, with the code written in the current number
  // system, so it can be edited and put back with Replace.
  connect(lvStateDefs, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
    if (!item) return;
    const int i = lvStateDefs->indexOfTopLevelItem(item);
    if (i < 0 || i >= static_cast<int>(WorkStates.size())) return;
    eEnterCode->setText(CodeText(WorkStates[i].Value));
    eEnterName->setText(Latin1(WorkStates[i].Name, sizeof WorkStates[i].Name));
  });

  const int x = 252, w = Pages->width() - x - 10;
  Label(page, QStringLiteral("Code"), {x, 8, 60, 18});
  eEnterCode = Field(new QLineEdit(page));
  eEnterCode->setGeometry(x, 26, w - 26, 22);
  pStateNumSystem = Clickable(page, {x + w - 22, 26, 22, 22});
  QFont bold = pStateNumSystem->font();
  bold.setBold(true);
  pStateNumSystem->setFont(bold);
  pmNumSystem = new QMenu(this);
  // The menu index is passed to SetNumSystem as is, so this order must match nsHex, nsDecimal,
  // nsBinary and the radix tables that use them as indices.
  const char *systems[] = {"Hexadecimal", "Decimal", "Binary"};
  for (int s = 0; s < 3; ++s)
    connect(pmNumSystem->addAction(QString::fromLatin1(systems[s])), &QAction::triggered, this,
            [this, s] { SetNumSystem(s); });
  connect(pStateNumSystem, &TLabelEx::clicked, this, [this] {
    pmNumSystem->popup(pStateNumSystem->mapToGlobal(QPoint(0, pStateNumSystem->height())));
  });

  Label(page, QStringLiteral("Name"), {x, 52, 60, 18});
  eEnterName = Field(new QLineEdit(page));
  eEnterName->setGeometry(x, 70, w, 22);
  eEnterName->setMaxLength(kChNameSize);
  eEnterCode->installEventFilter(this);
  eEnterName->installEventFilter(this);
  eEnterName->setValidator(new TNameValidator(eEnterName, kChNameSize, true));

  const int bw = (w - 6) / 2;
  bStateAdd = Button(page, QStringLiteral("Add"), {x, 100, bw, 24});
  bStateUpdate = Button(page, QStringLiteral("Replace"), {x + bw + 6, 100, bw, 24});
  bStateDelete = Button(page, QStringLiteral("Delete"), {x, 130, bw, 24});
  bSort = Button(page, QStringLiteral("Sort"), {x + bw + 6, 130, bw, 24});
  bClera = Button(page, QStringLiteral("Clear"), {x, 160, bw, 24});
  connect(bStateAdd, &TBitmapButton::clicked, this, &TfrmChannels::AddState);
  connect(bStateUpdate, &TBitmapButton::clicked, this, &TfrmChannels::ReplaceState);
  connect(bStateDelete, &TBitmapButton::clicked, this, &TfrmChannels::DeleteState);
  connect(bSort, &TBitmapButton::clicked, this, &TfrmChannels::SortStates);
  connect(bClera, &TBitmapButton::clicked, this, &TfrmChannels::ClearStates);

  Label(page, QStringLiteral("Name for other values:"), {x, 196, w, 18});
  eOthersName = Field(new QLineEdit(page));
  eOthersName->setGeometry(x, 214, w, 22);
  eOthersName->setMaxLength(kStateTitleMax);
  // The name is read back as one word: a space becomes "_" as in the names.
  eOthersName->setValidator(new TNameValidator(eOthersName, kStateTitleMax, true));

  Label(page, QStringLiteral("Apply to bus:"), {x, 246, w, 18});
  stStateToBus = Clickable(page, {x, 264, w, 22});
  stStateToBus->setToolTip(QStringLiteral("Click to choose the bus"));
  pmStateToBus = new QMenu(this);
  // Rebuilt on every click from the current WorkIntp, so only interpreters of bus type that exist
  // at that moment are listed, after "None".
  connect(stStateToBus, &TLabelEx::clicked, this, [this] {
    pmStateToBus->clear();
    connect(pmStateToBus->addAction(QStringLiteral("None")), &QAction::triggered, this,
            [this] { ChooseStateBus(-1); });
    pmStateToBus->addSeparator();
    for (int s : DefinedInterpreterSlots(WorkIntp))
      if (WorkIntp[s]->Type == kIntpBus)
        connect(pmStateToBus->addAction(BusName(s)), &QAction::triggered, this,
                [this, s] { ChooseStateBus(s); });
    pmStateToBus->popup(stStateToBus->mapToGlobal(QPoint(0, stStateToBus->height())));
  });

  Label(page, QStringLiteral("File name:"), {x, 296, w, 18});
  stFileName = new TLabelEx(page);
  stFileName->setGeometry(x, 314, w, 20);
  bLoad = Button(page, QStringLiteral("Load"), {x, h - 24 + 8, bw, 24});
  bSave = Button(page, QStringLiteral("Save"), {x + bw + 6, h - 24 + 8, bw, 24});
  connect(bLoad, &TBitmapButton::clicked, this, &TfrmChannels::LoadStates);
  connect(bSave, &TBitmapButton::clicked, this, &TfrmChannels::SaveStates);
}

// --- Opening ---

bool TfrmChannels::InterpretersOffered() const {
  // For model codes 2 and 3, with a GetClockItems callback and a sampling rate in 0..255, the tabs
  // are offered unless the callback returns 2 for 0x1000 plus the rate. In every other case they
  // are offered.
  const bool limited = R.ModelCode == 2 || R.ModelCode == 3;
  if (!limited || !R.Lib.GetClockItems || R.SamplingRate < 0 || R.SamplingRate >= 0x100)
    return true;
  return R.Lib.GetClockItems(0x1000 + R.SamplingRate) != 2;
}

int TfrmChannels::UsableCount() const {
  // The clamp keeps every loop over ChRows inside its kMaxChannels rows whatever
  // LogicUsableChannels returns.
  return std::clamp(LogicUsableChannels(R), 0, kMaxChannels);
}

void TfrmChannels::Prepare(int tab, int slot) {
  // From here on the dialog changes only these copies; the record is written only in accept.
  std::copy(std::begin(R.ChConfig), std::end(R.ChConfig), WorkConfig);
  WorkIntp = CopyInterpreters(R.Interpreters);
  for (int ch = 0; ch < kMaxChannels; ++ch)
    WorkNames[ch] = Latin1(R.ChName[ch], kChNameSize).left(kChNameSize - 1);
  std::copy(std::begin(R.Colors.DigitalCh), std::end(R.Colors.DigitalCh), WorkChColors);
  std::copy(std::begin(R.Colors.DigitalIntp), std::end(R.Colors.DigitalIntp), WorkIntpColors);
  WorkStateIntp = R.StateDefIntp;
  WorkStates = R.StateDefs;
  WorkStateFile = R.StateDefFile;
  WorkStateFileType = R.StateDefFileType;
  NumSystem = nsHex;

  const bool offered = InterpretersOffered();
  // Without interpreters the two other tabs read "-", and the dialog opens on the channels tab
  // whatever was asked.
  tceTabs->SetTabs({QStringLiteral("Channels"),
                    offered ? QStringLiteral("Interpreters") : QStringLiteral("-"),
                    offered ? QStringLiteral("State analysis") : QStringLiteral("-")});
  // true takes every check box from the words' hidden flags, dropping box states left from an
  // earlier opening.
  RefreshChannelRows(true);
  RefreshInterpreters(slot);
  eOthersName->setText(R.StateDefTitle.left(kStateTitleMax));
  // The code field is emptied first, so SetNumSystem finds no value to convert and leaves it
  // blank.
  eEnterCode->clear();
  eEnterName->clear();
  SetNumSystem(nsHex);
  RefreshStates();
  ShowTab(offered && tab >= 0 && tab <= 2 ? tab : tabChannels);
}

bool TfrmChannels::Execute(int tab, int slot) {
  Prepare(tab, slot);
  const bool ok = ExecDialog(*this) == QDialog::Accepted;
  WorkIntp = TIntpDefs(); // the copies are freed when the dialog closes
  return ok;
}

void TfrmChannels::ShowTab(int tab) {
  tceTabs->SetActive(tab);
  Pages->setCurrentIndex(tab);
}

// --- Channels tab ---

void TfrmChannels::RefreshChannelRows(bool fromConfig) {
  // Rows at or above the usable count are hidden. A channel owned by a defined interpreter shows
  // the tag "I" plus the slot number, and its box is checked and locked. Every other channel's box
  // is enabled.
  const int usable = UsableCount();
  const TChConfigView cfg(WorkConfig, kChConfigCount);
  // The interpreter each channel belongs to, -1 none.
  int owner[kMaxChannels];
  std::fill(std::begin(owner), std::end(owner), -1);
  bool hidden[kMaxChannels] = {};
  // A channel listed under two interpreters ends up with the later slot as its owner.
  for (int s : DefinedInterpreterSlots(WorkIntp))
    for (int c : InterpreterMembers(cfg, s))
      if (c >= 0 && c < kMaxChannels) owner[c] = s;
  for (uint32_t w : WorkConfig)
    if (ChKind(w) == kChChannel && ChId(w) < kMaxChannels) hidden[ChId(w)] = w & kChHidden;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    TChannelRow &row = ChRows[ch];
    const bool shown = ch < usable;
    for (QWidget *w : {static_cast<QWidget *>(row.stChNumber), static_cast<QWidget *>(row.sChColor),
                       static_cast<QWidget *>(row.cbChVisible), static_cast<QWidget *>(row.eChName),
                       static_cast<QWidget *>(row.stChInBus)})
      w->setVisible(shown);
    row.sChColor->SetFaceColor(WorkChColors[ch]);
    row.sChColor->SetBorderColor(ContrastColor(WorkChColors[ch]));
    {
      // The blocker keeps this setText from going through the textChanged handler while the row is
      // refreshed.
      const QSignalBlocker block(row.eChName);
      row.eChName->setText(WorkNames[ch]);
    }
    const int s = owner[ch];
    if (s >= 0) {
      row.stChInBus->SetCaption(QStringLiteral("I%1").arg(s + 1));
      row.stChInBus->setToolTip(QStringLiteral("Channel assigned to interpreter '") +
                                Latin1(WorkIntp[s]->Name, sizeof WorkIntp[s]->Name) +
                                QLatin1Char('\''));
      // Locked and checked, so accept clears kChHidden on these member words and the bus's
      // channels end up visible.
      row.cbChVisible->setChecked(true);
      row.cbChVisible->setEnabled(false);
    } else {
      row.stChInBus->SetCaption(QString());
      row.stChInBus->setToolTip(QString());
      // Boxes the user may have changed keep their state; a channel that was a
      // member until now shows its word's flag.
      if (fromConfig || !row.cbChVisible->isEnabled()) row.cbChVisible->setChecked(!hidden[ch]);
      row.cbChVisible->setEnabled(true);
    }
  }
}

std::pair<int, int> TfrmChannels::GroupRange(int group) const {
  // Groups are cut from the record's digital channel count, not the usable count. Example: 10
  // channels give halves 0-5 and 5-10 and quarters 0-2, 2-5, 5-7 and 7-10. Neighbouring ranges
  // share the same expression, so no channel falls in two of them or between them.
  const int n = std::clamp(R.DigitalChannelCount, 0, kMaxChannels);
  switch (group) {
  case grHalf1:
    return {0, n / 2};
  case grHalf2:
    return {n / 2, n};
  case grQuarter1:
    return {0, n / 4};
  case grQuarter2:
    return {n / 4, n / 2};
  case grQuarter3:
    return {n / 2, 3 * n / 4};
  case grQuarter4:
    return {3 * n / 4, n};
  default:
    return {0, n};
  }
}

void TfrmChannels::SetGroupVisible(bool visible) {
  const auto [first, end] = GroupRange(cbChannelsSel->currentIndex());
  // Locked boxes of interpreter members are left as they are.
  for (int ch = first; ch < end; ++ch)
    if (ChRows[ch].cbChVisible->isEnabled()) ChRows[ch].cbChVisible->setChecked(visible);
}

void TfrmChannels::InvertBoxes() {
  for (TChannelRow &row : ChRows)
    if (row.cbChVisible->isEnabled()) row.cbChVisible->setChecked(!row.cbChVisible->isChecked());
}

void TfrmChannels::ResetChannel(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  // Channel numbers start at 1 in the name, so index 0 becomes "Channel 1", with colour 0.
  WorkNames[channel] = QStringLiteral("Channel %1").arg(channel + 1);
  WorkChColors[channel] = 0;
  TChannelRow &row = ChRows[channel];
  // setText goes through textChanged, which stores the same name in WorkNames again.
  row.eChName->setText(WorkNames[channel]);
  row.sChColor->SetFaceColor(0);
  row.sChColor->SetBorderColor(ContrastColor(0));
}

// Resets only usable channels, and re-checks their boxes unless they are locked as members.
void TfrmChannels::ResetChannels() {
  for (int ch = 0; ch < UsableCount(); ++ch) {
    ResetChannel(ch);
    if (ChRows[ch].cbChVisible->isEnabled()) ChRows[ch].cbChVisible->setChecked(true);
  }
}

void TfrmChannels::ChangeColor(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  uint32_t c = WorkChColors[channel];
  // A cancelled colour dialog leaves the colour and the swatch as they were.
  if (!ColorDlg(this, c)) return;
  WorkChColors[channel] = c;
  ChRows[channel].sChColor->SetFaceColor(c);
  ChRows[channel].sChColor->SetBorderColor(ContrastColor(c));
}

// --- Interpreters tab ---

QString TfrmChannels::BusName(int slot) const {
  // "None" for -1, for an out-of-range slot and for an empty one; the state tab's bus caption uses
  // it for "no bus".
  if (slot < 0 || slot >= kMaxInterpreters || !WorkIntp[slot]) return QStringLiteral("None");
  return Latin1(WorkIntp[slot]->Name, sizeof WorkIntp[slot]->Name);
}

void TfrmChannels::RefreshInterpreters(int selectSlot) {
  // Read before the table is cleared, so the old selection can be found again by slot.
  const int before = SelectedSlot();
  const std::vector<int> defined = DefinedInterpreterSlots(WorkIntp);
  const QSignalBlocker block(sgInterpreters);
  sgInterpreters->clearContents();
  sgInterpreters->setRowCount(static_cast<int>(defined.size()));
  int current = -1;
  for (int row = 0; row < static_cast<int>(defined.size()); ++row) {
    const int s = defined[row];
    auto *number = new QTableWidgetItem(QString::number(s + 1));
    number->setData(kSlotRole, s);
    sgInterpreters->setItem(row, 0, number);
    sgInterpreters->setItem(row, 1, new QTableWidgetItem(BusName(s)));
    sgInterpreters->setItem(row, 2,
                            new QTableWidgetItem(WorkIntp[s]->Type == kIntpRS232
                                                     ? QStringLiteral("RS-232")
                                                     : QStringLiteral("BUS")));
    // The requested slot wins over the earlier selection; with neither found, the first row is
    // made current.
    if (s == selectSlot || (current < 0 && s == before)) current = row;
  }
  sgInterpreters->setEnabled(!defined.empty());
  if (!defined.empty()) sgInterpreters->setCurrentCell(std::max(current, 0), 1);
  bIntpEdit->setEnabled(!defined.empty());
  bIntpDelete->setEnabled(!defined.empty());
  // Needed because the blocker kept currentCellChanged from updating the details.
  mDetails->setPlainText(DetailsText(SelectedSlot()));
}

int TfrmChannels::SelectedSlot() const {
  const int row = sgInterpreters->currentRow();
  if (row < 0 || row >= sgInterpreters->rowCount() || !sgInterpreters->item(row, 0)) return -1;
  const int s = sgInterpreters->item(row, 0)->data(kSlotRole).toInt();
  // -1 as well when the row's slot no longer holds an interpreter.
  return s >= 0 && s < kMaxInterpreters && WorkIntp[s] ? s : -1;
}

QString TfrmChannels::DetailsText(int slot) const {
  if (slot < 0 || slot >= kMaxInterpreters || !WorkIntp[slot]) return {};
  const TIntpDef &d = *WorkIntp[slot];
  const TChConfigView cfg(WorkConfig, kChConfigCount);
  const std::vector<int> members = InterpreterMembers(cfg, slot);
  // Shows the channel number from 1 together with its working name, so names typed but not yet
  // accepted appear.
  auto channel = [this](int c) {
    return QStringLiteral("(%1) %2").arg(c + 1).arg(c >= 0 && c < kMaxChannels ? WorkNames[c]
                                                                               : QString());
  };
  QStringList lines;
  lines << QStringLiteral("Name:\t") + BusName(slot);
  if (d.Type == kIntpRS232) {
    const TRS232Params &p = d.RS232;
    static const char *kStop[] = {"1", "1.5", "2"};
    static const char *kParity[] = {"none", "even", "odd", "mark", "space"};
    // An RS-232 interpreter's channel is its first member. Stop-bit and parity values are clamped
    // into the ranges of their text tables.
    lines << QStringLiteral("Type:\tRS232") << QStringLiteral("Parameters:")
          << QStringLiteral("\tChannel:\t") + (members.empty() ? QString() : channel(members[0]))
          << QStringLiteral("\tBaud rate:\t%1 bits/s").arg(p.BaudRate)
          << QStringLiteral("\tData bits:\t%1").arg(p.DataBits)
          << QStringLiteral("\tStop bits:\t") + QLatin1String(kStop[std::clamp(p.StopBits, 0, 2)])
          << QStringLiteral("\tParity:  \t") + QLatin1String(kParity[std::clamp(p.Parity, 0, 4)]);
  } else {
    lines << QStringLiteral("Type:\tBus")
          << QStringLiteral("Width:\t%1 channels").arg(InterpreterWidth(cfg, slot))
          << QStringLiteral("Channels (LSB first):");
    for (int c : members)
      lines << QStringLiteral("\t") + channel(c);
  }
  lines << QString()
        << QStringLiteral("Display mode:\t") + QLatin1String(DispModeText(d.DispMode()));
  return lines.join(QLatin1Char('\n'));
}

void TfrmChannels::AddInterpreter() {
  if (FirstFreeInterpreterSlot(WorkIntp) < 0) {
    MessageDlg(this, 0, QStringLiteral("Could not add more interpreters."),
               QStringLiteral("Error"));
    return;
  }
  // The editor is given WorkConfig and WorkIntp directly, so what it changes stays in the working
  // copies. A negative result returns with no refresh.
  TfrmInterpreter editor(TChConfigSpan(WorkConfig, kChConfigCount), WorkIntp, WorkNames, this);
  const int slot = editor.Execute(-1);
  if (slot < 0) return;
  RefreshInterpreters(slot);
  // false keeps the boxes the user changed and resets only channels that have just stopped being
  // members.
  RefreshChannelRows(false);
}

void TfrmChannels::EditInterpreter() {
  const int slot = SelectedSlot();
  if (slot < 0) return;
  TfrmInterpreter editor(TChConfigSpan(WorkConfig, kChConfigCount), WorkIntp, WorkNames, this);
  if (editor.Execute(slot) < 0) return;
  RefreshInterpreters(slot);
  RefreshChannelRows(false);
  // The state tab's bus caption shows the interpreter's name, which an edit can change.
  RefreshStateFields();
}

void TfrmChannels::DeleteInterpreter() {
  const int slot = SelectedSlot();
  if (slot < 0) return;
  // The global DeleteInterpreter works on the working copies; if it fails, nothing is refreshed.
  if (!::DeleteInterpreter(TChConfigSpan(WorkConfig, kChConfigCount), WorkIntp, slot)) return;
  // The state table names values of a bus that is gone: it applies to none.
  if (WorkStateIntp == slot) WorkStateIntp = -1;
  RefreshInterpreters();
  RefreshChannelRows(false);
  RefreshStateFields();
}

// --- State tab ---

QString TfrmChannels::CodeText(int value) const {
  // Hexadecimal uses 4 upper-case digits and binary 16 digits, both zero-padded: 10 gives "000A"
  // or "0000000000001010", and "10" in decimal.
  switch (NumSystem) {
  case nsDecimal:
    return QString::number(value);
  case nsBinary:
    return QStringLiteral("%1").arg(value, 16, 2, QLatin1Char('0'));
  default:
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
  }
}

void TfrmChannels::SetCodeValidator() {
  // Indexed by NumSystem. 65535 takes 4 hex, 5 decimal or 16 binary digits, and the validator caps
  // every system at 0xFFFF.
  static const int kRadix[] = {16, 10, 2};
  static const int kDigits[] = {4, 5, 16};
  const int radix = kRadix[NumSystem], digits = kDigits[NumSystem];
  // The old validator is deleted before the new one is set, so switching systems does not pile
  // validators onto the field.
  delete eEnterCode->validator();
  eEnterCode->setValidator(new TDigitsValidator(radix, digits, 0xFFFF, eEnterCode));
  eEnterCode->setMaxLength(digits);
}

int TfrmChannels::CodeValue() const {
  static const int kRadix[] = {16, 10, 2};
  bool ok = false;
  const int v = eEnterCode->text().toInt(&ok, kRadix[NumSystem]);
  // -1 stands for an empty or unreadable field.
  return ok ? v : -1;
}

void TfrmChannels::SetNumSystem(int system) {
  if (system < nsHex || system > nsBinary) return;
  // The value is read in the old system before the switch, then written in the new one. Example:
  // "00FF" in hexadecimal becomes "255" in decimal.
  const int value = CodeValue();
  NumSystem = system;
  SetCodeValidator();
  eEnterCode->setText(value >= 0 ? CodeText(value) : QString());
  static const char *kLetter[] = {"h", "d", "b"};
  static const char *kHint[] = {"Hexadecimal", "Decimal", "Binary"};
  pStateNumSystem->SetCaption(QLatin1String(kLetter[system]));
  pStateNumSystem->setToolTip(QLatin1String(kHint[system]));
  // The list is rebuilt so its codes also follow the new system.
  RefreshStates();
}

void TfrmChannels::RefreshStates() {
  lvStateDefs->clear();
  QList<QTreeWidgetItem *> items;
  items.reserve(static_cast<qsizetype>(WorkStates.size()));
  for (const TStateDef &d : WorkStates)
    items << new QTreeWidgetItem({CodeText(d.Value), Latin1(d.Name, sizeof d.Name)});
  lvStateDefs->addTopLevelItems(items);
  RefreshStateFields();
}

void TfrmChannels::RefreshStateFields() {
  stStateToBus->SetCaption(BusName(WorkStateIntp));
  const QString file = WorkStateFile.isEmpty()
                           ? QStringLiteral("None")
                           : stFileName->fontMetrics().elidedText(WorkStateFile, Qt::ElideMiddle,
                                                                  stFileName->width());
  stFileName->SetCaption(file);
  stFileName->setToolTip(WorkStateFile);
}

void TfrmChannels::AddState() {
  const QString name = eEnterName->text();
  if (eEnterCode->text().isEmpty() || name.isEmpty()) return;
  const int value = CodeValue();
  if (value < 0 || value > 0xFFFF) {
    MessageDlg(this, 0, QStringLiteral("State code to large."), QStringLiteral("Error"));
    return;
  }
  // Codes are unique in the table; a duplicate is refused rather than replaced, and Replace is the
  // way to change one.
  if (std::any_of(WorkStates.begin(), WorkStates.end(),
                  [value](const TStateDef &d) { return d.Value == value; })) {
    MessageDlg(this, 0, QStringLiteral("State already defined."), QStringLiteral("Error"));
    return;
  }
  TStateDef def;
  def.Value = value;
  // kStateNameMax + 1 bytes means at most kStateNameMax characters, which is why the new row shows
  // the name cut to that length.
  CopyName(def.Name, kStateNameMax + 1, name);
  WorkStates.push_back(def);
  // One row more, not the whole list again (a table can hold 65536).
  lvStateDefs->addTopLevelItem(new QTreeWidgetItem({CodeText(value), name.left(kStateNameMax)}));
  // Suggests the next code. Example: after 000A the field reads 000B; after 0xFFFF it keeps its
  // text.
  if (value < 0xFFFF) eEnterCode->setText(CodeText(value + 1));
  eEnterName->clear();
  eEnterCode->setFocus();
  eEnterCode->selectAll();
}

void TfrmChannels::DeleteState() {
  const QList<QTreeWidgetItem *> selected = lvStateDefs->selectedItems();
  int first = -1;
  // Despite the extended selection, each click removes only the selected row that comes first in
  // the list.
  for (QTreeWidgetItem *item : selected) {
    const int i = lvStateDefs->indexOfTopLevelItem(item);
    if (i >= 0 && (first < 0 || i < first)) first = i;
  }
  if (first < 0 || first >= static_cast<int>(WorkStates.size())) return;
  WorkStates.erase(WorkStates.begin() + first);
  // Erasing from WorkStates and from the list at the same index keeps row i showing WorkStates[i].
  delete lvStateDefs->takeTopLevelItem(first);
}

void TfrmChannels::ReplaceState() {
  const QString name = eEnterName->text();
  const int value = CodeValue();
  if (value < 0 || name.isEmpty()) return;
  // The code picks the entry and only its name changes; with no state of that code nothing
  // happens.
  for (TStateDef &d : WorkStates)
    if (d.Value == value) {
      CopyName(d.Name, kStateNameMax + 1, name);
      // The element's position in the vector is also its row in the list.
      const int i = static_cast<int>(&d - WorkStates.data());
      if (QTreeWidgetItem *item = lvStateDefs->topLevelItem(i))
        item->setText(1, Latin1(d.Name, sizeof d.Name));
      return;
    }
}

void TfrmChannels::SortStates() {
  // A stable sort keeps entries with equal codes in their current order, and the list is then
  // rebuilt to match.
  std::stable_sort(WorkStates.begin(), WorkStates.end(),
                   [](const TStateDef &a, const TStateDef &b) { return a.Value < b.Value; });
  RefreshStates();
}

void TfrmChannels::ClearStates() {
  // Clears the whole table: the states, the name for other values, the bus and the remembered
  // file.
  WorkStates.clear();
  eOthersName->clear();
  WorkStateIntp = -1;
  WorkStateFile.clear();
  WorkStateFileType = 0;
  RefreshStates();
}

void TfrmChannels::ChooseStateBus(int slot) {
  const bool bus =
      slot >= 0 && slot < kMaxInterpreters && WorkIntp[slot] && WorkIntp[slot]->Type == kIntpBus;
  // Anything other than a defined bus, including -1 from "None", is stored as -1.
  WorkStateIntp = bus ? slot : -1;
  RefreshStateFields();
}

void TfrmChannels::LoadStates() {
  int filter = 0;
  QString path = OpenFileDlg(this, QStringLiteral("Load state definitions"), WorkStateFile,
                             {QStringLiteral("State definitions (*.def)"),
                              QStringLiteral("State definitions CSV (*.csv)"),
                              QStringLiteral("All files (*.*)")},
                             filter);
  if (path.isEmpty()) return;
  // A name typed without an extension means the .def file of that name.
  if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path) &&
      QFileInfo::exists(path + QStringLiteral(".def")))
    path += QStringLiteral(".def");
  TStateDefTable table;
  // On failure the working table, title and file name stay as they were.
  if (!ReadStateDefFile(path, table)) {
    MessageDlg(this, 0, QStringLiteral("Could not load file."), QStringLiteral("Error"));
    return;
  }
  // Takes the loaded states and title, leaving the chosen bus unchanged; the file type is 1 when
  // IsDecimalStateDefFile accepts the path, else 0.
  WorkStates = std::move(table.Defs);
  eOthersName->setText(table.Title.left(kStateTitleMax));
  WorkStateFile = path;
  WorkStateFileType = IsDecimalStateDefFile(path) ? 1 : 0;
  RefreshStates();
}

void TfrmChannels::SaveStates() {
  int filter = 0;
  QString path = SaveFileDlg(
      this, QStringLiteral("Save state definitions"), WorkStateFile,
      {QStringLiteral("State definition file (*.def)"), QStringLiteral("All files (*.*)")}, filter);
  if (path.isEmpty()) return;
  // A name without a suffix gets ".def".
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".def");
  // The file is written to a temporary name and renamed into place: the name is
  // remembered only once the whole file stands there. A *.csv name gets decimal
  // lines, since that is how it is read back.
  if (!SaveStateDefsAs(path, eOthersName->text(), WorkStates)) {
    MessageDlg(this, 0, QStringLiteral("Could not save file."), QStringLiteral("Error"));
    return;
  }
  WorkStateFile = path;
  WorkStateFileType = IsDecimalStateDefFile(path) ? 1 : 0;
  RefreshStateFields();
}

// --- Keys and OK ---

bool TfrmChannels::eventFilter(QObject *watched, QEvent *event) {
  // Only Return or Enter without modifiers is handled; all other events go on to the base class.
  if (event->type() != QEvent::KeyPress) return TFrameDialog::eventFilter(watched, event);
  const auto *key = static_cast<QKeyEvent *>(event);
  if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      key->modifiers() != Qt::NoModifier)
    return TFrameDialog::eventFilter(watched, event);
  // Enter in the code moves to the name, in the name adds the state, in a
  // channel's name moves to the next channel's (after the last to the first).
  if (watched == eEnterCode) {
    eEnterName->setFocus();
    eEnterName->selectAll();
    return true;
  }
  if (watched == eEnterName) {
    AddState();
    return true;
  }
  const int usable = UsableCount();
  for (int ch = 0; ch < usable; ++ch)
    if (watched == ChRows[ch].eChName) {
      // Wraps modulo the usable count. Example: with 16 usable channels, Enter in index 15's name
      // moves to index 0's.
      QLineEdit *next = ChRows[(ch + 1) % usable].eChName;
      next->setFocus();
      next->selectAll();
      return true;
    }
  return TFrameDialog::eventFilter(watched, event);
}

void TfrmChannels::accept() {
  const int usable = UsableCount();
  bool anyVisible = false;
  // Only usable channels count. A member's locked box is checked, so any bus member already
  // satisfies this check.
  for (int ch = 0; ch < usable; ++ch)
    anyVisible = anyVisible || ChRows[ch].cbChVisible->isChecked();
  if (!anyVisible) {
    MessageDlg(this, 0, QStringLiteral("At least one channel must be visible."),
               QStringLiteral("Error"));
    return;
  }
  // Words of usable channels and members take kChHidden from their channel's box; words of
  // unusable channels keep their flags.
  for (uint32_t &w : WorkConfig) {
    const int ch = ChId(w);
    if ((ChKind(w) != kChChannel && ChKind(w) != kChMember) || ch >= usable) continue;
    if (ChRows[ch].cbChVisible->isChecked())
      w &= ~kChHidden;
    else
      w |= kChHidden;
  }
  for (int ch = 0; ch < usable; ++ch) {
    // Names and colours are written only for usable channels; the rest of the record keeps its
    // entries.
    CopyName(R.ChName[ch], kChNameSize, WorkNames[ch].left(kChNameSize - 1));
    R.Colors.DigitalCh[ch] = WorkChColors[ch];
  }
  std::copy(std::begin(WorkIntpColors), std::end(WorkIntpColors), R.Colors.DigitalIntp);
  ApplyInterpreters(R, TChConfigView(WorkConfig, kChConfigCount), WorkIntp);
  // Only a bus that is defined now can name states; anything else applies to none.
  const bool bus = WorkStateIntp >= 0 && WorkStateIntp < kMaxInterpreters &&
                   WorkIntp[WorkStateIntp] && WorkIntp[WorkStateIntp]->Type == kIntpBus;
  R.StateDefIntp = bus ? WorkStateIntp : -1;
  R.StateDefs = WorkStates;
  R.StateDefTitle = eOthersName->text().left(kStateTitleMax);
  R.StateDefFile = WorkStateFile;
  R.StateDefFileType = WorkStateFileType;
  // Applied runs after the record is updated and before the dialog closes, and only when it has
  // been set.
  if (Applied) Applied();
  TFrameDialog::accept();
}
