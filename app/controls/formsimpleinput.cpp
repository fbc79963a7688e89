/*
 * Provides the two validators and the small frameless input box built on them. The box holds three
 * field panels placed at the same spot, and Show makes exactly one visible. Each Prepare method
 * sets fMode and fills its field, Execute runs the box modally, and accept copies the visible
 * field into fName or fValue according to fMode. A Prepare method has to run before Execute,
 * because Execute does not choose the mode.
 */
#include "formsimpleinput.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "dialoghooks.h"
#include "labelex.h"
#include "panelex.h"

#include <QLineEdit>

TDigitsValidator::TDigitsValidator(int radix, int maxDigits, int64_t maxValue, QObject *parent)
    : QValidator(parent), fRadix(radix), fMaxDigits(maxDigits), fMaxValue(maxValue) {}

// Hexadecimal input is upper-cased in place, so typed and pasted letters both match 'A'..'F'. Too
// many digits, a character outside the radix, or a value above the maximum is Invalid. For
// example, with radix 16 and a maximum of 255, "FF" is accepted and "100" is refused.
QValidator::State TDigitsValidator::validate(QString &input, int &) const {
  if (fRadix == 16) input = input.toUpper();
  if (input.isEmpty()) return Intermediate;
  if (input.size() > fMaxDigits) return Invalid;
  for (QChar c : input) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = fRadix == 16 && c >= 'A' && c <= 'F';
    if (!digit && !hex) return Invalid;
  }
  bool ok = false;
  const qlonglong v = input.toLongLong(&ok, fRadix);
  return ok && v <= fMaxValue ? Acceptable : Invalid;
}

TNameValidator::TNameValidator(QObject *parent, int maxLength, bool replaceBlanks)
    : QValidator(parent), fMaxLength(maxLength), fReplaceBlanks(replaceBlanks) {}

// Blanks become "_" before the length check. Printable ASCII and Latin-1 0xA0..0xFF are allowed;
// control characters, 0x7F..0x9F and anything above 0xFF are refused.
QValidator::State TNameValidator::validate(QString &input, int &) const {
  if (fReplaceBlanks) input.replace(QLatin1Char(' '), QLatin1Char('_'));
  if (input.size() > fMaxLength) return Invalid;
  for (QChar c : input)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.unicode() > 0xFF)
      return Invalid;
  return Acceptable;
}

namespace {
constexpr int kW = 207, kH = 29;

// Every field panel has the same geometry and starts hidden, so Show decides which one is seen.
TPanelEx *FieldPanel(QWidget *parent) {
  auto *p = new TPanelEx(parent);
  p->SetFaceColor(kPanelColor);
  p->SetBorderless(true);
  p->setGeometry(2, 2, 124, 25);
  p->hide();
  return p;
}

QLineEdit *Field(QWidget *parent, int width) {
  auto *e = new QLineEdit(parent);
  e->setGeometry(2, 2, width, 21);
  QPalette pal = e->palette();
  pal.setColor(QPalette::Base, FromBGR(kFieldColor));
  e->setPalette(pal);
  return e;
}
} // namespace

TfrmSimpleInput::TfrmSimpleInput(QWidget *parent) : TFrameDialog(parent) {
  Frame()->SetCaptionButtons(TWindowFrame::cbNone);
  Frame()->SetDragAnywhere(true);
  Frame()->SetContentMargins({0, 0, 0, 0});
  setFixedSize(kW, kH);
  TPanelEx *panel = Content();

  pName = FieldPanel(panel);
  eName = Field(pName, 98);
  eName->setMaxLength(15);
  eName->setValidator(new TNameValidator(eName));
  pColor = new TPanelEx(pName);
  pColor->setGeometry(103, 2, 19, 21);
  pColor->setCursor(Qt::PointingHandCursor);
  pColor->setToolTip(QStringLiteral("Click to change the colour"));
  // fColor changes as soon as the colour dialog is accepted, before the box itself is accepted.
  connect(pColor, &TPanelEx::clicked, this, [this] {
    uint32_t c = fColor;
    if (ColorDlg(this, c)) {
      fColor = c;
      pColor->SetFaceColor(c);
    }
  });

  pEdgeSkipCount = FieldPanel(panel);
  eEdgeSkipCount = Field(pEdgeSkipCount, 120);
  eEdgeSkipCount->setMaxLength(4);
  eEdgeSkipCount->setValidator(new TDigitsValidator(10, 4, kMaxEdgeSkip, eEdgeSkipCount));

  pPattern = FieldPanel(panel);
  ePattern = Field(pPattern, 104);
  stPatternValType = new TLabelEx(pPattern);
  stPatternValType->setGeometry(108, 2, 14, 21);
  stPatternValType->SetAlignment(Qt::AlignCenter);
  QFont bold = stPatternValType->font();
  bold.setBold(true);
  stPatternValType->setFont(bold);

  bAccept = new TBitmapButton(QStringLiteral("OK"), panel);
  bAccept->setGeometry(129, 4, 36, 21);
  bCancel = new TBitmapButton(QStringLiteral("Esc"), panel);
  bCancel->setGeometry(167, 4, 36, 21);
  for (TBitmapButton *b : {bAccept, bCancel}) {
    b->SetBorderColor(kFrameDark);
    b->SetBorderOver(0xFFFFFF);
    // The buttons take no tab stop, so Tab does not move focus off the field.
    b->SetTabStop(false);
  }
  connect(bAccept, &TBitmapButton::clicked, this, &TfrmSimpleInput::accept);
  connect(bCancel, &TBitmapButton::clicked, this, &TfrmSimpleInput::reject);
}

void TfrmSimpleInput::Show(TPanelEx *panel, QLineEdit *edit) {
  for (TPanelEx *p : {pName, pEdgeSkipCount, pPattern})
    p->setVisible(p == panel);
  edit->selectAll();
  edit->setFocus();
}

void TfrmSimpleInput::PrepareName(const QString &name, uint32_t color) {
  fMode = imName;
  fColor = color;
  pColor->SetFaceColor(color);
  // A stored name longer than the field holds is cut, never refused.
  eName->setText(name.left(15));
  Show(pName, eName);
}

void TfrmSimpleInput::PrepareEdgeSkipCount(int count) {
  fMode = imEdgeSkipCount;
  // A count outside 0..kMaxEdgeSkip is shown as the nearest bound.
  eEdgeSkipCount->setText(QString::number(std::clamp(count, 0, kMaxEdgeSkip)));
  Show(pEdgeSkipCount, eEdgeSkipCount);
}

void TfrmSimpleInput::PreparePattern(int value, int format, int maxValue) {
  fMode = imPattern;
  maxValue = std::clamp(maxValue, 0, 0xFFFF);
  fPatternRadix = format == 1 ? 10 : 16;
  // Replaces the validator from the previous call, since each call makes a new one parented to the
  // edit.
  delete ePattern->validator();
  ePattern->setValidator(
      new TDigitsValidator(fPatternRadix, fPatternRadix == 16 ? 4 : 5, maxValue, ePattern));
  // Four hexadecimal digits cover 0xFFFF, and five decimal digits cover 65535.
  ePattern->setMaxLength(fPatternRadix == 16 ? 4 : 5);
  stPatternValType->SetCaption(fPatternRadix == 16 ? QStringLiteral("h") : QStringLiteral("d"));
  // An out-of-range value leaves the field empty. Hexadecimal values are zero-padded to four
  // digits, so 42 shows as "002A".
  if (value < 0 || value > maxValue)
    ePattern->clear();
  else if (fPatternRadix == 16)
    ePattern->setText(QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper());
  else
    ePattern->setText(QString::number(value));
  Show(pPattern, ePattern);
}

bool TfrmSimpleInput::Execute(QPoint at) {
  move(ClampToScreens(QRect(at, size())).topLeft());
  return ExecDialog(*this) == QDialog::Accepted;
}

void TfrmSimpleInput::accept() {
  switch (fMode) {
  case imName:
    fName = eName->text();
    break;
  case imEdgeSkipCount:
    // Nothing to store from an empty field: the box is cancelled.
    if (eEdgeSkipCount->text().isEmpty()) {
      // With an empty field the box is rejected, so Execute returns false.
      reject();
      return;
    }
    fValue = eEdgeSkipCount->text().toInt();
    break;
  case imPattern:
    // The text is parsed in the current radix, and an empty field gives -1.
    fValue = ePattern->text().isEmpty() ? -1 : ePattern->text().toInt(nullptr, fPatternRadix);
    break;
  }
  TFrameDialog::accept();
}
