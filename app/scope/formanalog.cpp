// TfrmAnalog: construction, layout, the title strip, showing and closing, and
// the keyboard. The commands are in formanalog_commands.cpp, the refreshes in
// formanalog_update.cpp.
#include "formanalog.h"

#include "colors.h"
#include "dialoghooks.h"
#include "files.h"
#include "mainkeys.h"
#include "ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

namespace {

// The window's smallest client size; the constructor adds the frame's 10 and 23 pixels and makes
// the result the minimum size.
constexpr int kDesignWidth = 780, kDesignHeight = 504;
constexpr int kButtonCorner = 80; // the caption buttons' corner of the title strip
constexpr int kHeaderHeight = 15; // the caption strip of the setting panels
constexpr int kStatusHeight = 26;
// The lowest height Layout gives the four setting panels, however little room is left below the
// plot.
constexpr int kPanelHeight = 104;
constexpr int kScrollBarSize = 16;

TBitmapButton *MakeButton(QWidget *parent, const QString &caption, const QString &hint) {
  return MakePanelButton(parent, caption, hint);
}

// The same picture twice at 16 pixels, the second tinted 0x8C8C8C, the grey this window also gives
// disabled captions.
TBitmapButton *MakeImage(QWidget *parent, TScopePicture picture, const QString &hint) {
  return MakePictureButton(parent, ScopePicture(picture, 16), ScopePicture(picture, 16, 0x8C8C8C),
                           hint);
}

// A field with an empty caption, painted in the field colour, whose only text until set is its
// tooltip.
TFieldText *MakeField(QWidget *parent, const QString &hint) {
  auto *f = new TFieldText({}, parent);
  f->setToolTip(hint);
  f->SetColor(kFieldColor);
  return f;
}

// The bar never takes keyboard focus. With a custom context menu policy, a right click emits
// customContextMenuRequested, which the window uses for its reset and jump actions.
QScrollBar *MakeBar(QWidget *parent, Qt::Orientation o) {
  auto *bar = new QScrollBar(o, parent);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->setContextMenuPolicy(Qt::CustomContextMenu);
  return bar;
}

} // namespace

// The widgets are built before anything lays them out: Layout, run last, positions every widget
// the Build steps create. The capture is taken only when the record has analog data.
TfrmAnalog::TfrmAnalog(TVELK &record, TCaptureCommands &commands, QWidget *parent)
    : TFrameWindow(TWindowFrame::fkMain, parent), R(record), fCommands(commands) {
  setObjectName(QStringLiteral("frmAnalog"));
  // Opens a local path with the desktop's default handler for its type.
  OpenDocument = [](const QString &path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };

  BuildCaption();
  // The content panel: 5 pixels from the sides and the bottom, 18 from the top.
  Frame()->SetContentMargins(QMargins(5, 18, 5, 5));
  // The content widget is the parent of the display, bars and panels; Layout returns while it is
  // still unset.
  pWindow = Frame()->Content();
  pWindow->setObjectName(QStringLiteral("pWindow"));

  DisplayA = new TAnalogData(pWindow);
  // The window's layout of the display: rulers wide enough for their labels,
  // and the trigger lines on until the level text is clicked.
  DisplayA->RulerHeight = 20;
  DisplayA->RulerWidthL = DisplayA->RulerWidthR = 25;
  DisplayA->CursorTEn = true;
  DisplayA->ShowGrid = true;
  DisplayA->DrawCross = false;
  // Plot clicks, ruler clicks and wheel turns on the display all go to this window's handlers;
  // ruler clicks drop the position.
  DisplayA->OnMouseDown = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
    PlotMouseDown(b, m, x, y);
  };
  DisplayA->OnRulerClick = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int, int) {
    RulerMouseDown(b, m);
  };
  DisplayA->OnWheel = [this](QPoint angle, Qt::KeyboardModifiers m, int x) {
    PlotWheel(angle, m, x);
  };
  ScrollBarX = MakeBar(pWindow, Qt::Horizontal);
  ScrollBarY = MakeBar(pWindow, Qt::Vertical);
  // Value changes reach ScrollTo only while fUpdatingScrollBars is clear; every bar in the window
  // uses the same guard.
  connect(ScrollBarX, &QScrollBar::valueChanged, this, [this](int v) {
    if (!fUpdatingScrollBars) ScrollTo(v);
  });
  // A right click on the time bar jumps to the T cursor, as the T button does.
  connect(ScrollBarX, &QWidget::customContextMenuRequested, this, [this] { JumpTo('T'); });
  connect(ScrollBarY, &QScrollBar::valueChanged, this, [this](int v) {
    if (!fUpdatingScrollBars) ScrollYTo(v);
  });
  // ScrollYTo is called directly as well, because setValue emits valueChanged only when the value
  // changes, and the guard may block it.
  connect(ScrollBarY, &QWidget::customContextMenuRequested, this, [this] {
    ScrollBarY->setValue(0);
    ScrollYTo(0);
  });
  pChRulA = new TFieldText(QStringLiteral("A"), pWindow);
  pChRulB = new TFieldText(QStringLiteral("B"), pWindow);
  pChRulA->setCursor(Qt::ArrowCursor);
  pChRulB->setCursor(Qt::ArrowCursor);

  // Gives the four panels one look: rounded dark border, coloured caption strip kHeaderHeight tall
  // and a bold 11-pixel caption font.
  auto panel = [this](const QString &caption) {
    auto *p = new TPanelEx(pWindow);
    p->SetCaption(caption);
    p->SetFaceColor(kPanelColor);
    p->SetHeaderColor(0x8AC8CB);
    p->SetHeaderHeight(kHeaderHeight);
    p->SetBorderStyle(TPanelEx::pbsRounded);
    p->SetBorderColor(kFrameDark);
    QFont f = p->font();
    f.setBold(true);
    f.setPixelSize(11);
    p->setFont(f);
    return p;
  };
  // The leading spaces leave room for the colour swatch that LayoutChannelPanel puts at the
  // strip's left edge.
  peBackChA = panel(QStringLiteral("    Channel A"));
  peBackChB = panel(QStringLiteral("    Channel B"));
  peBackTrigger = panel(QStringLiteral("Trigger"));
  // The button panel is captioned with the device description, read as Latin-1.
  peButtonsBack = panel(QString::fromLatin1(R.DeviceDescription));
  BuildChannelPanel(peBackChA, ChA, 'A');
  BuildChannelPanel(peBackChB, ChB, 'B');
  BuildTriggerPanel();
  BuildButtonPanel();
  BuildStatusPanel();
  BuildMenus();
  BuildKeys();

  // Each entry gives the dialog filter, the extension, the file kind and the prefix of the status
  // message. Being static, the table exists once for the program.
  static const TSaveFilter kSaveFilters[] = {
      {"Project file (*.prj)", ".prj", kFileProject, "Project file "},
      {"Settings file (*.set)", ".set", kFileSettings, "Settings file "},
      {"Binary data file - Analog (*.bin)", ".bin", kFileBinaryAnalog, "Data file "},
      {"Text data file - Analog (*.txt)", ".txt", kFileTextAnalog, "Data file "},
      {"Screenshot (*.bmp)", ".bmp", kFileScreenAnalog, "Screenshot file "},
      // Other software's format after the product's own, so a stored
      // LastSaveFileType keeps its meaning.
      {"CSV file - Analog (*.csv)", ".csv", kFileCsvAnalog, "Data file "},
  };
  fFileCommands = std::make_unique<TFileCommands>(R, this, kSaveFilters);
  // The file commands report through the window's status line and read back the text in lMessage's
  // statusText property.
  fFileCommands->ShowStatus = [this](const QString &text) { ShowStatusText(text); };
  fFileCommands->StatusShown = [this] { return lMessage->property("statusText").toString(); };
  // Screenshots capture this window; the problem text comes back through the pointer.
  fFileCommands->Screenshot = [this](const QString &path, QString *problem) {
    return SaveWindowPicture(this, path, problem);
  };
  fFileCommands->Open = [this](const QString &path) { return OpenFile(path); };

  // Ticks once a second into CaptureRateTick; it is not started here.
  Timer = new QTimer(this);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] { CaptureRateTick(); });

  // The design size is the smallest: below it the panels would overlap.
  resize(kDesignWidth + 10, kDesignHeight + 23);
  setMinimumSize(size());
  // Every event of the application passes eventFilter from here on, which lets the window see keys
  // sent to any of its widgets. The destructor removes the filter.
  qApp->installEventFilter(this);

  // Without analog data the display gets no initial setup or capture; only the layout and
  // refreshes run.
  if (R.HasAnalog()) {
    InitDisplay();
    TakeCapture();
  }
  Layout();
  UpdateControls();
  UpdateStatus();
}

TfrmAnalog::~TfrmAnalog() {
  qApp->removeEventFilter(this);
}

// --- The title strip ---

void TfrmAnalog::BuildCaption() {
  // The info button calls the About link only when the shell has set one; the second callback
  // stops through the shared capture commands.
  bInfo = BuildMainCaption(
      this, kButtonCorner,
      [this] {
        if (Links.About) Links.About();
      },
      [this] { fCommands.StopClick(); });
  bClose = Frame()->CloseButton();
  SetCaption(QStringLiteral("Analog"));
}

void TfrmAnalog::SetCaption(const QString &caption) {
  TFrameWindow::SetCaption(caption);
}

QString TfrmAnalog::Caption() const {
  return TFrameWindow::Caption();
}

// --- Panels ---

void TfrmAnalog::BuildChannelPanel(TPanelEx *panel, TChannelControls &c, char channel) {
  // One builder serves both channels: each handler captures the channel letter, so A and B fields
  // reach the same methods.
  const QString ch(QChar::fromLatin1(channel));
  c.stColor = MakeField(panel, QStringLiteral("Select channel %1 color").arg(ch));
  c.stGain = MakeField(panel, QStringLiteral("Channel %1 gain\nClick to change").arg(ch));
  c.stCoupling =
      MakeField(panel, channel == 'A' ? QStringLiteral("Channel A coupling.\nClick to change")
                                      : QStringLiteral("Channel B coupling\nClick to change"));
  c.stRef = MakeField(panel, QStringLiteral("Signal referece\nClick for options"));
  c.stRef->SetCaption(QStringLiteral("REF"));
  c.stProbe =
      MakeField(panel, QStringLiteral("Channel %1 probe attenuation\nClick to change").arg(ch));
  c.stInvert =
      MakeField(panel, channel == 'A' ? QStringLiteral("Channel A inversion\nClick to change.")
                                      : QStringLiteral("Channel B inversion\nClick to change"));
  c.stInvert->SetCaption(QStringLiteral("INV"));
  c.stOnOff = MakeField(panel, {});
  c.stPosY = MakeField(panel, QStringLiteral("Channel %1 position.").arg(ch));
  c.stPosY->setCursor(Qt::ArrowCursor);
  // The channel's vertical position bar sits in its own panel, not on the plot.
  c.ScrollBarPosY = MakeBar(panel, Qt::Vertical);

  c.stColor->OnClick = [this, channel] { ChooseColor(channel); };
  c.stGain->OnClick = [this, channel] { ShowGainMenu(channel); };
  c.stCoupling->OnClick = [this, channel] { ShowCouplingMenu(channel); };
  c.stRef->OnClick = [this, channel] { ShowRefMenu(channel); };
  c.stProbe->OnClick = [this, channel] { ShowProbeMenu(channel); };
  c.stInvert->OnClick = [this, channel] { ToggleInvert(channel); };
  c.stOnOff->OnClick = [this, channel] { ToggleOnOff(channel); };
  // Guarded like the window's other bars; a right click sets the position back to 0.
  connect(c.ScrollBarPosY, &QScrollBar::valueChanged, this, [this, channel](int v) {
    if (!fUpdatingScrollBars) SetPosition(channel, v);
  });
  connect(c.ScrollBarPosY, &QWidget::customContextMenuRequested, this,
          [this, channel] { SetPosition(channel, 0); });
}

void TfrmAnalog::BuildTriggerPanel() {
  QWidget *p = peBackTrigger;
  sbThreshold = MakeBar(p, Qt::Vertical);
  stClock = MakeField(p, QStringLiteral("Sampling clock rate\nClick to change"));
  stTriggerSrc = MakeField(p, QStringLiteral("Trigger source\nClick to change"));
  // A plain label has no click signal, so eventFilter turns its mouse release into the edge menu.
  iTriggerEdge = new QLabel(p);
  iTriggerEdge->setToolTip(QStringLiteral("Trigger edge\nClick to change"));
  stTriggerEdge = MakeField(p, QStringLiteral("Trigger edge\nClick to change"));
  stTriggerType = MakeField(p, QStringLiteral("Trigger type\nClick to change"));
  stThresholdVal = MakeField(p, QStringLiteral("Threshold value\nClick to display/hide T cursor"));
  iTriggerEdge->installEventFilter(this);
  stClock->OnClick = [this] { ShowClockMenu(); };
  stTriggerSrc->OnClick = [this] { ShowTriggerSrcMenu(); };
  stTriggerEdge->OnClick = [this] { ShowTriggerEdgeMenu(); };
  stTriggerType->OnClick = [this] { ShowTriggerTypeMenu(); };
  // Clicking the threshold text shows or hides the T cursor and redraws.
  stThresholdVal->OnClick = [this] {
    DisplayA->CursorTEn = !DisplayA->CursorTEn;
    UpdateDisplay();
  };
  // The value is negated because a vertical bar grows downwards, so moving the slider up raises
  // the threshold. The release handler applies the final value again, guard or not.
  connect(sbThreshold, &QScrollBar::valueChanged, this, [this](int v) {
    if (!fUpdatingScrollBars) SetThreshold(-v);
  });
  connect(sbThreshold, &QScrollBar::sliderReleased, this,
          [this] { SetThreshold(-sbThreshold->value()); });
  // A right click on the threshold bar sets the threshold to 0.
  connect(sbThreshold, &QWidget::customContextMenuRequested, this, [this] { SetThreshold(0); });
}

void TfrmAnalog::BuildButtonPanel() {
  QWidget *p = peButtonsBack;
  using P = TScopePicture;
  imgZoomOutX = MakeImage(p, P::ZoomOutX, QStringLiteral("Zoom out (time axis)"));
  imgZoomInX = MakeImage(p, P::ZoomInX, QStringLiteral("Zoom in (time axis)"));
  imgZoomInY = MakeImage(p, P::ZoomInY, QStringLiteral("Zoom in (Y axis)"));
  imgZoomOutY = MakeImage(p, P::ZoomOutY, QStringLiteral("Zoom out (Y axis)"));
  imgZoomXY = MakeImage(p, P::ZoomXY, QStringLiteral("Zoom area between X and Y"));
  imgZoomAll = MakeImage(p, P::ZoomAll, QStringLiteral("Zoom all"));
  imgZoomPrev = MakeImage(p, P::ZoomPrev, QStringLiteral("Zoom previous"));
  imgZoom11 = MakeImage(p, P::Zoom11, QStringLiteral("Zoom 1 sample per pixel"));
  bJumpToT = MakeButton(p, QStringLiteral("T"), QStringLiteral("Jump To T [Ctrl + T]"));
  bJumpToX = MakeButton(p, QStringLiteral("X"), QStringLiteral("Jump To X [Ctrl + X]"));
  bJumpToY = MakeButton(p, QStringLiteral("Y"), QStringLiteral("Jump To Y [Ctrl + Y]"));
  bJumpToZ = MakeButton(p, QStringLiteral("Z"), QStringLiteral("Jump To Z [Ctrl + Z]"));
  bDigital = MakeImage(p, P::Digital, QStringLiteral("Switch to Digital [Ctrl + Tab]"));
  bConfig = MakeImage(p, P::Config, QStringLiteral("Configuration"));
  bFile = MakeImage(p, P::File, QStringLiteral("File operations"));
  bPrint = MakeImage(p, P::Print, QStringLiteral("Print signals"));
  bHelp = MakeImage(p, P::Help, QStringLiteral("Help"));
  bXYplot = MakeImage(p, P::XYPlot, QStringLiteral("XY plot"));
  bMultimeter = MakeImage(p, P::Multimeter, QStringLiteral("Multimeter"));
  bMath = MakeImage(p, P::MathOff, QStringLiteral("Math operations"));
  bSetup = MakeImage(p, P::Setup, QStringLiteral("Capture setup"));
  bFFT = MakeImage(p, P::FFT, QStringLiteral("Spectral analysis"));
  bCapture = MakeButton(p, QStringLiteral("Capture"), QStringLiteral("Capture [Enter]"));
  bStop = MakeButton(p, QStringLiteral("Stop"), QStringLiteral("Stop capture [Esc]"));
  bTrigger =
      MakeButton(p, QStringLiteral("Trigger"), QStringLiteral("Force analog trigger [Space]"));
  bAutoset = MakeButton(p, QStringLiteral("Autoset"), QStringLiteral("Autoset"));

  connect(imgZoomOutX, &TBitmapButton::clicked, this, [this] { ZoomOutX(); });
  connect(imgZoomInX, &TBitmapButton::clicked, this, [this] { ZoomInX(); });
  connect(imgZoomInY, &TBitmapButton::clicked, this, [this] { ZoomInY(); });
  connect(imgZoomOutY, &TBitmapButton::clicked, this, [this] { ZoomOutY(); });
  connect(imgZoomXY, &TBitmapButton::clicked, this, [this] { ZoomXY(); });
  connect(imgZoomAll, &TBitmapButton::clicked, this, [this] { ZoomAll(); });
  connect(imgZoomPrev, &TBitmapButton::clicked, this, [this] { ZoomPrevious(); });
  connect(imgZoom11, &TBitmapButton::clicked, this, [this] { Zoom11(); });
  connect(bJumpToT, &TBitmapButton::clicked, this, [this] { JumpTo('T'); });
  connect(bJumpToX, &TBitmapButton::clicked, this, [this] { JumpTo('X'); });
  connect(bJumpToY, &TBitmapButton::clicked, this, [this] { JumpTo('Y'); });
  connect(bJumpToZ, &TBitmapButton::clicked, this, [this] { JumpTo('Z'); });
  // Switches only when the shell gives both links and reports the logic window visible, marking it
  // active first.
  connect(bDigital, &TBitmapButton::clicked, this, [this] {
    if (Links.LogicVisible && Links.LogicVisible() && Links.ShowLogic) {
      R.ActiveWindow = 1;
      Links.ShowLogic();
    }
  });
  // After the configuration dialog, the status line is refreshed.
  connect(bConfig, &TBitmapButton::clicked, this, [this] {
    if (!Links.Configure) return;
    Links.Configure();
    UpdateStatus();
  });
  // The setup dialog is refused while the window is locked, even if the button is enabled.
  connect(bSetup, &TBitmapButton::clicked, this, [this] {
    if (!Links.Setup || fLocked) return;
    Links.Setup();
  });
  connect(bFile, &TBitmapButton::clicked, this, [this] { ShowFileMenu(); });
  connect(bHelp, &TBitmapButton::clicked, this, [this] { HelpClick(); });
  connect(bPrint, &TBitmapButton::clicked, this, [this] { PrintClick(); });
  connect(bMultimeter, &TBitmapButton::clicked, this, [this] { MultimeterClick(); });
  connect(bFFT, &TBitmapButton::clicked, this, [this] {
    if (Links.ShowSpectrum) Links.ShowSpectrum();
  });
  connect(bMath, &TBitmapButton::clicked, this, [this] { ShowMathMenu(); });
  connect(bXYplot, &TBitmapButton::clicked, this, [this] {
    if (Links.ShowXY) Links.ShowXY();
  });
  // Capture, stop, trigger and autoset go to the commands shared with the other windows; capture
  // names this window as its origin.
  connect(bCapture, &TBitmapButton::clicked, this,
          [this] { fCommands.CaptureClick(TCaptureControl::kAnalogWindow); });
  connect(bStop, &TBitmapButton::clicked, this, [this] { fCommands.StopClick(); });
  connect(bTrigger, &TBitmapButton::clicked, this, [this] { fCommands.TriggerClick(); });
  connect(bAutoset, &TBitmapButton::clicked, this, [this] { fCommands.AutosetClick(); });

  // A message strip inside the button panel, filled with the field colour; lWarning is kept at its
  // right, in red and hidden.
  peStatus = new QWidget(p);
  peStatus->setAutoFillBackground(true);
  QPalette sp = peStatus->palette();
  sp.setColor(QPalette::Window, FromBGR(kFieldColor));
  peStatus->setPalette(sp);
  lMessage = new QLabel(peStatus);
  lWarning = new QLabel(peStatus);
  // lWarning's font starts as a copy of lMessage's, then becomes bold and 10 pixels.
  QFont mf = lMessage->font();
  mf.setPixelSize(11);
  lMessage->setFont(mf);
  mf.setBold(true);
  mf.setPixelSize(10);
  lWarning->setFont(mf);
  QPalette wp = lWarning->palette();
  wp.setColor(QPalette::WindowText, Qt::red);
  lWarning->setPalette(wp);
  lWarning->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lWarning->hide();

  // Buttons of later parts: present and disabled until their windows exist.
  bSetup->setEnabled(false); // until the shell links the setup dialog
  bXYplot->setEnabled(false);
  bFFT->setEnabled(false);
  bStop->setEnabled(false);
  bTrigger->setEnabled(false);
  // The app-wide filter is installed only after the panels are built, so these first disables
  // raise no EnabledChange there; the grey captions are set by hand.
  bStop->SetTextColor(0x8C8C8C);
  bTrigger->SetTextColor(0x8C8C8C);
  imgZoomPrev->setEnabled(false);
  // The digital switch is live only when the record has digital data; PrepareShow checks again.
  bDigital->setEnabled(R.HasDigital());
  bConfig->setEnabled(false); // until the shell gives the dialog (PrepareShow)
}

void TfrmAnalog::BuildStatusPanel() {
  peBackStatus = new QWidget(pWindow);
  // Status fields are bevelled and use the panel colour rather than the field colour.
  auto field = [this](const QString &caption, const QString &hint = {}) {
    TFieldText *f = MakeField(peBackStatus, hint);
    f->SetCaption(caption);
    f->SetBevel(true);
    f->SetColor(kPanelColor);
    return f;
  };
  pBufferLabel = field(QStringLiteral("Buffer"));
  pBufferSize = field({});
  pDelayLabel = field(QStringLiteral("Delay"));
  pDelayValue = field(QStringLiteral("0"));
  pCPosLabel = field({});
  pCPosValue = field({});
  // Two sets of distance and measurement fields; each handler captures its index by value, so both
  // sets share the cycling methods.
  for (int i = 0; i < 2; ++i) {
    pDistCursor1[i] = field({});
    pDistCursor2[i] = field({});
    pDistCh[i] = field({});
    pDistValue[i] = field({});
    pMeasCh[i] = field({});
    pMeasType[i] = field({});
    pMeasVal[i] = field({});
    pDistCursor1[i]->OnClick = [this, i] { CycleDistCursor(i, 0); };
    pDistCursor2[i]->OnClick = [this, i] { CycleDistCursor(i, 1); };
    pDistCh[i]->OnClick = [this, i] { CycleDistChannel(i); };
    pDistValue[i]->OnClick = [this, i] { CycleDistMode(i); };
    pMeasCh[i]->OnClick = [this, i] { CycleMeasChannel(i); };
    pMeasType[i]->OnClick = [this, i] { CycleMeasType(i); };
    // Both measurement values toggle the same overlay.
    pMeasVal[i]->OnClick = [this] { ToggleOverlay(); };
  }
  // A double-click on the buffer label toggles the capture rate; a click on its value switches the
  // unit between 's' and 't'.
  pBufferLabel->OnDoubleClick = [this] { ToggleCaptureRate(); };
  pBufferSize->OnClick = [this] {
    BufferUnit = BufferUnit == 's' ? 't' : 's';
    UpdateStatus();
  };
  pCPosLabel->OnClick = [this] { CyclePosCursor(); };
  // The cursor position field flips its unit the same way and refreshes the status line.
  pCPosValue->OnClick = [this] {
    PosUnit = PosUnit == 't' ? 's' : 't';
    UpdateStatus();
  };
  pDelayLabel->setCursor(Qt::ArrowCursor);
  pDelayValue->setCursor(Qt::ArrowCursor);
}

// --- Layout ---

void TfrmAnalog::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TfrmAnalog::Layout() {
  // Returns until the constructor has made the content widget.
  if (!pWindow) return;
  // Left of the caption buttons, as they are, and clear of the resizing edge.
  bInfo->setGeometry(width() - Frame()->ButtonCorner() - 18, TWindowFrame::kEdge, 16, 14);
  const int W = pWindow->width(), H = pWindow->height();
  // The display keeps all but 174 pixels of the content height, its ruler added back, rounded down
  // to even and at least 40. For example, H = 470 gives 316.
  int dh = H + DisplayA->RulerHeight - 174;
  if (dh % 2) --dh;
  dh = std::max(dh, 40);
  // The display leaves room on the right for the vertical bar and the margins.
  const int dw = W - kScrollBarSize - 10;
  DisplayA->setGeometry(4, 4, dw, dh);
  // The plot proper ends above the bottom ruler; the vertical bar runs only that far.
  const int plotBottom = 4 + dh - DisplayA->RulerHeight;
  // The time bar sits under the display, between the left and right rulers, with the A and B
  // labels under those rulers.
  ScrollBarX->setGeometry(DisplayA->RulerWidthL + 5, 4 + dh,
                          dw - DisplayA->RulerWidthL - DisplayA->RulerWidthR - 2, kScrollBarSize);
  ScrollBarY->setGeometry(4 + dw + 2, 4, kScrollBarSize, plotBottom - 4);
  pChRulA->setGeometry(4, 4 + dh, DisplayA->RulerWidthL, kScrollBarSize);
  pChRulB->setGeometry(4 + dw - DisplayA->RulerWidthR, 4 + dh, DisplayA->RulerWidthR,
                       kScrollBarSize);

  peBackStatus->setGeometry(4, H - 4 - kStatusHeight, W - 8, kStatusHeight);
  // Panels start 4 pixels below the time bar and take the height left above the status strip.
  const int top = 4 + dh + kScrollBarSize + 4;
  const int ph = std::max(kPanelHeight, H - 4 - kStatusHeight - 4 - top);
  // With these widths, channel B starts at 169, the trigger panel at 334 and the button panel at
  // 485, which takes the remaining width.
  const int chW = 160, trigW = 146, gap = 5;
  peBackChA->setGeometry(4, top, chW, ph);
  peBackChB->setGeometry(4 + chW + gap, top, chW, ph);
  peBackTrigger->setGeometry(4 + 2 * (chW + gap), top, trigW, ph);
  const int bx = 4 + 2 * (chW + gap) + trigW + gap;
  peButtonsBack->setGeometry(bx, top, W - 4 - bx, ph);
  LayoutChannelPanel(peBackChA, ChA);
  LayoutChannelPanel(peBackChB, ChB);
  LayoutTriggerPanel();
  LayoutButtonPanel();
  LayoutStatusPanel();
  // The view and status are refreshed only when there is analog data and the window is shown.
  if (R.HasAnalog() && isVisible()) {
    UpdateScrollBars();
    UpdateDisplay();
    UpdateStatus();
    update();
  }
}

void TfrmAnalog::LayoutChannelPanel(TPanelEx *panel, TChannelControls &c) {
  // Rows of 17 pixels with 4-pixel gaps start at 19, 40, 61 and 82, under the 15-pixel caption
  // strip.
  const int y0 = kHeaderHeight + 4, rh = 17, gap = 4;
  c.stColor->setGeometry(5, 2, 12, 11); // in the caption strip, before the caption text
  c.stGain->setGeometry(6, y0, 76, rh);
  c.stCoupling->setGeometry(6 + 76 + gap, y0, 36, rh);
  c.stRef->setGeometry(6, y0 + (rh + gap), 36, rh);
  c.stProbe->setGeometry(6 + 36 + gap, y0 + (rh + gap), 40, rh);
  c.stInvert->setGeometry(6 + 76 + gap, y0 + (rh + gap), 36, rh);
  c.stOnOff->setGeometry(6, y0 + 2 * (rh + gap), 36, rh);
  c.stPosY->setGeometry(6, y0 + 3 * (rh + gap), 116, rh);
  // The position bar runs down the panel's right edge, from just above the first row to 4 pixels
  // above the bottom.
  c.ScrollBarPosY->setGeometry(panel->width() - 20, y0 - 2, 14, panel->height() - y0 - 4);
}

void TfrmAnalog::LayoutTriggerPanel() {
  QWidget *p = peBackTrigger;
  // Five rows of 15 + 2 pixels under the caption strip end above the panel's
  // bottom border (rows of 16 cut the threshold text).
  const int y0 = kHeaderHeight + 3, rh = 15, gap = 2, w = p->width() - 32;
  stClock->setGeometry(6, y0, w, rh);
  stTriggerSrc->setGeometry(6, y0 + (rh + gap), w, rh);
  // The edge icon is a square one row high, with the edge text following 2 pixels after it.
  iTriggerEdge->setGeometry(6, y0 + 2 * (rh + gap), rh, rh);
  stTriggerEdge->setGeometry(6 + rh + 2, y0 + 2 * (rh + gap), w - rh - 2, rh);
  stTriggerType->setGeometry(6, y0 + 3 * (rh + gap), w, rh);
  stThresholdVal->setGeometry(6, y0 + 4 * (rh + gap), w, rh);
  sbThreshold->setGeometry(p->width() - 20, y0 - 1, 14, p->height() - y0 - 4);
}

void TfrmAnalog::LayoutButtonPanel() {
  const int w = peButtonsBack->width();
  const int y0 = kHeaderHeight + 3;
  int x = 5;
  // Twelve zoom and jump buttons, 21 wide at 22-pixel steps, fill the first row.
  for (TBitmapButton *b : {imgZoomOutX, imgZoomInX, imgZoomInY, imgZoomOutY, imgZoomXY, imgZoomAll,
                           imgZoomPrev, imgZoom11, bJumpToT, bJumpToX, bJumpToY, bJumpToZ}) {
    b->setGeometry(x, y0, 21, 20);
    x += 22;
  }
  x = 5;
  // The second row holds ten window buttons, 25 wide at 26-pixel steps.
  for (TBitmapButton *b :
       {bDigital, bConfig, bFile, bPrint, bHelp, bXYplot, bMultimeter, bMath, bSetup, bFFT}) {
    b->setGeometry(x, y0 + 22, 25, 20);
    x += 26;
  }
  // Four capture buttons share the width less the 10-pixel margin and three 3-pixel gaps; a
  // 280-pixel panel gives each 65.
  const int bw = (w - 10 - 3 * 3) / 4;
  x = 5;
  for (TBitmapButton *b : {bCapture, bStop, bTrigger, bAutoset}) {
    b->setGeometry(x, y0 + 44, bw, 21);
    x += bw + 3;
  }
  // The message strip takes the height left under the buttons, at least 14 pixels. lMessage is
  // fitted after sizing and leaves its right 90 pixels to lWarning.
  peStatus->setGeometry(5, y0 + 67, w - 10, std::max(14, peButtonsBack->height() - y0 - 70));
  lMessage->setGeometry(3, 0, peStatus->width() - 90, peStatus->height());
  FitStatusText(lMessage);
  lWarning->setGeometry(peStatus->width() - 88, 0, 85, peStatus->height());
}

void TfrmAnalog::LayoutStatusPanel() {
  // Left to right, widths scaled to fill the panel; a wider gap between groups.
  LayoutFieldRow(peBackStatus,
                 {{pBufferLabel, 44, 1},    {pBufferSize, 64, 6},     {pDelayLabel, 38, 1},
                  {pDelayValue, 22, 6},     {pCPosLabel, 16, 1},      {pCPosValue, 72, 6},
                  {pDistCursor1[0], 15, 1}, {pDistCursor2[0], 15, 1}, {pDistCh[0], 15, 1},
                  {pDistValue[0], 72, 6},   {pDistCursor1[1], 15, 1}, {pDistCursor2[1], 15, 1},
                  {pDistCh[1], 15, 1},      {pDistValue[1], 72, 6},   {pMeasCh[0], 15, 1},
                  {pMeasType[0], 42, 1},    {pMeasVal[0], 72, 6},     {pMeasCh[1], 15, 1},
                  {pMeasType[1], 42, 1},    {pMeasVal[1], 72, 0}},
                 kStatusHeight);
}

// --- Showing and closing ---

void TfrmAnalog::PrepareShow() {
  bDigital->setEnabled(R.HasDigital());
  // Math needs a usable channel B; math, configuration and setup all stay off while the window is
  // locked.
  EnableButton(btMath, !fLocked && ChannelBUsable());
  EnableButton(btXYplot, true);
  bConfig->setEnabled(!fLocked && static_cast<bool>(Links.Configure));
  bSetup->setEnabled(!fLocked && static_cast<bool>(Links.Setup));
  bInfo->setEnabled(static_cast<bool>(Links.About));
  bFFT->setEnabled(static_cast<bool>(Links.ShowSpectrum));
  const TRect32 &b = R.AnalogWindowRect;
  // A stored rectangle is used only when it has positive width and height; otherwise the window
  // keeps the constructor's size.
  if (b.Right - b.Left > 0 && b.Bottom - b.Top > 0) {
    QRect want(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
    // Bounds stored smaller (or by an older version) grow to the minimum first; a
    // screen smaller than that leaves the window at the minimum, from its corner.
    want.setSize(want.size().expandedTo(minimumSize()));
    want = ClampToScreens(want);
    setGeometry(want);
  }
}

void TfrmAnalog::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // The library is bound once per window, even if binding fails. The half range and channel B
  // state the panel was created with are recorded.
  if (!fMeterTried && R.HasAnalog()) {
    // The multimeter panel library is bound at the first show; without it the
    // window carries on with the multimeter button disabled.
    fMeterTried = true;
    QString error;
    if (fMeterPanel.Bind(R.AppFolder, error)) {
      fMeterHalfRange = HalfRange();
      fMeterChannelB = ChannelBUsable();
      fMeterPanel.Create(fMeterChannelB);
    } else {
      bMultimeter->setEnabled(false);
      // The error is shown only when the record has a user interface to show it.
      if (R.Ui) R.Ui->ShowMessage(error, QStringLiteral("Error"), TMessageIcon::Error);
    }
  }
  // Each show lays the window out and refreshes the controls again.
  if (R.HasAnalog()) {
    Layout();
    UpdateControls();
  }
}

void TfrmAnalog::StoreBounds() {
  R.AnalogWindowRect = BoundsOf(*this);
  TRect32 meter;
  // The meter rectangle is stored only when the panel reports bounds.
  if (fMeterPanel.Bounds(meter)) R.MeterPanelRect = meter;
}

void TfrmAnalog::CloseForExit() {
  // With fQuitting set, closeEvent neither asks nor calls Quit, since the exit is already under
  // way.
  fQuitting = true;
  close();
}

void TfrmAnalog::closeEvent(QCloseEvent *e) {
  // Once the program is ending (the shell closes its windows) no second question.
  if (!fQuitting && !fCommands.AskQuit()) {
    e->ignore();
    return;
  }
  StoreBounds();
  e->accept();
  if (!fQuitting) {
    // fQuitting is set before Quit, so a close that arrives during Quit skips the question and the
    // second Quit.
    fQuitting = true;
    fCommands.Quit();
  }
}

// --- Keyboard: the window previews every key of its widgets ---

bool TfrmAnalog::eventFilter(QObject *watched, QEvent *event) {
  // The release is consumed even when the icon is disabled, so a disabled icon does nothing.
  if (watched == iTriggerEdge && event->type() == QEvent::MouseButtonRelease) {
    if (iTriggerEdge->isEnabled()) ShowTriggerEdgeMenu();
    return true;
  }
  // Any enabled-state change on the listed buttons recolours their caption. false lets the change
  // go on to the widget.
  if (event->type() == QEvent::EnabledChange) {
    // Captions of disabled buttons in grey, so a locked button reads as locked.
    for (TBitmapButton *b :
         {bCapture, bStop, bTrigger, bAutoset, bJumpToT, bJumpToX, bJumpToY, bJumpToZ})
      if (watched == b) b->SetTextColor(b->isEnabled() ? 0x000000 : 0x8C8C8C);
    return false;
  }
  // The filter sees every application event, so only key presses aimed at a widget of this visible
  // window are handled here.
  if (event->type() != QEvent::KeyPress || !isVisible()) return false;
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || w->window() != this) return false;
  auto *k = static_cast<QKeyEvent *>(event);
  // A true result stops the key from reaching the widget.
  return HandleKey(k->key(), k->modifiers());
}

void TfrmAnalog::BuildKeys() {
  TMainKeys &keys = fKeys;
  // Button keys click only enabled buttons, so a key cannot do what a disabled button would
  // refuse. The zoom keys act on the time axis.
  keys.SwitchWindow = ClickWhenEnabled(bDigital);
  keys.ZoomIn = [this] { ZoomInX(); };
  keys.ZoomOut = [this] { ZoomOutX(); };
  keys.ZoomAll = [this] { ZoomAll(); };
  keys.ZoomPrevious = [this] { ZoomPrevious(); };
  keys.Capture = ClickWhenEnabled(bCapture);
  keys.Stop = ClickWhenEnabled(bStop);
  keys.Trigger = ClickWhenEnabled(bTrigger);
  keys.JumpTo = [this](char c) { JumpTo(c); };
  keys.QuickSave = [this] {
    // Quick save follows the file button's enabled state.
    if (bFile->isEnabled()) SaveFileClick(true);
  };
  // The trigger type keys, like the field they stand for, only while no
  // capture or autoset runs.
  keys.TriggerType = [this](int type) {
    if (!R.Capturing && !R.AutosetRunning && !fLocked && stTriggerType->isEnabled())
      ChooseTriggerType(type);
  };
}

bool TfrmAnalog::HandleKey(int key, Qt::KeyboardModifiers mods) {
  // The shared key table decides which keys this window handles.
  return HandleMainKey(fKeys, key, mods);
}
