// The record's captures in the formats other analyzer software reads (VCD,
// session files, analog CSV), and logic captures of those formats imported
// into the logic window's capture. The formats themselves are velkinterop's.
#pragma once

#include "interop.h"
#include "record.h"

#include <QString>
#include <QStringList>

// The logic capture in view (BuffLength samples): the clock's rate (the
// generator's with an external generator, 0 with the strobe), the channels of
// the clock and their names.
TLogicCapture LogicCaptureOf(const TVELK &r);
// The channels the logic window shows (rows not hidden, bus members
// included), in row order; every channel when no row shows one.
std::vector<int> VisibleChannels(const TVELK &r);
// Channel A (and B where it works at the clock) in volts at the probe tip.
TAnalogCapture AnalogCaptureOf(const TVELK &r);

// Saves r.FileName as r.LastFileKind kFileVcd, kFileSession or kFileCsvAnalog.
// False with "Could not save data file." in StatusText and "<path>: <cause>"
// in *problem.
bool SaveExchangeFile(TVELK &r, QString *problem = nullptr);

// True for the extensions ImportCaptureFile reads (.vcd, .sr).
bool IsCaptureFile(const QString &path);

// Imports a VCD or session file as the logic capture in view: the channels up
// to the instrument's, the clock set to the nearest the instrument has (the
// samples resampled by holding the last value when it differs), the length
// cut to the buffer capacity or padded with the last value up to a length the
// instrument offers, the names of the channels taken. Everything is checked
// before the record changes: a refused file leaves it as it was, with
// "Could not open file." in StatusText and "<file>: <reason>" in *problem.
// On success StatusText says what was adapted ("'<file>' imported." when
// nothing was) and *notes has every adaptation in full.
bool ImportCaptureFile(TVELK &r, const QString &path, QString *problem = nullptr,
                       QStringList *notes = nullptr);
