// TfrmSetup, the capture setup dialog: capture mode, trigger position and
// capture delay, and on two pages the oscilloscope part (channels, trigger,
// clock, external trigger pin) and the logic-analyzer part (clock source,
// threshold, trigger condition, edge skip, edge counter). It edits a copy of the
// capture settings and writes it back on OK, under ConfigMutex, clearing
// ConfigApplied and ThresholdApplied so a running worker sends it again.
#pragma once

#include "record.h"
#include "windowframe.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QScrollBar;
class QStackedWidget;
class TBitmapButton;
class TFieldText;
class TLabelEx;
class TPanelEx;
class TTabControlEx;

// The capture settings the dialog edits, and nothing else: sample buffers,
// reference traces, spectrum inputs and the channel table stay in the record, so
// whatever the windows do to them while the dialog is open survives its OK.
struct TSetupCopy {
  // General
  uint8_t TriggerType = 0;
  uint32_t TriggerAt = 0;
  int32_t SamplingRate = 0;
  uint32_t CaptureDelay = 0;
  uint8_t ActiveWindow = 0;
  // Oscilloscope
  int32_t GainChA = 0, GainChB = 0;
  uint8_t CouplingChA = 0, CouplingChB = 0;
  bool InvertChA = false, EnabledChA = false, EnabledChRA = false;
  bool InvertChB = false, EnabledChB = false, EnabledChRB = false;
  int32_t ProbeChA = 0, ProbeChB = 0;
  int32_t AnalogThreshold = 0;
  int32_t ThresholdMargin = 0;
  uint8_t AnalogEdgeType = 0;
  uint8_t TriggerSource = 0;
  uint8_t ExtTrigMode = 0;
  // Logic analyzer
  uint8_t ClockSource = 0;
  int32_t DigitalThreshold = 0;
  uint8_t TriggerCond = 0;
  uint8_t ExtStbType = 0;
  uint8_t ExtClkEdge = 0;
  double ExtGenFreq = 0;
  uint8_t ChPattern[kMaxChannels] = {};
  uint8_t DigitalEdgeType = 0;
  uint8_t EdgeChannel = 0;
  int32_t EdgeSkip = 0;
  bool EdgeCounter = false;
  uint8_t EdgeCounterCh = 0;
  uint8_t EdgeCountType = 0;

  bool operator==(const TSetupCopy &) const = default;

  static TSetupCopy From(const TVELK &r);
  // Writes the settings into the record under ConfigMutex and clears
  // ConfigApplied and ThresholdApplied.
  void WriteTo(TVELK &r) const;
};

class TfrmSetup : public TFrameDialog {
  Q_OBJECT
public:
  static constexpr uint32_t kMaxDelaySamples = 100000000;
  static constexpr double kMinGenFreq = 1.0, kMaxGenFreq = 10e6;

  explicit TfrmSetup(TVELK &record, QWidget *parent = nullptr);

  // The dialog opens only between captures: a running worker or autoset owns
  // the capture settings it would replace wholesale.
  static bool CanOpen(const TVELK &r) { return !r.Capturing && !r.AutosetRunning; }
  // What opening does: a fresh copy of the record's settings, every control from it.
  void Prepare();

  // A trigger position moved from `previous` to `position`, kept on a multiple of
  // the clock's step (rounded in the direction of the move; no rounding for a
  // step of 0 or 1) within 10 .. length - 10.
  static uint32_t SnapTriggerAt(int64_t position, int64_t previous, int32_t step, uint32_t length);
  // The capture delay in sample periods of a clock: empty or 0 is 0, halves round
  // up, at most kMaxDelaySamples; nullopt when the text is not a number.
  static std::optional<uint32_t> DelaySamples(const QString &text, int unit, double clockHz);
  // A generator frequency in Hz from the edit's text and unit (Hz, kHz, MHz);
  // nullopt when the text is not a number.
  static std::optional<double> GenFrequency(const QString &text, int unit);

  const TSetupCopy &Copy() const { return fCopy; }
  TSetupCopy &Copy() { return fCopy; }
  // What OK found about the chosen clock against the record's one.
  bool AnalogAffected() const { return fAnalogAffected; }
  bool DigitalAffected() const { return fDigitalAffected; }

  // "Save" of a channel's reference: the oscilloscope window stores its trace
  // (empty: the buttons are disabled).
  std::function<void(char channel)> SaveReference;

  // Common
  TTabControlEx *tceTabs;
  QStackedWidget *Pages;
  QRadioButton *rbSingle, *rbRepeat, *rbAuto;
  QScrollBar *sbPrePostTrigger;
  TLabelEx *stPrePostTriggerMin, *stTriggerAt, *stPrePostTriggerMax;
  TLabelEx *stPrePostTriggerMinTime, *stTriggerAtTime, *stPrePostTriggerMaxTime;
  QLineEdit *eDelayValue;
  QComboBox *cbDelayUnit;
  TBitmapButton *bCaptureDelayZero;
  TLabelEx *stMinDelay, *stMaxDelay;
  TBitmapButton *bOK, *bCancel;
  // Oscilloscope page
  TPanelEx *peAnalog;
  struct TChannelControls {
    TFieldText *stGain, *stCoupling, *stProbe;
    QCheckBox *cbOnOff, *cbInvert, *cbRefOn;
    TBitmapButton *sbRefSave;
    TPanelEx *pColor;
  } ChA, ChB;
  QRadioButton *rbTrigSrcChA, *rbTrigSrcChB, *rbTrigSrcExternal;
  QRadioButton *cbEdgeRising, *cbEdgeFalling;
  QScrollBar *sbThreshold;
  TLabelEx *stThresholdVal;
  QComboBox *cbTriggerMargin;
  TFieldText *stClockAnalog;
  QRadioButton *rbTrigIn, *rbTrigOut;
  // Logic page
  TPanelEx *peDigital;
  TFieldText *stClockSrc, *stClockDigital, *stThreshold, *stTriggerCond;
  QWidget *pInternal, *pExternalGen, *pExternalStb, *pExtClkEdge;
  QLineEdit *eExtClkFreq;
  QComboBox *cbExtGenFreqUnit;
  TBitmapButton *imgExtFreqZero;
  TLabelEx *lMaxExtGenFreq;
  QRadioButton *rbExtClkFromT, *rbExtClkImmed, *rbExtClkRising, *rbExtClkFalling;
  QLineEdit *eEdgeSkip;
  TBitmapButton *bEdgeSkipZero;
  TFieldText *Channel[kMaxChannels], *Edge[kMaxChannels], *Pattern[kMaxChannels];
  QCheckBox *cbEdgeCounterEnabled;
  QComboBox *cbEdgeCounterCh;
  QRadioButton *rbECRising, *rbECFalling;
  QMenu *pmMenu;

  // The edge and pattern cells of channel c (1-based).
  void EdgeClick(int c);
  void PatternClick(int c);
  void ResetEdge();
  void ResetPattern();

  void accept() override;

protected:
  void showEvent(QShowEvent *e) override;
  // Ctrl+Tab switches the page where both are offered.
  void keyPressEvent(QKeyEvent *e) override;

private:
  void BuildCommon(TPanelEx *panel);
  void BuildAnalog();
  void BuildChannel(TPanelEx *group, TChannelControls &c, char channel);
  void BuildDigital();
  void Refresh();
  void RefreshTabs();
  void RefreshTriggerAt();
  void RefreshAnalog();
  void RefreshDigital();
  void ShowDelay();
  void ShowGenFrequency(double hz);
  void GenFrequencyEdited();
  void SetEdgeSkipText(const QString &text);
  void ShowMenu(QWidget *below, const QStringList &items, int current,
                const std::function<void(int)> &choose,
                const std::function<bool(int)> &enabled = {});
  void ShowGainMenu(char channel);
  void ShowClockMenu(QWidget *below);
  // The sample rate of the copy's clock (the generator's with an external one).
  double ClockHz() const;
  int32_t ClockStep() const;
  // The channel-loss question for a clock chosen here; false keeps the old clock.
  bool ConfirmClock(int32_t item) const;
  int ChannelCount() const;
  bool ChannelBUsable() const;

  TVELK &R;
  TSetupCopy fCopy;
  bool fRefreshing = false;
  bool fAnalogAffected = false, fDigitalAffected = false;
};
