#include "formsetup.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "dialoghooks.h"
#include "format.h"
#include "labelex.h"
#include "panelex.h"
#include "scopewidgets.h"
#include "tabcontrolex.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kW = 640, kH = 530;
constexpr uint32_t kEmptyEdit = 0xE1FFFF;
constexpr uint32_t kDelayEdit = 13750783;
constexpr uint32_t kSkipEdit = 0xFFD1D1;
constexpr uint32_t kCounterOn = 0xD1FFD1;

const char *const kThresholds[] = {"0.8V", "1.0V", "1.2V", "1.5V", "1.8V", "2.2V"};
const char *const kClockSources[] = {"INTERNAL", "EXT (GEN)", "EXT (STB)"};
const char *const kClockSourceItems[] = {"Internal", "External (Generator)",
                                         "External (Strobe type)"};
const char *const kConds[] = {"EDGE", "PATTERN", "EDGE AND PATTERN", "EDGE OR PATTERN"};
const char *const kCondItems[] = {"Edge", "Pattern", "Edge And Pattern", "Edge Or Pattern"};
// Edge types 0 rising, 1 falling, 2 either, 3 none; pattern 0 low, 1 high, 2 don't care.
const char *const kEdgeMarks[] = {"\u2191", "\u2193", "\u2195", "-"};
const char *const kPatternMarks[] = {"0", "1", "X"};

template <typename W> W *Plain(W *w) {
  QFont f = w->font();
  f.setBold(false);
  w->setFont(f);
  return w;
}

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

TPanelEx *Page(QStackedWidget *pages) {
  auto *p = new TPanelEx;
  p->SetFaceColor(kPanelColor);
  p->SetBorderColor(0);
  p->SetBorderOpen(TPanelEx::boTop);
  pages->addWidget(p);
  return p;
}

QWidget *Box(QWidget *parent, QRect geometry) {
  auto *w = new QWidget(parent);
  w->setGeometry(geometry);
  return w;
}

template <typename W> W *Place(W *w, QRect geometry) {
  Plain(w)->setGeometry(geometry);
  return w;
}

TLabelEx *Label(QWidget *parent, const QString &text, QRect geometry,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto *l = Place(new TLabelEx(text, parent), geometry);
  l->SetTransparent(true);
  l->SetAlignment(align);
  return l;
}

TFieldText *Field(QWidget *parent, QRect geometry) {
  auto *f = Place(new TFieldText(QString(), parent), geometry);
  f->SetColor(kFieldColor);
  f->SetBevel(true);
  return f;
}

TBitmapButton *Button(QWidget *parent, const QString &caption, QRect geometry) {
  auto *b = new TBitmapButton(caption, parent);
  b->SetBorderColor(kFrameDark);
  b->SetBorderOver(0xFFFFFF);
  b->setGeometry(geometry);
  return b;
}

void SetEditColor(QLineEdit *e, uint32_t bgr) {
  QPalette p = e->palette();
  p.setColor(QPalette::Base, FromBGR(bgr));
  e->setPalette(p);
}

void SetComboColor(QComboBox *c, uint32_t bgr) {
  QPalette p = c->palette();
  p.setColor(QPalette::Base, FromBGR(bgr));
  p.setColor(QPalette::Button, FromBGR(bgr));
  c->setPalette(p);
}

bool EmptyOrZero(const QString &text) {
  bool ok = false;
  return text.isEmpty() || (text.toDouble(&ok) == 0 && ok);
}

} // namespace

// --- The working copy ---

TSetupCopy TSetupCopy::From(const TVELK &r) {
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
  r.ConfigApplied = 0;
  r.ThresholdApplied = 0;
}

// --- Conversions ---

uint32_t TfrmSetup::SnapTriggerAt(int64_t position, int64_t previous, int32_t step,
                                  uint32_t length) {
  const int64_t lo = 10, hi = std::max<int64_t>(lo, static_cast<int64_t>(length) - 10);
  if (step <= 1) return static_cast<uint32_t>(std::clamp(position, lo, hi));
  const int64_t s = step;
  // The multiples of the step that lie inside the range; none in a tiny buffer.
  const int64_t first = (lo + s - 1) / s * s, last = hi / s * s;
  if (first > last) return static_cast<uint32_t>(std::clamp(position, lo, hi));
  const int64_t p = std::clamp(position, int64_t{0}, hi + s);
  const int64_t snapped = p >= previous ? (p + s - 1) / s * s : p / s * s;
  return static_cast<uint32_t>(std::clamp(snapped, first, last));
}

std::optional<uint32_t> TfrmSetup::DelaySamples(const QString &text, int unit, double clockHz) {
  if (text.isEmpty()) return 0u;
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  if (value == 0 || clockHz <= 0) return 0u;
  static const double kScale[] = {1e-9, 1e-6, 1e-3, 1.0};
  const double periods = value * kScale[std::clamp(unit, 0, 3)] * clockHz;
  // Clamped as a double: a long delay at a fast clock does not fit 32 bits.
  if (periods >= kMaxDelaySamples) return kMaxDelaySamples;
  return static_cast<uint32_t>(std::floor(periods + 0.5));
}

std::optional<double> TfrmSetup::GenFrequency(const QString &text, int unit) {
  if (text.isEmpty()) return 0.0;
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  return value * std::pow(1000.0, std::clamp(unit, 0, 2));
}

// --- Building ---

TfrmSetup::TfrmSetup(TVELK &record, QWidget *parent) : TFrameDialog(parent), R(record) {
  setObjectName(QStringLiteral("setup"));
  SetCaption(QStringLiteral("Capture Setup"));
  resize(kW, kH);
  TPanelEx *panel = Content();
  BuildCommon(panel);

  tceTabs = new TTabControlEx(panel);
  tceTabs->setGeometry(8, 112, kW - 20, 22);
  tceTabs->SetTabColor(kPanelColor);
  tceTabs->SetTabColorU(Dark3D(kPanelColor));
  tceTabs->SetBorderColor(0);
  QFont bold = tceTabs->font();
  bold.setBold(true);
  tceTabs->SetFont(bold);
  Pages = new QStackedWidget(panel);
  Pages->setGeometry(8, 134, kW - 20, kH - 18 - 134 - 46);
  connect(tceTabs, &TTabControlEx::changed, this, [this](int page) {
    fCopy.ActiveWindow = static_cast<uint8_t>(page == 1);
    RefreshTabs();
  });
  peAnalog = Page(Pages);
  peDigital = Page(Pages);
  BuildAnalog();
  BuildDigital();
  pmMenu = new QMenu(this);

  bOK = Button(panel, QStringLiteral("OK"), {kW / 2 - 80, kH - 18 - 40, 75, 25});
  bCancel = Button(panel, QStringLiteral("Cancel"), {kW / 2 + 5, kH - 18 - 40, 75, 25});
  connect(bOK, &TBitmapButton::clicked, this, &TfrmSetup::accept);
  connect(bCancel, &TBitmapButton::clicked, this, &QDialog::reject);
  Frame()->CloseButton()->setToolTip(QStringLiteral("Close"));

  Prepare();
}

void TfrmSetup::BuildCommon(TPanelEx *panel) {
  TPanelEx *gType = Group(panel, QStringLiteral(" Trigger Type "), {8, 8, 110, 98});
  rbSingle = Place(new QRadioButton(QStringLiteral("Single"), gType), {10, 22, 90, 20});
  rbRepeat = Place(new QRadioButton(QStringLiteral("Repeat"), gType), {10, 46, 90, 20});
  rbAuto = Place(new QRadioButton(QStringLiteral("Auto"), gType), {10, 70, 90, 20});
  int type = 0;
  for (QRadioButton *rb : {rbSingle, rbRepeat, rbAuto}) {
    connect(rb, &QRadioButton::toggled, this, [this, type](bool on) {
      if (!on || fRefreshing) return;
      fCopy.TriggerType = static_cast<uint8_t>(type);
      // An external strobe clock cannot run in auto mode.
      if (type == 2 && fCopy.ClockSource == 2) fCopy.ClockSource = 1;
      Refresh();
    });
    ++type;
  }

  TPanelEx *gPos = Group(panel, QStringLiteral(" Pre/Post Trigger Buffer "), {124, 8, 300, 98});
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
  connect(sbPrePostTrigger, &QScrollBar::valueChanged, this, [this](int value) {
    if (fRefreshing) return;
    fCopy.TriggerAt = SnapTriggerAt(value, fCopy.TriggerAt, ClockStep(), R.BuffLength);
    RefreshTriggerAt();
  });
  connect(sbPrePostTrigger, &QWidget::customContextMenuRequested, this, [this] {
    fCopy.TriggerAt = std::max<uint32_t>(R.BuffLength / 2, 10);
    RefreshTriggerAt();
  });

  TPanelEx *gDelay = Group(panel, QStringLiteral(" Capture Delay "), {430, 8, kW - 450, 98});
  eDelayValue = Place(new QLineEdit(gDelay), {10, 24, 64, 22});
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
  c.stGain->OnClick = [this, channel] { ShowGainMenu(channel); };
  Label(g, QStringLiteral("Coupling:"), {160, 22, 60, 18});
  c.stCoupling = Field(g, {222, 22, 60, 18});
  c.stCoupling->OnClick = [this, channel, &c] {
    uint8_t &coupling = channel == 'B' ? fCopy.CouplingChB : fCopy.CouplingChA;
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
  const int w = Pages->width() - 16;
  TPanelEx *gA = Group(peAnalog, QStringLiteral(" Channel A "), {8, 8, w / 2 - 4, 100});
  BuildChannel(gA, ChA, 'A');
  TPanelEx *gB = Group(peAnalog, QStringLiteral(" Channel B "), {8 + w / 2 + 4, 8, w / 2 - 4, 100});
  BuildChannel(gB, ChB, 'B');

  TPanelEx *gTrig = Group(peAnalog, QStringLiteral(" Trigger "), {8, 116, 400, 142});
  rbTrigSrcChA = Place(new QRadioButton(QStringLiteral("Channel A"), gTrig), {10, 22, 100, 20});
  rbTrigSrcChB = Place(new QRadioButton(QStringLiteral("Channel B"), gTrig), {112, 22, 100, 20});
  rbTrigSrcExternal =
      Place(new QRadioButton(QStringLiteral("External"), gTrig), {214, 22, 100, 20});
  auto *edgeBox = Box(gTrig, {0, 44, 400, 22});
  cbEdgeRising = Place(new QRadioButton(QStringLiteral("Rising"), edgeBox), {10, 0, 100, 20});
  cbEdgeFalling = Place(new QRadioButton(QStringLiteral("Falling"), edgeBox), {112, 0, 100, 20});
  int source = 0;
  for (QRadioButton *rb : {rbTrigSrcChA, rbTrigSrcChB, rbTrigSrcExternal}) {
    connect(rb, &QRadioButton::toggled, this, [this, source](bool on) {
      if (on && !fRefreshing) fCopy.TriggerSource = static_cast<uint8_t>(source);
    });
    ++source;
  }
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
  connect(sbThreshold, &QWidget::customContextMenuRequested, this, [this] {
    fCopy.AnalogThreshold = 0;
    RefreshAnalog();
  });
  Label(gTrig, QStringLiteral("Noise reject.:"), {10, 104, 90, 20});
  cbTriggerMargin = Place(new QComboBox(gTrig), {102, 102, 130, 24});
  cbTriggerMargin->addItems({QStringLiteral("Off"), QStringLiteral("Low (3%)"),
                             QStringLiteral("Medium (5%)"), QStringLiteral("High (10%)")});
  connect(cbTriggerMargin, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!fRefreshing && i >= 0) fCopy.ThresholdMargin = i;
  });

  TPanelEx *gClock = Group(peAnalog, QStringLiteral(" Sampling clock "), {416, 116, w - 408, 58});
  stClockAnalog = Field(gClock, {10, 26, w - 428, 20});
  stClockAnalog->OnClick = [this] { ShowClockMenu(stClockAnalog); };

  TPanelEx *gExt =
      Group(peAnalog, QStringLiteral(" Ext Trig configuration "), {416, 182, w - 408, 76});
  rbTrigIn = Place(new QRadioButton(QStringLiteral("Trigger Input"), gExt), {10, 22, 160, 20});
  rbTrigOut = Place(new QRadioButton(QStringLiteral("Trigger Output"), gExt), {10, 46, 160, 20});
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
  TPanelEx *gClock = Group(peDigital, QStringLiteral(" Sampling clock "), {8, 8, 320, 122});
  Label(gClock, QStringLiteral("Source:"), {10, 22, 60, 18});
  stClockSrc = Field(gClock, {72, 22, 120, 18});
  stClockSrc->OnClick = [this] {
    QStringList items;
    for (const char *t : kClockSourceItems)
      items << QString::fromLatin1(t);
    ShowMenu(stClockSrc, items, fCopy.ClockSource, [this](int i) {
      fCopy.ClockSource = static_cast<uint8_t>(i);
      if (i == 2 && fCopy.TriggerType == 2) fCopy.TriggerType = 0;
    });
  };
  pInternal = Box(gClock, {0, 44, 320, 48});
  Label(pInternal, QStringLiteral("Sampling rate:"), {10, 2, 100, 18});
  stClockDigital = Field(pInternal, {112, 2, 120, 18});
  stClockDigital->OnClick = [this] { ShowClockMenu(stClockDigital); };
  pExternalGen = Box(gClock, {0, 44, 320, 48});
  Label(pExternalGen, QStringLiteral("Generator frequency:"), {10, 2, 130, 20});
  eExtClkFreq = Place(new QLineEdit(pExternalGen), {142, 0, 80, 22});
  eExtClkFreq->setMaxLength(10);
  eExtClkFreq->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), eExtClkFreq));
  cbExtGenFreqUnit = Place(new QComboBox(pExternalGen), {226, 0, 56, 22});
  cbExtGenFreqUnit->addItems({QStringLiteral("Hz"), QStringLiteral("kHz"), QStringLiteral("MHz")});
  imgExtFreqZero = Button(pExternalGen, QStringLiteral("0"), {286, 0, 26, 22});
  imgExtFreqZero->setToolTip(QStringLiteral("0 Hz"));
  lMaxExtGenFreq = Label(
      pExternalGen, QStringLiteral("(max. ") + FormatFrequency(kMaxGenFreq) + QStringLiteral(")"),
      {142, 24, 170, 18});
  connect(eExtClkFreq, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (text.contains(QLatin1Char(',')))
      eExtClkFreq->setText(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
  });
  connect(eExtClkFreq, &QLineEdit::editingFinished, this, [this] { GenFrequencyEdited(); });
  connect(cbExtGenFreqUnit, &QComboBox::currentIndexChanged, this, [this] {
    if (!fRefreshing) GenFrequencyEdited();
  });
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

  TPanelEx *gThr = Group(peDigital, QStringLiteral(" Threshold "), {336, 8, w - 328, 50});
  stThreshold = Field(gThr, {10, 24, 80, 18});
  stThreshold->OnClick = [this] {
    QStringList items;
    for (const char *t : kThresholds)
      items << QString::fromLatin1(t);
    ShowMenu(stThreshold, items, fCopy.DigitalThreshold,
             [this](int i) { fCopy.DigitalThreshold = i; });
  };

  TPanelEx *gCond = Group(peDigital, QStringLiteral(" Trigger Condition "), {336, 66, w - 328, 64});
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
    SetEditColor(eEdgeSkip, EmptyOrZero(text) ? kEmptyEdit : kSkipEdit);
    if (fRefreshing) return;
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
      Group(peDigital, QStringLiteral(" Edge counter (after Trigger) "), {8, 138, w, 50});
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
    fCopy.EdgeCounterCh = static_cast<uint8_t>(cbEdgeCounterCh->itemData(i).toInt());
  });
  connect(rbECFalling, &QRadioButton::toggled, this, [this](bool on) {
    if (!fRefreshing) fCopy.EdgeCountType = on ? 1 : 0;
  });

  TPanelEx *gEdges = Group(peDigital, QStringLiteral(" Egde/Pattern Settings "),
                           {8, 196, w, Pages->height() - 204});
  gEdges->setContextMenuPolicy(Qt::CustomContextMenu);
  const int cell = (w - 16) / 16;
  for (int c = 0; c < kMaxChannels; ++c) {
    const int x = 8 + (c % 16) * cell, y = 22 + (c / 16) * 58;
    Channel[c] = Place(new TFieldText(QString::number(c + 1), gEdges), {x, y, cell - 2, 17});
    Channel[c]->SetTransparent(true);
    Channel[c]->SetAlignment(Qt::AlignCenter);
    Channel[c]->setCursor(Qt::ArrowCursor);
    Edge[c] = Field(gEdges, {x, y + 18, cell - 2, 17});
    Edge[c]->SetAlignment(Qt::AlignCenter);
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
    if (chosen == edge || chosen == all) ResetEdge();
    if (chosen == pattern || chosen == all) ResetPattern();
  });
}

// --- Menus ---

void TfrmSetup::ShowMenu(QWidget *below, const QStringList &items, int current,
                         const std::function<void(int)> &choose,
                         const std::function<bool(int)> &enabled) {
  pmMenu->clear();
  auto *g = new QActionGroup(pmMenu);
  g->setExclusive(true);
  for (int i = 0; i < items.size(); ++i) {
    QAction *a = pmMenu->addAction(items[i]);
    a->setCheckable(true);
    a->setChecked(i == current);
    a->setEnabled(!enabled || enabled(i));
    g->addAction(a);
    connect(a, &QAction::triggered, this, [this, choose, i] {
      choose(i);
      Refresh();
    });
  }
  pmMenu->popup(below->mapToGlobal(QPoint(0, below->height())));
}

void TfrmSetup::ShowGainMenu(char channel) {
  int32_t &gain = channel == 'B' ? fCopy.GainChB : fCopy.GainChA;
  const int32_t count = R.Lib.GetGainItems ? R.Lib.GetGainItems(0x100) : 0;
  const float divider =
      R.Probes[std::clamp(channel == 'B' ? fCopy.ProbeChB : fCopy.ProbeChA, 0, 2)].Divider;
  QStringList items;
  for (int32_t i = 0; i < count; ++i)
    items << FormatVoltage(R, -1, R.Lib.GetGainItems(0x200 + i) * divider * 0.2);
  ShowMenu((channel == 'B' ? ChB : ChA).stGain, items, gain, [&gain](int i) { gain = i; });
}

void TfrmSetup::ShowClockMenu(QWidget *below) {
  const int32_t count = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x100) : 0;
  QStringList items;
  for (int32_t i = 0; i < count; ++i) {
    const double f = R.Lib.GetClockItems(0x200 + i);
    items << FormatFrequency(f) + QStringLiteral("\t(max ") +
                 FormatTime(f > 0 ? R.BuffLength / f : 0) + QStringLiteral(")");
  }
  ShowMenu(below, items, fCopy.SamplingRate, [this](int i) {
    fCopy.SamplingRate = i;
    // The position keeps to the new clock's step.
    fCopy.TriggerAt = SnapTriggerAt(fCopy.TriggerAt, fCopy.TriggerAt, ClockStep(), R.BuffLength);
    if (!ChannelBUsable() && fCopy.TriggerSource == 1) fCopy.TriggerSource = 0;
  });
}

// --- Edges and patterns ---

void TfrmSetup::EdgeClick(int c) {
  if (c < 1 || c > kMaxChannels) return;
  if (fCopy.TriggerCond == 2) fCopy.ChPattern[c - 1] = 2;
  if (c - 1 == fCopy.EdgeChannel) {
    uint8_t &t = fCopy.DigitalEdgeType;
    t = t == 0 ? 1 : t == 1 ? (fCopy.EdgeSkip != 0 ? 0 : 2) : 0;
  } else {
    fCopy.EdgeChannel = static_cast<uint8_t>(c - 1);
  }
  RefreshDigital();
}

void TfrmSetup::PatternClick(int c) {
  if (c < 1 || c > kMaxChannels) return;
  uint8_t &p = fCopy.ChPattern[c - 1];
  if (fCopy.TriggerCond == 2 && c - 1 == fCopy.EdgeChannel && fCopy.DigitalEdgeType != 3)
    p = 2;
  else
    p = static_cast<uint8_t>((p + 1) % 3);
  RefreshDigital();
}

void TfrmSetup::ResetEdge() {
  fCopy.DigitalEdgeType = 0;
  fCopy.EdgeChannel = 0;
  RefreshDigital();
}

void TfrmSetup::ResetPattern() {
  std::fill(std::begin(fCopy.ChPattern), std::end(fCopy.ChPattern), uint8_t{2});
  RefreshDigital();
}

// --- Showing ---

double TfrmSetup::ClockHz() const {
  if (R.HasDigital() && fCopy.ClockSource == 1) return fCopy.ExtGenFreq;
  return R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
}

int32_t TfrmSetup::ClockStep() const {
  return R.Lib.GetClockItems ? R.Lib.GetClockItems(0x1000 + fCopy.SamplingRate) : 0;
}

int TfrmSetup::ChannelCount() const {
  int n = std::clamp(R.DigitalChannelCount, 0, kMaxChannels);
  if (R.Lib.GetClockItems) {
    const int32_t atClock = R.Lib.GetClockItems(0x800 + fCopy.SamplingRate);
    if (atClock > 0) n = std::min(n, atClock);
  }
  return n;
}

bool TfrmSetup::ChannelBUsable() const {
  return R.HasChannelB && R.Lib.GetClockItems &&
         R.Lib.GetClockItems(0x400 + fCopy.SamplingRate) != 0;
}

void TfrmSetup::showEvent(QShowEvent *e) {
  Prepare();
  TFrameDialog::showEvent(e);
}

void TfrmSetup::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
    if (R.HasAnalog() && R.HasDigital() && fCopy.ClockSource == 0) {
      fCopy.ActiveWindow = fCopy.ActiveWindow ? 0 : 1;
      RefreshTabs();
    }
    return;
  }
  TFrameDialog::keyPressEvent(e);
}

void TfrmSetup::Prepare() {
  fCopy = TSetupCopy::From(R);
  fAnalogAffected = fDigitalAffected = false;
  if (!(R.DeviceFeatures & 0x10)) fCopy.CaptureDelay = 0;
  {
    const QSignalBlocker block(sbThreshold);
    const int32_t h =
        R.Lib.GetConfigItems && R.Lib.GetConfigItems(0x200) > 0 ? R.Lib.GetConfigItems(0x200) : 128;
    sbThreshold->setRange(-(h - 1), h - 1);
    sbThreshold->setPageStep(std::max(1, h / 8));
  }
  ShowDelay();
  ShowGenFrequency(fCopy.ExtGenFreq);
  fRefreshing = true;
  eEdgeSkip->setText(QString::number(fCopy.EdgeSkip));
  fRefreshing = false;
  Refresh();
  bOK->setFocus();
}

void TfrmSetup::ShowDelay() {
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  int unit = 3;
  QString text = QStringLiteral("0");
  if (fCopy.CaptureDelay != 0 && f > 0) {
    double value = fCopy.CaptureDelay / f;
    while (value < 1 && unit > 0) {
      value *= 1000;
      --unit;
    }
    text = QString::number(value, 'g', 5).left(6);
  }
  eDelayValue->setText(text);
  cbDelayUnit->setCurrentIndex(unit);
}

void TfrmSetup::ShowGenFrequency(double hz) {
  int unit = 0;
  double value = hz;
  while (value > 1000 && unit < 2) {
    value /= 1000;
    ++unit;
  }
  const QSignalBlocker block(cbExtGenFreqUnit);
  eExtClkFreq->setText(QString::number(value, 'g', 9));
  cbExtGenFreqUnit->setCurrentIndex(unit);
}

void TfrmSetup::GenFrequencyEdited() {
  const std::optional<double> hz =
      GenFrequency(eExtClkFreq->text(), cbExtGenFreqUnit->currentIndex());
  if (!hz) return;
  // An empty field or 0 is "not set yet" (OK asks for a frequency); others out
  // of range become the nearest frequency the generator input takes.
  if (*hz == 0) {
    fCopy.ExtGenFreq = 0;
    RefreshTriggerAt();
    return;
  }
  const double clamped = std::clamp(*hz, kMinGenFreq, kMaxGenFreq);
  if (clamped != *hz) ShowGenFrequency(clamped);
  fCopy.ExtGenFreq = clamped;
  RefreshTriggerAt();
}

void TfrmSetup::Refresh() {
  RefreshTabs();
  fRefreshing = true;
  rbSingle->setChecked(fCopy.TriggerType == 0);
  rbRepeat->setChecked(fCopy.TriggerType == 1);
  rbAuto->setChecked(fCopy.TriggerType == 2);
  const bool delay = R.DeviceFeatures & 0x10;
  for (QWidget *w : std::initializer_list<QWidget *>{eDelayValue, cbDelayUnit, bCaptureDelayZero})
    w->setEnabled(delay);
  if (!delay) eDelayValue->setText(QStringLiteral("0"));
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  stMinDelay->SetCaption(QStringLiteral("min: ") +
                         (f > 0 ? FormatTime(1 / f) : QStringLiteral("?")));
  stMaxDelay->SetCaption(QStringLiteral("max: ") +
                         (f > 0 ? FormatTime(kMaxDelaySamples / f) : QStringLiteral("?")));
  fRefreshing = false;
  RefreshTriggerAt();
  if (R.HasAnalog()) RefreshAnalog();
  if (R.HasDigital()) RefreshDigital();
}

void TfrmSetup::RefreshTabs() {
  const bool analog = R.HasAnalog(), digital = R.HasDigital();
  if (digital && (fCopy.ClockSource != 0 || !analog)) {
    tceTabs->SetTabs({QStringLiteral("-"), QStringLiteral("Digital")});
    fCopy.ActiveWindow = 1;
  } else if (!digital) {
    tceTabs->SetTabs({QStringLiteral("Analog"), QStringLiteral("-")});
    fCopy.ActiveWindow = 0;
  } else {
    tceTabs->SetTabs({QStringLiteral("Analog"), QStringLiteral("Digital")});
  }
  const QSignalBlocker block(tceTabs);
  tceTabs->SetActive(fCopy.ActiveWindow);
  Pages->setCurrentIndex(fCopy.ActiveWindow);
}

void TfrmSetup::RefreshTriggerAt() {
  const uint32_t length = R.BuffLength;
  const int max = std::max<int>(10, static_cast<int>(length) - 10);
  fRefreshing = true;
  sbPrePostTrigger->setRange(10, max);
  const int32_t step = ClockStep();
  const int page = std::max<int>(1, static_cast<int>(length / 16));
  sbPrePostTrigger->setSingleStep(step > 1 ? step : 1);
  sbPrePostTrigger->setPageStep(step > 1 ? std::max(step, page / step * step) : page);
  sbPrePostTrigger->setValue(static_cast<int>(fCopy.TriggerAt));
  fRefreshing = false;
  stPrePostTriggerMin->SetCaption(QString::number(10));
  stTriggerAt->SetCaption(QString::number(fCopy.TriggerAt));
  stPrePostTriggerMax->SetCaption(QString::number(max));
  const double f = ClockHz();
  auto time = [f](double samples) { return f > 0 ? FormatTime(samples / f) : QStringLiteral("?"); };
  stPrePostTriggerMinTime->SetCaption(QStringLiteral("pre: ") + time(fCopy.TriggerAt));
  stTriggerAtTime->SetCaption(time(length));
  stPrePostTriggerMaxTime->SetCaption(QStringLiteral("post: ") +
                                      time(static_cast<double>(length) - fCopy.TriggerAt));
  // Samples clocked by strobes have no time base to place a trigger in.
  const bool strobe = R.HasDigital() && fCopy.ClockSource == 2;
  sbPrePostTrigger->setEnabled(!strobe);
  for (TLabelEx *l : {stPrePostTriggerMin, stTriggerAt, stPrePostTriggerMax,
                      stPrePostTriggerMinTime, stTriggerAtTime, stPrePostTriggerMaxTime})
    l->setVisible(!strobe);
}

void TfrmSetup::RefreshAnalog() {
  fRefreshing = true;
  const bool usableB = ChannelBUsable();
  auto channel = [this](TChannelControls &c, char ch) {
    const bool b = ch == 'B';
    const int32_t gain = b ? fCopy.GainChB : fCopy.GainChA;
    const int32_t probe = std::clamp(b ? fCopy.ProbeChB : fCopy.ProbeChA, 0, 2);
    const double mv = R.Lib.GetGainItems ? R.Lib.GetGainItems(0x200 + gain) : 0;
    c.stGain->SetCaption(FormatVoltage(R, -1, mv * R.Probes[probe].Divider * 0.2) +
                         QStringLiteral("/div"));
    c.stCoupling->SetCaption((b ? fCopy.CouplingChB : fCopy.CouplingChA) == 1
                                 ? QStringLiteral("DC")
                                 : QStringLiteral("AC"));
    c.stProbe->SetCaption(QString::fromLatin1(
        R.Probes[probe].Caption, static_cast<qsizetype>(strnlen(R.Probes[probe].Caption, 12))));
    c.cbOnOff->setChecked(b ? fCopy.EnabledChB : fCopy.EnabledChA);
    c.cbInvert->setChecked(b ? fCopy.InvertChB : fCopy.InvertChA);
    const bool hasRef = !(b ? R.RefSamplesB : R.RefSamplesA).empty();
    c.cbRefOn->setChecked(hasRef && (b ? fCopy.EnabledChRB : fCopy.EnabledChRA));
    c.cbRefOn->setEnabled(hasRef);
    c.sbRefSave->setEnabled(static_cast<bool>(SaveReference) &&
                            !(b ? R.SamplesB : R.SamplesA).empty());
    c.pColor->SetFaceColor(b ? R.Colors.AnalogChB : R.Colors.AnalogChA);
  };
  channel(ChA, 'A');
  channel(ChB, 'B');
  for (QWidget *w : std::initializer_list<QWidget *>{ChB.stGain, ChB.stCoupling, ChB.stProbe,
                                                     ChB.cbOnOff, ChB.cbInvert, ChB.pColor})
    w->setEnabled(usableB);
  if (!usableB) {
    ChB.cbRefOn->setEnabled(false);
    ChB.sbRefSave->setEnabled(false);
  }
  rbTrigSrcChA->setChecked(fCopy.TriggerSource == 0);
  rbTrigSrcChB->setChecked(fCopy.TriggerSource == 1);
  rbTrigSrcExternal->setChecked(fCopy.TriggerSource == 2);
  rbTrigSrcChB->setEnabled(usableB);
  rbTrigSrcExternal->setEnabled(R.HasChannelB && fCopy.ExtTrigMode == 0);
  cbEdgeRising->setChecked(fCopy.AnalogEdgeType == 0);
  cbEdgeFalling->setChecked(fCopy.AnalogEdgeType == 1);
  sbThreshold->setValue(fCopy.AnalogThreshold);
  const int32_t gain = fCopy.TriggerSource == 1 ? fCopy.GainChB : fCopy.GainChA;
  stThresholdVal->SetCaption(FormatVoltage(R, gain, fCopy.AnalogThreshold));
  cbTriggerMargin->setCurrentIndex(std::clamp(fCopy.ThresholdMargin, 0, 3));
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  stClockAnalog->SetCaption(FormatFrequency(f));
  rbTrigIn->setChecked(fCopy.ExtTrigMode == 0);
  rbTrigOut->setChecked(fCopy.ExtTrigMode == 1);
  for (QWidget *w : std::initializer_list<QWidget *>{rbTrigIn, rbTrigOut})
    w->setEnabled(R.HasChannelB);
  fRefreshing = false;
}

void TfrmSetup::RefreshDigital() {
  fRefreshing = true;
  const uint8_t source = std::min<uint8_t>(fCopy.ClockSource, 2);
  stClockSrc->SetCaption(QString::fromLatin1(kClockSources[source]));
  pInternal->setVisible(source == 0);
  pExternalGen->setVisible(source == 1);
  pExternalStb->setVisible(source == 2);
  pExtClkEdge->setEnabled(source != 0);
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + fCopy.SamplingRate) : 0;
  stClockDigital->SetCaption(FormatFrequency(f));
  rbExtClkFromT->setChecked(fCopy.ExtStbType == 1);
  rbExtClkImmed->setChecked(fCopy.ExtStbType == 0);
  rbExtClkRising->setChecked(fCopy.ExtClkEdge == 0);
  rbExtClkFalling->setChecked(fCopy.ExtClkEdge == 1);
  stThreshold->SetCaption(
      QString::fromLatin1(kThresholds[std::clamp(fCopy.DigitalThreshold, 0, 5)]));
  const bool autoMode = fCopy.TriggerType == 2;
  stTriggerCond->SetCaption(autoMode
                                ? QStringLiteral("---")
                                : QString::fromLatin1(kConds[std::min<int>(fCopy.TriggerCond, 3)]));
  stTriggerCond->setEnabled(!autoMode);

  const bool skipFeature = R.DeviceFeatures & 0x08;
  const bool skipOn =
      skipFeature && (fCopy.TriggerCond == 0 || fCopy.TriggerCond == 2) && !fCopy.EdgeCounter;
  eEdgeSkip->setEnabled(skipOn);
  bEdgeSkipZero->setEnabled(skipOn);
  if (!skipOn) {
    // A disabled skip count is no skip count.
    eEdgeSkip->setText(QStringLiteral("0"));
    fCopy.EdgeSkip = 0;
  }

  const int count = ChannelCount();
  for (int c = 0; c < kMaxChannels; ++c) {
    const bool shown = c < count;
    Channel[c]->setVisible(shown);
    Edge[c]->setVisible(shown);
    Pattern[c]->setVisible(shown);
    const bool edge = c == fCopy.EdgeChannel && fCopy.TriggerCond != 1;
    Edge[c]->SetCaption(
        edge ? QString::fromUtf8(kEdgeMarks[std::min<int>(fCopy.DigitalEdgeType, 3)]) : QString());
    Edge[c]->setEnabled(fCopy.TriggerCond != 1 && !autoMode);
    Pattern[c]->SetCaption(
        QString::fromLatin1(kPatternMarks[std::min<int>(fCopy.ChPattern[c], 2)]));
    Pattern[c]->setEnabled(fCopy.TriggerCond != 0 && !autoMode);
  }

  // The counter's channel must still exist at the chosen clock.
  if (fCopy.EdgeCounterCh >= count) {
    fCopy.EdgeCounter = false;
    fCopy.EdgeCounterCh = 0;
  }
  const bool counterFeature = R.DeviceFeatures & 0x08;
  cbEdgeCounterEnabled->setEnabled(counterFeature);
  cbEdgeCounterEnabled->setChecked(fCopy.EdgeCounter);
  cbEdgeCounterCh->clear();
  for (int c = 0; c < count; ++c) {
    bool hidden = false;
    for (uint32_t w : R.ChConfig)
      if (((w & kChKindMask) == kChChannel || (w & kChKindMask) == kChMember) &&
          static_cast<int>(w & kChIdMask) == c && (w & kChHidden))
        hidden = true;
    if (hidden) continue;
    const QString name =
        QString::fromLatin1(R.ChName[c], static_cast<qsizetype>(strnlen(R.ChName[c], kChNameSize)));
    cbEdgeCounterCh->addItem(QString::asprintf("%2d: ", c + 1) + name, c);
  }
  cbEdgeCounterCh->setCurrentIndex(std::max(0, cbEdgeCounterCh->findData(fCopy.EdgeCounterCh)));
  cbEdgeCounterCh->setEnabled(counterFeature);
  SetComboColor(cbEdgeCounterCh, fCopy.EdgeCounter ? kCounterOn : kEmptyEdit);
  rbECRising->setChecked(fCopy.EdgeCountType == 0);
  rbECFalling->setChecked(fCopy.EdgeCountType == 1);
  rbECRising->setEnabled(counterFeature);
  rbECFalling->setEnabled(counterFeature);
  fRefreshing = false;
}

// --- OK ---

void TfrmSetup::accept() {
  TSetupCopy &c = fCopy;
  // The delay is counted in periods of the clock chosen here, not the record's.
  const double f = R.Lib.GetClockItems ? R.Lib.GetClockItems(0x200 + c.SamplingRate) : 0;
  const std::optional<uint32_t> delay =
      (R.DeviceFeatures & 0x10) ? DelaySamples(eDelayValue->text(), cbDelayUnit->currentIndex(), f)
                                : std::optional<uint32_t>(0u);
  if (!delay) {
    MessageDlg(this, 1, QStringLiteral("'%1' is not a capture delay.").arg(eDelayValue->text()),
               QStringLiteral("Warning"));
    eDelayValue->setFocus();
    return;
  }
  c.CaptureDelay = *delay;
  if (R.HasDigital() && c.ClockSource == 1) {
    const std::optional<double> hz =
        GenFrequency(eExtClkFreq->text(), cbExtGenFreqUnit->currentIndex());
    if (!hz || *hz < kMinGenFreq || *hz > kMaxGenFreq) {
      MessageDlg(this, 1,
                 QStringLiteral("The generator frequency must lie between %1 and %2.")
                     .arg(FormatFrequency(kMinGenFreq), FormatFrequency(kMaxGenFreq)),
                 QStringLiteral("Warning"));
      Pages->setCurrentIndex(1);
      eExtClkFreq->setFocus();
      return;
    }
    c.ExtGenFreq = *hz;
  }
  c.EdgeSkip = std::clamp(eEdgeSkip->isEnabled() ? eEdgeSkip->text().toInt() : 0, 0, 9999);
  c.TriggerAt = SnapTriggerAt(c.TriggerAt, c.TriggerAt, ClockStep(), R.BuffLength);

  fAnalogAffected = R.ClockAffectsChannelB(R.SamplingRate, c.SamplingRate);
  fDigitalAffected = R.ClockAffectsDigitalChannels(R.SamplingRate, c.SamplingRate);
  c.WriteTo(R);
  // Every channel that takes part in the trigger is shown in the channel table.
  for (uint32_t &w : R.ChConfig) {
    const uint32_t kind = w & kChKindMask;
    if (kind != kChChannel && kind != kChMember) continue;
    const uint32_t id = w & kChIdMask;
    if (id < kMaxChannels && (id == c.EdgeChannel || c.ChPattern[id] != 2)) w &= ~kChHidden;
  }
  TFrameDialog::accept();
}
