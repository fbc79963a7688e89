// What both main windows share of their keyboard, help and status-bar layout:
// the keys (Tab, the zoom keys of the keypad and the main keyboard, Enter, Esc,
// Space, Ctrl+T/X/Y/Z/S, S/R/A), the help document, and a row of readout fields
// scaled to the width of their bar.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class TBitmapButton;
class TFrameWindow;

#include <functional>
#include <initializer_list>

// What the keys do in one window; an empty member leaves its key unused.
struct TMainKeys {
  std::function<void()> SwitchWindow; // Tab: the other main window
  std::function<void()> ZoomIn, ZoomOut, ZoomAll, ZoomPrevious;
  std::function<void()> Capture, Stop, Trigger; // Enter, Esc, Space
  std::function<void(char cursor)> JumpTo;      // Ctrl+T, X, Y, Z
  std::function<void()> QuickSave;              // Ctrl+S
  std::function<void(int type)> TriggerType;    // S, R, A: 0 single, 1 repeat, 2 auto
};

// A key's action that clicks a button while it is enabled (a locked button
// takes no key either).
std::function<void()> ClickWhenEnabled(TBitmapButton *button);

// A key as a window's preview sees it: true when the window uses it (also when
// the action is refused because its button is locked).
bool HandleMainKey(const TMainKeys &keys, int key, Qt::KeyboardModifiers mods);

// The cursor a mouse button places in the views: left X, right Y, middle or
// Shift + left Z; 0 for any other press.
char CursorForButton(Qt::MouseButtons button, Qt::KeyboardModifiers mods);

// Opens "<appFolder>Help/VELKen.pdf" with `open`; the status text of a failure,
// or an empty text.
QString OpenHelpDocument(const QString &appFolder,
                         const std::function<bool(const QString &path)> &open);

// The status line: the text in the label's font at `pixelSize`, made smaller
// (down to 8 pixels) until it fits the label's width, and only then shortened
// in the middle; the whole text is the label's hint. FitStatusText again after
// the label was resized.
void ShowStatusLine(QLabel *label, const QString &text, int pixelSize);
void FitStatusText(QLabel *label);

// Places fields left to right across bar (its width), each `width` units wide
// and followed by `gap` units, all scaled to fill the bar; `height` pixels high,
// 2 pixels from the top.
struct TFieldSlot {
  QWidget *Field;
  int Width;
  int Gap;
};
void LayoutFieldRow(QWidget *bar, std::initializer_list<TFieldSlot> fields, int height);

// The title strip of a main window: the caption buttons' corner, the "i"
// button left of them (about), and a close button that first stops a capture
// (stop), then closes the window (whose close event asks the quit question).
// Returns the "i" button.
TBitmapButton *BuildMainCaption(TFrameWindow *window, int buttonCorner,
                                const std::function<void()> &about,
                                const std::function<void()> &stop);
