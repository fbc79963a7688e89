// TfrmChannels: the logic window's channel dialog. Three tabs: the channels
// (name, colour, visibility of each usable channel, group operations), the
// interpreters (list, details, add/edit/delete through TfrmInterpreter) and the
// state table (names for the values of one bus, loaded from and saved to small
// text files). Everything is edited on working copies taken when the dialog
// opens; OK checks them and writes them to the record, Cancel, Esc and the close
// button discard them.
#pragma once

#include "interpreters.h"
#include "record.h"
#include "windowframe.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class TBitmapButton;
class TLabelEx;
class TPanelEx;
class TTabControlEx;

class TfrmChannels : public TFrameDialog {
public:
  enum TTab { tabChannels = 0, tabInterpreters = 1, tabStates = 2 };
  enum TGroup { grAll, grHalf1, grHalf2, grQuarter1, grQuarter2, grQuarter3, grQuarter4 };
  enum TNumSystem { nsHex = 0, nsDecimal = 1, nsBinary = 2 };

  TfrmChannels(TVELK &record, QWidget *parent = nullptr);

  // Takes the working copies from the record and shows a tab (the channels tab
  // when the clock leaves no room for interpreters); slot selects an
  // interpreter's row on the interpreters tab.
  void Prepare(int tab, int slot = -1);
  // Prepare and show modally; true when OK applied the copies.
  bool Execute(int tab, int slot = -1);
  // What the logic window does after OK (decode, relayout, names, readout).
  std::function<void()> Applied;

  // Whether the interpreters and state tabs are offered at the record's clock.
  bool InterpretersOffered() const;
  // [first, end) of a group over the device's channels.
  std::pair<int, int> GroupRange(int group) const;

  // Channels tab.
  void SetGroupVisible(bool visible); // bVisible / bHidden on the chosen group
  void InvertBoxes();
  void ResetChannels();
  void ResetChannel(int channel); // pmChannel "Reset name and color"
  void ChangeColor(int channel);
  // Interpreters tab.
  void AddInterpreter();
  void EditInterpreter();
  void DeleteInterpreter();
  int SelectedSlot() const; // the slot of the grid's current row, -1 none
  QString DetailsText(int slot) const;
  // State tab.
  void AddState();
  void DeleteState();
  void ReplaceState();
  void SortStates();
  void ClearStates();
  void LoadStates();
  void SaveStates();
  void SetNumSystem(int system);
  void ChooseStateBus(int slot);     // -1 none
  QString CodeText(int value) const; // a code in the chosen number system

  // Working copies.
  uint32_t WorkConfig[kChConfigCount] = {};
  TIntpDefs WorkIntp;
  std::array<QString, kMaxChannels> WorkNames;
  uint32_t WorkChColors[kMaxChannels] = {};
  uint32_t WorkIntpColors[kMaxInterpreters] = {};
  int32_t WorkStateIntp = -1;
  std::vector<TStateDef> WorkStates;
  QString WorkStateFile;
  uint8_t WorkStateFileType = 0;
  int NumSystem = nsHex;

  // Controls (public for the tests and the screenshots).
  TTabControlEx *tceTabs;
  QStackedWidget *Pages;
  struct TChannelRow {
    TLabelEx *stChNumber;
    TPanelEx *sChColor;
    QCheckBox *cbChVisible;
    QLineEdit *eChName;
    TLabelEx *stChInBus;
  };
  std::array<TChannelRow, kMaxChannels> ChRows;
  QComboBox *cbChannelsSel;
  TBitmapButton *bVisible, *bHidden, *bInvert, *bReset;
  QMenu *pmChannel;
  QTableWidget *sgInterpreters;
  QPlainTextEdit *mDetails;
  TBitmapButton *bIntpAdd, *bIntpEdit, *bIntpDelete;
  QTreeWidget *lvStateDefs;
  QLineEdit *eEnterCode, *eEnterName, *eOthersName;
  TLabelEx *pStateNumSystem, *stStateToBus, *stFileName;
  QMenu *pmNumSystem, *pmStateToBus;
  TBitmapButton *bStateAdd, *bStateDelete, *bStateUpdate, *bSort, *bClera, *bLoad, *bSave;
  TBitmapButton *bOK, *bCancel;

  void accept() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildChannelsPage(TPanelEx *page);
  void BuildInterpretersPage(TPanelEx *page);
  void BuildStatesPage(TPanelEx *page);
  void ShowTab(int tab);
  int UsableCount() const;
  void RefreshChannelRows(bool fromConfig);
  void RefreshInterpreters(int selectSlot = -1);
  void RefreshStates();
  void RefreshStateFields();
  void SetCodeValidator();
  int CodeValue() const; // the code field's value, -1 when empty
  QString BusName(int slot) const;

  TVELK &R;
};
