/*
 * Builds and runs the modal editor for one interpreter. The constructor lays out a fixed-size
 * dialog: a general group, plus a bus panel and an RS-232 panel that share one area, with
 * ShowPanels making only the panel for fType visible. Prepare fills the lists from the free
 * channels, and from the stored definition when a valid slot is edited. ChooseType then fixes the
 * type. Add and Remove move list items between the two lists, and each item carries its channel
 * number. accept checks the input, builds a TIntpDef, writes it through EditInterpreter or
 * CreateInterpreter, and only on success sets fSlot, which Execute returns.
 */
#include "forminterpreter.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "dialoghooks.h"
#include "formsimpleinput.h"
#include "labelex.h"
#include "panelex.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cstring>

namespace {

// Fixed dialog size; the group width gw derived from it is 480 pixels.
constexpr int kW = 500, kH = 392;
// Each list item and cbChannel entry carries its channel number under this role, so BusMembers and
// accept never parse the "NN: name" text.
constexpr int kChannelRole = Qt::UserRole;

// Rounded panel with a bold caption. Qt children inherit the parent's font, so Label, Button and
// Field pass their widgets through Plain to undo the bold.
TPanelEx *Group(QWidget *parent, const QString &caption, QRect geometry) {
  auto *g = new TPanelEx(parent);
  g->SetFaceColor(kPanelColor);
  g->SetHeaderColor(kPanelColor);
  g->SetBorderColor(kFrameDark);
  g->SetBorderStyle(TPanelEx::pbsRounded);
  g->SetCaption(caption);
  g->SetCaptionPadding(6);
  g->SetCaptionTop(2);
  g->SetHeaderHeight(18);
  QFont f = g->font();
  f.setBold(true);
  g->setFont(f);
  g->setGeometry(geometry);
  return g;
}

template <typename W> W *Plain(W *w) {
  QFont f = w->font();
  f.setBold(false);
  w->setFont(f);
  return w;
}

// Gives an input widget the field background, converted with FromBGR, and a non-bold font.
template <typename W> W *Field(W *w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, FromBGR(kFieldColor));
  w->setPalette(pal);
  return Plain(w);
}

TLabelEx *Label(QWidget *parent, const QString &text, QRect geometry) {
  auto *l = Plain(new TLabelEx(text, parent));
  l->setGeometry(geometry);
  return l;
}

TBitmapButton *Button(QWidget *parent, const QString &caption, QRect geometry) {
  auto *b = Plain(new TBitmapButton(caption, parent));
  b->setGeometry(geometry);
  b->SetBorderColor(kFrameDark);
  b->SetBorderOver(0xFFFFFF);
  return b;
}

// List order matters: the combo index is stored directly as DispMode, and Prepare selects kDispHex
// and clamps to kDispAscii.
const QStringList kDispModes = {QStringLiteral("Hexadecimal"), QStringLiteral("Decimal"),
                                QStringLiteral("ASCII")};

} // namespace

TfrmInterpreter::TfrmInterpreter(TChConfigSpan chConfig, TIntpDefs &defs,
                                 const std::array<QString, kMaxChannels> &names, QWidget *parent)
    : TFrameDialog(parent), fConfig(chConfig), fDefs(defs), fNames(names) {
  SetCaption(QStringLiteral("Interpreter"));
  Frame()->SetButtonCorner(30);
  setFixedSize(kW, kH);
  TPanelEx *panel = Content();
  const int gw = kW - 20;

  TPanelEx *general = Group(panel, QStringLiteral(" General parameters "), {8, 6, gw, 74});
  Label(general, QStringLiteral("Name"), {10, 24, 40, 21});
  eName = Field(new QLineEdit(general));
  eName->setGeometry(50, 24, 150, 21);
  eName->setMaxLength(kChNameSize);
  eName->setValidator(new TNameValidator(eName, kChNameSize));
  Label(general, QStringLiteral("Type"), {214, 24, 34, 21});
  cbType = Field(new QComboBox(general));
  cbType->setGeometry(250, 24, gw - 260, 21);
  cbType->setPlaceholderText(QStringLiteral("Select type..."));
  // Item order must match the type values, because Prepare calls setCurrentIndex(fType) and
  // ChooseType receives the index as the type.
  cbType->addItems({QStringLiteral("BUS"), QStringLiteral("RS-232")});
  // activated fires only on user choice, so the setCurrentIndex calls in Prepare do not reach
  // ChooseType.
  connect(cbType, &QComboBox::activated, this, [this](int index) { ChooseType(index); });
  lHint = Label(general, QStringLiteral("Enter name and select type of interpreter"),
                {10, 48, gw - 20, 20});

  // Both configuration panels take this same rectangle and are stacked; visibility alone decides
  // which one shows.
  const QRect area{8, 86, gw, 236};
  peBus = Group(panel, QStringLiteral(" Bus configuration "), area);
  Label(peBus, QStringLiteral("Channels"), {10, 20, 140, 18});
  lbChannels = Field(new QListWidget(peBus));
  lbChannels->setGeometry(10, 38, 140, 156);
  lbChannels->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Label(peBus, QStringLiteral("Bus (LSB first)"), {gw - 150, 20, 140, 18});
  lbBus = Field(new QListWidget(peBus));
  lbBus->setGeometry(gw - 150, 38, 140, 156);
  lbBus->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Buttons fill the gap between the lists: bw = 480 - 150 - 18 - 168 = 144.
  const int bx = 168, bw = gw - 150 - 18 - bx;
  bAdd = Button(peBus, QStringLiteral("Add channel"), {bx, 40, bw, 24});
  bRemove = Button(peBus, QStringLiteral("Remove channel"), {bx, 70, bw, 24});
  bUp = Button(peBus, QStringLiteral("Move channel up"), {bx, 110, bw, 24});
  bDown = Button(peBus, QStringLiteral("Move channel down"), {bx, 140, bw, 24});
  Label(peBus, QStringLiteral("Display mode:"), {10, 202, 90, 22});
  cbBusDispMode = Field(new QComboBox(peBus));
  cbBusDispMode->setGeometry(100, 202, 120, 22);
  cbBusDispMode->addItems(kDispModes);
  connect(bAdd, &TBitmapButton::clicked, this, &TfrmInterpreter::AddChannels);
  connect(bRemove, &TBitmapButton::clicked, this, &TfrmInterpreter::RemoveChannels);
  connect(bUp, &TBitmapButton::clicked, this, [this] { MoveMember(-1); });
  connect(bDown, &TBitmapButton::clicked, this, [this] { MoveMember(1); });
  connect(lbChannels, &QListWidget::itemDoubleClicked, this, [this] { AddChannels(); });
  connect(lbBus, &QListWidget::itemDoubleClicked, this, [this] { RemoveChannels(); });
  connect(lbBus, &QListWidget::itemSelectionChanged, this, [this] { UpdateBusButtons(); });

  peRS232 = Group(panel, QStringLiteral(" RS-232 configuration "), area);
  const int lx = 16, fx = 110, fw = 150;
  // Row i sits at y = 28 + 30*i; for example the baud-rate row (i = 1) is at y = 58, matching the
  // "bits/s" label beside it.
  auto row = [&](int i, const QString &caption, QComboBox *&box) {
    Label(peRS232, caption, {lx, 28 + i * 30, fx - lx, 22});
    box = Field(new QComboBox(peRS232));
    box->setGeometry(fx, 28 + i * 30, fw, 22);
  };
  row(0, QStringLiteral("Channel"), cbChannel);
  row(1, QStringLiteral("Baud rate"), cbBaudRate);
  Label(peRS232, QStringLiteral("bits/s"), {fx + fw + 6, 58, 50, 22});
  row(2, QStringLiteral("Data bits"), cbDataBits);
  row(3, QStringLiteral("Stop bit"), cbStopBit);
  row(4, QStringLiteral("Parity"), cbParity);
  row(5, QStringLiteral("Display mode"), cbRS232DispMode);
  // Editable so any rate can be typed. NoInsert keeps typed values out of the preset list, and the
  // validator allows at most 9 decimal digits up to kMaxBaudRate.
  cbBaudRate->setEditable(true);
  cbBaudRate->setInsertPolicy(QComboBox::NoInsert);
  cbBaudRate->addItems({"300", "600", "1200", "2400", "3600", "4800", "7200", "9600", "14400",
                        "19200", "28800", "38400", "57600", "115200", "128000"});
  cbBaudRate->lineEdit()->setMaxLength(9);
  cbBaudRate->lineEdit()->setValidator(
      new TDigitsValidator(10, 9, kMaxBaudRate, cbBaudRate->lineEdit()));
  cbDataBits->addItems({"4", "5", "6", "7", "8"});
  cbStopBit->addItems({"1", "1.5", "2"});
  cbParity->addItems({QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd"),
                      QStringLiteral("Mark"), QStringLiteral("Space")});
  cbRS232DispMode->addItems(kDispModes);

  bOK = Button(panel, QStringLiteral("OK"), {kW / 2 - 80, kH - 18 - 40, 75, 25});
  bCancel = Button(panel, QStringLiteral("Cancel"), {kW / 2 + 5, kH - 18 - 40, 75, 25});
  connect(bOK, &TBitmapButton::clicked, this, &TfrmInterpreter::accept);
  connect(bCancel, &TBitmapButton::clicked, this, &QDialog::reject);
  Frame()->CloseButton()->setToolTip(QStringLiteral("Close"));
}

// Channel index 4 named "CLK" gives "05: CLK": one-based and zero-padded to two digits.
QString TfrmInterpreter::ChannelText(int channel) const {
  return QStringLiteral("%1: %2").arg(channel + 1, 2, 10, QLatin1Char('0')).arg(fNames[channel]);
}

void TfrmInterpreter::Prepare(int slot) {
  // Cleared so a cancelled run reports -1. A slot counts as edited only when it is in range and
  // holds a definition; otherwise the editor prepares a new interpreter.
  fSlot = -1;
  fEditSlot = slot >= 0 && slot < kMaxInterpreters && fDefs[slot] ? slot : -1;
  const TIntpDef *def = fEditSlot >= 0 ? fDefs[fEditSlot].get() : nullptr;
  const std::vector<int> free = FreeChannels(fConfig);
  const std::vector<int> members =
      def ? InterpreterMembers(fConfig, fEditSlot) : std::vector<int>();

  auto item = [this](QListWidget *list, int channel) {
    auto *i = new QListWidgetItem(ChannelText(channel), list);
    i->setData(kChannelRole, channel);
  };
  lbChannels->clear();
  lbBus->clear();
  for (int c : free)
    item(lbChannels, c);
  cbChannel->clear();
  for (int c : free)
    cbChannel->addItem(ChannelText(c), c);

  if (def) {
    eName->setText(QString::fromLatin1(def->Name, strnlen(def->Name, kChNameSize)));
    // Any stored type other than RS-232 is shown as a bus.
    fType = def->Type == kIntpRS232 ? kIntpRS232 : kIntpBus;
    cbType->setCurrentIndex(fType);
    cbType->setEnabled(false);
    if (fType == kIntpBus) {
      for (int c : members)
        if (c >= 0 && c < kMaxChannels) item(lbBus, c);
      cbBusDispMode->setCurrentIndex(std::min<int>(def->Bus.DispMode, kDispAscii));
    } else {
      // The interpreter's own channel is appended after the free ones, and count - 1 selects that
      // last entry.
      if (!members.empty() && members[0] >= 0 && members[0] < kMaxChannels)
        cbChannel->addItem(ChannelText(members[0]), members[0]);
      cbChannel->setCurrentIndex(cbChannel->count() - 1);
      const TRS232Params &p = def->RS232;
      cbBaudRate->setCurrentText(QString::number(p.BaudRate));
      // Index 0..4 stands for 4..8 data bits; accept adds 4 back, so 8 bits gives index 4.
      cbDataBits->setCurrentIndex(std::clamp(p.DataBits - 4, 0, 4));
      cbStopBit->setCurrentIndex(std::clamp(p.StopBits, 0, 2));
      cbParity->setCurrentIndex(std::clamp(p.Parity, 0, 4));
      cbRS232DispMode->setCurrentIndex(std::min<int>(p.DispMode, kDispAscii));
    }
  } else {
    // New interpreter: no type yet, so both panels stay hidden and the type box stays open.
    // Defaults are 9600 baud, 8 data bits, the first stop-bit choice and no parity.
    eName->setText(NewInterpreterName(fDefs));
    fType = -1;
    cbType->setCurrentIndex(-1);
    cbType->setEnabled(true);
    cbBusDispMode->setCurrentIndex(kDispHex);
    cbChannel->setCurrentIndex(cbChannel->count() ? 0 : -1);
    cbBaudRate->setCurrentText(QStringLiteral("9600"));
    cbDataBits->setCurrentIndex(4);
    cbStopBit->setCurrentIndex(0);
    cbParity->setCurrentIndex(0);
    cbRS232DispMode->setCurrentIndex(kDispHex);
  }
  cbChannel->setEnabled(cbChannel->count() > 0);
  ShowPanels();
  UpdateBusButtons();
  eName->setFocus();
  eName->selectAll();
}

// Returns the slot accept wrote, or -1 on Cancel, Esc or close, because fSlot is reset in Prepare.
int TfrmInterpreter::Execute(int slot) {
  Prepare(slot);
  return ExecDialog(*this) == QDialog::Accepted ? fSlot : -1;
}

void TfrmInterpreter::ChooseType(int type) {
  // Ignored once a type is set, so the type can never change after the first choice or while
  // editing.
  if (fType >= 0 || (type != kIntpBus && type != kIntpRS232)) return;
  fType = type;
  cbType->setCurrentIndex(type);
  cbType->setEnabled(false);
  ShowPanels();
}

void TfrmInterpreter::ShowPanels() {
  peBus->setVisible(fType == kIntpBus);
  peRS232->setVisible(fType == kIntpRS232);
}

void TfrmInterpreter::UpdateBusButtons() {
  const int n = lbBus->count();
  // Add needs room below kMaxBusWidth and at least one free channel. Moving needs two members.
  bAdd->setEnabled(n < kMaxBusWidth && lbChannels->count() > 0);
  bRemove->setEnabled(n >= 1);
  bUp->setEnabled(n >= 2);
  bDown->setEnabled(n >= 2);
}

void TfrmInterpreter::AddChannels() {
  // In list order, while the bus has room.
  for (int i = 0; i < lbChannels->count() && lbBus->count() < kMaxBusWidth;) {
    if (lbChannels->item(i)->isSelected()) {
      QListWidgetItem *it = lbChannels->takeItem(i);
      it->setSelected(false);
      lbBus->addItem(it);
    } else {
      ++i;
    }
  }
  UpdateBusButtons();
}

void TfrmInterpreter::RemoveChannels() {
  // Returned channels are appended to the end of lbChannels, not put back in channel order.
  for (int i = 0; i < lbBus->count();) {
    if (lbBus->item(i)->isSelected()) {
      QListWidgetItem *it = lbBus->takeItem(i);
      it->setSelected(false);
      lbChannels->addItem(it);
    } else {
      ++i;
    }
  }
  UpdateBusButtons();
}

void TfrmInterpreter::MoveMember(int step) {
  // Only the current row moves, and only while it is selected. For example, from row 2 with step
  // -1 it goes to row 1 and stays current, so repeated clicks keep moving it.
  const int from = lbBus->currentRow();
  const int to = from + step;
  // Both ends of the list are no-ops.
  if (from < 0 || !lbBus->item(from)->isSelected() || to < 0 || to >= lbBus->count()) return;
  QListWidgetItem *it = lbBus->takeItem(from);
  lbBus->insertItem(to, it);
  lbBus->setCurrentRow(to);
}

std::vector<int> TfrmInterpreter::BusMembers() const {
  std::vector<int> members;
  for (int i = 0; i < lbBus->count(); ++i)
    members.push_back(lbBus->item(i)->data(kChannelRole).toInt());
  return members;
}

void TfrmInterpreter::EnterPressed() {
  // Enter in the baud-rate box only ends the typing there.
  if (focusWidget() == cbBaudRate->lineEdit()) return;
  accept();
}

void TfrmInterpreter::accept() {
  // Checks run in order; each failure shows a message and keeps the dialog open with fSlot
  // unchanged.
  if (fType < 0) {
    MessageDlg(this, 0, QStringLiteral("Select the type of the interpreter."),
               QStringLiteral("Error"));
    return;
  }
  std::vector<int> members;
  if (fType == kIntpBus) {
    members = BusMembers();
    if (members.size() < 2) {
      MessageDlg(this, 0, QStringLiteral("Bus must be composed using at least two channels."),
                 QStringLiteral("Error"));
      return;
    }
  } else {
    // An index below 0 means cbChannel is empty, since Prepare selects an entry whenever one
    // exists.
    if (cbChannel->currentIndex() < 0) {
      MessageDlg(this, 0, QStringLiteral("No channel is free for the RS-232 interpreter."),
                 QStringLiteral("Error"));
      return;
    }
    members.push_back(cbChannel->currentData().toInt());
  }
  // Settings for both types are filled whatever the type is, taken from the current combo values;
  // max(0, ...) turns an unset index into 0.
  TIntpDef def;
  def.Type = static_cast<uint8_t>(fType);
  // The name is cut to kChNameSize Latin-1 bytes and copied without a terminator, so it may fill
  // Name completely; Prepare reads it back with strnlen for that reason.
  const QByteArray name = eName->text().left(kChNameSize).toLatin1();
  std::memcpy(def.Name, name.constData(), static_cast<size_t>(name.size()));
  def.Bus.DispMode = static_cast<uint8_t>(std::max(0, cbBusDispMode->currentIndex()));
  def.RS232.BaudRate = ParseBaudRate(cbBaudRate->currentText());
  def.RS232.DataBits = 4 + std::max(0, cbDataBits->currentIndex());
  def.RS232.StopBits = std::max(0, cbStopBit->currentIndex());
  def.RS232.Parity = std::max(0, cbParity->currentIndex());
  def.RS232.DispMode = static_cast<uint8_t>(std::max(0, cbRS232DispMode->currentIndex()));
  int slot = -1;
  // Editing reuses fEditSlot when the write succeeds; creating returns the new slot, or a negative
  // value.
  if (fEditSlot >= 0)
    slot = EditInterpreter(fConfig, fDefs, fEditSlot, def, members) ? fEditSlot : -1;
  else
    slot = CreateInterpreter(fConfig, fDefs, def, members);
  if (slot < 0) {
    // The lists offer only channels the words can take: this is a table that
    // cannot hold the interpreter (all slots used, or no room in the words).
    MessageDlg(this, 0, QStringLiteral("Could not add more interpreters."),
               QStringLiteral("Error"));
    return;
  }
  // Recorded only after a successful write, so Slot() and Execute report -1 on every failed path.
  fSlot = slot;
  TFrameDialog::accept();
}
