/*
 * Builds the "Search Pattern" dialog: two lowered panels of 16 channel rows, each row a label and
 * three mutually exclusive radio buttons, plus a column of command buttons and a result label.
 * Prepare runs at construction and on every show. It sets each row's label and enabled buttons
 * from the logic window's usable channel count and from the hidden flags in the record's channel
 * configuration. Search and Find Next turn the checked buttons into a TPattern through Chosen and
 * pass it with a start sample to SearchPattern. They show SearchResultText in the label and, on a
 * hit, have the logic window place it.
 */
#include "formsearch.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "digitaldata.h"
#include "formdigital.h"
#include "panelex.h"

#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>

namespace {

constexpr int kRowHeight = 22;
constexpr int kHeaderHeight = 16;
constexpr int kColumnWidth = 196;
constexpr int kLabelWidth = 110;
constexpr int kButtonStep = 26;

// The first non-empty configuration word of a channel: hidden when it carries
// the hidden flag. A channel without a word is not hidden.
bool ChannelHidden(const TVELK &r, int channel) {
  // Words are scanned in order and the first matching word decides, which can be of any kind
  // except empty or interpreter.
  for (uint32_t w : r.ChConfig) {
    if ((w & kChKindMask) == 0) continue;
    if (static_cast<int>(w & kChIdMask) != channel) continue;
    if ((w & kChKindMask) == kChIntp) continue; // interpreter ids lie above the channels
    return (w & kChHidden) != 0;
  }
  return false;
}

} // namespace

TfrmSearch::TfrmSearch(TVELK &record, TfrmDigital &logic, QWidget *parent)
    : TFrameDialog(parent), R(record), fLogic(logic) {
  SetCaption(QStringLiteral("Search Pattern"));
  Frame()->CloseButton()->setToolTip(QStringLiteral("Close"));
  TPanelEx *content = Content();
  QFont small = font();
  small.setPixelSize(11);

  // Half 0 holds channel indexes 0-15 and half 1 holds 16-31. The panel x is 6 + half * 202, so
  // the second panel starts at 208, and each panel is 16 + 16 * 22 + 6 = 374 px high.
  for (int half = 0; half < 2; ++half) {
    auto *panel = new TPanelEx(content);
    panel->SetFaceColor(kPanelColor);
    panel->SetBevel(true, kFrameDark, kFrameLight); // lowered
    panel->setGeometry(6 + half * (kColumnWidth + 6), 6, kColumnWidth,
                       kHeaderHeight + 16 * kRowHeight + 6);
    const char *captions[3] = {"0", "1", "X"};
    for (int b = 0; b < 3; ++b) {
      auto *caption = new QLabel(QString::fromLatin1(captions[b]), panel);
      caption->setFont(small);
      caption->setAlignment(Qt::AlignCenter);
      caption->setGeometry(kLabelWidth + 4 + b * kButtonStep, 2, kButtonStep, kHeaderHeight - 2);
    }
    for (int row = 0; row < 16; ++row) {
      // For example, half 1 row 3 gives index 19, whose buttons are named "rb20" followed by the
      // level letter.
      const int c = half * 16 + row;
      // One box per channel: its three buttons exclude each other.
      auto *box = new QWidget(panel);
      box->setGeometry(3, kHeaderHeight + row * kRowHeight, kColumnWidth - 6, kRowHeight);
      auto *label = new QLabel(box);
      label->setFont(small);
      label->setGeometry(4, 0, kLabelWidth - 4, kRowHeight);
      Labels[c] = label;
      for (int b = 0; b < 3; ++b) {
        auto *button = new QRadioButton(box);
        // The two-digit, 1-based channel number followed by the level letter; index 4's "X" button
        // becomes "rb05x".
        button->setObjectName(QStringLiteral("rb%1%2")
                                  .arg(c + 1, 2, 10, QLatin1Char('0'))
                                  .arg(QLatin1Char("01x"[b])));
        // Buttons sit at x 117, 143 and 169, under the captions placed in 26 px steps from x 114.
        button->setGeometry(kLabelWidth + 1 + b * kButtonStep + 6, 2, 18, kRowHeight - 4);
        Buttons[c][b] = button;
      }
      // Every row starts at "X", so an untouched row matches any level.
      Buttons[c][kPatternAny]->setChecked(true);
    }
  }

  // bx = 6 + 2 * 202 + 4 = 414, just right of the second panel.
  const int bx = 6 + 2 * (kColumnWidth + 6) + 4, bw = 100;
  auto button = [&](const QString &caption, int y) {
    TBitmapButton *b = MakePanelButton(content, caption, {});
    b->setGeometry(bx, y, bw, 24);
    return b;
  };
  bAllZero = button(QStringLiteral("All '0'"), 8);
  bAllOne = button(QStringLiteral("All '1'"), 36);
  bAllX = button(QStringLiteral("All 'X'"), 64);
  bInvert = button(QStringLiteral("Invert"), 100);
  lblSearchInfo = new QLabel(QStringLiteral("Search result"), content);
  lblSearchInfo->setAlignment(Qt::AlignCenter);
  lblSearchInfo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblSearchInfo->setAutoFillBackground(true);
  QPalette pal = lblSearchInfo->palette();
  pal.setColor(QPalette::Window, FromBGR(kFieldColor));
  lblSearchInfo->setPalette(pal);
  lblSearchInfo->setFont(small);
  lblSearchInfo->setGeometry(bx, 150, bw, 40);
  bSearch = button(QStringLiteral("Search"), 280);
  bFindNext = button(QStringLiteral("Find Next"), 308);
  bClose = button(QStringLiteral("Close"), 350);

  connect(bAllZero, &TBitmapButton::clicked, this, [this] { AllTo(kPatternLow); });
  connect(bAllOne, &TBitmapButton::clicked, this, [this] { AllTo(kPatternHigh); });
  connect(bAllX, &TBitmapButton::clicked, this, [this] { AllTo(kPatternAny); });
  connect(bInvert, &TBitmapButton::clicked, this, [this] { Invert(); });
  connect(bSearch, &TBitmapButton::clicked, this, [this] { Search(); });
  connect(bFindNext, &TBitmapButton::clicked, this, [this] { FindNext(); });
  connect(bClose, &TBitmapButton::clicked, this, [this] { reject(); });

  // 18 + 6 + 16 + 352 + 6 + 8 = 406 px high and 414 + 100 + 10 = 524 px wide.
  const int height = 18 + 6 + kHeaderHeight + 16 * kRowHeight + 6 + 8;
  setFixedSize(bx + bw + 10, height);
  Prepare();
}

void TfrmSearch::showEvent(QShowEvent *e) {
  TFrameDialog::showEvent(e);
  // Runs again on each show, so labels and enabled buttons follow the record and channel count at
  // that moment.
  Prepare();
}

void TfrmSearch::Prepare() {
  // With usable = 12, indexes 0-11 are sampled and 8-15 are named (usable >= 9). Indexes 16 and up
  // show "Channel 17" and so on, with a disabled label and buttons forced to "X".
  const int usable = fLogic.UsableChannels();
  for (int c = 0; c < kMaxChannels; ++c) {
    const bool sampled = c < usable;
    // Channels 1-8 always show their names; the groups above only when sampled.
    const bool named = c < 8 || (c < 16 ? usable >= 9 : usable >= 17);
    Labels[c]->setText(
        named
            ? QString::fromLatin1(R.ChName[c], static_cast<int>(qstrnlen(R.ChName[c], kChNameSize)))
            : QStringLiteral("Channel %1").arg(c + 1));
    Labels[c]->setEnabled(named);
    for (QRadioButton *b : Buttons[c])
      b->setEnabled(sampled);
    if (!sampled) Buttons[c][kPatternAny]->setChecked(true);
  }
  // This runs after the first loop so the hidden state wins. "X" keeps the enabled state the first
  // loop gave it.
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!ChannelHidden(R, c)) continue;
    Buttons[c][kPatternAny]->setChecked(true);
    Buttons[c][kPatternLow]->setEnabled(false);
    Buttons[c][kPatternHigh]->setEnabled(false);
  }
}

TPattern TfrmSearch::Pattern() const {
  TPattern p;
  for (int c = 0; c < kMaxChannels; ++c)
    p[c] = Chosen(c);
  return p;
}

TPatternLevel TfrmSearch::Chosen(int channel) const {
  // Low is checked before high; anything else, including "X", is any level.
  if (Buttons[channel][kPatternLow]->isChecked()) return kPatternLow;
  if (Buttons[channel][kPatternHigh]->isChecked()) return kPatternHigh;
  return kPatternAny;
}

void TfrmSearch::Choose(int channel, TPatternLevel level) {
  // An out-of-range channel or level is ignored rather than indexing past the table.
  if (channel < 0 || channel >= kMaxChannels || level > kPatternAny) return;
  Buttons[channel][level]->setChecked(true);
}

void TfrmSearch::AllTo(TPatternLevel level) {
  // Disabled buttons are skipped, so unsampled and hidden channels keep "X".
  for (auto &buttons : Buttons)
    if (buttons[level]->isEnabled()) buttons[level]->setChecked(true);
}

// Only 0 and 1 swap, and only when the target button is enabled; "X" rows stay as they are.
void TfrmSearch::Invert() {
  for (auto &b : Buttons) {
    if (b[kPatternHigh]->isEnabled() && b[kPatternLow]->isChecked())
      b[kPatternHigh]->setChecked(true);
    else if (b[kPatternLow]->isEnabled() && b[kPatternHigh]->isChecked())
      b[kPatternLow]->setChecked(true);
  }
}

void TfrmSearch::Search() {
  SearchFrom(0);
}

void TfrmSearch::FindNext() {
  // The cast comes before the +1 so the addition happens in 64 bits.
  SearchFrom(static_cast<int64_t>(fLogic.DisplayD->CursorXPos) + 1);
}

void TfrmSearch::SearchFrom(int64_t from) {
  // A negative result means no match. The label shows the result text either way, and only a hit
  // reaches the logic window.
  const int64_t hit = SearchPattern(R, Pattern(), from);
  lblSearchInfo->setText(SearchResultText(hit));
  if (hit < 0) return;
  fLogic.PlaceSearchHit(static_cast<uint32_t>(hit));
}
