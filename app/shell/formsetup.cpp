// TfrmSetup: the working copy, the conversions of its numeric fields and the
// building of the dialog's common panels and both pages.
#include "formsetup.h"
#include "formsetup_parts.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "dialogparts.h"
#include "format.h"
#include "labelex.h"
#include "panelex.h"
#include "scopewidgets.h"
#include "tabcontrolex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace setup_parts;

namespace {

// Dialog size. The bottom buttons sit at kH - 18 - 40, and the page stack is sized so that it ends
// above them: its height is kH - 18 - 134 - 46.
constexpr int kW = 640, kH = 530;
// Clears bold on the widget's own font and returns the same pointer, so it can be chained. Place
// goes through it, so every placed control is drawn non-bold.
template <typename W> W *Plain(W *w) {
  QFont f = w->font();
  f.setBold(false);
  w->setFont(f);
  return w;
}

// A bare child widget at the given geometry that works as a sub-container. Radio buttons placed in
// it form their own auto-exclusive group, apart from their siblings in the parent group box.
QWidget *Box(QWidget *parent, QRect geometry) {
  auto *w = new QWidget(parent);
  w->setGeometry(geometry);
  return w;
}

// Un-bolds the widget, then sets its geometry, and returns it typed so the caller can keep the
// derived pointer.
template <typename W> W *Place(W *w, QRect geometry) {
  Plain(w)->setGeometry(geometry);
  return w;
}

// A transparent label, left-aligned and vertically centred unless another alignment is given. Most
// callers pass an empty text that refresh code fills in later.
TLabelEx *Label(QWidget *parent, const QString &text, QRect geometry,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto *l = Place(new TLabelEx(text, parent), geometry);
  l->SetTransparent(true);
  l->SetAlignment(align);
  return l;
}

// The clickable value field used throughout the dialog: bevelled, on kFieldColor, starting empty,
// with its OnClick assigned by the caller.
TFieldText *Field(QWidget *parent, QRect geometry) {
  auto *f = Place(new TFieldText(QString(), parent), geometry);
  f->SetColor(kFieldColor);
  f->SetBevel(true);
  return f;
}

// Buttons bypass Place, so they keep their font as it is. The hover border is white.
TBitmapButton *Button(QWidget *parent, const QString &caption, QRect geometry) {
  auto *b = new TBitmapButton(caption, parent);
  b->SetBorderColor(kFrameDark);
  b->SetBorderOver(0xFFFFFF);
  b->setGeometry(geometry);
  return b;
}

} // namespace

// --- The working copy ---

TSetupCopy TSetupCopy::From(const TVELK &r) {
  // Copies every setup field of the record into a fresh working copy. ChPattern is copied as a
  // whole array with memcpy, so it relies on both sides having the same size.
  TSetupCopy c;
  c.TriggerType = r.TriggerType;
  c.TriggerAt = r.TriggerAt;
  c.SamplingRate = r.SamplingRate;
  c.CaptureDelay = r.CaptureDelay;
  c.ActiveWindow = r.ActiveWindow;
  c.GainChA = r.GainChA;
  c.GainChB = r.GainChB;
  c.CouplingChA = r.CouplingChA;
  c.CouplingChB = r.CouplingChB;
  c.InvertChA = r.InvertChA;
  c.EnabledChA = r.EnabledChA;
  c.EnabledChRA = r.EnabledChRA;
  c.InvertChB = r.InvertChB;
  c.EnabledChB = r.EnabledChB;
  c.EnabledChRB = r.EnabledChRB;
  c.ProbeChA = r.ProbeChA;
  c.ProbeChB = r.ProbeChB;
  c.AnalogThreshold = r.AnalogThreshold;
  c.ThresholdMargin = r.ThresholdMargin;
  c.AnalogEdgeType = r.AnalogEdgeType;
  c.TriggerSource = r.TriggerSource;
  c.ExtTrigMode = r.ExtTrigMode;
  c.ClockSource = r.ClockSource;
  c.DigitalThreshold = r.DigitalThreshold;
  c.TriggerCond = r.TriggerCond;
  c.ExtStbType = r.ExtStbType;
  c.ExtClkEdge = r.ExtClkEdge;
  c.ExtGenFreq = r.ExtGenFreq;
  std::memcpy(c.ChPattern, r.ChPattern, sizeof c.ChPattern);
  c.DigitalEdgeType = r.DigitalEdgeType;
  c.EdgeChannel = r.EdgeChannel;
  c.EdgeSkip = r.EdgeSkip;
  c.EdgeCounter = r.EdgeCounter;
  c.EdgeCounterCh = r.EdgeCounterCh;
  c.EdgeCountType = r.EdgeCountType;
  return c;
}

void TSetupCopy::WriteTo(TVELK &r) const {
  {
    // All fields are written under the record's ConfigMutex, so another holder of that mutex never
    // sees a half-written setup.
    std::lock_guard<std::mutex> lock(r.ConfigMutex);
    r.TriggerType = TriggerType;
    r.TriggerAt = TriggerAt;
    r.SamplingRate = SamplingRate;
    r.CaptureDelay = CaptureDelay;
    r.ActiveWindow = ActiveWindow;
    r.GainChA = GainChA;
    r.GainChB = GainChB;
    r.CouplingChA = CouplingChA;
    r.CouplingChB = CouplingChB;
    r.InvertChA = InvertChA;
    r.EnabledChA = EnabledChA;
    r.EnabledChRA = EnabledChRA;
    r.InvertChB = InvertChB;
    r.EnabledChB = EnabledChB;
    r.EnabledChRB = EnabledChRB;
    r.ProbeChA = ProbeChA;
    r.ProbeChB = ProbeChB;
    r.AnalogThreshold = AnalogThreshold;
    r.ThresholdMargin = ThresholdMargin;
    r.AnalogEdgeType = AnalogEdgeType;
    r.TriggerSource = TriggerSource;
    r.ExtTrigMode = ExtTrigMode;
    r.ClockSource = ClockSource;
    r.DigitalThreshold = DigitalThreshold;
    r.TriggerCond = TriggerCond;
    r.ExtStbType = ExtStbType;
    r.ExtClkEdge = ExtClkEdge;
    r.ExtGenFreq = ExtGenFreq;
    std::memcpy(r.ChPattern, ChPattern, sizeof ChPattern);
    r.DigitalEdgeType = DigitalEdgeType;
    r.EdgeChannel = EdgeChannel;
    r.EdgeSkip = EdgeSkip;
    r.EdgeCounter = EdgeCounter;
    r.EdgeCounterCh = EdgeCounterCh;
    r.EdgeCountType = EdgeCountType;
  }
  // Both applied markers are cleared only after the lock is released and all fields are in place.
  r.ConfigApplied = 0;
  r.ThresholdApplied = 0;
}

// --- Conversions ---

uint32_t TfrmSetup::SnapTriggerAt(int64_t position, int64_t previous, int32_t step,
                                  uint32_t length) {
  // The trigger position must stay at least 10 samples from either end of the buffer. For a buffer
  // shorter than 20, hi collapses to lo, which is 10.
  const int64_t lo = 10, hi = std::max<int64_t>(lo, static_cast<int64_t>(length) - 10);
  // With no step, the position is just clamped. For example, 5 becomes 10, and 995 in a
  // 1000-sample buffer becomes 990.
  if (step <= 1) return static_cast<uint32_t>(std::clamp(position, lo, hi));
  const int64_t s = step;
  // The multiples of the step that lie inside the range; none in a tiny buffer.
  const int64_t first = (lo + s - 1) / s * s, last = hi / s * s;
  // No multiple of the step fits between lo and hi. For example, length 50 and step 64 give first
  // 64 and last 0, so the plain clamp is used instead.
  if (first > last) return static_cast<uint32_t>(std::clamp(position, lo, hi));
  // Negative positions become 0. The upper bound hi + s still lets an upward move round up to the
  // last multiple.
  const int64_t p = std::clamp(position, int64_t{0}, hi + s);
  // Moving up from the previous value rounds up, and moving down rounds down, so every scroll step
  // lands on a new multiple. For example, with step 64 and previous 64, position 100 gives 128.
  // With previous 128, the same 100 gives 64. Length 1000 bounds the result to 64..960.
  const int64_t snapped = p >= previous ? (p + s - 1) / s * s : p / s * s;
  return static_cast<uint32_t>(std::clamp(snapped, first, last));
}

std::optional<uint32_t> TfrmSetup::DelaySamples(const QString &text, int unit, double clockHz) {
  // An empty field means no delay. An unparsable, infinite or negative value gives nullopt, so the
  // caller can reject the input.
  if (text.isEmpty()) return 0u;
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  // A zero delay, or an unknown clock, yields zero samples without any scaling.
  if (value == 0 || clockHz <= 0) return 0u;
  static const double kScale[] = {1e-9, 1e-6, 1e-3, 1.0};
  // The unit index follows the combo's order (ns, µs, ms, s) and is clamped into it. For example,
  // 2.5 µs at 100 MHz gives 2.5 × 1e-6 × 1e8 = 250 periods.
  const double periods = value * kScale[std::clamp(unit, 0, 3)] * clockHz;
  // Clamped as a double: a long delay at a fast clock does not fit 32 bits.
  if (periods >= kMaxDelaySamples) return kMaxDelaySamples;
  // Rounds half up to whole clock periods. 249.5 periods become 250.
  return static_cast<uint32_t>(std::floor(periods + 0.5));
}

std::optional<double> TfrmSetup::GenFrequency(const QString &text, int unit) {
  // The same parsing rules as the delay. An empty text means 0 Hz.
  if (text.isEmpty()) return 0.0;
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  // Unit 0, 1 and 2 scale by 1, 1000 and 1e6, matching Hz, kHz and MHz. For example, "1,5" in kHz
  // becomes 1500.
  return value * std::pow(1000.0, std::clamp(unit, 0, 2));
}

// --- Building ---

TfrmSetup::TfrmSetup(TVELK &record, QWidget *parent) : TFrameDialog(parent), R(record) {
  setObjectName(QStringLiteral("setup"));
  SetCaption(QStringLiteral("Capture Setup"));
  resize(kW, kH);
  TPanelEx *panel = Content();
  // The common panels occupy the top 112 pixels, above the tab strip.
  BuildCommon(panel);

  tceTabs = MakeDialogTabs(panel, QRect(8, 112, kW - 20, 22));
  Pages = new QStackedWidget(panel);
  // Pages must have its final size before BuildAnalog and BuildDigital run, because both lay out
  // their groups from Pages->width() and Pages->height().
  Pages->setGeometry(8, 134, kW - 20, kH - 18 - 134 - 46);
  connect(tceTabs, &TTabControlEx::changed, this, [this](int page) {
    // ActiveWindow becomes 1 only for tab 1 and 0 for every other tab.
    fCopy.ActiveWindow = static_cast<uint8_t>(page == 1);
    RefreshTabs();
  });
  peAnalog = AddTabPage(Pages);
  peDigital = AddTabPage(Pages);
  BuildAnalog();
  BuildDigital();
  pmMenu = new QMenu(this);

  // OK ends 5 pixels left of the centre and Cancel starts 5 pixels right of it, both 40 pixels
  // above the bottom margin.
  bOK = Button(panel, QStringLiteral("OK"), {kW / 2 - 80, kH - 18 - 40, 75, 25});
  bCancel = Button(panel, QStringLiteral("Cancel"), {kW / 2 + 5, kH - 18 - 40, 75, 25});
  connect(bOK, &TBitmapButton::clicked, this, &TfrmSetup::accept);
  connect(bCancel, &TBitmapButton::clicked, this, &QDialog::reject);
  Frame()->CloseButton()->setToolTip(QStringLiteral("Close"));

  // Runs last, once every control and handler exists.
  Prepare();
}

void TfrmSetup::BuildCommon(TPanelEx *panel) {
  TPanelEx *gType = MakeGroupBox(panel, QStringLiteral(" Trigger Type "), {8, 8, 110, 98});
  rbSingle = Place(new QRadioButton(QStringLiteral("Single"), gType), {10, 22, 90, 20});
  rbRepeat = Place(new QRadioButton(QStringLiteral("Repeat"), gType), {10, 46, 90, 20});
  rbAuto = Place(new QRadioButton(QStringLiteral("Auto"), gType), {10, 70, 90, 20});
  // The counter is captured by value, so Single, Repeat and Auto store TriggerType 0, 1 and 2.
  int type = 0;
  for (QRadioButton *rb : {rbSingle, rbRepeat, rbAuto}) {
    connect(rb, &QRadioButton::toggled, this, [this, type](bool on) {
      // Ignores the toggled-off signal of the button being left, and any toggles caused while
      // Refresh sets the buttons itself.
      if (!on || fRefreshing) return;
      fCopy.TriggerType = static_cast<uint8_t>(type);
      // An external strobe clock cannot run in auto mode.
      if (type == 2 && fCopy.ClockSource == 2) fCopy.ClockSource = 1;
      Refresh();
    });
    ++type;
  }

  TPanelEx *gPos =
      MakeGroupBox(panel, QStringLiteral(" Pre/Post Trigger Buffer "), {124, 8, 300, 98});
  sbPrePostTrigger = Place(new QScrollBar(Qt::Horizontal, gPos), {8, 24, 284, 18});
  sbPrePostTrigger->setContextMenuPolicy(Qt::CustomContextMenu);
  stPrePostTriggerMin = Label(gPos, QString(), {8, 48, 90, 18});
  stTriggerAt = Label(gPos, QString(), {100, 48, 100, 18}, Qt::AlignCenter);
  stPrePostTriggerMax =
      Label(gPos, QString(), {202, 48, 90, 18}, Qt::AlignRight | Qt::AlignVCenter);
  stPrePostTriggerMinTime = Label(gPos, QString(), {8, 70, 100, 18});
  stTriggerAtTime = Label(gPos, QString(), {108, 70, 84, 18}, Qt::AlignCenter);
  stPrePostTriggerMaxTime =
      Label(gPos, QString(), {192, 70, 100, 18}, Qt::AlignRight | Qt::AlignVCenter);
  // Scrollbar moves are snapped to the clock step within the buffer limits before they are stored.
  connect(sbPrePostTrigger, &QScrollBar::valueChanged, this, [this](int value) {
    if (fRefreshing) return;
    fCopy.TriggerAt = SnapTriggerAt(value, fCopy.TriggerAt, ClockStep(), R.BuffLength);
    RefreshTriggerAt();
  });
  // The context menu puts the trigger at mid-buffer, but never below 10. This value is stored
  // without passing through SnapTriggerAt.
  connect(sbPrePostTrigger, &QWidget::customContextMenuRequested, this, [this] {
    fCopy.TriggerAt = std::max<uint32_t>(R.BuffLength / 2, 10);
    RefreshTriggerAt();
  });

  TPanelEx *gDelay = MakeGroupBox(panel, QStringLiteral(" Capture Delay "), {430, 8, kW - 450, 98});
  eDelayValue = Place(new QLineEdit(gDelay), {10, 24, 64, 22});
  // Six characters of digits, dots and commas. Whether the text is a number is judged later by
  // DelaySamples.
  eDelayValue->setMaxLength(6);
  eDelayValue->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), eDelayValue));
  cbDelayUnit = Place(new QComboBox(gDelay), {78, 24, 56, 22});
  cbDelayUnit->addItems(
      {QStringLiteral("ns"), QStringLiteral("\u00B5s"), QStringLiteral("ms"), QStringLiteral("s")});
  bCaptureDelayZero = Button(gDelay, QStringLiteral("0"), {138, 24, 32, 22});
  bCaptureDelayZero->setToolTip(QStringLiteral("No delay"));
  stMinDelay = Label(gDelay, QString(), {10, 52, 160, 18});
  stMaxDelay = Label(gDelay, QString(), {10, 72, 160, 18});
  connect(eDelayValue, &QLineEdit::textChanged, this, [this](const QString &text) {
    // A comma is replaced by a dot with the caret kept in place. setText emits textChanged again,
    // so the colour is set on that second, comma-free pass.
    if (text.contains(QLatin1Char(','))) {
      const int at = eDelayValue->cursorPosition();
      eDelayValue->setText(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
      eDelayValue->setCursorPosition(at);
      return;
    }
    SetEditColor(eDelayValue, EmptyOrZero(text) ? kEmptyEdit : kDelayEdit);
  });
  connect(bCaptureDelayZero, &TBitmapButton::clicked, this,
          [this] { eDelayValue->setText(QStringLiteral("0")); });
}

void TfrmSetup::BuildChannel(TPanelEx *g, TChannelControls &c, char channel) {
  Label(g, QStringLiteral("Gain:"), {10, 22, 60, 18});
  c.stGain = Field(g, {72, 22, 80, 18});
  // The channel letter picks the A or B fields. The controls struct is captured by reference,
  // which relies on ChA and ChB living as long as the dialog.
  c.stGain->OnClick = [this, channel] { ShowGainMenu(channel); };
  Label(g, QStringLiteral("Coupling:"), {160, 22, 60, 18});
  c.stCoupling = Field(g, {222, 22, 60, 18});
  c.stCoupling->OnClick = [this, channel, &c] {
    uint8_t &coupling = channel == 'B' ? fCopy.CouplingChB : fCopy.CouplingChA;
    // A stored 1 shows as DC (item 0), and anything else shows as AC. Choosing DC stores 1 and the
    // other items store 0. Ground, at index 2, fails the last predicate.
    ShowMenu(
        c.stCoupling, {QStringLiteral("DC"), QStringLiteral("AC"), QStringLiteral("Ground")},
        coupling == 1 ? 0 : 1, [this, &coupling](int i) { coupling = i == 0 ? 1 : 0; },
        [](int i) { return i < 2; });
  };
  Label(g, QStringLiteral("Probe:"), {10, 46, 60, 18});
  c.stProbe = Field(g, {72, 46, 80, 18});
  c.stProbe->OnClick = [this, channel, &c] {
    int32_t &probe = channel == 'B' ? fCopy.ProbeChB : fCopy.ProbeChA;
    QStringList items;
    // Probe captions are read as at most 12 Latin-1 characters, stopping early at a NUL.
    for (const TProbe &p : R.Probes)
      items << QString::fromLatin1(p.Caption, static_cast<qsizetype>(strnlen(p.Caption, 12)));
    ShowMenu(c.stProbe, items, probe, [&probe](int i) { probe = i; });
  };
  c.pColor = new TPanelEx(g);
  c.pColor->setGeometry(222, 46, 60, 18);
  c.pColor->SetBorderColor(0);
  c.cbOnOff = Place(new QCheckBox(QStringLiteral("On"), g), {10, 70, 60, 20});
  c.cbInvert = Place(new QCheckBox(QStringLiteral("Invert"), g), {72, 70, 80, 20});
  c.cbRefOn = Place(new QCheckBox(QStringLiteral("Reference"), g), {160, 70, 90, 20});
  c.sbRefSave = Button(g, QStringLiteral("Save"), {250, 70, 40, 20});
  connect(c.cbOnOff, &QCheckBox::toggled, this, [this, channel](bool on) {
    if (fRefreshing) return;
    (channel == 'B' ? fCopy.EnabledChB : fCopy.EnabledChA) = on;
    Refresh();
  });
  connect(c.cbInvert, &QCheckBox::toggled, this, [this, channel](bool on) {
    if (!fRefreshing) (channel == 'B' ? fCopy.InvertChB : fCopy.InvertChA) = on;
  });
  connect(c.cbRefOn, &QCheckBox::toggled, this, [this, channel](bool on) {
    if (!fRefreshing) (channel == 'B' ? fCopy.EnabledChRB : fCopy.EnabledChRA) = on;
  });
  // A save is a no-op until SaveReference is assigned.
  connect(c.sbRefSave, &TBitmapButton::clicked, this, [this, channel] {
    if (!SaveReference) return;
    SaveReference(channel);
    // The reference itself stays in the record; the copy only shows it.
    if (!(channel == 'B' ? R.RefSamplesB : R.RefSamplesA).empty())
      (channel == 'B' ? fCopy.EnabledChRB : fCopy.EnabledChRA) = true;
    Refresh();
  });
}

void TfrmSetup::BuildAnalog() {
  // Both channel groups share the page width. Each is w/2 - 4 wide, with an 8-pixel gap between
  // them.
  const int w = Pages->width() - 16;
  TPanelEx *gA = MakeGroupBox(peAnalog, QStringLiteral(" Channel A "), {8, 8, w / 2 - 4, 100});
  BuildChannel(gA, ChA, 'A');
  TPanelEx *gB =
      MakeGroupBox(peAnalog, QStringLiteral(" Channel B "), {8 + w / 2 + 4, 8, w / 2 - 4, 100});
  BuildChannel(gB, ChB, 'B');

  TPanelEx *gTrig = MakeGroupBox(peAnalog, QStringLiteral(" Trigger "), {8, 116, 400, 142});
  rbTrigSrcChA = Place(new QRadioButton(QStringLiteral("Channel A"), gTrig), {10, 22, 100, 20});
  rbTrigSrcChB = Place(new QRadioButton(QStringLiteral("Channel B"), gTrig), {112, 22, 100, 20});
  rbTrigSrcExternal =
      Place(new QRadioButton(QStringLiteral("External"), gTrig), {214, 22, 100, 20});
  // The own parent keeps Rising and Falling exclusive only with each other, not with the three
  // source buttons.
  auto *edgeBox = Box(gTrig, {0, 44, 400, 22});
  cbEdgeRising = Place(new QRadioButton(QStringLiteral("Rising"), edgeBox), {10, 0, 100, 20});
  cbEdgeFalling = Place(new QRadioButton(QStringLiteral("Falling"), edgeBox), {112, 0, 100, 20});
  // The source index follows the button order: A is 0, B is 1, External is 2.
  int source = 0;
  for (QRadioButton *rb : {rbTrigSrcChA, rbTrigSrcChB, rbTrigSrcExternal}) {
    connect(rb, &QRadioButton::toggled, this, [this, source](bool on) {
      if (on && !fRefreshing) fCopy.TriggerSource = static_cast<uint8_t>(source);
    });
    ++source;
  }
  // Only Falling is connected. Checking Rising unchecks Falling, whose toggled(false) stores 0.
  connect(cbEdgeFalling, &QRadioButton::toggled, this, [this](bool on) {
    if (!fRefreshing) fCopy.AnalogEdgeType = on ? 1 : 0;
  });
  Label(gTrig, QStringLiteral("Level:"), {10, 72, 50, 18});
  sbThreshold = Place(new QScrollBar(Qt::Horizontal, gTrig), {62, 72, 230, 18});
  sbThreshold->setContextMenuPolicy(Qt::CustomContextMenu);
  stThresholdVal = Label(gTrig, QString(), {298, 72, 94, 18});
  connect(sbThreshold, &QScrollBar::valueChanged, this, [this](int level) {
    if (fRefreshing) return;
    fCopy.AnalogThreshold = level;
    RefreshAnalog();
  });
  // The context menu resets the level to 0, bypassing the scrollbar.
  connect(sbThreshold, &QWidget::customContextMenuRequested, this, [this] {
    fCopy.AnalogThreshold = 0;
    RefreshAnalog();
  });
  Label(gTrig, QStringLiteral("Noise reject.:"), {10, 104, 90, 20});
  cbTriggerMargin = Place(new QComboBox(gTrig), {102, 102, 130, 24});
  cbTriggerMargin->addItems({QStringLiteral("Off"), QStringLiteral("Low (3%)"),
                             QStringLiteral("Medium (5%)"), QStringLiteral("High (10%)")});
  // The combo index is stored as the margin level 0..3. The index is -1 when the combo has no
  // current item, and that case is ignored.
  connect(cbTriggerMargin, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!fRefreshing && i >= 0) fCopy.ThresholdMargin = i;
  });

  TPanelEx *gClock =
      MakeGroupBox(peAnalog, QStringLiteral(" Sampling clock "), {416, 116, w - 408, 58});
  stClockAnalog = Field(gClock, {10, 26, w - 428, 20});
  stClockAnalog->OnClick = [this] { ShowClockMenu(stClockAnalog); };

  TPanelEx *gExt =
      MakeGroupBox(peAnalog, QStringLiteral(" Ext Trig configuration "), {416, 182, w - 408, 76});
  rbTrigIn = Place(new QRadioButton(QStringLiteral("Trigger Input"), gExt), {10, 22, 160, 20});
  rbTrigOut = Place(new QRadioButton(QStringLiteral("Trigger Output"), gExt), {10, 46, 160, 20});
  // As with the edge buttons, only the Output button is wired, and Input is covered by its
  // toggled(false).
  connect(rbTrigOut, &QRadioButton::toggled, this, [this](bool on) {
    if (fRefreshing) return;
    fCopy.ExtTrigMode = on ? 1 : 0;
    // An output pin cannot be the trigger source.
    if (on && fCopy.TriggerSource == 2) fCopy.TriggerSource = 0;
    Refresh();
  });
}

void TfrmSetup::BuildDigital() {
  const int w = Pages->width() - 16;
  TPanelEx *gClock = MakeGroupBox(peDigital, QStringLiteral(" Sampling clock "), {8, 8, 320, 122});
  Label(gClock, QStringLiteral("Source:"), {10, 22, 60, 18});
  stClockSrc = Field(gClock, {72, 22, 120, 18});
  stClockSrc->OnClick = [this] {
    QStringList items;
    for (const char *t : kClockSourceItems)
      items << QString::fromLatin1(t);
    // Picking the external strobe clock (2) while in Auto mode drops the trigger to Single. This
    // is the mirror of the rule in the trigger type handler.
    ShowMenu(stClockSrc, items, fCopy.ClockSource, [this](int i) {
      fCopy.ClockSource = static_cast<uint8_t>(i);
      if (i == 2 && fCopy.TriggerType == 2) fCopy.TriggerType = 0;
    });
  };
  // The internal-rate, generator and strobe boxes share the same rectangle inside the clock group.
  pInternal = Box(gClock, {0, 44, 320, 48});
  Label(pInternal, QStringLiteral("Sampling rate:"), {10, 2, 100, 18});
  stClockDigital = Field(pInternal, {112, 2, 120, 18});
  stClockDigital->OnClick = [this] { ShowClockMenu(stClockDigital); };
  pExternalGen = Box(gClock, {0, 44, 320, 48});
  Label(pExternalGen, QStringLiteral("Generator frequency:"), {10, 2, 130, 20});
  eExtClkFreq = Place(new QLineEdit(pExternalGen), {142, 0, 80, 22});
  eExtClkFreq->setMaxLength(10);
  // Up to ten characters: digits with at most one dot or comma.
  eExtClkFreq->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), eExtClkFreq));
  cbExtGenFreqUnit = Place(new QComboBox(pExternalGen), {226, 0, 56, 22});
  cbExtGenFreqUnit->addItems({QStringLiteral("Hz"), QStringLiteral("kHz"), QStringLiteral("MHz")});
  imgExtFreqZero = Button(pExternalGen, QStringLiteral("0"), {286, 0, 26, 22});
  imgExtFreqZero->setToolTip(QStringLiteral("0 Hz"));
  lMaxExtGenFreq = Label(
      pExternalGen, QStringLiteral("(max. ") + FormatFrequency(kMaxGenFreq) + QStringLiteral(")"),
      {142, 24, 170, 18});
  // textEdited fires only for user edits, not for setText, so replacing the comma does not
  // re-enter this handler.
  connect(eExtClkFreq, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (text.contains(QLatin1Char(',')))
      eExtClkFreq->setText(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
  });
  // The frequency is taken when editing ends, or when the unit changes outside a refresh, and not
  // on every keystroke.
  connect(eExtClkFreq, &QLineEdit::editingFinished, this, [this] { GenFrequencyEdited(); });
  connect(cbExtGenFreqUnit, &QComboBox::currentIndexChanged, this, [this] {
    if (!fRefreshing) GenFrequencyEdited();
  });
  // The zero button stores 0 Hz directly instead of waiting for editingFinished.
  connect(imgExtFreqZero, &TBitmapButton::clicked, this, [this] {
    eExtClkFreq->setText(QStringLiteral("0"));
    fCopy.ExtGenFreq = 0;
    RefreshTriggerAt();
  });
  pExternalStb = Box(gClock, {0, 44, 320, 48});
  Label(pExternalStb, QStringLiteral("Type:"), {10, 2, 60, 20});
  rbExtClkFromT =
      Place(new QRadioButton(QStringLiteral("Start from Trigger"), pExternalStb), {72, 2, 150, 20});
  rbExtClkImmed =
      Place(new QRadioButton(QStringLiteral("Start Immediate"), pExternalStb), {72, 24, 150, 20});
  connect(rbExtClkFromT, &QRadioButton::toggled, this, [this](bool on) {
    if (!fRefreshing) fCopy.ExtStbType = on ? 1 : 0;
  });
  pExtClkEdge = Box(gClock, {0, 94, 320, 24});
  Label(pExtClkEdge, QStringLiteral("Edge:"), {10, 2, 60, 20});
  rbExtClkRising = Place(new QRadioButton(QStringLiteral("Rising"), pExtClkEdge), {72, 2, 90, 20});
  rbExtClkFalling =
      Place(new QRadioButton(QStringLiteral("Falling"), pExtClkEdge), {164, 2, 90, 20});
  connect(rbExtClkFalling, &QRadioButton::toggled, this, [this](bool on) {
    if (!fRefreshing) fCopy.ExtClkEdge = on ? 1 : 0;
  });

  TPanelEx *gThr = MakeGroupBox(peDigital, QStringLiteral(" Threshold "), {336, 8, w - 328, 50});
  stThreshold = Field(gThr, {10, 24, 80, 18});
  stThreshold->OnClick = [this] {
    QStringList items;
    for (const char *t : kThresholds)
      items << QString::fromLatin1(t);
    ShowMenu(stThreshold, items, fCopy.DigitalThreshold,
             [this](int i) { fCopy.DigitalThreshold = i; });
  };

  TPanelEx *gCond =
      MakeGroupBox(peDigital, QStringLiteral(" Trigger Condition "), {336, 66, w - 328, 64});
  // Each choice stores its menu index as TriggerCond. For condition 2 with an edge type other than
  // 3, the edge channel's pattern entry is forced to 2. The modulo keeps the index inside
  // ChPattern even if EdgeChannel is out of range.
  stTriggerCond = Field(gCond, {10, 26, 130, 18});
  stTriggerCond->OnClick = [this] {
    QStringList items;
    for (const char *t : kCondItems)
      items << QString::fromLatin1(t);
    ShowMenu(stTriggerCond, items, fCopy.TriggerCond, [this](int i) {
      fCopy.TriggerCond = static_cast<uint8_t>(i);
      // The edge channel cannot carry a pattern value together with its edge.
      if (i == 2 && fCopy.DigitalEdgeType != 3)
        fCopy.ChPattern[fCopy.EdgeChannel % kMaxChannels] = 2;
    });
  };
  Label(gCond, QStringLiteral("skip:"), {148, 26, 34, 18});
  eEdgeSkip = Place(new QLineEdit(gCond), {184, 24, 50, 22});
  eEdgeSkip->setMaxLength(4);
  eEdgeSkip->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eEdgeSkip));
  bEdgeSkipZero = Button(gCond, QStringLiteral("0"), {238, 24, 26, 22});
  connect(eEdgeSkip, &QLineEdit::textChanged, this, [this](const QString &text) {
    // The colour is updated even during a refresh, so texts set by refresh code are coloured too.
    SetEditColor(eEdgeSkip, EmptyOrZero(text) ? kEmptyEdit : kSkipEdit);
    if (fRefreshing) return;
    // An empty text stores 0. A non-zero skip rules out edge type 2.
    fCopy.EdgeSkip = text.toInt();
    if (fCopy.EdgeSkip != 0 && fCopy.DigitalEdgeType == 2) fCopy.DigitalEdgeType = 0;
    RefreshDigital();
  });
  connect(eEdgeSkip, &QLineEdit::editingFinished, this, [this] {
    if (eEdgeSkip->text().toInt() > 9999) eEdgeSkip->setText(QStringLiteral("9999"));
  });
  connect(bEdgeSkipZero, &TBitmapButton::clicked, this,
          [this] { eEdgeSkip->setText(QStringLiteral("0")); });

  TPanelEx *gCounter =
      MakeGroupBox(peDigital, QStringLiteral(" Edge counter (after Trigger) "), {8, 138, w, 50});
  cbEdgeCounterEnabled =
      Place(new QCheckBox(QStringLiteral("Enabled"), gCounter), {10, 22, 80, 20});
  cbEdgeCounterCh = Place(new QComboBox(gCounter), {96, 20, 180, 24});
  rbECRising = Place(new QRadioButton(QStringLiteral("Rising"), gCounter), {290, 22, 80, 20});
  rbECFalling = Place(new QRadioButton(QStringLiteral("Falling"), gCounter), {372, 22, 80, 20});
  connect(cbEdgeCounterEnabled, &QCheckBox::toggled, this, [this](bool on) {
    if (fRefreshing) return;
    fCopy.EdgeCounter = on;
    Refresh();
  });
  connect(cbEdgeCounterCh, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (fRefreshing || i < 0) return;
    // The item data, not the item index, holds the counter channel number.
    fCopy.EdgeCounterCh = static_cast<uint8_t>(cbEdgeCounterCh->itemData(i).toInt());
  });
  connect(rbECFalling, &QRadioButton::toggled, this, [this](bool on) {
    if (!fRefreshing) fCopy.EdgeCountType = on ? 1 : 0;
  });

  TPanelEx *gEdges = MakeGroupBox(peDigital, QStringLiteral(" Egde/Pattern Settings "),
                                  {8, 196, w, Pages->height() - 204});
  gEdges->setContextMenuPolicy(Qt::CustomContextMenu);
  // Sixteen columns of equal width. Each further sixteen channels start a new band 58 pixels
  // lower, holding the number, the edge field 18 pixels down and the pattern field 36 pixels down.
  // For example, w = 600 gives cells of 36 pixels.
  const int cell = (w - 16) / 16;
  for (int c = 0; c < kMaxChannels; ++c) {
    const int x = 8 + (c % 16) * cell, y = 22 + (c / 16) * 58;
    Channel[c] = Place(new TFieldText(QString::number(c + 1), gEdges), {x, y, cell - 2, 17});
    Channel[c]->SetTransparent(true);
    Channel[c]->SetAlignment(Qt::AlignCenter);
    Channel[c]->setCursor(Qt::ArrowCursor);
    Edge[c] = Field(gEdges, {x, y + 18, cell - 2, 17});
    Edge[c]->SetAlignment(Qt::AlignCenter);
    // The click handlers get 1-based channel numbers.
    Edge[c]->OnClick = [this, c] { EdgeClick(c + 1); };
    Pattern[c] = Field(gEdges, {x, y + 36, cell - 2, 17});
    Pattern[c]->SetAlignment(Qt::AlignCenter);
    Pattern[c]->OnClick = [this, c] { PatternClick(c + 1); };
  }
  connect(gEdges, &QWidget::customContextMenuRequested, this, [this, gEdges](QPoint at) {
    QMenu menu;
    QAction *edge = menu.addAction(QStringLiteral("Reset edge"));
    QAction *pattern = menu.addAction(QStringLiteral("Reset pattern"));
    QAction *all = menu.addAction(QStringLiteral("Reset all"));
    QAction *chosen = menu.exec(gEdges->mapToGlobal(at));
    // "Reset all" satisfies both tests, so it resets edges first and then patterns.
    if (chosen == edge || chosen == all) ResetEdge();
    if (chosen == pattern || chosen == all) ResetPattern();
  });
}
