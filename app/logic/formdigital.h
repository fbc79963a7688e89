// TfrmDigital, the logic-analyzer window: the display with one side panel per
// row (number, name, trigger pictures, options, level), the trigger panel, the
// button panel with the capture buffers, and the status bar with its readouts,
// the value column, the state readout and the floating edge-counter panel.
//
// Every setting it shows lives in the record; the window edits the record
// (under ConfigMutex, then clearing ConfigApplied or ThresholdApplied so a
// running capture sends the change). Captures are started, stopped and forced
// through the shared handlers (TCaptureCommands); the shell tells the window
// what happens through TMainView. The view (first sample, span, zoom history)
// is the oscilloscope's view model with the logic view's smallest span.
#pragma once

#include "bitmapbutton.h"
#include "digitaldata.h"
#include "filemenu.h"
#include "frontend.h"
#include "logicindex.h"
#include "logicwidgets.h"
#include "mainkeys.h"
#include "panelex.h"
#include "record.h"
#include "scopeview.h"
#include "scopewidgets.h"
#include "windowframe.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class TfrmTextDisplay;
struct TDigitalPageTexts;
class QScrollBar;
class QTimer;
class TTabControlEx;

// What the window needs of the other windows and dialogs; the shell fills in
// what exists. Every member may stay empty.
struct TDigitalLinks {
  // The oscilloscope window is there and shown (bAnalog, Ctrl-linked cursors).
  std::function<bool()> AnalogVisible;
  // bAnalog and Tab: bring the oscilloscope window to the front.
  std::function<void()> ShowAnalog;
  // The clock source changed: the oscilloscope window is shown only with the
  // internal clock (on an instrument with an analog part).
  std::function<void(bool internalClock)> ClockSourceChanged;
  // A cursor set with Ctrl: the oscilloscope's cursor of the same letter follows.
  std::function<void(char cursor, uint32_t position)> LinkCursor;
  // The clock was changed here: the oscilloscope window's part of the change.
  std::function<void(bool analogAffected)> ClockChanged;
  // A trigger type was chosen here: the oscilloscope window refreshes its panel.
  std::function<void()> TriggerTypeChanged;
  // Opening a file as the program does (both windows refresh); empty: the
  // window's own OpenFile.
  std::function<bool(const QString &path)> OpenFile;
  // bConfig, bInfo, bSetup: the configuration, information and setup dialogs.
  std::function<void()> Configure, About, Setup;
  // The capture-delay countdown's text for the other window.
  std::function<void(const QString &)> CountdownText;
};

class TfrmDigital : public TFrameWindow, public TMainView {
public:
  TfrmDigital(TVELK &record, TCaptureCommands &commands, QWidget *parent = nullptr);
  ~TfrmDigital() override;

  TDigitalLinks Links;

  void SetCaption(const QString &caption);
  QString Caption() const;
  // Before the first show: buttons that depend on the instrument and the other
  // windows, the stored bounds.
  void PrepareShow();
  // The program is ending: stores the bounds and closes without the quit question.
  void CloseForExit();
  void StoreBounds();
  // Opens a project or settings file and refreshes this window.
  bool OpenFile(const QString &path);
  TFileCommands &FileCommands() { return *fFileCommands; }

  // The operations the other windows and dialogs call.
  void LayoutRows();
  void BindDisplay();
  void UpdateScrollBar();
  void UpdateTriggerPanel();
  void UpdateTriggerImages();
  void UpdateOptionsColumn();
  void UpdateValueColumn();
  void UpdateStatusBar();
  void UpdateStateReadout();
  void UpdateChannelNames();
  void DecodeInterpreters();
  void SetTriggerCursor(uint32_t position);
  // Everything, after a file load, the configuration dialog or a new clock.
  void RefreshAll();
  // The capture configuration changed under a shown record (dotted traces).
  void InvalidateData();
  // The configuration dialog changed BuffLength: the whole buffer, cursors at 0.
  void BufferLengthChanged();
  // A file was loaded (here or by the oscilloscope window): the new record from
  // its start; samplesValid: the samples are those of the loaded settings.
  void FileLoaded(TFileOutcome outcome = foSamples);
  // The oscilloscope window's cursor of a letter was set with Ctrl.
  void SetLinkedCursor(char cursor, uint32_t position);
  // The channel dialog on a tab (0 channels, 1 interpreters) with an
  // interpreter's row selected; after OK the interpreters are decoded again and
  // the rows laid out.
  void OpenChannels(int tab, int slot = -1);
  void ChannelsApplied();

  // TMainView
  void ShowStatusText(const QString &text) override;
  void LockControlsForCapture(bool locked) override;
  void EnableForceTrigger(bool on) override;
  void PresentCapture() override;
  void DelayCountdown(int seconds) override;
  void EnableStop(bool on);

  // The commands (menu items, buttons and keys end here).
  void ZoomIn();
  void ZoomOut();
  void ZoomAll();
  void ZoomPrevious();
  void ZoomXY();
  void Zoom11();
  // notches > 0 zoom in around the sample under x (a column of the display).
  void WheelZoom(int x, int notches);
  // notches > 0 scroll later in time (a tenth of the span each).
  void WheelScroll(double notches);
  void JumpTo(char cursor);
  void ScrollTo(int64_t firstSample);
  void ChooseClockSource(int source);
  void ChooseThreshold(int item);
  void ChooseTriggerCond(int condition);
  void ChooseTriggerType(int type);
  // Clock item i: the warning when channels in use would be lost; false when
  // cancelled.
  bool ChooseClock(int item);
  // After a clock change made here or in the oscilloscope window.
  void ClockChanged(bool digitalAffected);
  void ChooseBuffer(int tab);
  // Cursor placing on the signal area and removing on the time ruler.
  void DisplayMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods, int x, int y);
  void RulerMouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers mods);
  // Rows: ChConfig positions.
  void EdgeImageClick(int index);
  void PatternImageClick(int index);
  void HideRow(int index);
  void ShowAllRows();
  void ResetOrder();
  void ToggleBus(int index);
  // Renaming through the small input box (name, colour).
  void RenameRow(int index);
  void SetRowName(int index, const QString &name, uint32_t color);
  // Dragging number panels: pressed on a row; the pointer over the panel of a
  // row (-1: none), which rebuilds the order from the snapshot with the dragged
  // block at that row's place; released on a panel (keeps the order) or not
  // (the order as it was).
  void StartDrag(int index);
  void DragOver(int index);
  void EndDrag(bool onAPanel);
  // The three in one: the panel at `from` dropped on the one at `to` (-1: nowhere).
  void DragRow(int from, int to);
  void OptionsClick(int index);
  void EdgeCounterMenuAction(int index, int action);
  void HelpClick();
  // Readouts (Part of the status bar).
  void StepCursorReadout(int which);
  void ToggleCursorMode(int which);
  void StepDistCursor(int dist, int which);
  void StepDistMode(int dist);
  void StepValueCursor();
  void StepStateCursor();
  void ToggleEdgeCountType();
  void ShowEdgeCounterPanel(bool on);
  // A key as the window's preview sees it; true when the window used it.
  bool HandleKey(int key, Qt::KeyboardModifiers mods);

  const TScopeView &View() const { return fView; }
  const TLogicIndex &Index() const { return fIndex; }
  int UsableChannels() const;
  double SampleRate() const;
  // The edge-counter menu's items (for tests and the menu itself).
  enum TOptionAction { oaShowHide, oaEnableDisable, oaSkipChange, oaSkipDisable };

  // The sample listing, the pattern search and the printout.
  // A search hit: cursor X here and in the oscilloscope window, the view on it.
  void PlaceSearchHit(uint32_t sample);
  void SearchPatternClick();
  // Shows or raises the listing (created on first use).
  void TextDisplayClick();
  TfrmTextDisplay *TextDisplay() const { return fTextDisplay.get(); }
  void PrintClick();
  // What the printed page says: the rows printed and the fields as they read now.
  TDigitalPageTexts PageTexts() const;

  // Opens a document with the desktop's viewer.
  std::function<bool(const QString &path)> OpenDocument;

  // Readout selectors.
  char CursorLetter[2] = {'X', 'Y'}, CursorMode[2] = {'t', 't'};
  char PrePostMode = '%', BufferMode = 's';
  char DistCursor1[2] = {'X', 'X'}, DistCursor2[2] = {'Y', 'Y'}, DistMode[2] = {'t', 'f'};
  char ValueCursor = 'X', StateCursor = 'X';
  int Countdown = 0;

  // Controls (public for the shell's screenshots and the tests).
  TPanelEx *pWindow;
  TBitmapButton *bInfo, *bClose;
  TDigitalData *DisplayD;
  QScrollBar *ScrollBarX;
  struct TRowPanels {
    TFieldText *No, *Name, *Options, *Val;
    TPictureField *Edge, *Pattern, *Expand;
  };
  std::array<TRowPanels, kChConfigCount> Rows;
  std::array<int32_t, kChConfigCount> RowHeights{};
  TPanelEx *peTrigger, *peButtons;
  TFieldText *stClockSrc, *stClock, *stTriggerType, *stThreshold, *stTriggerCond;
  TBitmapButton *imgZoomIn, *imgZoomOut, *imgZoomAll, *imgZoomPrev, *imgZoomXY, *imgZoom11;
  TBitmapButton *bJumpToT, *bJumpToX, *bJumpToY, *bJumpToZ;
  TBitmapButton *bAnalog, *bSetup, *bChannels, *bSearchPattern, *bTextDisplay, *bConfig, *bFile,
      *bPrint, *bHelp;
  TBitmapButton *bCapture, *bStop, *bTrigger;
  QLabel *lBuffer;
  TTabControlEx *pBuffer;
  QWidget *peStatus;
  QLabel *lMessage;
  QWidget *peBackStatus;
  TFieldText *pBufferLabel, *pBufferSize, *pPrePostLabel, *pPrePostValue, *pDelayLabel,
      *pDelayValue, *pEdgeCountLabel, *pEdgeCount;
  TFieldText *pCPosLabel[2], *pCPosValue[2];
  TFieldText *pDistCursor1[2], *pDistCursor2[2], *pDistValue[2];
  TFieldText *stValue;
  QWidget *pState;
  QLabel *lState;
  TFieldText *stStateCursor;
  TPanelEx *pEdgeCounter;
  TFieldText *stEdgeCounterValA, *stEdgeCounterValS, *stEdgeMove;
  TPictureField *iEdgeCountType;
  QMenu *pmFile, *pmClock, *pmClockSrc, *pmThreshold, *pmTriggerCond, *pmTriggerType, *pmChTrigInfo,
      *pmChNumber, *pmChEgdeCounter;
  QTimer *CountdownTimer;

protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The keys' actions, set up once with the buttons.
  void BuildKeys();
  TMainKeys fKeys;

private:
  void BuildCaption();
  void BuildRows();
  void BuildTriggerPanel();
  void BuildButtonPanel();
  void BuildStatusBar();
  void BuildEdgeCounterPanel();
  void Layout();
  void PlaceRows();
  void PlaceStatusBar();
  void AfterZoom();
  void AfterRowsChanged();
  void ShowClockSrcMenu();
  void ShowThresholdMenu();
  void ShowTriggerCondMenu();
  void ShowTriggerTypeMenu();
  void ShowClockMenu();
  void ShowNumberMenu(int index);
  void ShowTrigInfoMenu();
  void PopupBelow(QMenu *menu, QWidget *field);
  void KeepEdgeCounterInside();
  void CountdownTick();
  void RebuildIndex();
  uint32_t CursorPos(char letter) const;
  uint32_t CursorColor(char letter) const;
  bool CursorOn(char letter) const;
  int RowAt(QWidget *w) const;
  // Writes capture settings under the record's lock.
  template <class F> void Change(F f) {
    std::lock_guard<std::mutex> lock(R.ConfigMutex);
    f();
  }

  TVELK &R;
  TCaptureCommands &fCommands;
  TScopeView fView;
  TLogicIndex fIndex;
  std::unique_ptr<TfrmTextDisplay> fTextDisplay;
  // The open listing: new columns (rows changed) or a new picture (data, cursors).
  void RefreshTextDisplay();
  void RepaintTextDisplay();
  std::unique_ptr<TFileCommands> fFileCommands;
  bool fLocked = false;
  bool fQuitting = false;
  bool fUpdatingScrollBar = false;
  bool fCaptureValid = true;
  // The record's settings generation of the last change that makes a capture
  // out of date here: a capture whose settings copy is older is drawn dotted.
  uint64_t fChangedAt = 0;
  // A drag of a number panel: the row it started on, the snapshot, the panel
  // under the pointer.
  int fDragFrom = -1, fDragOver = -1;
  uint32_t fDragWord = 0, fDragTarget = 0;
  uint32_t fDragSnapshot[kChConfigCount] = {};
  // Dragging the floating edge-counter panel by its handle.
  QPoint fMoveStart, fMovePanelStart;
  bool fMoving = false;
  int fMenuRow = -1;
  int fWheelZoomAngle = 0;
  int fMinimumWidth = 0, fMinimumHeight = 0;
};
