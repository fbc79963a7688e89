// Project, settings-only and data files: what is written, what is refused, and
// that a failure never costs the old files or the record's state.
#include "fake_library.h"
#include "file_helpers.h"
#include "files.h"
#include "myini.h"
#include "settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The settings part of the record as it would be saved.
QByteArray Snapshot(TVELK &r) {
  // Settings are written into an in-memory store and serialised, so two records with the same
  // settings give the same bytes; comparing a snapshot taken before a load with one taken after
  // shows whether the load changed any setting.
  CMyIni ini;
  WriteSettings(r, ini);
  const QByteArray bytes = ini.Serialize();
  ini.Discard();
  return bytes;
}

// Takes the first n elements as raw bytes at four bytes each, which fits the float and uint32_t
// vectors used here. For example, n = 1024 gives 4096 bytes, the size of one sample file of a
// 1024-sample capture. n must not exceed v.size().
template <typename T> QByteArray Raw(const std::vector<T> &v, size_t n) {
  return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<qsizetype>(n * 4));
}

// Each test gets its own temporary folder, so the folder listings compared below hold only the
// files that test wrote. ui collects the messages raised through records that point at it, and it
// supplies the answer to their questions.
class Files : public ::testing::Test {
protected:
  QTemporaryDir dir;
  TRecordingUi ui;

  QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

  // A record after start-up with the defaults, a capture of 1024 samples and
  // samples in every buffer.
  void Prepare(TVELK &r, TFakeModel model, const char *description, uint32_t capacity = 4096) {
    SetUpFakeRecord(r, model, description, capacity);
    CMyIni empty;
    // Reading an empty store gives the default settings, so records prepared with the same model
    // and description start with equal snapshots.
    ReadSettings(r, empty);
    // The capture is 1024 samples of the buffer, with the trigger in its middle. Saved files
    // therefore hold 1024 values, and samples from index 1024 on lie outside the capture.
    r.BuffLength = 1024;
    r.TriggerAt = 512;
    r.SamplingRate = 7;
    r.Ui = &ui;
    // Each buffer gets its own pattern, so a swapped or shifted file shows up. A runs -100, -99.5,
    // and so on, while B counts down. The digital words i × 2654435761 wrap modulo 2^32 (i = 2
    // gives 1013904226), so both high and low bits vary.
    for (uint32_t i = 0; i < r.SamplesA.size(); ++i)
      r.SamplesA[i] = static_cast<float>(i) * 0.5f - 100;
    for (uint32_t i = 0; i < r.SamplesB.size(); ++i)
      r.SamplesB[i] = -static_cast<float>(i);
    for (uint32_t i = 0; i < r.DigitalSamples[0].size(); ++i)
      r.DigitalSamples[0][i] = i * 2654435761u;
  }

  // SaveFile takes the target path and the format only from the record, so both are set on it
  // first.
  bool Save(TVELK &r, const char *name, TFileKind kind) {
    r.FileName = Path(name);
    r.LastFileKind = kind;
    return SaveFile(r);
  }
};

TEST_F(Files, AProjectOfAScopeWritesItsSampleFiles) {
  TVELK r;
  Prepare(r, TFakeModel::Scope, "Dorian");
  // A scope project writes one sample file per analog channel next to the .prj and no .dtd,
  // matching Digital = 0 below.
  ASSERT_TRUE(Save(r, "p.prj", kFileProject));
  EXPECT_EQ(
      FolderEntries(dir.path()),
      (QStringList{QStringLiteral("p.dta"), QStringLiteral("p.dtb"), QStringLiteral("p.prj")}));
  // Each sample file holds only the capture, 1024 floats or 4096 bytes, not the whole buffer.
  EXPECT_EQ(FileBytes(Path("p.dta")), Raw(r.SamplesA, 1024));
  EXPECT_EQ(FileBytes(Path("p.dtb")), Raw(r.SamplesB, 1024));

  CMyIni ini;
  ASSERT_TRUE(ini.Open(Path("p.prj"), QStringLiteral("Project"), true));
  char signature[32];
  ini.ReadString(QStringLiteral("Device"), QStringLiteral("Signature"), "", signature,
                 sizeof signature);
  EXPECT_STREQ(signature, "Dorian");
  // RamSize records the capacity given to Prepare, which is 4096 by default.
  EXPECT_EQ(ini.ReadInt(QStringLiteral("Device"), QStringLiteral("RamSize"), 0), 4096);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("Device"), QStringLiteral("Analog"), -1), 1);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("Device"), QStringLiteral("Digital"), -1), 0);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("File"), QStringLiteral("Type"), -1), 0);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("File"), QStringLiteral("DataA"), -1), 1);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("File"), QStringLiteral("DataB"), -1), 1);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("File"), QStringLiteral("DataD"), -1), -1);
  EXPECT_EQ(ini.ReadInt(QStringLiteral("General"), QStringLiteral("BuffLength"), -1), 1024);
}

TEST_F(Files, AProjectRestoresSettingsAndSamples) {
  TVELK r;
  Prepare(r, TFakeModel::Mixed, "Cobalt");
  r.GainChB = 5;
  // The channel name holds a quote, so the round trip has to carry that character through the
  // settings store.
  std::strcpy(r.ChName[3], "Bob's");
  ASSERT_TRUE(Save(r, "p.prj", kFileProject));
  EXPECT_EQ(FileBytes(Path("p.dtd")), Raw(r.DigitalSamples[0], 1024));

  TVELK back;
  // back starts from the same defaults, with zeroed samples and another file kind, so the restored
  // values and the switched kind can only come from the load.
  Prepare(back, TFakeModel::Mixed, "Cobalt");
  std::fill(back.SamplesA.begin(), back.SamplesA.end(), 0.0f);
  std::fill(back.SamplesB.begin(), back.SamplesB.end(), 0.0f);
  std::fill(back.DigitalSamples[0].begin(), back.DigitalSamples[0].end(), 0u);
  back.LastFileKind = kFileTextDigital;
  ASSERT_TRUE(LoadFile(back, Path("p.prj")));
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_STREQ(back.StatusText, "");
  EXPECT_EQ(back.LastFileKind, kFileProject);
  // Equal snapshots mean the gain, the channel name and the other settings WriteSettings stores
  // all came back.
  EXPECT_EQ(Snapshot(back), Snapshot(r));
  EXPECT_EQ(Raw(back.SamplesA, 1024), Raw(r.SamplesA, 1024));
  EXPECT_EQ(Raw(back.SamplesB, 1024), Raw(r.SamplesB, 1024));
  EXPECT_EQ(Raw(back.DigitalSamples[0], 1024), Raw(r.DigitalSamples[0], 1024));
}

TEST_F(Files, ASettingsFileOpensOnlyForItsInstrumentName) {
  TVELK r;
  Prepare(r, TFakeModel::Logic, "Brisk");
  r.HardwarePresent = false; // saved from the simulated instrument
  r.TriggerCond = 2;
  ASSERT_TRUE(Save(r, "s.set", kFileSettings));
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("s.set")});

  TVELK other;
  // This name differs from the saved one only by a suffix and is still refused, so the check
  // compares the whole name.
  Prepare(other, TFakeModel::Logic, "Brisk 2");
  const QByteArray before = Snapshot(other);
  EXPECT_FALSE(LoadFile(other, Path("s.set")));
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, QStringLiteral("Incorrect file.\nFile saved for 'Brisk' device."));
  EXPECT_EQ(ui.Messages[0].Caption, QStringLiteral("Error"));
  EXPECT_EQ(ui.Messages[0].Icon, TMessageIcon::Error);
  // The refused load left the record's settings as they were.
  EXPECT_EQ(Snapshot(other), before);

  TVELK same;
  Prepare(same, TFakeModel::Logic, "Brisk");
  std::fill(same.DigitalSamples[0].begin(), same.DigitalSamples[0].end(), 7u);
  ASSERT_TRUE(LoadFile(same, Path("s.set")));
  EXPECT_EQ(same.LastFileKind, kFileSettings);
  EXPECT_EQ(same.TriggerCond, 2);
  EXPECT_EQ(same.DigitalSamples[0][0], 7u); // settings only
}

TEST_F(Files, ADifferentBufferSizeRestoresOnlyTheSettingsAfterAsking) {
  TVELK r;
  Prepare(r, TFakeModel::Mixed, "Cobalt");
  r.SamplingRate = 9;
  ASSERT_TRUE(Save(r, "p.prj", kFileProject));

  TVELK big;
  // A capacity of 8192, against the 4096 stored in the project, triggers the buffer-size warning.
  Prepare(big, TFakeModel::Mixed, "Cobalt", 8192);
  big.LastFileKind = kFileTextAnalog;
  const QByteArray before = Snapshot(big);
  const std::vector<float> samples = big.SamplesA;
  // Declining the warning makes LoadFile return false, with the settings and the file kind
  // untouched.
  ui.Answer = false;
  EXPECT_FALSE(LoadFile(big, Path("p.prj")));
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text,
            QStringLiteral("File saved for device with different buffer size.\n"
                           "Only settings will be restored."));
  EXPECT_EQ(ui.Messages[0].Caption, QStringLiteral("Warning"));
  EXPECT_EQ(ui.Messages[0].Icon, TMessageIcon::Warning);
  EXPECT_EQ(Snapshot(big), before);
  EXPECT_EQ(big.LastFileKind, kFileTextAnalog);

  ui.Answer = true;
  // Accepting applies the saved settings (sampling rate 9), while the 8192-sample buffers keep
  // their own data.
  ASSERT_TRUE(LoadFile(big, Path("p.prj")));
  EXPECT_EQ(big.SamplingRate, 9);
  EXPECT_EQ(big.SamplesA, samples);

  big.Ui = nullptr; // without a front end the warning counts as OK
  // Resetting the rate first means the 9 below proves that this load applied the settings.
  big.SamplingRate = 1;
  EXPECT_TRUE(LoadFile(big, Path("p.prj")));
  EXPECT_EQ(big.SamplingRate, 9);
}

TEST_F(Files, ARefusedFileLeavesTheRecordAsItWas) {
  TVELK saved;
  Prepare(saved, TFakeModel::Mixed, "Cobalt");
  ASSERT_TRUE(Save(saved, "good.prj", kFileProject));
  const QByteArray good = FileBytes(Path("good.prj"));
  // Two altered copies of a good project are made: one whose root is Settings instead of Project,
  // and one whose Type is 7. Only the bytes after the first two of each encoded string are
  // searched for and replaced.
  QByteArray settingsRoot = good;
  settingsRoot.replace(Utf16File(QStringLiteral("Project")).mid(2),
                       Utf16File(QStringLiteral("Settings")).mid(2));
  QByteArray otherType = good;
  otherType.replace(Utf16File(QStringLiteral("<Type value = \"0\"/>")).mid(2),
                    Utf16File(QStringLiteral("<Type value = \"7\"/>")).mid(2));
  // Guards that the Type text was found; without it, this case would load a good project.
  ASSERT_NE(otherType, good);

  const struct {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {
      {"missing", QByteArray()},
      {"malformed", Utf16File(QStringLiteral("<Project><Device></Project>"))},
      {"truncated", good.left(good.size() / 2)},
      {"not UTF-16", QByteArray("<Project></Project>")},
      {"huge", QByteArray("huge")},
      {"a settings store", settingsRoot},
      {"an unknown type", otherType},
  };
  // Each case starts with bad.prj removed. Empty bytes leave the file missing, and the literal
  // huge marks the case that calls PutHugeFile instead of PutFile.
  for (const auto &c : cases) {
    const QString path = Path("bad.prj");
    QFile::remove(path);
    if (c.Bytes == "huge")
      PutHugeFile(path);
    else if (!c.Bytes.isEmpty())
      PutFile(path, c.Bytes);
    TVELK r;
    Prepare(r, TFakeModel::Mixed, "Cobalt");
    // A rate, a kind and sample values that differ from the saved file make any partial load
    // visible.
    r.SamplingRate = 11;
    r.LastFileKind = kFileTextDigital;
    std::fill(r.SamplesA.begin(), r.SamplesA.end(), 3.0f);
    const QByteArray before = Snapshot(r);
    EXPECT_FALSE(LoadFile(r, path)) << c.Name;
    // Every kind of refusal ends with the same status text and, as checked after the loop, with no
    // message box.
    EXPECT_STREQ(r.StatusText, "Could not open file.") << c.Name;
    EXPECT_EQ(Snapshot(r), before) << c.Name;
    EXPECT_EQ(r.LastFileKind, kFileTextDigital) << c.Name;
    EXPECT_EQ(r.SamplesA[0], 3.0f) << c.Name;
  }
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(Files, ShortAndLongSampleFiles) {
  TVELK r;
  Prepare(r, TFakeModel::Mixed, "Cobalt");
  ASSERT_TRUE(Save(r, "p.prj", kFileProject));
  // A project as the original product writes it: no stamps of its sample files.
  CMyIni prj;
  ASSERT_TRUE(prj.Open(Path("p.prj"), QStringLiteral("Project"), true));
  // Each stamp key is written as an empty string, and the project is saved back before its sample
  // files are replaced with altered ones.
  for (const char *key : {"DataDStamp", "DataAStamp", "DataBStamp"})
    prj.WriteWideString(QStringLiteral("File"), QLatin1String(key), QString());
  ASSERT_TRUE(prj.Save());
  // .dta ends after 100 values and half of another, .dtb runs on past the capture.
  PutFile(Path("p.dta"), Raw(r.SamplesA, 100) + QByteArray("\1\2", 2));
  const std::vector<float> extra(10, 99.0f);
  // This file holds 1034 floats. Only the 1024 of the capture are read, and the 10 extra values
  // are ignored.
  PutFile(Path("p.dtb"), Raw(r.SamplesB, 1024) + Raw(extra, 10));

  TVELK back;
  Prepare(back, TFakeModel::Mixed, "Cobalt");
  std::fill(back.SamplesA.begin(), back.SamplesA.end(), 7.0f);
  std::fill(back.SamplesB.begin(), back.SamplesB.end(), 7.0f);
  ASSERT_TRUE(LoadFile(back, Path("p.prj")));
  EXPECT_STREQ(back.StatusText, "Data file shorter: 100 of 1024 samples, the rest cleared.");
  EXPECT_EQ(Raw(back.SamplesA, 100), Raw(r.SamplesA, 100));
  // Samples 100 to 1023 are cleared: 1024 - 100 = 924 zeros.
  EXPECT_EQ(std::count(back.SamplesA.begin() + 100, back.SamplesA.begin() + 1024, 0.0f), 924);
  EXPECT_EQ(back.SamplesA[1024], 7.0f); // past the capture: untouched
  EXPECT_EQ(Raw(back.SamplesB, 1024), Raw(r.SamplesB, 1024));
  EXPECT_EQ(back.SamplesB[1024], 7.0f);
}

TEST_F(Files, AMissingSampleFileKeepsTheSettingsAndSaysSo) {
  TVELK r;
  Prepare(r, TFakeModel::Mixed, "Cobalt");
  r.SamplingRate = 12;
  ASSERT_TRUE(Save(r, "p.prj", kFileProject));
  // Removing the .dtd or the .dta still reports that the settings were loaded, while removing the
  // .dtb reports only the open failure. In every case LoadFile returns false and the saved rate 12
  // is kept.
  const struct {
    const char *Removed, *Status;
  } cases[] = {{"p.dtd", "Could not open data file. Settings loaded anyway."},
               {"p.dta", "Could not open data file. Settings loaded anyway."},
               {"p.dtb", "Could not open data file."}};
  for (const auto &c : cases) {
    const QString removed = Path(c.Removed);
    // The bytes are put back at the end of each pass, so the next case finds the other sample
    // files present.
    const QByteArray bytes = FileBytes(removed);
    QFile::remove(removed);
    TVELK back;
    Prepare(back, TFakeModel::Mixed, "Cobalt");
    EXPECT_FALSE(LoadFile(back, Path("p.prj"))) << c.Removed;
    EXPECT_STREQ(back.StatusText, c.Status) << c.Removed;
    EXPECT_EQ(back.SamplingRate, 12) << c.Removed;
    PutFile(removed, bytes);
  }
}

TEST_F(Files, AFailedSaveKeepsTheOldFiles) {
  TVELK r;
  Prepare(r, TFakeModel::Mixed, "Cobalt");
  // 4096 floats of 4 bytes each is twice the 8192 bytes passed to TDiskFull below.
  r.BuffLength = 4096; // 16 KiB per sample file
  ASSERT_TRUE(Save(r, "p.prj", kFileProject));
  ASSERT_TRUE(Save(r, "s.set", kFileSettings));
  const QStringList names = FolderEntries(dir.path());
  std::vector<QByteArray> old;
  for (const QString &n : names)
    old.push_back(FileBytes(dir.filePath(n)));

  r.SamplingRate = 3;
  std::fill(r.SamplesA.begin(), r.SamplesA.end(), 1.0f);
  {
    // TDiskFull lives only inside these braces; the missing-folder saves further down run without
    // it.
    TDiskFull full(8192);
    EXPECT_FALSE(Save(r, "p.prj", kFileProject));
    EXPECT_STREQ(r.StatusText, "Could not save data file.");
    EXPECT_FALSE(Save(r, "s.set", kFileSettings));
    EXPECT_STREQ(r.StatusText, "Could not save file.");
    for (TFileKind kind :
         {kFileBinaryAnalog, kFileTextAnalog, kFileBinaryDigital, kFileTextDigital}) {
      // Clearing the status first keeps the previous pass's text from satisfying the check.
      r.SetStatus("");
      EXPECT_FALSE(Save(r, "p.dta", kind)) << int(kind);
      EXPECT_STREQ(r.StatusText, "Could not save data file.") << int(kind);
    }
  }
  // The same names with the same bytes show that the failed saves replaced, truncated or left
  // behind no file.
  EXPECT_EQ(FolderEntries(dir.path()), names);
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(FileBytes(dir.filePath(names[i])), old[i]) << i;

  // A folder that does not exist.
  for (TFileKind kind : {kFileProject, kFileBinaryAnalog, kFileTextDigital}) {
    r.SetStatus("");
    // A path into a missing folder fails with the data-file status for the project, binary and
    // text kinds alike.
    EXPECT_FALSE(Save(r, "none/p.prj", kind));
    EXPECT_STREQ(r.StatusText, "Could not save data file.") << int(kind);
  }
}

TEST_F(Files, BinaryExportsSplitTheChannelsWhenBWorks) {
  TVELK r;
  Prepare(r, TFakeModel::Mixed, "Cobalt");
  r.SamplingRate = 2; // channel B works
  ASSERT_TRUE(Save(r, "d.bin", kFileBinaryAnalog));
  // With channel B working, d.bin becomes dA.bin and dB.bin, and no d.bin is written.
  EXPECT_EQ(FolderEntries(dir.path()),
            (QStringList{QStringLiteral("dA.bin"), QStringLiteral("dB.bin")}));
  EXPECT_EQ(FileBytes(Path("dA.bin")), Raw(r.SamplesA, 1024));
  EXPECT_EQ(FileBytes(Path("dB.bin")), Raw(r.SamplesB, 1024));

  r.SamplingRate = 0; // channel A alone
  ASSERT_TRUE(Save(r, "a.bin", kFileBinaryAnalog));
  EXPECT_EQ(FileBytes(Path("a.bin")), Raw(r.SamplesA, 1024));
  ASSERT_TRUE(Save(r, "l.bin", kFileBinaryDigital));
  EXPECT_EQ(FileBytes(Path("l.bin")), Raw(r.DigitalSamples[0], 1024));
  EXPECT_EQ(FolderEntries(dir.path()).size(), 4);
}

TEST_F(Files, TheAnalogTextExportIsInVolts) {
  TVELK r;
  Prepare(r, TFakeModel::Scope, "Dorian");
  // This is a four-sample capture with the trigger at sample 2, so time runs from -2 to +1 sample
  // periods.
  r.BuffLength = 4;
  r.TriggerAt = 2;
  r.SamplingRate = 7; // 1 MHz
  r.GainChA = 4;      // 1000 mV at half scale
  r.GainChB = 1;      // 10000 mV
  // Gain 4 makes 128 codes one volt, so 64 gives 0.5, -128 gives -1 and 12.8 gives 0.1. Gain 1
  // makes 128 codes ten volts, so 1 gives 0.078125, 128 gives 10 and 64 gives 5.
  const float a[] = {64, -128, 0, 12.8f}, b[] = {1, -1, 128, 64};
  std::copy(a, a + 4, r.SamplesA.begin());
  std::copy(b, b + 4, r.SamplesB.begin());
  const uint32_t cursors[4] = {2, 0, 1, 3};
  std::copy(cursors, cursors + 4, r.CursorPos[0]);
  ASSERT_TRUE(Save(r, "a.txt", kFileTextAnalog));
  // Time is (sample - TriggerAt) sample periods, so sample 0 at 1 MHz is -2 × 1e-06 = -2e-06 s.
  // The cursor line lists CursorPos[0] in stored order.
  EXPECT_EQ(FileBytes(Path("a.txt")), QByteArray("Cursor T, CursorX, CursorY, CursorZ (X)\r\n"
                                                 "2, 0, 1, 3\r\n"
                                                 "Sample,Time (s),Channel A (V),Channel B (V)\r\n"
                                                 "0,-2e-06,0.5,0.078125\r\n"
                                                 "1,-1e-06,-1,-0.078125\r\n"
                                                 "2,0,0,10\r\n"
                                                 "3,1e-06,0.1,5\r\n"));
  r.SamplingRate = 0; // 200 MHz, channel A only
  ASSERT_TRUE(Save(r, "a.txt", kFileTextAnalog));
  // At 200 MHz a sample lasts 5e-09 s, so sample 0 sits at -1e-08 s, and only channel A is listed.
  EXPECT_EQ(FileBytes(Path("a.txt")), QByteArray("Cursor T, CursorX, CursorY, CursorZ (X)\r\n"
                                                 "2, 0, 1, 3\r\n"
                                                 "Sample,Time (s),Channel A (V)\r\n"
                                                 "0,-1e-08,0.5\r\n"
                                                 "1,-5e-09,-1\r\n"
                                                 "2,0,0\r\n"
                                                 "3,5e-09,0.1\r\n"));
  // Volts at the probe tip: channel B on a 1:10 probe reads ten times the code's volts.
  r.SamplingRate = 7;
  std::strcpy(r.Probes[1].Caption, "1:10");
  r.Probes[1].Divider = 10.0f;
  // ProbeChB selects Probes[1] for channel B. Its divider multiplies B's volts by 10, so 0.078125
  // becomes 0.78125 and 10 becomes 100, while channel A is unchanged.
  r.ProbeChB = 1;
  ASSERT_TRUE(Save(r, "a.txt", kFileTextAnalog));
  EXPECT_EQ(FileBytes(Path("a.txt")), QByteArray("Cursor T, CursorX, CursorY, CursorZ (X)\r\n"
                                                 "2, 0, 1, 3\r\n"
                                                 "Sample,Time (s),Channel A (V),Channel B (V)\r\n"
                                                 "0,-2e-06,0.5,0.78125\r\n"
                                                 "1,-1e-06,-1,-0.78125\r\n"
                                                 "2,0,0,100\r\n"
                                                 "3,1e-06,0.1,50\r\n"));
}

TEST_F(Files, TheLogicTextExportHasAColumnPerChannel) {
  TVELK r;
  Prepare(r, TFakeModel::Logic, "Brisk");
  r.BuffLength = 3;
  r.TriggerAt = 1;
  r.SamplingRate = 0; // 200 MHz, 16 channels
  // Bit 0 is Ch 1, the last column. 0x0001 sets Ch 1, 0x8000 sets Ch 16, and 0xFFFF0003 sets Ch 1
  // and Ch 2, with its upper half outside the 16 columns.
  const uint32_t words[] = {0x0001, 0x8000, 0xFFFF0003};
  std::copy(words, words + 3, r.DigitalSamples[0].begin());
  // The logic export writes CursorPos[1] with unset cursors as 0, and its header has no (X).
  r.CursorPos[1][0] = 1;
  r.CursorPos[1][1] = 2;
  ASSERT_TRUE(Save(r, "l.txt", kFileTextDigital));
  EXPECT_EQ(FileBytes(Path("l.txt")),
            QByteArray("Cursor T, CursorX, CursorY, CursorZ\r\n"
                       "1, 2, 0, 0\r\n"
                       "Sample,Time (s),Ch 16,Ch 15,Ch 14,Ch 13,Ch 12,Ch 11,Ch 10,Ch 9,Ch 8,Ch 7,"
                       "Ch 6,Ch 5,Ch 4,Ch 3,Ch 2,Ch 1\r\n"
                       "0,-5e-09,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1\r\n"
                       "1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                       "2,5e-09,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1\r\n"));
  r.ClockSource = 1; // an external clock: every channel of the device
  ASSERT_TRUE(Save(r, "l.txt", kFileTextDigital));
  const QList<QByteArray> lines = FileBytes(Path("l.txt")).split('\n');
  EXPECT_TRUE(lines[2].startsWith("Sample,Time (s),Ch 32,Ch 31,"));
  EXPECT_TRUE(lines[5].startsWith("2,5e-09,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0,"));
}

} // namespace
