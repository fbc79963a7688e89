// TfrmDigital: construction, layout, the title strip, showing and closing, the
// keyboard and the mouse wheel. The commands are in formdigital_commands.cpp,
// the rows in formdigital_rows.cpp, the status bar and readouts in
// formdigital_status.cpp.
#include "formdigital.h"

#include "formtextdisplay.h"

#include "colors.h"
#include "edges.h"
#include "files.h"
#include "mainkeys.h"
#include "tabcontrolex.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace {

constexpr int kDesignWidth = 820, kDesignHeight = 580;
constexpr int kButtonCorner = 80;
constexpr int kTopHeight = 66;    // trigger and button panels
// Layout sizes the display as the content height minus this. That leaves 74 pixels above it (the
// 66-pixel top panels with 4-pixel gaps) and 57 below it for the 16-pixel scroll bar, the 26-pixel
// status bar and the gaps.
constexpr int kBottomSpace = 131; // what the top and bottom panels take of the height
constexpr int kStatusHeight = 26;
constexpr int kScrollBarSize = 16;
// Side columns: number, name, trigger pictures | display | options, level.
constexpr int kNoWidth = 22, kNameWidth = 86, kInfoWidth = 36, kOptionsWidth = 22, kValWidth = 18;

TBitmapButton *MakeButton(QWidget *parent, const QString &caption, const QString &hint) {
  return MakePanelButton(parent, caption, hint);
}

TBitmapButton *MakeImage(QWidget *parent, const QPixmap &on, const QPixmap &off,
                         const QString &hint) {
  return MakePictureButton(parent, on, off, hint);
}

TBitmapButton *ScopeImage(QWidget *parent, TScopePicture p, const QString &hint) {
  // The off picture is the same picture drawn in 0x8C8C8C, the grey this window also uses for the
  // text of disabled buttons.
  return MakeImage(parent, ScopePicture(p, 16), ScopePicture(p, 16, 0x8C8C8C), hint);
}

TBitmapButton *LogicImage(QWidget *parent, TLogicPicture p, const QString &hint) {
  return MakeImage(parent, LogicPicture(p, 16), LogicPicture(p, 16, 0x8C8C8C), hint);
}

// The field starts with empty text and shows the hint as its tooltip. Its background defaults to
// kFieldColor.
TFieldText *MakeField(QWidget *parent, const QString &hint, uint32_t color = kFieldColor) {
  auto *f = new TFieldText({}, parent);
  f->setToolTip(hint);
  f->SetColor(color);
  return f;
}

} // namespace

TfrmDigital::TfrmDigital(TVELK &record, TCaptureCommands &commands, QWidget *parent)
    : TFrameWindow(TWindowFrame::fkMain, parent), R(record), fCommands(commands) {
  setObjectName(QStringLiteral("frmDigital"));
  // The default opens a local path with the desktop's associated application. It is a replaceable
  // function, and HelpClick hands it to OpenHelpDocument.
  OpenDocument = [](const QString &path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  fView.SetMinZoomSpan(20);

  BuildCaption();
  Frame()->SetContentMargins(QMargins(5, 18, 5, 5));
  pWindow = Frame()->Content();
  pWindow->setObjectName(QStringLiteral("pWindow"));

  DisplayD = new TDigitalData(pWindow);
  // The display only reports clicks. Both callbacks forward to this window's handlers, which own
  // the cursors and the zoom.
  DisplayD->OnMouseDown = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
    DisplayMouseDown(b, m, x, y);
  };
  DisplayD->OnRulerClick = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int, int) {
    RulerMouseDown(b, m);
  };
  // The display's wheel events reach eventFilter, which turns them into zooming and scrolling.
  DisplayD->installEventFilter(this);
  ScrollBarX = new QScrollBar(Qt::Horizontal, pWindow);
  ScrollBarX->setFocusPolicy(Qt::NoFocus);
  ScrollBarX->setContextMenuPolicy(Qt::CustomContextMenu);
  // Layout and scrolling code set the bar's value with fUpdatingScrollBar raised, so their own
  // changes do not scroll the view a second time.
  connect(ScrollBarX, &QScrollBar::valueChanged, this, [this](int v) {
    if (!fUpdatingScrollBar) ScrollTo(v);
  });
  // A right click on the scroll bar jumps to the T cursor instead of opening a context menu.
  connect(ScrollBarX, &QWidget::customContextMenuRequested, this, [this] { JumpTo('T'); });

  // BuildKeys runs last because ClickWhenEnabled needs bAnalog, bCapture, bStop and bTrigger,
  // which only exist once the button panel is built.
  BuildRows();
  BuildTriggerPanel();
  BuildButtonPanel();
  BuildStatusBar();
  BuildEdgeCounterPanel();
  BuildKeys();

  static const TSaveFilter kSaveFilters[] = {
      {"Project file (*.prj)", ".prj", kFileProject, "Project file "},
      {"Settings file (*.set)", ".set", kFileSettings, "Settings file "},
      {"Binary data file - Digital (*.bin)", ".bin", kFileBinaryDigital, "Data file "},
      {"Text data file - Digital (*.txt)", ".txt", kFileTextDigital, "Data file "},
      {"Screenshot (*.bmp)", ".bmp", kFileScreenDigital, "Screenshot file "},
      // Other analyzer software's formats after the product's own, so a stored
      // LastSaveFileType keeps its meaning.
      {"VCD file (*.vcd)", ".vcd", kFileVcd, "VCD file "},
      {"Session file (*.sr)", ".sr", kFileSession, "Session file "},
  };
  pmFile = new QMenu(this);
  // The file commands take the filter table above. Their callbacks below route status text,
  // screenshots and opening back through this window.
  fFileCommands = std::make_unique<TFileCommands>(R, this, kSaveFilters);
  fFileCommands->ShowStatus = [this](const QString &text) { ShowStatusText(text); };
  fFileCommands->StatusShown = [this] { return lMessage->property("statusText").toString(); };
  fFileCommands->Screenshot = [this](const QString &path, QString *problem) {
    return SaveWindowPicture(this, path, problem);
  };
  fFileCommands->Open = [this](const QString &path) {
    // The opening window's OpenFile link wins when one is set, so a file opened here can be
    // handled centrally. Without it, this window loads the file itself.
    return Links.OpenFile ? Links.OpenFile(path) : OpenFile(path);
  };

  CountdownTimer = new QTimer(this);
  // CountdownTick runs once a second while the timer is started.
  CountdownTimer->setInterval(1000);
  connect(CountdownTimer, &QTimer::timeout, this, [this] { CountdownTick(); });

  // The extra 10 and 23 pixels are the frame's content margins (5+5 across, 18+5 down), so the
  // content gets the 820 by 580 design size. The window opens at 830 by 603, and that size becomes
  // the minimum.
  resize(kDesignWidth + 10, kDesignHeight + 23);
  fMinimumWidth = width();
  fMinimumHeight = height();
  setMinimumSize(fMinimumWidth, fMinimumHeight);
  // The filter is installed on the whole application so that key presses from every child widget
  // can be previewed. It is removed in the destructor.
  qApp->installEventFilter(this);

  // The view and the row index are prepared only when the record holds digital data. Layout comes
  // last because it places every widget built above.
  if (R.HasDigital()) {
    fView.SetRecord(R.BuffLength, 1);
    fView.Init();
    RebuildIndex();
  }
  Layout();
}

TfrmDigital::~TfrmDigital() {
  qApp->removeEventFilter(this);
}

// --- The title strip ---

void TfrmDigital::BuildCaption() {
  // The caption's info button calls the About link only when one is connected. The second action
  // stops a capture through the capture commands.
  bInfo = BuildMainCaption(
      this, kButtonCorner,
      [this] {
        if (Links.About) Links.About();
      },
      [this] { fCommands.StopClick(); });
  bClose = Frame()->CloseButton();
  SetCaption(QStringLiteral("Digital"));
}

void TfrmDigital::SetCaption(const QString &caption) {
  TFrameWindow::SetCaption(caption);
}

QString TfrmDigital::Caption() const {
  return TFrameWindow::Caption();
}

// --- Panels ---

void TfrmDigital::BuildTriggerPanel() {
  peTrigger = new TPanelEx(pWindow);
  peTrigger->SetCaption(QStringLiteral("Trigger"));
  peTrigger->SetFaceColor(kPanelColor);
  peTrigger->SetHeaderColor(0x8AC8CB);
  peTrigger->SetHeaderHeight(13);
  peTrigger->SetBorderStyle(TPanelEx::pbsRounded);
  peTrigger->SetBorderColor(kFrameDark);
  QFont f = peTrigger->font();
  f.setBold(true);
  f.setPixelSize(10);
  peTrigger->setFont(f);
  stClockSrc = MakeField(peTrigger, QStringLiteral("Clock source\nClick to change"));
  stClock = MakeField(peTrigger, QStringLiteral("Sampling clock rate\nClick to change"));
  stTriggerType = MakeField(peTrigger, QStringLiteral("Trigger type\nClick to change"));
  stThreshold = MakeField(peTrigger, QStringLiteral("Threshold value\nClick to change"));
  stTriggerCond = MakeField(peTrigger, QStringLiteral("Trigger condition\nClick to change"));
  stClockSrc->OnClick = [this] { ShowClockSrcMenu(); };
  // stClock ignores clicks unless ClockSource is 0.
  stClock->OnClick = [this] {
    // Only the internal clock has a rate to choose.
    if (R.ClockSource != 0) return;
    ShowClockMenu();
  };
  stTriggerType->OnClick = [this] { ShowTriggerTypeMenu(); };
  stThreshold->OnClick = [this] { ShowThresholdMenu(); };
  stTriggerCond->OnClick = [this] { ShowTriggerCondMenu(); };
  // The menus are created empty and owned by the window, and the Show…Menu methods fill them.
  pmClock = new QMenu(this);
  pmClockSrc = new QMenu(this);
  pmThreshold = new QMenu(this);
  pmTriggerCond = new QMenu(this);
  pmTriggerType = new QMenu(this);
  pmChTrigInfo = new QMenu(this);
  pmChNumber = new QMenu(this);
  pmChEgdeCounter = new QMenu(this);
}

void TfrmDigital::BuildButtonPanel() {
  peButtons = new TPanelEx(pWindow);
  // The panel's title is the device description, read as Latin-1 bytes.
  peButtons->SetCaption(QString::fromLatin1(R.DeviceDescription));
  peButtons->SetFaceColor(kPanelColor);
  peButtons->SetHeaderColor(0x8AC8CB);
  peButtons->SetHeaderHeight(13);
  peButtons->SetBorderStyle(TPanelEx::pbsRounded);
  peButtons->SetBorderColor(kFrameDark);
  QFont f = peButtons->font();
  f.setBold(true);
  f.setPixelSize(10);
  peButtons->setFont(f);
  QWidget *p = peButtons;
  using S = TScopePicture;
  using L = TLogicPicture;
  imgZoomOut = ScopeImage(p, S::ZoomOutX, QStringLiteral("Zoom out"));
  imgZoomIn = ScopeImage(p, S::ZoomInX, QStringLiteral("Zoom in"));
  imgZoomXY = ScopeImage(p, S::ZoomXY, QStringLiteral("Zoom area between X and Y"));
  imgZoomAll = ScopeImage(p, S::ZoomAll, QStringLiteral("Zoom all"));
  imgZoomPrev = ScopeImage(p, S::ZoomPrev, QStringLiteral("Zoom previous"));
  imgZoom11 = ScopeImage(p, S::Zoom11, QStringLiteral("Zoom 1 sample per pixel"));
  bJumpToT = MakeButton(p, QStringLiteral("T"), QStringLiteral("Jump To T [Ctrl + T]"));
  bJumpToX = MakeButton(p, QStringLiteral("X"), QStringLiteral("Jump To X [Ctrl + X]"));
  bJumpToY = MakeButton(p, QStringLiteral("Y"), QStringLiteral("Jump To Y [Ctrl + Y]"));
  bJumpToZ = MakeButton(p, QStringLiteral("Z"), QStringLiteral("Jump To Z [Ctrl + Z]"));
  bAnalog = LogicImage(p, L::Analog, QStringLiteral("Switch to Analog [Ctrl + Tab]"));
  bSetup = ScopeImage(p, S::Setup, QStringLiteral("Capture setup"));
  bChannels = LogicImage(p, L::Channels, QStringLiteral("Channels"));
  bSearchPattern = LogicImage(p, L::Search, QStringLiteral("Search Pattern"));
  bTextDisplay = LogicImage(p, L::TextDisplay, QStringLiteral("Text Display"));
  bConfig = ScopeImage(p, S::Config, QStringLiteral("Configuration"));
  bFile = ScopeImage(p, S::File, QStringLiteral("File operations"));
  bPrint = ScopeImage(p, S::Print, QStringLiteral("Print signals"));
  bHelp = ScopeImage(p, S::Help, QStringLiteral("Help"));
  bCapture = MakeButton(p, QStringLiteral("Capture"), QStringLiteral("Capture [Enter]"));
  bStop = MakeButton(p, QStringLiteral("Stop"), QStringLiteral("Stop capture [Esc]"));
  bTrigger =
      MakeButton(p, QStringLiteral("Trigger"), QStringLiteral("Force digital trigger [Space]"));

  connect(imgZoomOut, &TBitmapButton::clicked, this, [this] { ZoomOut(); });
  connect(imgZoomIn, &TBitmapButton::clicked, this, [this] { ZoomIn(); });
  connect(imgZoomXY, &TBitmapButton::clicked, this, [this] { ZoomXY(); });
  connect(imgZoomAll, &TBitmapButton::clicked, this, [this] { ZoomAll(); });
  connect(imgZoomPrev, &TBitmapButton::clicked, this, [this] { ZoomPrevious(); });
  connect(imgZoom11, &TBitmapButton::clicked, this, [this] { Zoom11(); });
  connect(bJumpToT, &TBitmapButton::clicked, this, [this] { JumpTo('T'); });
  connect(bJumpToX, &TBitmapButton::clicked, this, [this] { JumpTo('X'); });
  connect(bJumpToY, &TBitmapButton::clicked, this, [this] { JumpTo('Y'); });
  connect(bJumpToZ, &TBitmapButton::clicked, this, [this] { JumpTo('Z'); });
  connect(bAnalog, &TBitmapButton::clicked, this, [this] {
    // Switching needs both links and needs the analog window to report itself visible.
    // ActiveWindow is set to 0 before the analog window is shown.
    if (Links.AnalogVisible && Links.AnalogVisible() && Links.ShowAnalog) {
      R.ActiveWindow = 0;
      Links.ShowAnalog();
    }
  });
  // The setup dialog can change clock, trigger and channel options, so the trigger panel, trigger
  // pictures and options column are refreshed after it returns.
  connect(bSetup, &TBitmapButton::clicked, this, [this] {
    if (!Links.Setup) return;
    Links.Setup();
    UpdateTriggerPanel();
    UpdateTriggerImages();
    UpdateOptionsColumn();
  });
  connect(bConfig, &TBitmapButton::clicked, this, [this] {
    if (!Links.Configure) return;
    Links.Configure();
    UpdateStatusBar();
  });
  connect(bFile, &TBitmapButton::clicked, this,
          [this] { fFileCommands->PopupMenu(pmFile, bFile); });
  connect(bHelp, &TBitmapButton::clicked, this, [this] { HelpClick(); });
  connect(bChannels, &TBitmapButton::clicked, this, [this] { OpenChannels(0); });
  connect(bSearchPattern, &TBitmapButton::clicked, this, [this] { SearchPatternClick(); });
  connect(bTextDisplay, &TBitmapButton::clicked, this, [this] { TextDisplayClick(); });
  connect(bPrint, &TBitmapButton::clicked, this, [this] { PrintClick(); });
  // The force-trigger request and the stop position are cleared before each capture started from
  // this window, so a new capture does not inherit them.
  connect(bCapture, &TBitmapButton::clicked, this, [this] {
    R.ForceTriggerRequest = 0;
    R.StopPosition = 0;
    fCommands.CaptureClick(TCaptureControl::kLogicWindow);
    UpdateStatusBar();
  });
  connect(bStop, &TBitmapButton::clicked, this, [this] { fCommands.StopClick(); });
  connect(bTrigger, &TBitmapButton::clicked, this, [this] { fCommands.TriggerClick(); });

  lBuffer = new QLabel(QStringLiteral("Buffer:"), p);
  QFont lf = lBuffer->font();
  lf.setPixelSize(11);
  lf.setBold(true);
  lBuffer->setFont(lf);
  pBuffer = new TTabControlEx(p);
  pBuffer->SetTabs({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  pBuffer->SetPadding(6);
  pBuffer->SetTabColor(kFieldColor);
  pBuffer->SetTabColorU(0x8AC8CB);
  pBuffer->SetBorderColor(kFrameDark);
  // A stored tab outside 0..2 is clamped, because the control has only three buffer tabs.
  pBuffer->SetActive(std::clamp(R.ActiveDigitalTab, 0, 2));
  pBuffer->setToolTip(QStringLiteral("Capture buffer"));
  connect(pBuffer, &TTabControlEx::changed, this, [this](int tab) { ChooseBuffer(tab); });

  peStatus = new QWidget(p);
  peStatus->setAutoFillBackground(true);
  QPalette sp = peStatus->palette();
  sp.setColor(QPalette::Window, FromBGR(kFieldColor));
  peStatus->setPalette(sp);
  lMessage = new QLabel(peStatus);
  QFont mf = lMessage->font();
  mf.setPixelSize(11);
  lMessage->setFont(mf);

  // These buttons start disabled. PrepareShow enables analog, config and setup when their links
  // exist, and other code manages stop, trigger and zoom-previous.
  bSetup->setEnabled(false);
  bConfig->setEnabled(false);
  bStop->setEnabled(false);
  bTrigger->setEnabled(false);
  imgZoomPrev->setEnabled(false);
  bAnalog->setEnabled(false);
  // Stop and Trigger start with grey text because they start disabled. From then on, eventFilter
  // recolours their text on each enabled change.
  for (TBitmapButton *b : {bStop, bTrigger})
    b->SetTextColor(0x8C8C8C);
}

// --- Layout ---

void TfrmDigital::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TfrmDigital::Layout() {
  if (!pWindow) return;
  // bInfo sits just left of the frame's button corner, at the frame's edge.
  bInfo->setGeometry(width() - Frame()->ButtonCorner() - 18, TWindowFrame::kEdge, 16, 14);
  const int W = pWindow->width(), H = pWindow->height();
  // Top: the trigger panel and the buttons.
  peTrigger->setGeometry(4, 4, 212, kTopHeight);
  {
    // w is (212-14)/2 = 99. Two fields share each of the first two rows, and the third row's
    // condition field spans both columns, 2*99+3 = 201 pixels.
    const int y0 = 16, rh = 15, gap = 1, w = (212 - 14) / 2;
    stClockSrc->setGeometry(5, y0, w, rh);
    stClock->setGeometry(5 + w + 3, y0, w, rh);
    stTriggerType->setGeometry(5, y0 + rh + gap, w, rh);
    stThreshold->setGeometry(5 + w + 3, y0 + rh + gap, w, rh);
    stTriggerCond->setGeometry(5, y0 + 2 * (rh + gap), 2 * w + 3, rh);
  }
  const int bx = 4 + 212 + 5;
  peButtons->setGeometry(bx, 4, W - 4 - bx, kTopHeight);
  {
    const int y0 = 15;
    int x = 5;
    // Ten 21-pixel buttons sit 22 pixels apart, from x 5 to 225. The 6-pixel gap then starts the
    // nine picture buttons at 231, 26 pixels apart, ending at x 465.
    for (TBitmapButton *b : {imgZoomOut, imgZoomIn, imgZoomXY, imgZoomAll, imgZoomPrev, imgZoom11,
                             bJumpToT, bJumpToX, bJumpToY, bJumpToZ}) {
      b->setGeometry(x, y0, 21, 20);
      x += 22;
    }
    x += 6;
    for (TBitmapButton *b : {bAnalog, bSetup, bChannels, bSearchPattern, bTextDisplay, bConfig,
                             bFile, bPrint, bHelp}) {
      b->setGeometry(x, y0, 25, 20);
      x += 26;
    }
    const int y1 = y0 + 23;
    x = 5;
    // Three 66-pixel buttons are placed 68 apart, ending at x 209. The Buffer label follows at 213
    // and the tab control at 259, so the status area starts at 349 and takes the remaining width,
    // but never less than 20.
    for (TBitmapButton *b : {bCapture, bStop, bTrigger}) {
      b->setGeometry(x, y1, 66, 22);
      x += 68;
    }
    lBuffer->setGeometry(x + 4, y1, 46, 22);
    pBuffer->setGeometry(x + 50, y1 + 1, 84, 21);
    x += 50 + 84 + 6;
    peStatus->setGeometry(x, y1, std::max(20, peButtons->width() - 5 - x), 22);
    lMessage->setGeometry(3, 0, peStatus->width() - 6, peStatus->height());
    // The status text is refitted after its label has been resized.
    FitStatusText(lMessage);
  }
  // The display between the side columns.
  const int top = 4 + kTopHeight + 4;
  // dx is 4+22+1+86+1+36+1 = 151, the width of the left columns (number, name, trigger pictures)
  // with their separators.
  const int dx = 4 + kNoWidth + 1 + kNameWidth + 1 + kInfoWidth + 1;
  // The display takes everything between the left columns and the right columns (options, level).
  // For example, a 820-pixel content width gives 820-197 = 623 pixels. It is never narrower than
  // 40.
  const int dw = std::max(40, W - dx - 1 - kOptionsWidth - 1 - kValWidth - 4);
  // The height never drops below the ruler plus 20 pixels, so at least some signal area shows
  // above the ruler.
  const int dh = std::max(DisplayD->RulerHeight + 20, H - kBottomSpace);
  DisplayD->setGeometry(dx, top, dw, dh);
  ScrollBarX->setGeometry(dx, top + dh, dw, kScrollBarSize);
  // The ruler is the bottom strip of the display. pState on the left and stValue on the right are
  // aligned with it at the same height.
  const int rulerTop = top + dh - DisplayD->RulerHeight;
  pState->setGeometry(4, rulerTop, dx - 5, DisplayD->RulerHeight);
  stValue->setGeometry(dx + dw + 1, rulerTop, kOptionsWidth + 1 + kValWidth, DisplayD->RulerHeight);
  peBackStatus->setGeometry(4, H - 4 - kStatusHeight, W - 8, kStatusHeight);
  PlaceStatusBar();
  // A smaller window keeps the floating edge-counter panel inside.
  if (pEdgeCounter->isVisible()) KeepEdgeCounterInside();
  // The signal rows are laid out only when the record holds digital data.
  if (R.HasDigital()) LayoutRows();
}

// --- Showing and closing ---

void TfrmDigital::PrepareShow() {
  // Switching to analog needs analog data, the internal clock (ClockSource 0) and an analog window
  // that reports itself visible.
  bAnalog->setEnabled(R.HasAnalog() && R.ClockSource == 0 && Links.AnalogVisible &&
                      Links.AnalogVisible());
  bConfig->setEnabled(!fLocked && static_cast<bool>(Links.Configure));
  bSetup->setEnabled(!fLocked && static_cast<bool>(Links.Setup));
  bInfo->setEnabled(static_cast<bool>(Links.About));
  const TRect32 &b = R.DigitalWindowRect;
  // A stored rectangle is used only when its width and height are positive. It is grown to the
  // minimum size and then clamped to the screens, so a stale position cannot leave the window off
  // screen.
  if (b.Right - b.Left > 0 && b.Bottom - b.Top > 0) {
    QRect want(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
    want.setWidth(std::max(want.width(), fMinimumWidth));
    want.setHeight(std::max(want.height(), fMinimumHeight));
    setGeometry(ClampToScreens(want));
  }
}

void TfrmDigital::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (R.HasDigital()) RefreshAll();
}

void TfrmDigital::StoreBounds() {
  // The normal geometry is used when it is valid, so a maximised window stores its restored
  // bounds. Right and Bottom are stored as left+width and top+height.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  R.DigitalWindowRect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TfrmDigital::CloseForExit() {
  // Setting fQuitting first makes closeEvent skip the quit question and the Quit call.
  fQuitting = true;
  close();
}

void TfrmDigital::closeEvent(QCloseEvent *e) {
  // A close by the user asks first, and a refusal leaves the window open.
  if (!fQuitting && !fCommands.AskQuit()) {
    e->ignore();
    return;
  }
  StoreBounds();
  e->accept();
  // Quit is called at most once: the flag is set before the call, so a later closeEvent caused by
  // quitting does not call it again.
  if (!fQuitting) {
    fQuitting = true;
    fCommands.Quit();
  }
}

bool TfrmDigital::OpenFile(const QString &path) {
  // Refused while a capture runs: nothing changes but the status text.
  const bool busy = R.Capturing || R.AutosetRunning;
  // The settings generation is compared after loading to tell whether the file replaced the
  // settings.
  const uint64_t generation = R.SettingsGeneration;
  bool samples = false;
  const bool ok = TFileCommands::Load(R, path, &samples);
  if (busy) {
    // A busy window shows the status and returns false without FileLoaded, so the view, decoding
    // and data-valid flag keep their current state.
    ShowStatusText(R.Status());
    return false;
  }
  ShowStatusText(R.Status());
  FileLoaded(FileOutcome(samples, R.SettingsGeneration != generation));
  return ok;
}

void TfrmDigital::FileLoaded(TFileOutcome outcome) {
  // Opened here or in the oscilloscope window: both say what came of it.
  ShowStatusText(R.Status());
  // The view is reset to the new buffer length, the interpreters are decoded again, and the edge
  // counts are recomputed only when the edge counter is on.
  fView.SetRecord(R.BuffLength, 1);
  fView.Init();
  DecodeInterpreters();
  if (R.EdgeCounter) ComputeEdgeCounts(R);
  // A refused file changed nothing; samples kept under settings read from the
  // file were taken with others.
  if (outcome != foNothing) {
    // Only a file that brought samples marks the capture valid. Any other outcome except
    // foNothing, such as settings alone, marks the shown samples invalid.
    fCaptureValid = outcome == foSamples;
    DisplayD->DataValid = fCaptureValid;
  }
  RefreshAll();
}

void TfrmDigital::HelpClick() {
  const QString problem = OpenHelpDocument(R.AppFolder, OpenDocument);
  // An empty problem text means the help opened, and nothing is shown.
  if (!problem.isEmpty()) ShowStatusText(problem);
}

// --- Keyboard and wheel: the window previews every key of its widgets ---

bool TfrmDigital::eventFilter(QObject *watched, QEvent *event) {
  if (watched == DisplayD && event->type() == QEvent::Wheel) {
    auto *w = static_cast<QWheelEvent *>(event);
    // A tilt wheel or a sideways swipe reads as the wheel when it is all there is.
    const int angle = w->angleDelta().y() != 0 ? w->angleDelta().y() : w->angleDelta().x();
    if (w->modifiers() & Qt::ControlModifier) {
      // Whole notches zoom; the parts of a fine wheel's notch add up.
      fWheelZoomAngle += angle;
      const int notches = fWheelZoomAngle / 120;
      fWheelZoomAngle -= notches * 120;
      WheelZoom(static_cast<int>(w->position().x()), notches);
    } else {
      // Scrolling drops any part-notch left over from zooming. Each 120 of angle scrolls one step,
      // with the sign reversed, so turning the wheel forward (positive angle) scrolls by -1.
      fWheelZoomAngle = 0;
      WheelScroll(-angle / 120.0);
    }
    // Wheel events over the display are always consumed.
    return true;
  }
  if (event->type() == QEvent::EnabledChange) {
    for (TBitmapButton *b : {bCapture, bStop, bTrigger, bJumpToT, bJumpToX, bJumpToY, bJumpToZ})
      if (watched == b) b->SetTextColor(b->isEnabled() ? 0x000000 : 0x8C8C8C);
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
      event->type() == QEvent::MouseButtonRelease) {
    // RowAt gives -1 for widgets that are not part of a channel row. A drag between rows finds its
    // target with widgetAt under the cursor, because the pressed widget keeps receiving the mouse
    // events.
    if (const int row = RowAt(qobject_cast<QWidget *>(watched)); row >= 0) {
      auto *m = static_cast<QMouseEvent *>(event);
      if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
        StartDrag(row);
        return true;
      }
      if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::RightButton) {
        ShowNumberMenu(row);
        return true;
      }
      if (event->type() == QEvent::MouseMove && fDragFrom >= 0) {
        DragOver(RowAt(QApplication::widgetAt(m->globalPosition().toPoint())));
        return true;
      }
      if (event->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton &&
          fDragFrom >= 0) {
        // EndDrag is told whether the button was released over a row.
        EndDrag(RowAt(QApplication::widgetAt(m->globalPosition().toPoint())) >= 0);
        return true;
      }
    }
  }
  const bool mouse = event->type() == QEvent::MouseButtonPress ||
                     event->type() == QEvent::MouseMove ||
                     event->type() == QEvent::MouseButtonRelease;
  // Dragging stEdgeMove moves the edge-counter panel by the cursor's global offset from the press,
  // kept inside the window at each step.
  if (watched == stEdgeMove && mouse) {
    auto *m = static_cast<QMouseEvent *>(event);
    if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
      fMoving = true;
      fMoveStart = m->globalPosition().toPoint();
      fMovePanelStart = pEdgeCounter->pos();
      return true;
    }
    if (event->type() == QEvent::MouseMove && fMoving) {
      pEdgeCounter->move(fMovePanelStart + m->globalPosition().toPoint() - fMoveStart);
      KeepEdgeCounterInside();
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      fMoving = false;
      return true;
    }
  }
  // Because the filter is application-wide, keys are handled only when this window is visible and
  // the widget that received the key belongs to it.
  if (event->type() != QEvent::KeyPress || !isVisible()) return false;
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || w->window() != this) return false;
  auto *k = static_cast<QKeyEvent *>(event);
  return HandleKey(k->key(), k->modifiers());
}

void TfrmDigital::BuildKeys() {
  TMainKeys &keys = fKeys;
  // The keys that mirror buttons go through ClickWhenEnabled on those buttons, so a disabled
  // button also leaves its key without effect.
  keys.SwitchWindow = ClickWhenEnabled(bAnalog);
  keys.ZoomIn = [this] { ZoomIn(); };
  keys.ZoomOut = [this] { ZoomOut(); };
  keys.ZoomAll = [this] { ZoomAll(); };
  keys.ZoomPrevious = [this] { ZoomPrevious(); };
  keys.Capture = ClickWhenEnabled(bCapture);
  keys.Stop = ClickWhenEnabled(bStop);
  keys.Trigger = ClickWhenEnabled(bTrigger);
  keys.JumpTo = [this](char c) { JumpTo(c); };
  keys.QuickSave = [this] {
    // Quick save, SaveClick(true), runs only while the File button is enabled.
    if (bFile->isEnabled()) fFileCommands->SaveClick(true);
  };
  keys.TriggerType = [this](int type) {
    // The trigger-type key is ignored while capturing, while the window is locked, or when the
    // trigger-type field is disabled.
    if (!R.Capturing && !fLocked && stTriggerType->isEnabled()) ChooseTriggerType(type);
  };
}

bool TfrmDigital::HandleKey(int key, Qt::KeyboardModifiers mods) {
  return HandleMainKey(fKeys, key, mods);
}
