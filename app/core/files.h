// Project and data files: the project (.prj with its .dtd/.dta/.dtb sample
// files) and settings-only (.set) stores with root "Project", and the binary
// and text exports of the samples.
#pragma once

#include "record.h"

#include <QString>

enum TFileKind : uint8_t {
  kFileProject = 0,
  kFileSettings = 1,
  kFileBinaryAnalog = 2,
  kFileTextAnalog = 3,
  kFileBinaryDigital = 4,
  kFileTextDigital = 5,
  kFileScreenDigital = 6, // screenshots are saved by the windows
  kFileScreenAnalog = 7,
  // Exchanged with other analyzer software (exchange.h)
  kFileVcd = 8,       // the logic capture as a value change dump
  kFileSession = 9,   // the logic capture as a session file (.sr)
  kFileCsvAnalog = 10 // channels A and B in volts, comma-separated
};

// Volts at the probe tip per converter code at a gain index (the probe's
// divider included, as on the displays and the multimeter).
double VoltsPerCode(const TVELK &r, int32_t gain, int32_t probe);

// Saves r.FileName as the kind r.LastFileKind (0-5, 8-10). Every file goes to a
// temporary name and is renamed into place once all of them are written, so a
// failure leaves the old files as they were; a path that is not a regular file
// is never replaced ("Could not save file."). False with the reason in
// StatusText, and "<path>: <cause>" in *problem.
bool SaveFile(TVELK &r, QString *problem = nullptr);

// Opens a project or settings file. False with the reason in StatusText, or
// after a message box through r.Ui. A refused file (unreadable, malformed,
// another instrument's, Cancel on the buffer-size warning) leaves the record
// as it was.
// A project's sample files must be the ones its project file was saved with
// (size and stamp), or no sample is loaded. The length used and samples
// cleared (a length the instrument does not offer, a short data file) are said
// in StatusText with a true result. *problem: "<path>: <cause>" of a failure.
// *samplesLoaded: the samples in view are the file's (a settings file, or a
// project whose samples were refused, leaves false); whenever settings were
// read, SettingsGeneration has moved on.
bool LoadFile(TVELK &r, const QString &path, QString *problem = nullptr,
              bool *samplesLoaded = nullptr);
