// TfrmInterpreter: the editor of one interpreter, a bus (2 to 16 channels read
// as one number) or an RS-232 decoder (one channel). It works on the channel
// dialog's working copies: OK lays the interpreter into the working
// channel-configuration words and definitions; Cancel, Esc and the close button
// change nothing.
#pragma once

#include "interpreters.h"
#include "windowframe.h"

#include <QString>

#include <array>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QListWidget;
class TBitmapButton;
class TLabelEx;
class TPanelEx;

class TfrmInterpreter : public TFrameDialog {
public:
  static constexpr int kMaxBaudRate = 200000000; // one bit per sample at the fastest clock

  // chConfig and defs are the working copies the editor changes on OK; names
  // are the working channel names the lists show.
  TfrmInterpreter(TChConfigSpan chConfig, TIntpDefs &defs,
                  const std::array<QString, kMaxChannels> &names, QWidget *parent = nullptr);

  // Sets the editor up for the interpreter of a slot, or for a new one (-1).
  void Prepare(int slot);
  // Prepare and show modally: the slot written, or -1 when cancelled.
  int Execute(int slot);
  // The slot OK wrote (-1 before or without OK).
  int Slot() const { return fSlot; }

  // The type chosen in the type box (new interpreters): shows its panel and
  // fixes the type. kIntpBus or kIntpRS232.
  void ChooseType(int type);
  // -1 while a new interpreter has no type yet.
  int Type() const { return fType; }
  // The bus list's buttons.
  void AddChannels();
  void RemoveChannels();
  void MoveMember(int step);
  // Channel numbers in the bus list, least significant first.
  std::vector<int> BusMembers() const;

  QLineEdit *eName;
  QComboBox *cbType;
  TLabelEx *lHint;
  TPanelEx *peBus, *peRS232;
  QListWidget *lbChannels, *lbBus;
  TBitmapButton *bAdd, *bRemove, *bUp, *bDown;
  QComboBox *cbBusDispMode;
  QComboBox *cbChannel, *cbBaudRate, *cbDataBits, *cbStopBit, *cbParity, *cbRS232DispMode;
  TBitmapButton *bOK, *bCancel;

  void accept() override;

protected:
  void EnterPressed() override;

private:
  QString ChannelText(int channel) const;
  void ShowPanels();
  void UpdateBusButtons();

  TChConfigSpan fConfig;
  TIntpDefs &fDefs;
  const std::array<QString, kMaxChannels> &fNames;
  int fEditSlot = -1; // the slot being edited, -1 for a new interpreter
  int fType = -1;
  int fSlot = -1;
};
