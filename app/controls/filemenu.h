// The file commands both main windows offer (the file menu, its open and save
// dialogs and the quick save), over the core's SaveFile and LoadFile. Each
// window has its own list of save types: the oscilloscope's analog exports and
// screenshot, the logic window's digital ones.
#pragma once

#include "record.h"

#include <QString>

#include <functional>
#include <span>

class QMenu;
class QWidget;

struct TSaveFilter {
  const char *Filter;
  const char *Ext;
  uint8_t Kind;      // TFileKind
  const char *Saved; // the status text's beginning
};

// What opening a file did to the samples on screen: replaced them, left them
// under settings read from the file, or changed nothing (a refused file).
enum TFileOutcome { foNothing, foSettingsOnly, foSamples };
inline TFileOutcome FileOutcome(bool samplesLoaded, bool settingsRead) {
  return samplesLoaded ? foSamples : settingsRead ? foSettingsOnly : foNothing;
}

class TFileCommands {
public:
  TFileCommands(TVELK &record, QWidget *owner, std::span<const TSaveFilter> filters);

  // The window's message label.
  std::function<void(const QString &)> ShowStatus;
  // Saves a picture of the window (the screenshot kinds); false on failure, with
  // "<path>: <cause>" in *problem.
  std::function<bool(const QString &path, QString *problem)> Screenshot;
  // Opens a project or settings file as the program does (every window refreshes).
  std::function<bool(const QString &path)> Open;
  // The current text of the message label (restored when a save is cancelled).
  std::function<QString()> StatusShown;

  // "Open file", "Save file", "Quick save file" and "Save settings on exit".
  void PopupMenu(QMenu *menu, QWidget *below);
  void OpenClick();
  void SaveClick(bool quick);

  // The loading step of every window's OpenFile: refused while a capture or
  // autoset runs (the status text says so, nothing changes); else LoadFile (a
  // .vcd or .sr file: ImportCaptureFile into the logic capture), the
  // status text ("'name' loaded." when LoadFile said nothing; on a failure its
  // message followed by "<path>: <cause>") and, on success,
  // the capture settings marked for sending. False when nothing was loaded.
  // *samplesLoaded as LoadFile has it (an imported capture is samples too).
  // FileOutcome tells the windows what a load did to the samples on screen.
  static bool Load(TVELK &r, const QString &path, bool *samplesLoaded = nullptr);

private:
  TVELK &R;
  QWidget *fOwner;
  std::span<const TSaveFilter> fFilters;
};

// A picture of the widget as a BMP file, written to a temporary name first.
bool SaveWindowPicture(QWidget *window, const QString &path, QString *problem = nullptr);
