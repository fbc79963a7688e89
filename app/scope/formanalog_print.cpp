// TfrmAnalog: the printed page. The texts come from the window's fields as
// they read now, so the page matches the screen.
#include "formanalog.h"

#include "dialoghooks.h"
#include "printanalog.h"

#include <QPrinter>

// Builds the page from the captions the controls show now, not from the record's raw values, so a
// number prints exactly as it is formatted on screen. Channels[0] is A and Channels[1] is B.
TAnalogPageTexts TfrmAnalog::PageTexts() const {
  TAnalogPageTexts t;
  t.Device = QString::fromLatin1(R.DeviceDescription);
  t.When = QDateTime::currentDateTime();
  const TChannelControls *controls[2] = {&ChA, &ChB};
  const bool on[2] = {R.EnabledChA, R.EnabledChB};
  const bool ref[2] = {R.EnabledChRA, R.EnabledChRB};
  const bool invert[2] = {R.InvertChA, R.InvertChB};
  const uint32_t color[2] = {R.Colors.AnalogChA, R.Colors.AnalogChB};
  const uint32_t refColor[2] = {R.Colors.AnalogChRA, R.Colors.AnalogChRB};
  for (int c = 0; c < 2; ++c) {
    TAnalogPageChannel &ch = t.Channels[c];
    const QChar letter = QLatin1Char(c == 0 ? 'A' : 'B');
    // Channel A follows its enabled flag alone. Channel B also needs ChannelBUsable, so a B that
    // is switched on but unusable prints as off, just as UpdateChannel shows it as OFF.
    ch.On = on[c] && (c == 0 || ChannelBUsable());
    ch.Name = QStringLiteral("Channel ") + letter;
    ch.Color = color[c];
    ch.RefOn = ref[c];
    ch.RefName = QStringLiteral("Ref ") + letter;
    ch.RefColor = refColor[c];
    ch.Gain = controls[c]->stGain->Caption();
    ch.Coupling = controls[c]->stCoupling->Caption();
    ch.Probe = controls[c]->stProbe->Caption();
    ch.Position = controls[c]->stPosY->Caption();
    ch.Invert = invert[c];
  }
  // Builds one text block: the cursor pair such as "X-Y", then a channel line only when that field
  // is enabled and not empty, then the value. A block has three lines or two.
  auto distance = [this](int i) {
    QString s = pDistCursor1[i]->Caption() + QLatin1Char('-') + pDistCursor2[i]->Caption() +
                QLatin1Char('\n');
    // The channel only where the distance is one of volts.
    if (pDistCh[i]->isEnabled() && !pDistCh[i]->Caption().isEmpty())
      s += QStringLiteral("Channel ") + pDistCh[i]->Caption() + QLatin1Char('\n');
    return s + pDistValue[i]->Caption();
  };
  // Builds three lines: measurement type, channel and value, taken from the same status fields
  // UpdateStatus fills.
  auto measure = [this](int i) {
    return pMeasType[i]->Caption() + QStringLiteral("\nChannel ") + pMeasCh[i]->Caption() +
           QLatin1Char('\n') + pMeasVal[i]->Caption();
  };
  // Eleven blocks in a fixed order, each a heading line and a value line or more. The edge is
  // taken from R.AnalogEdgeType directly: any nonzero value prints FALLING.
  t.Columns = {QStringLiteral("Sampling clock\n") + stClock->Caption(),
               QStringLiteral("Trigger type\n") + stTriggerType->Caption(),
               QStringLiteral("Trigger channel\n") + stTriggerSrc->Caption(),
               QStringLiteral("Trigger edge\n") +
                   (R.AnalogEdgeType ? QStringLiteral("FALLING") : QStringLiteral("RISING")),
               QStringLiteral("Threshold\n") + stThresholdVal->Caption(),
               QStringLiteral("Capture delay\n") + pDelayValue->Caption(),
               pCPosLabel->Caption() + QStringLiteral(" at\n") + pCPosValue->Caption(),
               distance(0),
               distance(1),
               measure(0),
               measure(1)};
  return t;
}

// Returns before building any page when PrintDlg returns false.
void TfrmAnalog::PrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  // Without a printer the dialog still offers Qt's PDF output.
  if (!PrintDlg(this, printer)) return;
  // PageTexts is evaluated here, after the dialog closes, so the captions are read as they stand
  // at print time.
  if (!PrintAnalogPage(printer, PageTexts(), *DisplayA, logicalDpiY()))
    ShowStatusText(QStringLiteral("Print failed."));
  // The display is redrawn whether printing succeeded or failed. A cancelled dialog returns before
  // this line.
  UpdateDisplay();
}
