// TfrmDigital: the sample listing, the pattern-search dialog and the printed page.
#include "formdigital.h"

#include "dialoghooks.h"
#include "formsearch.h"
#include "formtextdisplay.h"
#include "printdigital.h"

#include <QPrinter>

// The cursor is set before JumpTo('X') is called, so the jump goes to the hit's sample and not to
// the previous position of X.
void TfrmDigital::PlaceSearchHit(uint32_t sample) {
  SetLinkedCursor('X', sample);
  // The oscilloscope's cursor X follows a hit whether that window is shown or not.
  if (Links.LinkCursor) Links.LinkCursor('X', sample);
  JumpTo('X');
}

void TfrmDigital::SearchPatternClick() {
  // Ignored while a capture runs. The dialog gets the recording R and this form, and runs modally
  // through ExecDialog, so it lives only for this call.
  if (R.Capturing) return;
  TfrmSearch dialog(R, *this, this);
  ExecDialog(dialog);
}

void TfrmDigital::TextDisplayClick() {
  // The text window is created on first use and kept afterwards. Later clicks only show it, raise
  // it and give it focus, so its listing state survives between openings.
  if (!fTextDisplay) fTextDisplay = std::make_unique<TfrmTextDisplay>(R, *this);
  fTextDisplay->show();
  fTextDisplay->raise();
  fTextDisplay->activateWindow();
}

void TfrmDigital::RefreshTextDisplay() {
  // A window that was never opened, or is hidden, is skipped.
  if (fTextDisplay && fTextDisplay->isVisible()) fTextDisplay->RefreshListing(false);
}

void TfrmDigital::RepaintTextDisplay() {
  if (fTextDisplay && fTextDisplay->isVisible()) fTextDisplay->Repaint();
}

TDigitalPageTexts TfrmDigital::PageTexts() const {
  TDigitalPageTexts t;
  t.Device = QString::fromLatin1(R.DeviceDescription);
  t.When = QDateTime::currentDateTime();
  // The page reads the captions the status fields show right now, so it prints the same readouts
  // as the status bar. Each column is a header, a newline and a value. A distance column reads,
  // for example, "X-Y" over that distance's text.
  t.Rows = DigitalPageRows(R, *DisplayD);
  auto distance = [this](int i) {
    return pDistCursor1[i]->Caption() + QLatin1Char('-') + pDistCursor2[i]->Caption() +
           QLatin1Char('\n') + pDistValue[i]->Caption();
  };
  t.Columns = {QStringLiteral("Sampling clock\n") + stClockSrc->Caption() + QLatin1Char('\n') +
                   stClock->Caption(),
               QStringLiteral("Trigger cond.\n") + stTriggerCond->Caption(),
               QStringLiteral("Threshold:\n") + stThreshold->Caption(),
               QStringLiteral("Trigger typ\n") + stTriggerType->Caption(),
               QStringLiteral("Pre/Post buffer\n") + pPrePostValue->Caption(),
               QStringLiteral("Capture delay\n") + pDelayValue->Caption(),
               pEdgeCountLabel->Caption() + QLatin1Char('\n') + pEdgeCount->Caption(),
               pCPosLabel[0]->Caption() + QStringLiteral(" at\n") + pCPosValue[0]->Caption(),
               pCPosLabel[1]->Caption() + QStringLiteral(" at\n") + pCPosValue[1]->Caption(),
               distance(0),
               distance(1)};
  return t;
}

void TfrmDigital::PrintClick() {
  if (R.Capturing) return;
  // Ignored while capturing. A cancelled print dialog returns before anything is printed.
  QPrinter printer(QPrinter::HighResolution);
  // Without a printer the dialog still offers Qt's PDF output.
  if (!PrintDlg(this, printer)) return;
  if (!PrintDigitalPage(printer, PageTexts(), *DisplayD, this))
    ShowStatusText(QStringLiteral("Print failed."));
  // Runs after every print attempt, failed or not, so the display is bound from R again.
  BindDisplay();
}
