/*
 * Builds a window's file menu and carries out its open, save and quick-save commands against the
 * shared record R, which keeps the last file names and chosen dialog filters between uses.
 * OpenClick only picks a path and passes it to the window's Open callback. SaveClick picks one of
 * the window's save types, writes through SaveFile or the Screenshot callback, and reports the
 * result through R's status and ShowStatus. Load is the static loading step the windows call.
 * SaveWindowPicture writes a widget's image through a QSaveFile, so a failed write leaves the
 * target file as it was.
 */
#include "filemenu.h"

#include "dialoghooks.h"
#include "exchange.h"
#include "files.h"
#include "ui.h"

#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>

TFileCommands::TFileCommands(TVELK &record, QWidget *owner, std::span<const TSaveFilter> filters)
    : R(record), fOwner(owner), fFilters(filters) {}

// Clears and rebuilds the menu on every call, so the checkable item starts from the current
// SaveSettingsOnExit. The lambdas capture this, so this object must outlive the menu's actions.
void TFileCommands::PopupMenu(QMenu *menu, QWidget *below) {
  menu->clear();
  // Menus keep their items' hints to themselves unless asked (quick save has one).
  menu->setToolTipsVisible(true);
  QObject::connect(menu->addAction(QStringLiteral("Open file")), &QAction::triggered, menu,
                   [this] { OpenClick(); });
  QObject::connect(menu->addAction(QStringLiteral("Save file")), &QAction::triggered, menu,
                   [this] { SaveClick(false); });
  QAction *quick = menu->addAction(QStringLiteral("Quick save file"));
  quick->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  quick->setToolTip(QStringLiteral("Saves a file with last settings"));
  QObject::connect(quick, &QAction::triggered, menu, [this] { SaveClick(true); });
  menu->addSeparator();
  QAction *onExit = menu->addAction(QStringLiteral("Save settings on exit"));
  onExit->setCheckable(true);
  onExit->setChecked(R.SaveSettingsOnExit);
  QObject::connect(onExit, &QAction::triggered, menu,
                   [this] { R.SaveSettingsOnExit = !R.SaveSettingsOnExit; });
  // The menu opens without blocking, with its top-left at the bottom-left corner of the widget
  // below, mapped to global coordinates.
  menu->popup(below->mapToGlobal(QPoint(0, below->height())));
}

void TFileCommands::OpenClick() {
  // The captures of other analyzer software come after the product's own
  // types, so a stored LastOpenFileType keeps its meaning.
  const QStringList filters = {QStringLiteral("Project and settings files (*.prj *.set)"),
                               QStringLiteral("Project file (*.prj)"),
                               QStringLiteral("Settings file (*.set)"),
                               QStringLiteral("All files (*)"),
                               QStringLiteral("VCD file (*.vcd)"),
                               QStringLiteral("Session file (*.sr)")};
  // LastOpenFileType is stored 1-based. For example, a stored 5 selects index 4, the VCD filter,
  // while 0 or a value past the end is clamped to the first or last entry.
  int filter = std::clamp(R.LastOpenFileType - 1, 0, static_cast<int>(filters.size()) - 1);
  const QString path =
      OpenFileDlg(fOwner, QStringLiteral("Open file"), R.LastOpenFileName, filters, filter);
  // An empty path means the dialog was cancelled, so nothing is remembered and nothing is opened.
  if (path.isEmpty()) return;
  R.LastOpenFileName = path;
  R.LastOpenFileType = filter + 1;
  if (Open) Open(path);
}

// Quick save reuses LastSaveFileName with the filter whose Kind equals LastFileKind, and shows no
// dialog. If no name was saved, or this window has no filter of that kind, the full dialog is used
// instead.
void TFileCommands::SaveClick(bool quick) {
  // The label's text is taken before "Saving a file..." replaces it, so a cancelled dialog can put
  // it back.
  const QString before = StatusShown ? StatusShown() : QString();
  auto show = [this](const QString &text) {
    if (ShowStatus) ShowStatus(text);
  };
  show(QStringLiteral("Saving a file..."));
  const int count = static_cast<int>(fFilters.size());
  int filter = -1;
  QString name;
  if (quick && !R.LastSaveFileName.isEmpty()) {
    // If several filters share the kind, the last one found wins.
    for (int i = 0; i < count; ++i)
      if (fFilters[i].Kind == R.LastFileKind) filter = i;
    if (filter >= 0) name = R.LastSaveFileName;
  }
  if (name.isEmpty()) {
    QStringList filters;
    for (const TSaveFilter &f : fFilters)
      filters << QString::fromLatin1(f.Filter);
    filter = std::clamp(R.LastSaveFileType - 1, 0, count - 1);
    name = SaveFileDlg(fOwner, QStringLiteral("Save file"), R.LastSaveFileName, filters, filter);
    if (name.isEmpty()) {
      show(before);
      return;
    }
    // The index is clamped again in case the dialog returned one outside the list.
    filter = std::clamp(filter, 0, count - 1);
    const QFileInfo fi(name);
    const QString chosen = name;
    // The typed suffix is replaced by the filter's Ext, which is appended as it stands. For
    // example, /tmp/data.txt with an Ext of ".csv" becomes /tmp/data.csv, and completeBaseName
    // drops only the last suffix, so a.b.txt becomes a.b.csv.
    name = fi.path() + QLatin1Char('/') + fi.completeBaseName() +
           QString::fromLatin1(fFilters[filter].Ext);
    // The dialog asked about the name as typed; a file under the name with
    // the type's extension is not replaced without asking either.
    if (name != chosen && QFileInfo::exists(name) && R.Ui &&
        !R.Ui->AskOkCancel(QStringLiteral("'%1' already exists.\nDo you want to replace it?")
                               .arg(QFileInfo(name).fileName()),
                           QStringLiteral("Confirm"), TMessageIcon::Warning)) {
      show(before);
      return;
    }
  }
  // At this point filter is a valid index: it comes from the quick-save match or from the clamped
  // dialog choice.
  const TSaveFilter &f = fFilters[filter];
  R.LastFileKind = f.Kind;
  // FileName is set before writing and keeps the new name even when the save then fails.
  R.FileName = name;
  const bool screenshot = f.Kind == kFileScreenAnalog || f.Kind == kFileScreenDigital;
  bool ok;
  QString problem;
  if (screenshot) {
    ok = Screenshot && Screenshot(name, &problem);
  } else {
    ok = SaveFile(R, &problem);
  }
  // Only a successful save updates LastSaveFileName and LastSaveFileType, so after a failure quick
  // save still points at the previous file.
  if (ok) {
    R.LastSaveFileName = name;
    R.LastSaveFileType = filter + 1;
    R.SetStatus(QString::fromLatin1(f.Saved) + QLatin1Char('\'') + QFileInfo(name).fileName() +
                QStringLiteral("' saved."));
  } else {
    // What failed and why, after the message: "<path>: <cause>".
    if (problem.isEmpty()) problem = name;
    R.SetStatus(QStringLiteral("File not saved. ") + problem);
  }
  show(R.Status());
}

bool TFileCommands::Load(TVELK &r, const QString &path, bool *samplesLoaded) {
  if (samplesLoaded) *samplesLoaded = false;
  if (r.Capturing || r.AutosetRunning) {
    // Loading replaces settings and samples a running worker is using.
    r.SetStatus(QStringLiteral("Stop the capture before opening a file."));
    return false;
  }
  // The status is cleared first so that the check further down can tell whether the loader wrote a
  // message of its own.
  r.SetStatus("");
  QString problem;
  // A VCD or session file becomes the logic capture; anything else is one of
  // the product's own files.
  bool samples = false;
  bool ok;
  if (IsCaptureFile(path)) {
    ok = ImportCaptureFile(r, path, &problem);
    samples = ok;
  } else {
    ok = LoadFile(r, path, &problem, &samples);
  }
  if (samplesLoaded) *samplesLoaded = samples;
  // A failure's cause is appended to any text the loader already put in the status, separated by a
  // space.
  if (!ok && !problem.isEmpty()) {
    const QString status = r.Status();
    r.SetStatus(status.isEmpty() ? problem : status + QLatin1Char(' ') + problem);
  }
  if (ok) {
    if (r.Status().isEmpty())
      r.SetStatus(QStringLiteral("'%1' loaded.").arg(QFileInfo(path).fileName()));
    r.ConfigApplied = 0;
    r.ThresholdApplied = 0;
  }
  return ok;
}

bool SaveWindowPicture(QWidget *window, const QString &path, QString *problem) {
  const QImage image = window->grab().toImage();
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly);
  // If the image cannot be encoded, cancelWriting discards the temporary file, so an existing file
  // at path is left untouched.
  if (ok && !image.save(&file, "BMP")) {
    ok = false;
    file.cancelWriting();
    if (problem) *problem = path + QStringLiteral(": the picture could not be written");
    return false;
  }
  // The file replaces path only at commit. A failed open or commit reports the QSaveFile's
  // errorString after the path.
  if (ok) ok = file.commit();
  if (!ok && problem) *problem = path + QStringLiteral(": ") + file.errorString();
  return ok;
}
