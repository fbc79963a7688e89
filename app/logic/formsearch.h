// TfrmSearch, "Search Pattern": the first sample of the active logic capture at
// which every channel has the level asked for ("0", "1" or "X" per channel).
// A hit places cursor X of the logic view and of the oscilloscope view on it
// and scrolls the logic view there.
//
// The logic window creates the dialog for each use, so every opening starts
// with all channels at "X". Channels the clock does not sample and hidden
// channels can only be "X": their "0" and "1" buttons are disabled, and All and
// Invert leave them alone.
#pragma once

#include "search.h"
#include "windowframe.h"

#include <array>

class QGroupBox;
class QLabel;
class QRadioButton;
class TBitmapButton;
class TfrmDigital;

class TfrmSearch : public TFrameDialog {
public:
  TfrmSearch(TVELK &record, TfrmDigital &logic, QWidget *parent = nullptr);

  // What showing does: labels and the buttons' enabled state from the usable
  // channel count and the hidden channels.
  void Prepare();
  // The choices as a pattern, channel 0 first.
  TPattern Pattern() const;
  // Chooses one level of a channel (the button is clicked whether enabled or not).
  void Choose(int channel, TPatternLevel level);
  TPatternLevel Chosen(int channel) const;

  // The commands.
  void AllTo(TPatternLevel level);
  void Invert();
  void Search();
  void FindNext();

  // The button table: per channel its "0", "1" and "X" buttons.
  std::array<std::array<QRadioButton *, 3>, kMaxChannels> Buttons{};
  std::array<QLabel *, kMaxChannels> Labels{};
  QLabel *lblSearchInfo;
  TBitmapButton *bAllZero, *bAllOne, *bAllX, *bInvert, *bSearch, *bFindNext, *bClose;

protected:
  void showEvent(QShowEvent *e) override;
  void EnterPressed() override { Search(); }

private:
  void SearchFrom(int64_t from);

  TVELK &R;
  TfrmDigital &fLogic;
};
