/*
 * Builds the Configuration dialog, whose tab strip switches three pages: the capture buffer
 * length, trigger beep and worker thread priority; probe compensation; and the display colours.
 * Prepare copies the record's values into the controls at construction and on every show. The
 * colours go into a private copy, fColors, which the tree edits through field offsets. accept
 * writes everything back to the record and emits bufferLengthChanged and colorsChanged only when
 * those values changed. The buffer slider works in steps k, where step k means a length of 256 <<
 * k.
 */
#include "formconfig.h"

#include "bitmapbutton.h"
#include "colors.h"
#include "dialoghooks.h"
#include "dialogparts.h"
#include "labelex.h"
#include "panelex.h"
#include "tabcontrolex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The item data role that holds the index of the item's colour field, counted in uint32_t units
// from the start of TColors.
constexpr int kColorRole = Qt::UserRole;
constexpr int kW = 380, kH = 338;

template <typename W> W *Plain(W *w) {
  // Controls inside bold group panels keep the normal weight.
  QFont f = w->font();
  f.setBold(false);
  w->setFont(f);
  return w;
}

// Reads fixed-size char arrays that need not end in a null: strnlen stops at size if no null comes
// first.
QString Latin1(const char *text, size_t size) {
  return QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, size)));
}

} // namespace

// Gives the largest slider step k for which 256 << k still fits the capacity. For example,
// capacity 100000 gives 100000 / 256 = 390, whose bit_width is 9, so k = 8, a length of 65536. Any
// capacity below 256 gives step 0.
int TfrmConfig::MaxLengthIndex(uint32_t capacity) {
  if (capacity < 256) return 0;
  return std::bit_width(capacity / 256) - 1;
}

// Rounds the length down to a step and then limits it to the capacity's largest step. For example,
// 3000 gives 3000 / 256 = 11, whose bit_width is 4, so k = 3, the 2048 mark.
int TfrmConfig::LengthIndex(uint32_t length, uint32_t capacity) {
  const int k = length < 256 ? 0 : std::bit_width(length / 256) - 1;
  return std::clamp(k, 0, MaxLengthIndex(capacity));
}

TfrmConfig::TfrmConfig(TVELK &record, QWidget *parent) : TFrameDialog(parent), fRecord(record) {
  SetCaption(QStringLiteral("Configuration"));
  resize(kW, kH);
  TPanelEx *panel = Content();

  tceTabs = MakeDialogTabs(panel, QRect(8, 8, kW - 20, 22));
  Pages = new QStackedWidget(panel);
  Pages->setGeometry(8, 30, kW - 20, kH - 18 - 30 - 50);
  // Each tab selects the page with the same index, so the tab titles must stay in the order the
  // pages are added.
  connect(tceTabs, &TTabControlEx::changed, Pages, &QStackedWidget::setCurrentIndex);

  // General
  TPanelEx *general = AddTabPage(Pages);
  const int gw = Pages->width() - 16;
  TPanelEx *gBuffer = MakeGroupBox(general, QStringLiteral(" Data Buffer Size "), {8, 8, gw, 62});
  tbBufferSize = Plain(new QSlider(Qt::Horizontal, gBuffer));
  tbBufferSize->setGeometry(8, 24, gw - 120, 28);
  tbBufferSize->setTickPosition(QSlider::TicksBelow);
  tbBufferSize->setPageStep(1);
  lBufferSize = Plain(new TLabelEx(gBuffer));
  lBufferSize->setGeometry(gw - 108, 26, 100, 20);
  lBufferSize->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Moving the bar replaces the record's length, which may not be a power-of-two step, with 256 <<
  // k. This also happens on the page keys, which move one step at a time.
  connect(tbBufferSize, &QSlider::valueChanged, this, [this](int k) {
    fChosenLength = 256u << k;
    ShowLength();
  });

  TPanelEx *gBeep =
      MakeGroupBox(general, QStringLiteral(" Trigger Notification "), {8, 78, gw, 72});
  cbTriggerBeep = Plain(new QCheckBox(QStringLiteral("Enabled"), gBeep));
  cbTriggerBeep->setGeometry(10, 22, 100, 20);
  rbBeepSystemDefault = Plain(new QRadioButton(QStringLiteral("System Default"), gBeep));
  rbBeepSystemDefault->setGeometry(28, 44, 130, 20);
  rbBeepSpeaker = Plain(new QRadioButton(QStringLiteral("PC Speaker"), gBeep));
  rbBeepSpeaker->setGeometry(170, 44, 120, 20);
  // The two beep sources are enabled only while the beep itself is enabled.
  connect(cbTriggerBeep, &QCheckBox::toggled, this, [this](bool on) {
    rbBeepSystemDefault->setEnabled(on);
    rbBeepSpeaker->setEnabled(on);
  });

  TPanelEx *gPriority =
      MakeGroupBox(general, QStringLiteral(" Thread priority "), {8, 158, gw, 56});
  cbPriority = Plain(new QComboBox(gPriority));
  cbPriority->setGeometry(10, 22, 200, 24);
  // The item index is stored as ThreadPriority, so the order of these seven items is the stored
  // encoding.
  cbPriority->addItems({QStringLiteral("Idle"), QStringLiteral("Lowest"), QStringLiteral("Lower"),
                        QStringLiteral("Normal (recomended)"), QStringLiteral("Higher"),
                        QStringLiteral("Highest"), QStringLiteral("Time Critical")});

  // Probe
  TPanelEx *probe = AddTabPage(Pages);
  TPanelEx *gProbe = MakeGroupBox(probe, QStringLiteral(" Probe compensation "), {8, 8, gw, 50});
  cbProbeComp = Plain(new QCheckBox(QStringLiteral("Enabled"), gProbe));
  cbProbeComp->setGeometry(10, 22, 200, 20);

  // Colors
  TPanelEx *colors = AddTabPage(Pages);
  tvColors = new QTreeWidget(colors);
  tvColors->setGeometry(8, 8, gw - 80, Pages->height() - 16);
  tvColors->setHeaderHidden(true);
  tvColors->setRootIsDecorated(true);
  QPalette pal = tvColors->palette();
  pal.setColor(QPalette::Base, FromBGR(kFieldColor));
  tvColors->setPalette(pal);
  pColor = new TPanelEx(colors);
  pColor->setGeometry(gw - 56, 8, 64, 40);
  pColor->SetBorderColor(0);
  pColor->setCursor(Qt::PointingHandCursor);
  pColor->setToolTip(QStringLiteral("Click to change the colour"));
  // Selecting a tree item updates the colour swatch, and clicking the swatch opens the colour
  // dialog for that item.
  connect(tvColors, &QTreeWidget::currentItemChanged, this, [this] { SelectColor(); });
  connect(pColor, &TPanelEx::clicked, this, [this] { ChangeColor(); });

  bOK = new TBitmapButton(QStringLiteral("OK"), panel);
  bOK->move(kW / 2 - 80, kH - 18 - 40);
  bCancel = new TBitmapButton(QStringLiteral("Cancel"), panel);
  bCancel->move(kW / 2 + 5, kH - 18 - 40);
  for (TBitmapButton *b : {bOK, bCancel}) {
    b->SetBorderColor(kFrameDark);
    b->SetBorderOver(0xFFFFFF);
  }
  connect(bOK, &TBitmapButton::clicked, this, &TfrmConfig::accept);
  connect(bCancel, &TBitmapButton::clicked, this, &QDialog::reject);
  Frame()->CloseButton()->setToolTip(QStringLiteral("Close"));

  Prepare();
}

void TfrmConfig::showEvent(QShowEvent *e) {
  // Preparing again on each show discards edits that were never accepted and picks up changes made
  // to the record since the last show. spectrumCloseRequested is emitted before the dialog
  // appears.
  Prepare();
  emit spectrumCloseRequested();
  TFrameDialog::showEvent(e);
}

void TfrmConfig::Prepare() {
  const TVELK &r = fRecord;
  tceTabs->SetActive(0);
  // Without analog channel B, the second tab is titled "-", but its page still exists.
  tceTabs->SetTabs({QStringLiteral("General"),
                    r.HasAnalog() && r.HasChannelB ? QStringLiteral("Probe") : QStringLiteral("-"),
                    QStringLiteral("Colors")});
  Pages->setCurrentIndex(0);

  // A length read from a file need not be 256 * 2^k: it is kept as it is until
  // the bar moves, and the bar never offers more than the memory holds.
  fChosenLength = r.BuffLength;
  {
    // Blocking the signals keeps setRange and setValue from firing valueChanged, which would
    // overwrite fChosenLength with the rounded step.
    const QSignalBlocker block(tbBufferSize);
    tbBufferSize->setRange(0, MaxLengthIndex(r.BufferCapacity));
    tbBufferSize->setValue(LengthIndex(r.BuffLength, r.BufferCapacity));
  }
  ShowLength();

  // In TriggerBeep, bit 0 turns the beep on and bit 1 chooses the system default over the PC
  // speaker. For example, 3 means on with the system default, and 1 means on with the PC speaker.
  cbTriggerBeep->setChecked(r.TriggerBeep & 1);
  rbBeepSystemDefault->setChecked(r.TriggerBeep & 2);
  rbBeepSpeaker->setChecked(!(r.TriggerBeep & 2));
  rbBeepSystemDefault->setEnabled(cbTriggerBeep->isChecked());
  rbBeepSpeaker->setEnabled(cbTriggerBeep->isChecked());
  // Stored values outside 0..6 are shown as the nearest end of the seven items.
  cbPriority->setCurrentIndex(std::clamp<int>(r.ThreadPriority, 0, 6));
  cbProbeComp->setChecked(r.ProbeComp.load() != 0);

  // Edits go to this copy, and the record's colours stay unchanged until accept.
  fColors = r.Colors;
  fColorsChanged = false;
  BuildColorTree();
  bOK->setFocus();
}

void TfrmConfig::ShowLength() {
  lBufferSize->SetCaption(QString::number(fChosenLength) + QStringLiteral(" samples"));
}

// Treats fColors as an array of uint32_t and returns the field at the item's stored index. Group
// items carry no data, so they give null. This relies on TColors laying out its colours as
// consecutive uint32_t fields, as BuildColorTree's offsets also assume.
uint32_t *TfrmConfig::ColorOf(QTreeWidgetItem *item) {
  if (!item) return nullptr;
  const QVariant v = item->data(0, kColorRole);
  if (!v.isValid()) return nullptr;
  return reinterpret_cast<uint32_t *>(&fColors) + v.toInt();
}

void TfrmConfig::BuildColorTree() {
  tvColors->clear();
  const TVELK &r = fRecord;
  uint32_t *base = reinterpret_cast<uint32_t *>(&fColors);
  auto group = [&](const QString &title) {
    auto *g = new QTreeWidgetItem(tvColors, {title});
    // Group headers can be enabled but not selected, so ColorOf never sees them as the current
    // item.
    g->setFlags(Qt::ItemIsEnabled);
    g->setExpanded(true);
    return g;
  };
  auto item = [&](QTreeWidgetItem *g, const QString &title, uint32_t &field) {
    auto *i = new QTreeWidgetItem(g, {title});
    // Stores the field's distance from the start of fColors in uint32_t units, which ColorOf later
    // adds back to the base.
    i->setData(0, kColorRole, static_cast<int>(&field - base));
    QPixmap chip(12, 12);
    chip.fill(FromBGR(field));
    i->setIcon(0, chip);
    return i;
  };
  TColors &c = fColors;
  if (r.HasDigital()) {
    QTreeWidgetItem *g = group(QStringLiteral("Digital Channels"));
    // The count is capped at kMaxChannels so that ChName[n] and DigitalCh[n] stay in range.
    for (int n = 0; n < std::min(r.DigitalChannelCount, kMaxChannels); ++n)
      item(g, Latin1(r.ChName[n], kChNameSize), c.DigitalCh[n]);
  }
  if (r.HasAnalog()) {
    QTreeWidgetItem *g = group(QStringLiteral("Analog Channels"));
    item(g, QStringLiteral("Channel A"), c.AnalogChA);
    if (r.HasChannelB) item(g, QStringLiteral("Channel B"), c.AnalogChB);
    item(g, QStringLiteral("Channel A (Ref)"), c.AnalogChRA);
    if (r.HasChannelB) {
      item(g, QStringLiteral("Channel B (Ref)"), c.AnalogChRB);
      item(g, QStringLiteral("Channel M (Math)"), c.AnalogChM);
    }
  }
  if (r.HasDigital()) {
    QTreeWidgetItem *g = group(QStringLiteral("Digital Display"));
    item(g, QStringLiteral("Cursor X"), c.DigitalCurX);
    item(g, QStringLiteral("Cursor Y"), c.DigitalCurY);
    item(g, QStringLiteral("Cursor Z"), c.DigitalCurZ);
    item(g, QStringLiteral("Cursor T (Trigger)"), c.DigitalCurT);
    item(g, QStringLiteral("Background"), c.DigitalBack);
    item(g, QStringLiteral("Grid"), c.DigitalGrid);
    item(g, QStringLiteral("Ruler color"), c.DigitalRulerBack);
    item(g, QStringLiteral("Ruler text"), c.DigitalRulerText);
    // An empty interpreter slot still gets a colour entry, with an empty title.
    for (int i = 0; i < kMaxInterpreters; ++i)
      item(g,
           r.Interpreters[i] ? Latin1(r.Interpreters[i]->Name, sizeof r.Interpreters[i]->Name)
                             : QString(),
           c.DigitalIntp[i]);
  }
  if (r.HasAnalog()) {
    QTreeWidgetItem *g = group(QStringLiteral("Analog Display"));
    item(g, QStringLiteral("Cursor X"), c.AnalogCurX);
    item(g, QStringLiteral("Cursor Y"), c.AnalogCurY);
    item(g, QStringLiteral("Cursor Z"), c.AnalogCurZ);
    item(g, QStringLiteral("Cursor T (Trigger)"), c.AnalogCurT);
    item(g, QStringLiteral("Background"), c.AnalogBack);
    item(g, QStringLiteral("Grid"), c.AnalogGrid);
    item(g, QStringLiteral("Text"), c.AnalogText);
    item(g, QStringLiteral("Time ruler color"), c.AnalogRulerBack);
    item(g, QStringLiteral("Time ruler text"), c.AnalogRulerText);
    item(g, QStringLiteral("Ruler color (Channel A)"), c.AnalogRulerBackA);
    item(g, QStringLiteral("Ruler text (Channel A)"), c.AnalogRulerTextA);
    if (r.HasChannelB) {
      item(g, QStringLiteral("Ruler color (Channel B)"), c.AnalogRulerBackB);
      item(g, QStringLiteral("Ruler text (Channel B)"), c.AnalogRulerTextB);
    }
  }
  tvColors->expandAll();
  // The swatch is updated for whatever item is current after the rebuild.
  SelectColor();
}

void TfrmConfig::SelectColor() {
  uint32_t *field = ColorOf(tvColors->currentItem());
  pColor->setEnabled(field != nullptr);
  // With no colour field, the swatch shows the panel colour without a border and cannot be
  // clicked.
  pColor->SetFaceColor(field ? *field : kPanelColor);
  pColor->SetBorderless(field == nullptr);
}

void TfrmConfig::ChangeColor() {
  QTreeWidgetItem *current = tvColors->currentItem();
  uint32_t *field = ColorOf(current);
  if (!field) return;
  uint32_t c = *field;
  // The dialog edits a local copy, so cancelling it leaves the field unchanged.
  if (!ColorDlg(this, c)) return;
  *field = c;
  // The flag is set whenever a colour was confirmed, even if it is the same colour.
  fColorsChanged = true;
  QPixmap chip(12, 12);
  chip.fill(FromBGR(c));
  current->setIcon(0, chip);
  SelectColor();
}

void TfrmConfig::accept() {
  TVELK &r = fRecord;
  if (fChosenLength != r.BuffLength) {
    // The worker writes into the buffers: they change only between captures.
    if (r.Capturing) {
      MessageDlg(this, 1, QStringLiteral("Stop the capture before changing the data buffer size."),
                 QStringLiteral("Warning"));
      return;
    }
    if (r.HasAnalog()) {
      // The old samples are zeroed so they are not shown under the new length. On the digital
      // side, only the active tab's buffer (index 0..2) is cleared.
      std::fill(r.SamplesA.begin(), r.SamplesA.end(), 0.0f);
      std::fill(r.SamplesB.begin(), r.SamplesB.end(), 0.0f);
    }
    if (r.HasDigital() && r.ActiveDigitalTab >= 0 && r.ActiveDigitalTab < 3) {
      auto &buffer = r.DigitalSamples[static_cast<size_t>(r.ActiveDigitalTab)];
      std::fill(buffer.begin(), buffer.end(), 0u);
    }
    {
      // BuffLength and TriggerAt change together under ConfigMutex, and the trigger moves to the
      // middle. For example, 4096 puts it at 2048.
      std::lock_guard<std::mutex> lock(r.ConfigMutex);
      r.BuffLength = fChosenLength;
      r.TriggerAt = r.BuffLength / 2;
    }
    emit bufferLengthChanged();
  }
  if (fColorsChanged) {
    r.Colors = fColors;
    emit colorsChanged();
  }
  // Builds the same bit encoding that Prepare reads: bit 0 for enabled, bit 1 for the system
  // default.
  r.TriggerBeep = static_cast<uint8_t>((cbTriggerBeep->isChecked() ? 1 : 0) +
                                       (rbBeepSystemDefault->isChecked() ? 2 : 0));
  r.ProbeComp = cbProbeComp->isChecked() ? 1 : 0;
  // A combo box with no selection gives -1, which is stored as 0.
  r.ThreadPriority = static_cast<uint8_t>(std::max(0, cbPriority->currentIndex()));
  TFrameDialog::accept();
}
