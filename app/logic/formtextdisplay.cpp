/*
 * Shows the active logic capture as a scrolling table with one line per sample. The first column
 * holds the sample number, followed by columns for channels, interpreters and the members of
 * expanded buses, taken in order from the record's channel configuration words. TListingGrid only
 * paints and forwards pointer and wheel input, while the window owns the column list, scrolling,
 * column resizing, cursor placement and the search panel. RefreshListing rebuilds the columns at
 * construction and on every show, refills the search choices and repaints. Cell derives each
 * cell's text and colours from samples, interpreter words, cursors and state definitions. A search
 * hit moves cursor X and scrolls to it.
 */
#include "formtextdisplay.h"

#include "analogdata.h" // Bgr
#include "bitmapbutton.h"
#include "colors.h"
#include "digitaldata.h"
#include "formdigital.h"
#include "interpreters.h"
#include "mainkeys.h"
#include "panelex.h"
#include "rows.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStaticText>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The starting size, which is also kept as the minimum size.
constexpr int kDesignWidth = 640, kDesignHeight = 520;
constexpr int kScrollBarSize = 16;
constexpr int kPanelHeight = 62;
constexpr uint32_t kHeaderColor = 0x9CDBDE, kOpenColor = 0xBEEFF3;
// A pointer within 4 px either side of a column's right edge counts as on its border; an edge at
// 100 reacts from 96 to 104.
constexpr int kBorderReach = 4;

// Reads a fixed-size char field up to its first NUL or to size, whichever comes first.
QString Latin(const char *text, int size) {
  return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, static_cast<size_t>(size))));
}

// Black or white, whichever reads better on the colour.
uint32_t Contrast(uint32_t bgr) {
  // Colours are stored blue-green-red, so red is the low byte. The weights sum to 1000, making
  // 128000 the midpoint: white gives 255000 and black text, while pure blue gives 255 * 114 =
  // 29070 and white text.
  const int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  return r * 299 + g * 587 + b * 114 > 128000 ? 0x000000 : 0xFFFFFF;
}

QString Hex(uint32_t value, int bits) {
  // For example, 10 bits gives 3 digits and mask 0xFFF, so 0x1234 shows as "234"; 16 or more bits
  // gives 4 digits.
  const int digits = bits <= 4 ? 1 : bits <= 8 ? 2 : bits <= 12 ? 3 : 4;
  const uint32_t mask = digits == 4 ? 0xFFFF : (1u << (4 * digits)) - 1;
  return QStringLiteral("%1").arg(value & mask, digits, 16, QLatin1Char('0')).toUpper();
}

// The grid: draws and reports what the pointer does; the window does the rest.
class TListingGrid : public QWidget {
public:
  TListingGrid(TfrmTextDisplay *owner, QWidget *parent) : QWidget(parent), fOwner(owner) {
    // Tracking delivers moves without a pressed button, which GridMove needs to switch the pointer
    // shape over column borders.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    fOwner->PaintGrid(p);
  }
  void mousePressEvent(QMouseEvent *e) override {
    fOwner->GridPress(e->position().toPoint(), e->button(), e->modifiers());
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    fOwner->GridMove(e->position().toPoint(), e->buttons());
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // A release is reported as a move with no buttons, which ends a column resize in GridMove.
    fOwner->GridMove(e->position().toPoint(), Qt::NoButton);
  }
  void mouseDoubleClickEvent(QMouseEvent *e) override {
    fOwner->GridDoubleClick(e->position().toPoint());
  }
  void wheelEvent(QWheelEvent *e) override {
    // Deltas are accumulated in units of 120 per notch, so two 60-unit steps make one notch;
    // integer division keeps remainders such as -60 from -180.
    fWheel += e->angleDelta().y();
    const int notches = fWheel / 120;
    fWheel -= notches * 120;
    if (notches) fOwner->GridWheel(notches, e->modifiers());
  }

private:
  TfrmTextDisplay *fOwner;
  int fWheel = 0;
};

// Builds a rounded, bordered panel with a bold captioned header for the button and search areas.
TPanelEx *Panel(QWidget *parent, const QString &caption) {
  auto *p = new TPanelEx(parent);
  p->SetCaption(caption);
  p->SetFaceColor(kPanelColor);
  p->SetHeaderColor(0x8AC8CB);
  p->SetHeaderHeight(13);
  p->SetBorderStyle(TPanelEx::pbsRounded);
  p->SetBorderColor(kFrameDark);
  QFont f = p->font();
  f.setBold(true);
  f.setPixelSize(10);
  p->setFont(f);
  return p;
}

} // namespace

TfrmTextDisplay::TfrmTextDisplay(TVELK &record, TfrmDigital &logic, QWidget *parent)
    : TFrameWindow(TWindowFrame::fkSecondary, parent), R(record), fLogic(logic) {
  SetCaption(QStringLiteral("Text display"));
  Frame()->SetCaptionButtons(TWindowFrame::cbClose);
  Frame()->SetButtonCorner(30);
  Frame()->SetResizable(true);
  TPanelEx *content = Frame()->Content();

  dgText = new TListingGrid(this, content);
  ScrollBarX = new QScrollBar(Qt::Horizontal, content);
  ScrollBarY = new QScrollBar(Qt::Vertical, content);
  // Scrolling only schedules a repaint, and PaintGrid reads both bar values itself.
  connect(ScrollBarX, &QScrollBar::valueChanged, dgText, qOverload<>(&QWidget::update));
  connect(ScrollBarY, &QScrollBar::valueChanged, dgText, qOverload<>(&QWidget::update));

  peButtons = Panel(content, QStringLiteral("Text Display"));
  auto goTo = [&](char letter) {
    TBitmapButton *b = MakePanelButton(peButtons, QString(QLatin1Char(letter)),
                                       QStringLiteral("Go to %1 cursor").arg(QLatin1Char(letter)));
    // letter is captured by value because the lambda outlives the goTo call.
    connect(b, &TBitmapButton::clicked, this, [this, letter] { GoTo(letter); });
    return b;
  };
  bGoToT = goTo('T');
  bGoToX = goTo('X');
  bGoToY = goTo('Y');
  bGoToZ = goTo('Z');

  peSearch = Panel(content, QStringLiteral("Search (using Cursor X)"));
  QFont small = font();
  small.setPixelSize(11);
  cbGoToType = new QComboBox(peSearch);
  cbGoToType->setFont(small);
  // activated fires only for user choices, so the setCurrentIndex calls in ChooseSearch and
  // FillSearchItems do not loop back here.
  connect(cbGoToType, &QComboBox::activated, this, [this](int item) { ChooseSearch(item); });
  bGoTo = MakePanelButton(peSearch, QStringLiteral("Search"),
                          QStringLiteral("Search for first occurence"));
  bFindNext =
      MakePanelButton(peSearch, QStringLiteral("Next"),
                      QStringLiteral("Search for next occurence (or search from Cursor X)"));
  connect(bGoTo, &TBitmapButton::clicked, this, [this] { Search(false); });
  connect(bFindNext, &TBitmapButton::clicked, this, [this] { Search(true); });

  auto inputPanel = [&] {
    auto *w = new QWidget(peSearch);
    w->hide();
    return w;
  };
  // All four input panels share one rectangle in Layout, and ChooseSearch shows only the one for
  // the current search kind.
  pGoToSample = inputPanel();
  eGoToSample = new QLineEdit(pGoToSample);
  eGoToSample->setFont(small);
  eGoToSample->setToolTip(QStringLiteral("Enter Sample number"));
  // Digits only (typed or pasted); the range is checked as the text changes.
  eGoToSample->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eGoToSample));
  // textEdited is not emitted by setText, so restoring the last valid text inside SampleEdited
  // does not call it again.
  connect(eGoToSample, &QLineEdit::textEdited, this, [this](const QString &t) { SampleEdited(t); });
  connect(eGoToSample, &QLineEdit::returnPressed, this, [this] { Search(false); });

  pGoToChannel = inputPanel();
  cbGoToChannel = new QComboBox(pGoToChannel);
  cbGoToChannel->setFont(small);
  cbGoToChannel->addItems({QStringLiteral("0 (Low)"), QStringLiteral("1 (High)")});
  cbGoToChannel->setToolTip(QStringLiteral("Select Channel value"));

  pGoToState = inputPanel();
  cbGoToState = new QComboBox(pGoToState);
  cbGoToState->setFont(small);
  cbGoToState->setEditable(true);
  cbGoToState->setInsertPolicy(QComboBox::NoInsert);
  cbGoToState->lineEdit()->setMaxLength(17);
  cbGoToState->setToolTip(QStringLiteral("Select State name"));

  pGoToBus = inputPanel();
  eGoToBus = new QLineEdit(pGoToBus);
  eGoToBus->setFont(small);
  eGoToBus->setToolTip(QStringLiteral("Enter Interpreter value"));
  eGoToBus->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), eGoToBus));
  connect(eGoToBus, &QLineEdit::textEdited, this, [this](const QString &t) { BusEdited(t); });
  connect(eGoToBus, &QLineEdit::returnPressed, this, [this] { Search(false); });
  auto *suffix = new QLabel(QStringLiteral("h"), pGoToBus);
  suffix->setFont(small);
  suffix->setGeometry(92, 2, 12, 20);
  eGoToSample->setGeometry(0, 0, 104, 22);
  eGoToBus->setGeometry(0, 0, 90, 22);
  cbGoToChannel->setGeometry(0, 0, 104, 22);
  cbGoToState->setGeometry(0, 0, 104, 22);

  // Inputs lose their warning colour when clicked or entered.
  for (QWidget *w : {static_cast<QWidget *>(eGoToSample), static_cast<QWidget *>(eGoToBus),
                     static_cast<QWidget *>(cbGoToChannel), static_cast<QWidget *>(cbGoToState),
                     static_cast<QWidget *>(cbGoToState->lineEdit())})
    w->installEventFilter(this);
  connect(cbGoToChannel, &QComboBox::activated, this, [this] { ResetInputColors(); });
  connect(cbGoToState, &QComboBox::activated, this, [this] { ResetInputColors(); });

  fMinimumWidth = kDesignWidth;
  fMinimumHeight = kDesignHeight;
  setMinimumSize(fMinimumWidth, fMinimumHeight);
  resize(kDesignWidth, kDesignHeight);
  RefreshListing(true);
  ChooseSearch(0);
}

// --- Columns ---

void TfrmTextDisplay::RefreshListing(bool resetWidths) {
  // The old columns are kept to carry widths and the search choice over to the new list.
  std::vector<TColumn> old;
  old.swap(fColumns);
  // The choice is remembered only when it points at a data column of the old list.
  const TColumn chosen = fSearchColumn > 0 && fSearchColumn < static_cast<int>(old.size())
                             ? old[static_cast<size_t>(fSearchColumn)]
                             : TColumn();
  TColumn sample;
  // Column 0 is always the default column, the sample numbers, and data columns start at index 1.
  fColumns.push_back(sample);
  // Channel columns are 33 px wide when the record has exactly 16 digital channels, and 16 px
  // otherwise.
  const int channelWidth = R.DigitalChannelCount == 16 ? 33 : 16;
  const TChConfigView config(R.ChConfig, kChConfigCount);
  bool open = false; // the last channel or interpreter is an expanded bus
  // Columns follow word order, and Position records the word index so a refresh can match columns
  // again.
  for (int i = 0; i < kChConfigCount; ++i) {
    const uint32_t w = R.ChConfig[i], kind = ChKind(w);
    const int id = ChId(w);
    TColumn c;
    c.Position = i;
    if (kind == kChChannel) {
      open = false;
      // A plain channel closes any open bus, so member words after it get no column. A channel
      // with any flag bit, or an id at or past kMaxChannels, is not listed.
      if ((w & kChFlagsMask) || id >= kMaxChannels) continue;
      c.Kind = ckChannel;
      c.Id = id;
      c.DefaultWidth = channelWidth;
    } else if (kind == kChIntp) {
      // An interpreter's hidden flag means it is expanded. For example, interpreter (flagged),
      // member, member, channel gives an open bus column, two member columns, then the channel.
      open = (w & kChHidden) != 0;
      const int slot = id - kIntpIdBase;
      if (slot < 0 || slot >= kMaxInterpreters || !R.Interpreters[slot]) continue;
      const TIntpDef &def = *R.Interpreters[slot];
      c.Id = slot;
      c.Expanded = open;
      if (def.Type == kIntpRS232) {
        c.Kind = ckRS232;
        c.DefaultWidth = 36;
      } else {
        c.Kind = ckBus;
        const int bits = InterpreterWidth(config, slot);
        c.Bits = bits;
        // Widths follow the hex digit count used by Hex: up to 4 bits 20 px, up to 8 bits 28, up
        // to 12 bits 36, and otherwise 44.
        c.DefaultWidth = bits <= 4 ? 20 : bits <= 8 ? 28 : bits <= 12 ? 36 : 44;
      }
    } else if (kind == kChMember) {
      // Members are listed only under an open interpreter and under the same flag and id rules as
      // channels.
      if (!open || (w & kChFlagsMask) || id >= kMaxChannels) continue;
      c.Kind = ckMember;
      c.Id = id;
      c.Expanded = true;
      c.DefaultWidth = 16;
    } else {
      continue;
    }
    c.Width = c.DefaultWidth;
    fColumns.push_back(c);
  }
  // Widths the user set stay with their column unless the defaults are asked for.
  if (!resetWidths)
    for (TColumn &c : fColumns)
      for (const TColumn &o : old)
        if (o.Position == c.Position && o.Kind == c.Kind && o.Id == c.Id) c.Width = o.Width;
  // Lookups are rebuilt before the search items so a state bus choice sees the current
  // definitions.
  RebuildStateLookups();
  FillSearchItems(chosen);
  Repaint();
}

void TfrmTextDisplay::FillSearchItems(const TColumn &chosen) {
  // Item k of the combo is column k, with item 0 for Sample. ChooseSearch relies on this to use a
  // combo index as a column index.
  cbGoToType->clear();
  cbGoToType->addItem(QStringLiteral("Sample"));
  int keep = -1;
  for (size_t k = 1; k < fColumns.size(); ++k) {
    const TColumn &c = fColumns[k];
    // The loop continues after a match, so the last column with the same kind and id is kept;
    // Position is not compared.
    if (c.Kind == chosen.Kind && c.Id == chosen.Id) keep = static_cast<int>(k);
    switch (c.Kind) {
    case ckChannel:
      cbGoToType->addItem(Latin(R.ChName[c.Id], kChNameSize));
      break;
    case ckMember:
      // Two leading spaces set member names under their bus.
      cbGoToType->addItem(QStringLiteral("  ") + Latin(R.ChName[c.Id], kChNameSize));
      break;
    default:
      cbGoToType->addItem(Latin(R.Interpreters[static_cast<size_t>(c.Id)]->Name, kChNameSize + 1));
      break;
    }
  }
  // The choice and its inputs hold while its row is listed; otherwise "Sample".
  if (keep > 0 && chosen.Kind != ckSample) {
    fSearchColumn = keep;
    cbGoToType->setCurrentIndex(keep);
  } else {
    ChooseSearch(0);
  }
}

bool TfrmTextDisplay::StateBus(int slot) const {
  // A bus shows and searches by state names only when it is the state-definition interpreter and
  // at least one definition exists.
  return slot == R.StateDefIntp && !R.StateDefs.empty();
}

void TfrmTextDisplay::RebuildStateLookups() const {
  // The method is const but refills cached maps.
  fNameOfValue.clear();
  fValueOfName.clear();
  fNameOfValue.reserve(R.StateDefs.size());
  fValueOfName.reserve(static_cast<qsizetype>(R.StateDefs.size()));
  for (size_t i = 0; i < R.StateDefs.size(); ++i) {
    const TStateDef &d = R.StateDefs[i];
    // try_emplace and the contains check keep the first definition per value and per name. With
    // two definitions for value 3, "IDLE" then "WAIT", cells show "IDLE", while a search for
    // "WAIT" still finds 3.
    fNameOfValue.try_emplace(d.Value, static_cast<int>(i));
    const QString name = Latin(d.Name, sizeof d.Name);
    if (!fValueOfName.contains(name)) fValueOfName.insert(name, d.Value);
  }
  // The table's address and size are remembered so a swapped table can be detected later.
  fLookupData = R.StateDefs.data();
  fLookupSize = R.StateDefs.size();
}

void TfrmTextDisplay::StateLookupsCurrent() const {
  // The table was replaced without a refresh (a file loaded): build again.
  if (fLookupData != R.StateDefs.data() || fLookupSize != R.StateDefs.size()) RebuildStateLookups();
}

QString TfrmTextDisplay::StateName(uint32_t value) const {
  StateLookupsCurrent();
  const auto it = fNameOfValue.find(static_cast<int32_t>(value));
  // A value with no definition is shown as the state title.
  if (it == fNameOfValue.end()) return R.StateDefTitle;
  const TStateDef &d = R.StateDefs[static_cast<size_t>(it->second)];
  return Latin(d.Name, sizeof d.Name);
}

int32_t TfrmTextDisplay::StateValue(const QString &name) const {
  StateLookupsCurrent();
  // A name with no definition gives 0. Choosing the state title, which ChooseSearch offers last,
  // therefore searches for value 0 unless a definition carries that name.
  return fValueOfName.value(name, 0);
}

// --- Cells ---

bool TfrmTextDisplay::CursorOn(uint32_t sample, uint32_t &color) const {
  const TDigitalData &d = *fLogic.DisplayD;
  // Cursors are checked in the order X, Y, Z, T, so when two share a sample the earlier one's
  // colour is used.
  if (d.CursorXEn && d.CursorXPos == sample) {
    color = R.Colors.DigitalCurX;
  } else if (d.CursorYEn && d.CursorYPos == sample) {
    color = R.Colors.DigitalCurY;
  } else if (d.CursorZEn && d.CursorZPos == sample) {
    color = R.Colors.DigitalCurZ;
  } else if (d.CursorTEn && d.CursorTPos == sample) {
    color = R.Colors.DigitalCurT;
  } else {
    return false;
  }
  return true;
}

TfrmTextDisplay::TCell TfrmTextDisplay::Cell(int column, uint32_t sample) const {
  TCell cell;
  if (column < 0 || column >= static_cast<int>(fColumns.size())) return cell;
  const TColumn &c = fColumns[static_cast<size_t>(column)];
  uint32_t cursor = 0;
  const bool onCursor = CursorOn(sample, cursor);
  if (c.Kind == ckSample) {
    // Zero-padded to six digits, so sample 42 shows "000042", on the cursor colour with
    // contrasting text when a cursor is there.
    cell.Text = QStringLiteral("%1").arg(sample, 6, 10, QLatin1Char('0'));
    cell.Back = onCursor ? cursor : R.Colors.DigitalRulerBack;
    cell.TextColor = onCursor ? Contrast(cursor) : 0;
    return cell;
  }
  // Data cells take the cursor colour for their text rather than their background.
  cell.TextColor = onCursor ? cursor : 0;
  // The tab is clamped into 0-2 before it indexes DigitalSamples.
  const int tab = std::clamp(R.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &samples = R.DigitalSamples[tab];
  // Lines past the record, or past the stored buffers, stay blank.
  if (sample >= R.BuffLength) return cell;
  if (c.Kind == ckChannel || c.Kind == ckMember) {
    if (sample < samples.size())
      cell.Text = (samples[sample] >> c.Id) & 1 ? QStringLiteral("1") : QStringLiteral("0");
    return cell;
  }
  const std::vector<uint32_t> &words = R.InterpreterData[static_cast<size_t>(c.Id)];
  if (sample >= words.size()) return cell;
  const uint32_t w = words[sample];
  if (c.Kind == ckBus) {
    // Only the value bits are shown, as a state name on a highlighted background or as hex sized
    // by the bus width.
    const uint32_t value = w & kIntpValueMask;
    if (StateBus(c.Id)) {
      cell.Text = StateName(value);
      cell.Back = kStateColor;
    } else {
      cell.Text = Hex(value, c.Bits);
    }
    return cell;
  }
  // RS232 cells show "-" outside a frame, "ERR" on a framing error, and otherwise the low byte in
  // two hex digits. The repeated flag draws a bar along the top of the cell.
  if (!(w & kIntpInFrame))
    cell.Text = QStringLiteral("-");
  else if (w & kIntpFramingError)
    cell.Text = QStringLiteral("ERR");
  else
    cell.Text = Hex(w & 0xFF, 8);
  cell.NewValue = (w & kIntpRepeated) != 0;
  return cell;
}

// --- Geometry and scrolling ---

int TfrmTextDisplay::DataRows() const {
  // The header rows and 6 px are subtracted before counting whole lines, and the result never
  // drops below zero.
  return std::max(0, (dgText->height() - kNameRow - kNumberRow - 6) / kLinePitch);
}

uint32_t TfrmTextDisplay::FirstSample() const {
  return static_cast<uint32_t>(std::max(ScrollBarY->value(), 0));
}

void TfrmTextDisplay::UpdateScrollBars() {
  const int rows = DataRows();
  // The maximum leaves a full last page: 1000 samples and 30 rows give 0-970. It is capped at
  // INT32_MAX because the scroll bar holds an int.
  const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(R.BuffLength) - rows);
  ScrollBarY->setRange(0, static_cast<int>(std::min<int64_t>(last, INT32_MAX)));
  ScrollBarY->setPageStep(std::max(rows, 1));
  ScrollBarY->setSingleStep(1);
  // Columns: enabled only when not all fit beside the sample column.
  int total = 0;
  for (size_t k = 1; k < fColumns.size(); ++k)
    total += fColumns[k].Width + 1;
  const int room = dgText->width() - fColumns[0].Width - 1;
  int hidden = 0; // columns that can scroll away while the rest still fit
  // Leading data columns are dropped until the rest fit. Five 28 px columns take 145 px; with 100
  // px of room, dropping two leaves 87, so the range is 0-2.
  for (size_t k = 1; k < fColumns.size() && total > room; ++k) {
    total -= fColumns[k].Width + 1;
    ++hidden;
  }
  ScrollBarX->setRange(0, hidden);
  ScrollBarX->setPageStep(1);
  ScrollBarX->setEnabled(hidden > 0);
}

void TfrmTextDisplay::Repaint() {
  UpdateScrollBars();
  dgText->update();
}

void TfrmTextDisplay::ScrollToSample(int64_t sample) {
  // The target is clamped to the bar range, so going past the end shows the last page.
  ScrollBarY->setValue(static_cast<int>(std::clamp<int64_t>(sample, 0, ScrollBarY->maximum())));
}

void TfrmTextDisplay::GoTo(char cursor) {
  const TDigitalData &d = *fLogic.DisplayD;
  switch (cursor) {
  case 'X':
    ScrollToSample(d.CursorXPos);
    break;
  case 'Y':
    ScrollToSample(d.CursorYPos);
    break;
  case 'Z':
    ScrollToSample(d.CursorZPos);
    break;
  // Any letter other than X, Y or Z goes to cursor T.
  default:
    ScrollToSample(d.CursorTPos);
    break;
  }
}

std::vector<std::pair<int, int>> TfrmTextDisplay::VisibleColumns() const {
  std::vector<std::pair<int, int>> out; // column, left edge
  out.emplace_back(0, 0);
  int x = fColumns[0].Width + 1;
  const int W = dgText->width();
  // The sample column stays at x 0, and data columns start after the bar value's count of skipped
  // columns. Each is followed by a 1 px line, and the loop stops once a left edge passes the
  // width, so the last column may be cut.
  for (size_t k = static_cast<size_t>(ScrollBarX->value()) + 1; k < fColumns.size() && x < W; ++k) {
    out.emplace_back(static_cast<int>(k), x);
    x += fColumns[k].Width + 1;
  }
  return out;
}

int TfrmTextDisplay::BorderAt(int x) const {
  // The first visible column with a border in reach wins, and the sample column can be resized
  // too.
  for (const auto &[column, left] : VisibleColumns()) {
    const int right = left + fColumns[static_cast<size_t>(column)].Width;
    if (std::abs(x - right) <= kBorderReach) return column;
  }
  return -1;
}

void TfrmTextDisplay::PressLine(int line, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (line < 2) return;
  const int64_t sample = static_cast<int64_t>(FirstSample()) + line - 2;
  // Only on a sample of the record: lines past its end place nothing.
  if (sample >= R.BuffLength) return;
  const char letter = CursorForButton(button, mods);
  // A zero letter means the button and modifiers place no cursor.
  if (!letter) return;
  const uint32_t s = static_cast<uint32_t>(sample);
  fLogic.SetLinkedCursor(letter, s);
  // With Ctrl held, a visible analog view and a link hook set, the same cursor is also placed in
  // the analog view.
  if ((mods & Qt::ControlModifier) && fLogic.Links.AnalogVisible && fLogic.Links.AnalogVisible() &&
      fLogic.Links.LinkCursor)
    fLogic.Links.LinkCursor(letter, s);
  fLogic.BindDisplay();
  dgText->update();
}

void TfrmTextDisplay::GridPress(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  // A left press in the header starts a resize only on a border; any other header press does
  // nothing.
  if (pos.y() < kNameRow + kNumberRow + 2 && button == Qt::LeftButton) {
    const int column = BorderAt(pos.x());
    if (column >= 0) {
      fResizing = column;
      fResizeStartX = pos.x();
      fResizeStartWidth = fColumns[static_cast<size_t>(column)].Width;
    }
    return;
  }
  const int y = pos.y() - (kNameRow + 1) - (kNumberRow + 1);
  if (y < 0) return;
  // y counts from the top of the first data line, so each kLinePitch step is one sample further
  // down.
  PressLine(2 + y / kLinePitch, button, mods);
}

void TfrmTextDisplay::GridMove(QPoint pos, Qt::MouseButtons buttons) {
  if (fResizing >= 0) {
    // The drag ends once the left button is no longer down. The width is the start width plus the
    // drag distance, at least 4: a 28 px column dragged 40 px left becomes 4.
    if (!(buttons & Qt::LeftButton)) {
      fResizing = -1;
    } else {
      fColumns[static_cast<size_t>(fResizing)].Width =
          std::max(4, fResizeStartWidth + pos.x() - fResizeStartX);
      Repaint();
    }
    return;
  }
  const bool header = pos.y() < kNameRow + kNumberRow + 2;
  // The split pointer appears only over a header border, where a press would start a resize.
  dgText->setCursor(header && BorderAt(pos.x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TfrmTextDisplay::GridDoubleClick(QPoint pos) {
  // Double-clicking a header border restores that column's default width.
  if (pos.y() >= kNameRow + kNumberRow + 2) return;
  const int column = BorderAt(pos.x());
  if (column < 0) return;
  TColumn &c = fColumns[static_cast<size_t>(column)];
  c.Width = c.DefaultWidth;
  Repaint();
}

void TfrmTextDisplay::GridWheel(int notches, Qt::KeyboardModifiers mods) {
  // Shift scrolls a page per notch, and a positive delta moves toward earlier samples.
  const int step = (mods & Qt::ShiftModifier) ? DataRows() : 1;
  ScrollToSample(static_cast<int64_t>(ScrollBarY->value()) - notches * step);
}

void TfrmTextDisplay::keyPressEvent(QKeyEvent *e) {
  const int rows = DataRows();
  const int64_t pos = ScrollBarY->value();
  switch (e->key()) {
  case Qt::Key_Down:
    ScrollToSample(pos + 1);
    break;
  case Qt::Key_Up:
    ScrollToSample(pos - 1);
    break;
  case Qt::Key_PageDown:
    // A page only while a full page remains.
    if (pos + 2 * rows <= static_cast<int64_t>(R.BuffLength)) ScrollToSample(pos + rows);
    break;
  case Qt::Key_PageUp:
    // A page up happens only when a full page lies above, so at value 20 with 30 rows nothing
    // moves.
    if (pos >= rows) ScrollToSample(pos - rows);
    break;
  case Qt::Key_Escape:
    close();
    break;
  default:
    // Unhandled keys go to the base class and are not accepted here.
    TFrameWindow::keyPressEvent(e);
    return;
  }
  e->accept();
}

// --- Painting ---

void TfrmTextDisplay::PaintGrid(QPainter &p) {
  const int W = dgText->width(), H = dgText->height();
  p.fillRect(0, 0, W, H, FromBGR(kPanelColor));
  const QColor line = FromBGR(0x808080);
  QFont names(QStringLiteral("Arial"));
  names.setStyleHint(QFont::SansSerif);
  names.setPixelSize(11);
  QFont cells(QStringLiteral("DejaVu Sans"));
  cells.setStyleHint(QFont::SansSerif);
  cells.setPixelSize(10);
  QFont bold = cells;
  bold.setBold(true);
  const QFontMetrics nameMetrics(names);

  const int rows = DataRows();
  const uint32_t first = FirstSample();
  const int64_t lastSample =
      std::min<int64_t>(static_cast<int64_t>(first) + rows, static_cast<int64_t>(R.BuffLength));
  const int dataTop = kNameRow + 1 + kNumberRow + 1;

  // Each visible column draws its header, its data lines and its right grid line; the horizontal
  // lines are drawn after all columns, across the full width.
  for (const auto &[column, left] : VisibleColumns()) {
    const TColumn &c = fColumns[static_cast<size_t>(column)];
    const int w = c.Width;
    // Header cells.
    uint32_t head = kHeaderColor;
    // Expanded interpreters and their member columns use the open header colour.
    if (c.Kind == ckBus || c.Kind == ckRS232 || c.Kind == ckMember)
      head = c.Expanded ? kOpenColor : kHeaderColor;
    p.fillRect(left, 0, w, kNameRow, FromBGR(head));
    p.fillRect(left, kNameRow + 1, w, kNumberRow, FromBGR(head));
    p.setPen(Qt::black);
    if (c.Kind != ckSample) {
      const QString name =
          c.Kind == ckChannel || c.Kind == ckMember
              ? Latin(R.ChName[c.Id], kChNameSize)
              : Latin(R.Interpreters[static_cast<size_t>(c.Id)]->Name, kChNameSize + 1);
      p.save();
      p.setClipRect(left, 0, w, kNameRow);
      p.setFont(names);
      // The name is rotated to read upward, centred on the column and starting 3 px above the name
      // row's bottom, and clipped to the name row so long names are cut.
      p.translate(left + w / 2 + (nameMetrics.ascent() - nameMetrics.descent()) / 2, kNameRow - 3);
      p.rotate(-90);
      p.drawText(0, 0, name);
      p.restore();
    }
    p.setFont(c.Kind == ckSample ? cells : bold);
    // The number row shows "Sample", a 1-based channel number, or "I" with the 1-based interpreter
    // slot, so slot 0 shows "I1".
    const QString number = c.Kind == ckSample ? QStringLiteral("Sample")
                           : c.Kind == ckChannel || c.Kind == ckMember
                               ? QString::number(c.Id + 1)
                               : QStringLiteral("I%1").arg(c.Id + 1);
    p.drawText(QRect(left, kNameRow + 1, w, kNumberRow), Qt::AlignCenter, number);

    // Data cells: only the lines on screen.
    p.setFont(c.Kind == ckSample ? bold : cells);
    int y = dataTop;
    // Lines run from the first sample on screen to the lesser of first + rows and BuffLength.
    for (int64_t s = first; s < lastSample; ++s, y += kLinePitch) {
      const TCell cell = Cell(column, static_cast<uint32_t>(s));
      const QRect box(left, y, w, kLinePitch - 1);
      p.fillRect(box, FromBGR(cell.Back));
      if (cell.NewValue) p.fillRect(left, y, w, 3, FromBGR(0x808080));
      p.setPen(FromBGR(cell.TextColor));
      // Laid out once per text and font: a page repeats few different texts.
      const QStaticText &text = StaticText(cell.Text, p.font());
      const QSizeF size = text.size();
      p.drawStaticText(QPointF(box.left() + (box.width() - size.width()) / 2,
                               box.top() + (box.height() - size.height()) / 2),
                       text);
    }
    // The grid lines of the column.
    p.fillRect(left + w, 0, 1, H, line);
  }
  // Lines run under the name row, under the number row, and then at the bottom pixel of each data
  // line, which the cell box leaves free.
  p.fillRect(0, kNameRow, W, 1, line);
  p.fillRect(0, kNameRow + 1 + kNumberRow, W, 1, line);
  for (int y = dataTop + kLinePitch - 1; y < H; y += kLinePitch)
    p.fillRect(0, y, W, 1, line);
}

const QStaticText &TfrmTextDisplay::StaticText(const QString &text, const QFont &font) {
  // Bold and regular texts are cached apart because a prepared text keeps the layout of its font,
  // and the grid uses only these two fonts.
  QHash<QString, QStaticText> &cache = font.bold() ? fBoldTexts : fTexts;
  auto it = cache.find(text);
  if (it != cache.end()) return *it;
  // Clearing or inserting can move entries, so callers use the returned reference before the next
  // call, as PaintGrid does.
  if (cache.size() > 8192) cache.clear(); // sample numbers and names come and go
  QStaticText t(text);
  t.setTextFormat(Qt::PlainText);
  t.prepare(QTransform(), font);
  return *cache.insert(text, t);
}

// --- Search ---

void TfrmTextDisplay::ChooseSearch(int item) {
  // An index outside the column list falls back to the Sample column.
  if (item < 0 || item >= static_cast<int>(fColumns.size())) item = 0;
  fSearchColumn = item;
  if (cbGoToType->currentIndex() != item) cbGoToType->setCurrentIndex(item);
  const TColumn &c = fColumns[static_cast<size_t>(item)];
  // The kind follows the column: a sample number, the level of a channel or member, a state name
  // on the state bus, or otherwise a hex value for a bus or RS232 column.
  if (c.Kind == ckSample)
    fSearchKind = skSample;
  else if (c.Kind == ckChannel || c.Kind == ckMember)
    fSearchKind = skLevel;
  else if (c.Kind == ckBus && StateBus(c.Id))
    fSearchKind = skState;
  else
    fSearchKind = skValue;
  pGoToSample->setVisible(fSearchKind == skSample);
  pGoToChannel->setVisible(fSearchKind == skLevel);
  pGoToState->setVisible(fSearchKind == skState);
  pGoToBus->setVisible(fSearchKind == skValue);
  // Fresh inputs for every choice.
  eGoToSample->clear();
  eGoToBus->clear();
  fLastSample.clear();
  fLastBus.clear();
  cbGoToChannel->setCurrentIndex(0);
  cbGoToState->clear();
  if (fSearchKind == skState) {
    // The state list holds the definition names followed by the state title.
    for (const TStateDef &d : R.StateDefs)
      cbGoToState->addItem(Latin(d.Name, sizeof d.Name));
    cbGoToState->addItem(R.StateDefTitle);
  }
  cbGoToState->setEditText({});
  ResetInputColors();
  // Next stays off for a sample search, since a number has only one place.
  bFindNext->setEnabled(fSearchKind != skSample);
}

void TfrmTextDisplay::SetInputColor(QWidget *w, uint32_t bgr) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, FromBGR(bgr));
  pal.setColor(QPalette::Button, FromBGR(bgr));
  w->setPalette(pal);
  // An editable combo's line edit draws its own text field, so it gets the same palette.
  if (auto *box = qobject_cast<QComboBox *>(w); box && box->lineEdit())
    box->lineEdit()->setPalette(pal);
}

void TfrmTextDisplay::ResetInputColors() {
  for (QWidget *w : {static_cast<QWidget *>(eGoToSample), static_cast<QWidget *>(eGoToBus),
                     static_cast<QWidget *>(cbGoToChannel), static_cast<QWidget *>(cbGoToState)})
    SetInputColor(w, kFieldColor);
}

bool TfrmTextDisplay::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    if (auto *w = qobject_cast<QWidget *>(watched)) {
      // Events on the state combo's line edit colour the combo itself.
      QWidget *input = w == cbGoToState->lineEdit() ? cbGoToState : w;
      SetInputColor(input, kFieldColor);
    }
  }
  // The event is passed on, never consumed here.
  return TFrameWindow::eventFilter(watched, event);
}

void TfrmTextDisplay::SampleEdited(const QString &text) {
  SetInputColor(eGoToSample, kFieldColor);
  // An emptied field beeps and forgets the last valid text. With 5000 samples, typing "5000" after
  // "500" beeps and restores "500".
  if (text.isEmpty()) {
    QApplication::beep();
    fLastSample.clear();
    return;
  }
  bool ok = false;
  const qulonglong v = text.toULongLong(&ok);
  if (!ok || v >= R.BuffLength) {
    // Out of the record: the last valid number comes back.
    QApplication::beep();
    eGoToSample->setText(fLastSample);
    return;
  }
  fLastSample = text;
}

void TfrmTextDisplay::BusEdited(const QString &text) {
  SetInputColor(eGoToBus, kFieldColor);
  bool ok = false;
  const uint v = text.toUInt(&ok, 16);
  // Empty text is accepted silently here, unlike the sample field. Anything above FFFF, such as
  // "1FFFF", beeps and restores the last valid text.
  if (!text.isEmpty() && (!ok || v > 0xFFFF)) {
    QApplication::beep();
    eGoToBus->setText(fLastBus);
    return;
  }
  fLastBus = text;
}

void TfrmTextDisplay::Hit(uint32_t sample) {
  // The hit becomes cursor X through the logic window and is scrolled to the top line where the
  // range allows.
  fLogic.SetLinkedCursor('X', sample);
  ScrollToSample(sample);
}

bool TfrmTextDisplay::Search(bool next) {
  const uint32_t n = R.BuffLength;
  const TColumn &c = fColumns[static_cast<size_t>(
      std::clamp<int>(fSearchColumn, 0, static_cast<int>(fColumns.size()) - 1))];
  const uint32_t x = fLogic.DisplayD->CursorXPos;
  // "Next" from the sample after X, from the start when X is the last one.
  const uint64_t start = next && static_cast<uint64_t>(x) + 1 < n ? x + 1 : 0;
  // With 1000 samples, X at 10 makes Next start at 11, while X at 999 starts it at 0.
  int64_t hit = -1;
  QWidget *input = nullptr;
  const int tab = std::clamp(R.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &samples = R.DigitalSamples[tab];

  switch (fSearchKind) {
  case skSample: {
    input = eGoToSample;
    if (eGoToSample->text().isEmpty()) {
      QApplication::beep(); // nothing asked: nothing done
      return false;
    }
    bool ok = false;
    const qulonglong v = eGoToSample->text().toULongLong(&ok);
    // A number at or past the record length finds nothing and marks the field as a miss.
    if (ok && v < n) hit = static_cast<int64_t>(v);
    break;
  }
  case skLevel: {
    input = cbGoToChannel;
    // Combo index 1, "High", looks for the bit set; index 0 looks for it clear.
    const uint32_t bit = 1u << c.Id, want = cbGoToChannel->currentIndex() == 1 ? bit : 0;
    // The scan ends at the record length or the buffer size, whichever is smaller.
    const uint64_t end = std::min<uint64_t>(n, samples.size());
    for (uint64_t i = start; i < end; ++i)
      if ((samples[i] & bit) == want) {
        hit = static_cast<int64_t>(i);
        break;
      }
    break;
  }
  case skState:
  case skValue: {
    uint32_t value = 0;
    if (fSearchKind == skState) {
      input = cbGoToState;
      // Text that names no state searches for value 0.
      value = static_cast<uint32_t>(StateValue(cbGoToState->currentText()));
    } else {
      input = eGoToBus;
      if (eGoToBus->text().isEmpty()) {
        QApplication::beep();
        return false;
      }
      // BusEdited has already limited the text to hex no larger than FFFF.
      value = eGoToBus->text().toUInt(nullptr, 16);
    }
    const std::vector<uint32_t> &words = R.InterpreterData[static_cast<size_t>(c.Id)];
    const uint64_t end = std::min<uint64_t>(n, words.size());
    uint64_t i = start;
    if (c.Kind == ckRS232) {
      // From after X: past the rest of the character under it first.
      if (next)
        while (i < end && (words[i] & kIntpInFrame) && !(words[i] & kIntpRepeated))
          ++i;
      // Only words inside a frame can match, and only their low byte is compared.
      for (; i < end; ++i)
        if ((words[i] & kIntpInFrame) && (words[i] & 0xFF) == (value & 0xFF)) {
          hit = static_cast<int64_t>(i);
          break;
        }
    } else {
      for (; i < end; ++i)
        if ((words[i] & kIntpValueMask) == value) {
          hit = static_cast<int64_t>(i);
          break;
        }
    }
    break;
  }
  }
  if (hit >= 0)
    Hit(static_cast<uint32_t>(hit));
  else if (input)
    SetInputColor(input, kMissColor);
  fLogic.BindDisplay();
  return hit >= 0;
}

// --- Frame ---

void TfrmTextDisplay::showEvent(QShowEvent *e) {
  TFrameWindow::showEvent(e);
  // Each show rebuilds with default widths, so widths set by dragging last only while the window
  // stays open.
  RefreshListing(true);
}

void TfrmTextDisplay::resizeEvent(QResizeEvent *e) {
  TFrameWindow::resizeEvent(e);
  Layout();
}

void TfrmTextDisplay::Layout() {
  QWidget *content = Frame()->Content();
  const int W = content->width(), H = content->height();
  const int gridBottom = H - kPanelHeight - 6;
  // The grid fills the top left, leaving 4 px margins and room for the scroll bars on its right
  // and bottom, above the panel row of kPanelHeight.
  dgText->setGeometry(4, 4, W - 8 - kScrollBarSize, gridBottom - 4 - kScrollBarSize);
  ScrollBarY->setGeometry(W - 4 - kScrollBarSize, 4, kScrollBarSize,
                          gridBottom - 4 - kScrollBarSize);
  ScrollBarX->setGeometry(4, gridBottom - kScrollBarSize, W - 8 - kScrollBarSize, kScrollBarSize);
  const int py = gridBottom + 4;
  peButtons->setGeometry(4, py, 130, kPanelHeight);
  int x = 8;
  for (TBitmapButton *b : {bGoToT, bGoToX, bGoToY, bGoToZ}) {
    b->setGeometry(x, 24, 26, 24);
    x += 29;
  }
  peSearch->setGeometry(140, py, W - 144, kPanelHeight);
  cbGoToType->setGeometry(8, 24, 150, 22);
  for (QWidget *w : {pGoToSample, pGoToChannel, pGoToState, pGoToBus})
    w->setGeometry(166, 24, 106, 24);
  bGoTo->setGeometry(280, 23, 66, 24);
  bFindNext->setGeometry(350, 23, 66, 24);
  // The scroll ranges depend on the grid size, so they are recomputed after every layout.
  UpdateScrollBars();
}
