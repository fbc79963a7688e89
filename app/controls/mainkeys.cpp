/*
 * Helpers shared by the main windows. HandleMainKey maps keys to a window's TMainKeys callbacks.
 * The other helpers open the help PDF, shrink and elide a status label's text to fit, lay out a
 * proportional row of fields, build the caption's information and close buttons, and map mouse
 * buttons to cursors. A key whose callback is unset counts as not handled, so the caller can pass
 * it on.
 */
#include "mainkeys.h"

#include <QFontMetrics>
#include <QLabel>

#include "bitmapbutton.h"
#include "colors.h"
#include "windowframe.h"

#include <QFileInfo>

namespace {

bool Run(const std::function<void()> &f) {
  if (f) f();
  return static_cast<bool>(f);
}

} // namespace

// Whether the button is enabled is checked when the key is pressed, not when the binding is made.
std::function<void()> ClickWhenEnabled(TBitmapButton *button) {
  return [button] {
    if (button->isEnabled()) button->Click();
  };
}

bool HandleMainKey(const TMainKeys &keys, int key, Qt::KeyboardModifiers mods) {
  const bool keypad = mods & Qt::KeypadModifier;
  const Qt::KeyboardModifiers plain = mods & ~Qt::KeypadModifier;
  // Tab switches windows; no modifier is checked.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return Run(keys.SwitchWindow);
  // Keypad keys that are not listed here fall through, so keypad Enter still reaches Capture.
  if (keypad) {
    switch (key) {
    case Qt::Key_Plus:
      return Run(keys.ZoomIn);
    case Qt::Key_Minus:
      return Run(keys.ZoomOut);
    case Qt::Key_Asterisk:
      return Run(keys.ZoomAll);
    case Qt::Key_Slash:
      return Run(keys.ZoomPrevious);
    default:
      break;
    }
  }
  // The main keyboard's + (= unshifted, whatever Shift the layout needs) and -
  // zoom the time axis as the keypad's do.
  if (!(plain & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return Run(keys.ZoomIn);
    case Qt::Key_Minus:
      return Run(keys.ZoomOut);
    default:
      break;
    }
  }
  // Return, Enter, Escape and Space act whatever modifiers are held.
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return Run(keys.Capture);
  case Qt::Key_Escape:
    return Run(keys.Stop);
  case Qt::Key_Space:
    return Run(keys.Trigger);
  default:
    break;
  }
  if (plain == Qt::ControlModifier) {
    switch (key) {
    case Qt::Key_T:
    case Qt::Key_X:
    case Qt::Key_Y:
    case Qt::Key_Z:
      if (!keys.JumpTo) return false;
      // Qt's letter key codes are consecutive, so Key_X - Key_A + 'A' gives 'X'. Ctrl with any
      // letter other than T, X, Y, Z and S returns false and never reaches the plain-letter checks
      // below.
      keys.JumpTo(static_cast<char>(key - Qt::Key_A + 'A'));
      return true;
    case Qt::Key_S:
      return Run(keys.QuickSave);
    default:
      return false;
    }
  }
  if (plain == Qt::NoModifier && (key == Qt::Key_A || key == Qt::Key_R || key == Qt::Key_S)) {
    if (!keys.TriggerType) return false;
    // A selects trigger type 2, R selects 1, and S selects 0.
    keys.TriggerType(key == Qt::Key_A ? 2 : key == Qt::Key_R ? 1 : 0);
    return true;
  }
  return false;
}

QString OpenHelpDocument(const QString &appFolder,
                         const std::function<bool(const QString &path)> &open) {
  // The path is built by plain concatenation, so appFolder must end with a separator.
  const QString path = appFolder + QStringLiteral("Help/VELKen.pdf");
  if (!QFileInfo::exists(path))
    return QStringLiteral("Help file not found. %1: no such file").arg(path);
  // The desktop hands a PDF to the viewer set up for it; with none it fails.
  if (!open || !open(path))
    return QStringLiteral("Could not open the help file. %1: no PDF viewer is set up").arg(path);
  // An empty string means the viewer was started.
  return {};
}

void ShowStatusLine(QLabel *label, const QString &text, int pixelSize) {
  // Stores the text and base size on the label so FitStatusText can work from them without the
  // caller passing them again.
  label->setProperty("statusText", text);
  label->setProperty("statusPixelSize", pixelSize);
  label->setToolTip(text);
  FitStatusText(label);
}

void FitStatusText(QLabel *label) {
  const QString text = label->property("statusText").toString();
  const int base = label->property("statusPixelSize").toInt();
  if (base <= 0) return;
  const int room = label->contentsRect().width() - 2 * label->margin();
  QFont f = label->font();
  int size = base;
  // Tries sizes one pixel at a time, from the base size down to 8. For example, a base of 14 with
  // text that first fits at 11 ends at 11; text that fits at no size stays at 8 and is elided in
  // the middle.
  for (; size > 8; --size) {
    f.setPixelSize(size);
    if (QFontMetrics(f).horizontalAdvance(text) <= room) break;
  }
  f.setPixelSize(size);
  label->setFont(f);
  label->setText(QFontMetrics(f).elidedText(text, Qt::ElideMiddle, std::max(room, 0)));
}

void LayoutFieldRow(QWidget *bar, std::initializer_list<TFieldSlot> fields, int height) {
  int total = 0;
  for (const TFieldSlot &s : fields)
    total += s.Width + s.Gap;
  if (total <= 0) return;
  // Scales all widths and gaps to the bar's width. For example, a 300-pixel bar with slots of
  // 100+20 and 130+0 totals 250, a scale of 1.2. The first field spans 0..120 and, after a
  // 24-pixel gap, the second spans 144..300.
  const double scale = static_cast<double>(bar->width()) / total;
  double x = 0;
  for (const TFieldSlot &s : fields) {
    // Truncating the running position, rather than each width, keeps rounding errors from adding
    // up along the row.
    const int left = static_cast<int>(x);
    x += s.Width * scale;
    s.Field->setGeometry(left, 2, static_cast<int>(x) - left, height - 4);
    x += s.Gap * scale;
  }
}

TBitmapButton *BuildMainCaption(TFrameWindow *window, int buttonCorner,
                                const std::function<void()> &about,
                                const std::function<void()> &stop) {
  // The frame paints the caption and owns minimize, maximize and close; the
  // information button sits left of them.
  window->Frame()->SetButtonCorner(buttonCorner);
  auto *info = new TBitmapButton(QStringLiteral("i"), window);
  info->setToolTip(QStringLiteral("Information"));
  info->SetTabStop(false);
  info->setFocusPolicy(Qt::NoFocus);
  QFont f = info->font();
  f.setPixelSize(11);
  f.setBold(true);
  info->setFont(f);
  info->SetShape(TBitmapButton::bsRect);
  info->SetBorderColor(kFrameDark);
  info->SetBorderOver(kFrameLight);
  info->SetParentColor(false);
  info->SetBackColor(kWindowColor);
  QObject::connect(info, &TBitmapButton::clicked, window, [about] {
    if (about) about();
  });
  TBitmapButton *close = window->Frame()->CloseButton();
  // Removes the frame's own connection from the close button to the window, so stop runs before
  // the window closes.
  QObject::disconnect(close, &TBitmapButton::clicked, window, nullptr);
  QObject::connect(close, &TBitmapButton::clicked, window, [window, stop] {
    if (stop) stop();
    window->close();
  });
  return info;
}

// Left gives 'X', right gives 'Y', and middle or Shift+left gives 'Z'. Shift+right and any other
// button give 0.
char CursorForButton(Qt::MouseButtons button, Qt::KeyboardModifiers mods) {
  const bool shift = mods & Qt::ShiftModifier;
  if (button == Qt::LeftButton && !shift) return 'X';
  if (button == Qt::RightButton && !shift) return 'Y';
  if (button == Qt::MiddleButton || (button == Qt::LeftButton && shift)) return 'Z';
  return 0;
}
