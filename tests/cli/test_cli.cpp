// velkcli end to end: the program as a user runs it, against the emulator and
// in simulated mode, with a private settings and runtime folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <sys/stat.h>

namespace {

// The frequency a "--measure" line reports, in Hz (0 when the line is missing).
double MeasuredHz(const QString &out, const QString &channel) {
  for (const QString &line : out.split('\n')) {
    if (!line.startsWith(channel + " Freq ")) continue;
    // The value is what follows "<channel> Freq ", six characters after the channel name. A kHz or
    // MHz suffix is chopped as three characters and sets the scale; anything else is taken to end
    // in a two-character "Hz". For example, "A Freq 1.000kHz" gives "1.000", times 1e3, so 1000.
    // Only the first matching line counts, and a value that does not parse gives 0, the same as a
    // missing line.
    QString value = line.mid(channel.size() + 6);
    double scale = value.endsWith("kHz") ? 1e3 : value.endsWith("MHz") ? 1e6 : 1;
    value.chop(value.endsWith("kHz") || value.endsWith("MHz") ? 3 : 2);
    return value.toDouble() * scale;
  }
  return 0;
}

// The outcome of one run of the program: its exit status and its standard output and error, each
// decoded from the local 8-bit encoding. A run that outlives its 30-second limit comes back as
// exit status -1 with "timed out" as its error text, so every exit-status check fails and prints
// that text.
struct TRun {
  int exitCode;
  QString out, err;
};

// Each test gets a fresh temporary folder as its home, so settings, the runtime folder and the
// installation record never carry over from one test or run to the next.
class CliTest : public ::testing::Test {
protected:
  // The "run" folder is made up front because Run points XDG_RUNTIME_DIR at it; the data and etc
  // folders are left for the program to create.
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.filePath("run"));
  }
  // Starts from the caller's environment and overrides only what would let the program see the
  // user's files or real hardware. The call blocks until the program exits or 30 seconds pass.
  TRun Run(const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // The installation record stays in the test's folder, never in /etc.
    env.insert("VELK_INSTALL_RECORD_DIR", home.filePath("etc"));
    // Removed so that a value set where the tests run cannot reach the program; emulated
    // instruments come only from the test's own arguments or extraEnv.
    env.remove("VELK_EMULATE");
    // No instrument unless the test emulates one.
    env.insert("VELK_D2XX_LIBRARY", home.filePath("no-driver.so"));
    // Applied last, so an entry here replaces any variable set above with the same name.
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
      env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELK_TEST_CLI), args);
    if (!p.waitForFinished(30000)) return {-1, {}, "timed out"};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  // The command line through the shell, for arguments that are bytes rather
  // than text (VELKCLI names the program).
  TRun Shell(const QString &script) {
    // Unlike Run, only the data and runtime folders are redirected and extraEnv is not applied.
    // The script reaches the program through $VELKCLI and the test's folder through $HOME_DIR,
    // which lets it build file names from raw bytes with printf.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("VELKCLI", QStringLiteral(VELK_TEST_CLI));
    env.insert("HOME_DIR", home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!p.waitForFinished(30000)) return {-1, {}, "timed out"};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  // An absolute path inside the test's temporary folder; the file need not exist.
  QString File(const QString &name) const { return home.filePath(name); }
  // More variables for Run (the emulator's signals).
  QMap<QString, QString> extraEnv;
  // A settings file (UTF-16 store) with the given sections, as the application writes them.
  void WriteStore(const QString &name, const QString &body) {
    // The root element wraps the given sections, and CRLF line ends are used as in the store files
    // the program writes.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Project>\r\n") +
                   body + QStringLiteral("</Project>");
    QFile f(File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The FF FE byte-order mark comes first, then the UTF-16 code units in the host's byte order,
    // which matches that mark on little-endian machines. The length is size() times two because a
    // QString's size counts UTF-16 units.
    f.write("\xFF\xFE", 2);
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  }
  QTemporaryDir home;
};

// Each option must appear in the help followed by a space, so a name that is only a prefix of
// another does not count.
TEST_F(CliTest, VersionHelpAndOptionForms) {
  TRun r = Run({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, QStringLiteral("velkcli " VELK_TEST_VERSION "\n"));
  r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char *option :
       {"--emulate", "--device", "--demo", "--load", "--autoset", "--capture", "--digital",
        "--measure", "--decode", "--edges", "--search", "--spectrum", "--dft", "--save",
        "--save-settings", "--version", "--protocol"})
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(option) + ' ')) << option;
  // The options of every protocol decoder.
  for (const char *kind : {"uart:ch=N,baud=N|auto", "spi:clk=N", "i2c:scl=N,sda=N",
                           "can:ch=N,bitrate=N", "onewire:ch=N"})
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(kind))) << kind;
  // simplified() folds line breaks and runs of spaces into one space, so the phrase still matches
  // when the help wraps it across lines.
  EXPECT_TRUE(r.out.simplified().contains("the digital trigger for --capture"))
      << "--digital says it picks the trigger too";
  // --option=value and the two-value options in either form.
  r = Run({"--demo=Cobalt", "--capture=repeat,2", "--measure", "--spectrum=" + File("s.csv"),
           "--dft=0,1023"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(File("s.csv")));
  // The same run with every value as a separate argument, including both halves of the two-value
  // options, plus a command word at the end.
  r = Run({"--demo", "Cobalt", "--capture", "auto", "2", "--spectrum", File("t.csv"), "--dft", "0",
           "1023", "info"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Device: Cobalt (demo)"));
}

// Every case is refused as a bad command line: exit status 2, with the given words somewhere in
// the error text.
TEST_F(CliTest, AbsurdCommandLinesAreRefusedWithAReason) {
  struct {
    QStringList args;
    const char *reason;
  } cases[] = {
      {{"--dft", "0", "10", "--demo", "Dorian", "--capture", "single"},
       "--dft applies to --spectrum"},
      {{"--demo", "Dorian", "--capture", "single", "--spectrum", "x.csv", "--dft", "20", "10"},
       "FROM lies after TO"},
      {{"--demo", "Dorian", "--autoset"}, "--autoset needs an instrument"},
      {{"--demo", "Dorian", "--device", "1", "info"}, "not both"},
      {{"--demo", "Dorian", "--measure"}, "--measure needs samples"},
      {{"--demo", "Brisk", "--decode"}, "--decode needs samples"},
      {{"--demo", "Brisk", "--edges"}, "--edges needs samples"},
      {{"--demo", "Brisk", "--search", "1X"}, "--search needs samples"},
      {{"--demo", "Dorian", "--spectrum", "x.csv"}, "--spectrum needs samples"},
      {{"--demo", "Dorian", "--digital", "info"}, "--digital applies to --capture and --save"},
      {{"--demo", "Dorian", "--capture", "repeat"}, "need a number of captures"},
      {{"--demo", "Dorian", "--capture", "repeat", "0"}, "need a number of captures"},
      {{"--demo", "Dorian", "--save", "x.doc"}, "--save takes"},
      {{"--demo", "Dorian", "--frobnicate"}, "frobnicate"},
      {{"--demo"}, "demo"},
      {{"list", "--capture", "single"}, "list takes no --capture"},
      {{"list", "info"}, "one command at a time"},
      {{"dance"}, "unknown command dance"},
  };
  // The args are joined into the failure message, so a failing case can be told apart from the
  // others.
  for (auto &c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.reason))
        << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
  }
}

TEST_F(CliTest, ListShowsTheAttachedInstruments) {
  TRun r = Run({"--emulate", "Dorian,Serial Cable,Brisk,Fenwick", "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The format is index, tab, model code, tab, name. "Serial Cable" is not listed and the indices
  // stay contiguous, so Fenwick, the fourth device given, is index 2 with code 6.
  EXPECT_EQ(r.out, "0\t4\tDorian\n1\t2\tBrisk\n2\t6\tFenwick\n");
  // With no emulation and the driver library pointing at a missing file, the list is empty and the
  // run still succeeds.
  r = Run({"list"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, InfoOfAnEmulatedScope) {
  TRun r = Run({"--emulate", "Dorian", "info"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Device: Dorian\n")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("Model code: 4\n"));
  EXPECT_TRUE(r.out.contains("Buffer capacity: 131072\n"));
  // A started instrument records where the program lives: in the folder the
  // environment names, not in /etc.
  EXPECT_TRUE(QFile::exists(home.filePath("etc/VELK.conf")));
  EXPECT_TRUE(r.out.contains("Features: 0x01 (analog)\n"));
  EXPECT_TRUE(r.out.contains("Clocks: 200MHz, 100MHz, 50MHz, 20MHz, 10MHz, 5MHz, 2MHz, 1MHz, "
                             "500kHz, 200kHz, 100kHz, 50kHz, 20kHz, 10kHz, 5kHz, 2kHz, 1kHz, "
                             "500Hz, 200Hz\n"));
  EXPECT_TRUE(r.out.contains("Gains: 5V/div, 2V/div, 1V/div, 500mV/div, 200mV/div, 100mV/div, "
                             "50mV/div, 20mV/div\n"))
      << r.out.toStdString();
}

TEST_F(CliTest, InfoPicksTheInstrumentAndSimulates) {
  // --device counts from 0 among the listed instruments, so 1 picks Brisk, the second one.
  TRun r = Run({"--emulate", "Dorian,Brisk", "--device", "1", "info"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Device: Brisk\n"));
  EXPECT_TRUE(r.out.contains("Buffer capacity: 524288\n"));
  EXPECT_TRUE(r.out.contains("Digital channels: 32\n"));

  r = Run({"--demo", "Dorian-12", "info"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Device: Dorian-12 (demo)\n"));
  EXPECT_TRUE(r.out.contains("Buffer capacity: 131072\n"));
  EXPECT_TRUE(r.out.contains("Clocks: 100MHz,"));

  // An unknown demo model is a command-line refusal (status 2), not a failed run.
  r = Run({"--demo", "Zeppelin", "info"});
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliTest, EveryFileKindSavesAndTheSettingKindsLoadBack) {
  struct {
    QStringList args;
    QStringList files;
  } cases[] = {
      {{"--demo", "Cobalt", "--save", File("p.prj")}, {"p.prj", "p.dtd", "p.dta", "p.dtb"}},
      {{"--demo", "Cobalt", "--save", File("s.set")}, {"s.set"}},
      {{"--demo", "Cobalt", "--save", File("a.bin")}, {"aA.bin", "aB.bin"}},
      {{"--demo", "Cobalt", "--save", File("a.txt")}, {"a.txt"}},
      {{"--demo", "Cobalt", "--save", File("d.bin"), "--digital"}, {"d.bin"}},
      {{"--demo", "Brisk", "--save", File("l.txt")}, {"l.txt"}},
  };
  for (auto &c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString() << r.err.toStdString();
    for (const QString &f : c.files)
      EXPECT_TRUE(QFile::exists(File(f))) << f.toStdString();
  }
  // 131072 samples at 4 bytes each: one 32-bit word per sample of Cobalt's buffer.
  EXPECT_EQ(QFile(File("d.bin")).size(), 131072 * 4) << "one word per sample";
  TRun r = Run({"--demo", "Cobalt", "--load", File("p.prj")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // A settings file that is loaded and saved again must come out byte for byte the same.
  r = Run({"--demo", "Cobalt", "--load", File("s.set"), "--save", File("again.set")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QFile first(File("s.set")), second(File("again.set"));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), second.readAll()) << "a loaded settings file saves unchanged";
}

// A settings file saved by one model is refused by another, and the message names the model
// recorded in the file.
TEST_F(CliTest, ForeignAndBrokenFilesAreRefused) {
  ASSERT_EQ(Run({"--demo", "Brisk", "--save", File("b.set")}).exitCode, 0);
  TRun r = Run({"--demo", "Dorian", "--load", File("b.set")});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("Incorrect file.\nFile saved for 'Brisk' device."))
      << r.err.toStdString();

  // Text with the right extension but none of the store format must fail to load.
  QFile junk(File("junk.prj"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a project");
  junk.close();
  r = Run({"--demo", "Dorian", "--load", File("junk.prj")});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("Could not open file.")) << r.err.toStdString();

  // An unsupported extension is refused as a command-line error (status 2) before anything is
  // written.
  r = Run({"--demo", "Dorian", "--save", File("x.doc")});
  EXPECT_EQ(r.exitCode, 2);
}

// A command that only reads the instrument must not create the settings file; --save-settings
// writes it under XDG_DATA_HOME as <model>Demo.ini.
TEST_F(CliTest, SettingsAreSharedAndWrittenOnlyWhenAsked) {
  ASSERT_EQ(Run({"--demo", "Dorian", "info"}).exitCode, 0);
  EXPECT_FALSE(QFile::exists(home.filePath("data/TORVASK/VELK/DorianDemo.ini")));
  ASSERT_EQ(Run({"--demo", "Dorian", "info", "--save-settings"}).exitCode, 0);
  EXPECT_TRUE(QFile::exists(home.filePath("data/TORVASK/VELK/DorianDemo.ini")));
}

// Only one instrument is emulated, so index 3 does not exist.
TEST_F(CliTest, MissingInstrumentIsAClearFailure) {
  TRun r = Run({"--emulate", "Dorian", "--device", "3", "info"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("there is no instrument 3")) << r.err.toStdString();
  // With neither emulation nor a demo model, Run's missing driver library leaves nothing attached.
  r = Run({"info"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("no instrument attached")) << r.err.toStdString();
}

// Progress messages go to standard error and results to standard output; the checks read each from
// its own stream.
TEST_F(CliTest, CaptureAndMeasureAnEmulatedScope) {
  TRun r = Run({"--emulate", "Dorian", "--capture", "single", "--measure", "--spectrum",
                File("spectrum.csv")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Waiting for analog trigger...")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Capture stopped."));
  // The emulated scope's channel A signal must measure 1 kHz within 5 Hz.
  EXPECT_NEAR(MeasuredHz(r.out, "A"), 1000, 5) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("A Period ")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("A Pk-Pk "));
  QFile csv(File("spectrum.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_TRUE(csv.readLine().startsWith("Bin,Frequency (Hz),Magnitude A,Phase A (deg)"));
}

// "repeat" and "auto" take a count; an unknown capture mode is a command-line refusal.
TEST_F(CliTest, RepeatedAndAutoCapturesInDemoMode) {
  TRun r = Run({"--demo", "Cobalt", "--capture", "repeat", "3", "--measure"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("A RMS "));
  r = Run({"--demo", "Cobalt", "--capture", "auto", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  r = Run({"--demo", "Cobalt", "--capture", "sometimes"});
  EXPECT_EQ(r.exitCode, 2);
}

// Writes a settings store by hand for the Brisk analyzer, loads it into the emulated instrument,
// captures once and checks the decoder's text, the edge counts and the search output.
TEST_F(CliTest, DecodesTheSerialTextOfTheEmulatedAnalyzer) {
  // A settings file with an RS-232 decoder on channel 9 (D8, which carries
  // text at 9600 baud), the edge counter on channel 10 and a 1 MHz clock.
  QString digital;
  // Builds one ChConfig word for each of 40 channels: n < 8 gives 0x1400 + n, n = 8 and 9 take
  // their own words, n = 10..32 go on from 0x1409 (0x1400 + n - 1), and n = 33..39 are 0.
  for (int n = 0; n < 40; ++n) {
    uint32_t word = n < 8    ? 0x1400 + n
                    : n == 8 ? 0x1820
                    : n == 9 ? 0x1C08
                    : n < 33 ? 0x1400 + n - 1
                             : 0;
    // arg(word, 0, 16) writes the word in hexadecimal without a prefix, e.g. 0x1820 as "1820".
    digital += QStringLiteral(" <ChConfig%1 value = \"%2\"/>\r\n").arg(n).arg(word, 0, 16);
  }
  WriteStore("serial.set",
             "<Device>\r\n <Signature value = \"Brisk\"/>\r\n</Device>\r\n"
             "<File>\r\n <Type value = \"1\"/>\r\n</File>\r\n"
             "<General>\r\n <SamplingRate value = \"7\"/>\r\n <BuffLength value = \"20000\"/>\r\n"
             "</General>\r\n<Digital>\r\n" +
                 digital +
                 " <EdgeConter value = \"1\"/>\r\n <EdgeCounterCh value = \"9\"/>\r\n"
                 "</Digital>\r\n<Interpreters>\r\n <Intp0Name value = \"Serial\"/>\r\n"
                 " <Intp0Type value = \"1\"/>\r\n <Intp0BaudRate value = \"2580\"/>\r\n"
                 "</Interpreters>\r\n");
  // --search takes a pattern of 0, 1 and X over the channels; its result is checked below.
  TRun r = Run({"--emulate", "Brisk", "--load", File("serial.set"), "--capture", "single",
                "--decode", "--edges", "--search", "1XXXXXXXX1"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QString text;
  // Each decoder line is "Serial", first sample, last sample and more fields. Only four-field
  // lines add a character, from the hexadecimal value; longer lines are only checked for first <=
  // last.
  for (const QString &line : r.out.split('\n'))
    if (line.startsWith("Serial\t")) {
      QStringList f = line.split('\t');
      ASSERT_GE(f.size(), 4);
      EXPECT_LE(f[1].toInt(), f[2].toInt());
      if (f.size() == 4) text += QChar(f[3].toInt(nullptr, 16));
    }
  EXPECT_TRUE(text.contains("Hello from Velk")) << text.toStdString() << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("Edges (asynchronous): ")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("Edges (synchronous): "));
  // The search prints the sample it found as a bare number, so any output line that parses wholly
  // as an integer counts as that result.
  QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  bool searched = false;
  for (const QString &line : lines) {
    bool number = false;
    line.toLongLong(&number);
    searched |= number;
  }
  EXPECT_TRUE(searched) << "the search printed the sample it found";
}

TEST_F(CliTest, AutosetOnTheEmulatedScopeEndsInACapture) {
  TRun r = Run({"--emulate", "Dorian", "--autoset", "--measure"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Autoset in progress... ")) << r.err.toStdString();
  EXPECT_NEAR(MeasuredHz(r.out, "A"), 1000, 5) << r.out.toStdString();
}

// Unlike the refusals above, these command lines are valid but ask for results the instrument or
// its settings cannot give, so they fail with status 1.
TEST_F(CliTest, ResultsThatCannotBeProducedAreFailures) {
  ASSERT_EQ(Run({"--demo", "Dorian", "--save", File("s.set")}).exitCode, 0);
  struct {
    QStringList args;
    const char *reason;
  } cases[] = {
      {{"--demo", "Dorian", "--capture", "single", "--edges"}, "no edge counter"},
      {{"--demo", "Brisk", "--capture", "single", "--edges"}, "the edge counter is off"},
      {{"--demo", "Brisk", "--capture", "single", "--measure"}, "no analog channels"},
      {{"--demo", "Brisk", "--capture", "single", "--spectrum", File("x.csv")},
       "no analog channels"},
      {{"--demo", "Dorian", "--capture", "single", "--search", "1X"}, "no logic channels"},
      {{"--demo", "Dorian", "--capture", "single", "--decode"}, "no logic channels"},
      {{"--demo", "Brisk", "--capture", "single", "--decode"}, "no interpreter is defined"},
      {{"--demo", "Dorian", "--load", File("s.set"), "--measure"}, "settings only"},
  };
  // The reason must appear on standard error for each case, and the loop keeps going after a
  // failing case so every one is reported.
  for (auto &c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.reason))
        << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
  }
  // The refused --spectrum runs must not leave a half-written file behind.
  EXPECT_FALSE(QFile::exists(File("x.csv")));
}

// Autoset must hand its settings on to both multi-capture modes, so channel A still measures 1
// kHz.
TEST_F(CliTest, AutosetFollowedByRepeatedAndAutoCaptures) {
  for (const char *mode : {"repeat", "auto"}) {
    TRun r = Run({"--emulate", "Dorian", "--autoset", "--capture", mode, "2", "--measure"});
    EXPECT_EQ(r.exitCode, 0) << mode << ": " << r.err.toStdString();
    EXPECT_NEAR(MeasuredHz(r.out, "A"), 1000, 5) << mode << ": " << r.out.toStdString();
  }
}

// With nothing attached, the list still succeeds but explains itself on standard error.
TEST_F(CliTest, ListSaysWhenNothingOrTooMuchIsAttached) {
  TRun r = Run({"list"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("no instrument attached")) << r.err.toStdString();
  r = Run({"--emulate", "Dorian,Brisk,Dorian,Brisk,Dorian,Brisk,Dorian,Brisk,Cobalt", "list"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.count('\n'), 8);
  EXPECT_TRUE(r.err.contains("only the first 8 are offered")) << r.err.toStdString();
  // Here the ninth entry is a bridge rather than an instrument, so only eight instruments are seen
  // and the cap warning must not appear.
  r = Run({"--emulate", "Dorian,Brisk,Dorian,Brisk,Dorian,Brisk,Dorian,Brisk,Bridge", "list"});
  EXPECT_FALSE(r.err.contains("only the first 8")) << "a ninth bridge is no instrument";
}

TEST_F(CliTest, FileProblemsNameTheFileAndTheCause) {
  // FIFOs have names but are not regular files, so loading or saving through them must be refused
  // rather than block or replace them.
  ASSERT_EQ(mkfifo(File("fifo.prj").toLocal8Bit().constData(), 0600), 0);
  ASSERT_EQ(mkfifo(File("fifo.csv").toLocal8Bit().constData(), 0600), 0);
  QFile empty(File("empty.set"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // The demo settings file is a folder: the store cannot be written.
  ASSERT_TRUE(QDir().mkpath(home.filePath("data/TORVASK/VELK/CobaltDemo.ini")));
  struct {
    QStringList args;
    QString text;
  } cases[] = {
      {{"--demo", "Dorian", "--load", File("missing.prj")},
       "Could not open file. " + File("missing.prj") + ": No such file or directory"},
      {{"--demo", "Dorian", "--load", File("empty.set")},
       "Could not open file. " + File("empty.set") + ": not a project or settings file"},
      {{"--demo", "Dorian", "--save", File("fifo.prj")},
       "Could not save file. " + File("fifo.prj") + ": not a regular file"},
      {{"--demo", "Dorian", "--capture", "single", "--spectrum", File("fifo.csv")},
       "Could not save data file. " + File("fifo.csv") + ": not a regular file"},
      {{"--demo", "Cobalt", "--save-settings"},
       "Could not save file. " + home.filePath("data/TORVASK/VELK/CobaltDemo.ini") +
           ": not a regular file"},
  };
  // Every case is a failed run (status 1) whose message holds both the file's full path and the
  // cause.
  for (auto &c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    // The message must not name an empty model, as it would if a device name were read from a file
    // that failed to open.
    EXPECT_FALSE(r.err.contains("File saved for ''")) << r.err.toStdString();
  }
  // lstat does not follow links: the refused save must have left the FIFO in place instead of
  // replacing it with a regular file.
  struct stat st {};
  ASSERT_EQ(lstat(File("fifo.prj").toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliTest, FileNamesThatAreNotUtf8SaveAndLoad) {
  // printf turns the octal escapes into the raw bytes 0xE9 and 0xFF, which are not valid UTF-8.
  // The name is built in the shell so those bytes reach the program unchanged. The && chain makes
  // the exit status nonzero if any step fails.
  TRun r = Shell("name=\"$HOME_DIR/$(printf 'caf\\351 \\377')\"; "
                 "\"$VELKCLI\" --demo Dorian --save \"$name.prj\" && "
                 "test -f \"$name.prj\" && test -f \"$name.dta\" && "
                 "\"$VELKCLI\" --demo Dorian --load \"$name.prj\" --measure");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("A RMS ")) << r.out.toStdString();
  // Removes every file with that stem; its result is ignored.
  Shell("rm -f \"$HOME_DIR/$(printf 'caf\\351 \\377')\".*");
}

// The expected messages show that the hexadecimal BuffLength 3E8 is read as 1000, which the
// instrument does not offer, and that a 400-byte channel A file holds 100 four-byte samples.
TEST_F(CliTest, LoadingAProjectSaysWhatItDidToLengthAndSamples) {
  // A project as the original writes it (no stamps, numbers in hexadecimal), with a length the
  // instrument does not offer and a channel A file of 100 samples.
  WriteStore("odd.prj", "<Device>\r\n <Signature value = \"Dorian\"/>\r\n"
                        " <RamSize value = \"20000\"/>\r\n</Device>\r\n"
                        "<File>\r\n <Type value = \"0\"/>\r\n <DataA value = \"1\"/>\r\n</File>\r\n"
                        "<General>\r\n <BuffLength value = \"3E8\"/>\r\n</General>\r\n");
  // 400 zero bytes: the contents do not matter, only that the file is shorter than the buffer.
  QFile dta(File("odd.dta"));
  ASSERT_TRUE(dta.open(QIODevice::WriteOnly));
  dta.write(QByteArray(400, '\0'));
  dta.close();
  TRun r = Run({"--demo", "Dorian", "--load", File("odd.prj")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Length 1000 not offered, 131072 used.")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Data file shorter: 100 of 131072 samples, the rest cleared."))
      << r.err.toStdString();
}

// Raw 32-bit floats are written as channel A's data file, a sine of amplitude 50 with three
// non-finite samples, to check that measurements report over range instead of printing nan or inf.
TEST_F(CliTest, NanAndInfiniteSamplesOfAFileAreOverRange) {
  WriteStore("nan.prj", "<Device>\r\n <Signature value = \"Dorian\"/>\r\n"
                        " <RamSize value = \"20000\"/>\r\n</Device>\r\n"
                        "<File>\r\n <Type value = \"0\"/>\r\n <DataA value = \"1\"/>\r\n</File>\r\n"
                        "<General>\r\n <BuffLength value = \"100\"/>\r\n</General>\r\n");
  std::vector<float> a(256);
  for (size_t i = 0; i < a.size(); ++i)
    a[i] = static_cast<float>(50 * std::sin(i * 0.3));
  // The three non-finite kinds sit at separate positions: quiet NaN, +infinity and -infinity.
  a[10] = std::numeric_limits<float>::quiet_NaN();
  a[20] = std::numeric_limits<float>::infinity();
  a[30] = -std::numeric_limits<float>::infinity();
  QFile dta(File("nan.dta"));
  ASSERT_TRUE(dta.open(QIODevice::WriteOnly));
  dta.write(reinterpret_cast<const char *>(a.data()), 256 * 4);
  dta.close();
  TRun r = Run({"--demo", "Dorian", "--load", File("nan.prj"), "--measure"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("A OVER RANGED!")) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains("nan", Qt::CaseInsensitive)) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains("inf", Qt::CaseInsensitive)) << r.out.toStdString();
}

// Empty when the file cannot be opened, so a comparison with real contents fails instead of
// stopping the test.
QByteArray Contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One emulated capture is saved as a project, converted to VCD, session and raw binary, and the
// VCD and session files must load back to exactly the raw binary's words.
TEST_F(CliTest, EmulatedAnalyzerCaptureRoundTripsThroughVcdAndSession) {
  TRun r = Run({"--emulate", "Brisk", "--capture", "single", "--save", File("cap.prj")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  for (const char *name : {"a.vcd", "a.sr", "original.bin"}) {
    r = Run({"--emulate", "Brisk", "--load", File("cap.prj"), "--save", File(name)});
    ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
  }
  const QByteArray original = Contents(File("original.bin"));
  ASSERT_GE(original.size(), 256 * 4);
  // The emulated signals move on several channels.
  const auto *w = reinterpret_cast<const uint32_t *>(original.constData());
  // XOR of each pair of neighboring words, ORed together, leaves a bit set for every channel that
  // changes at least once.
  uint32_t changed = 0;
  for (qsizetype i = 1; i < original.size() / 4; ++i)
    changed |= w[i] ^ w[i - 1];
  // At least four changing channels, so a round trip that lost or mixed channels shows up as
  // different samples.
  EXPECT_GE(__builtin_popcount(changed), 4);
  for (const char *name : {"a.vcd", "a.sr"}) {
    r = Run({"--emulate", "Brisk", "--load", File(name), "--save", File("back.bin")});
    ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
    // An empty standard error means the import neither cut, resampled nor dropped anything.
    EXPECT_EQ(r.err.trimmed(), QString()) << "nothing adapted: " << r.err.toStdString();
    EXPECT_TRUE(Contents(File("back.bin")) == original) << name << ": not the same samples";
  }
}

TEST_F(CliTest, AnalogCsvParsesBackToTheVoltsOfTheTextExport) {
  ASSERT_EQ(Run({"--demo", "Dorian", "--capture", "single", "--save", File("p.prj")}).exitCode, 0);
  ASSERT_EQ(Run({"--demo", "Dorian", "--load", File("p.prj"), "--save", File("v.txt")}).exitCode,
            0);
  TRun r = Run({"--demo", "Dorian", "--load", File("p.prj"), "--save", File("v.csv")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QList<QByteArray> text = Contents(File("v.txt")).split('\n');
  const QList<QByteArray> csv = Contents(File("v.csv")).split('\n');
  ASSERT_GT(csv.size(), 1000);
  EXPECT_EQ(csv[0], "Time (s),Channel A (V),Channel B (V)");
  // The text export starts with the CSV's header position shifted by two, so CSV line i matches
  // text line i + 2.
  ASSERT_EQ(text.size() - 2, csv.size()); // the text export has two cursor lines more
  double swing = 0;
  // The loop stops one line short because the split after the final newline leaves an empty last
  // element.
  for (qsizetype i = 1; i + 1 < csv.size(); ++i) {
    // The text line has an extra first column, so CSV column k is compared with text column k + 1.
    const QList<QByteArray> c = csv[i].split(','), t = text[i + 2].trimmed().split(',');
    ASSERT_EQ(c.size(), 3);
    ASSERT_EQ(t.size(), 4);
    for (int k = 0; k < 3; ++k) {
      const double a = c[k].toDouble(), b = t[k + 1].toDouble();
      // The tolerance is relative (1e-5 of the text value) plus a tiny absolute term, so exact
      // zeros still compare equal.
      ASSERT_NEAR(a, b, 1e-5 * std::abs(b) + 1e-12) << "line " << i << " column " << k;
    }
    swing = std::max(swing, std::abs(c[1].toDouble()));
  }
  // A largest |channel A| above 10 mV shows the CSV carries volts, not raw codes or only zeros.
  EXPECT_GT(swing, 0.01) << "volts, not codes or nothing";
}

TEST_F(CliTest, ImportsAreAdaptedToTheInstrumentOrRefused) {
  const QString captures = QStringLiteral(VELK_TEST_CAPTURES "/");
  // 3 MHz is no clock of the analyzer: the nearest one is taken.
  QFile odd(File("odd.vcd"));
  ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
  // With a 1 ns timescale the line toggles every 333 ns, giving the 3.003 MHz the expected message
  // reports.
  odd.write("$timescale 1 ns $end $var wire 1 ! slow $end $enddefinitions $end\n"
            "#0 0! #333 1! #666 0! #999 1! #1332 0! #3330");
  odd.close();
  // The zip local-header signature followed by junk: it looks like a session file but cannot be
  // opened as one.
  QFile bad(File("bad.sr"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("PK\x03\x04 truncated");
  bad.close();
  struct {
    const char *Model;
    QString File;
    int Exit;
    const char *Says;
  } cases[] = {
      {"Brisk", captures + "chronovu_la8_spiflash_read16.vcd", 0,
       "Cut to 131072 of 8388607 samples (the buffer's capacity)."},
      {"Brisk", captures + "samsung_syncmaster203b.sr", 0, "13400 samples, held at the last value"},
      {"Brisk", File("odd.vcd"), 0,
       "Clock 3.003MHz of the file resampled to 2MHz, each sample holding"},
      {"Brisk", captures + "vectors-integers.vcd", 0, "553 channels; the first 32 were kept"},
      {"Brisk", File("bad.sr"), 1, "Could not open file. bad.sr: Not a valid session file"},
      {"Brisk", File("missing.vcd"), 1, "Could not open file. missing.vcd: "},
      {"Dorian", captures + "samsung_syncmaster203b.sr", 1,
       "samsung_syncmaster203b.sr: this instrument has no logic channels to import into"},
  };
  // Imports that can be adapted succeed (status 0) and say how they were changed; those that
  // cannot fail with status 1. Every case is saved to the same out.vcd.
  for (auto &c : cases) {
    TRun r = Run({"--demo", c.Model, "--load", c.File, "--save", File("out.vcd")});
    EXPECT_EQ(r.exitCode, c.Exit) << c.File.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.Says)) << c.File.toStdString() << ": " << r.err.toStdString();
  }
  // The names of the session file's probes are the channels' names now.
  TRun r = Run({"--demo", "Brisk", "--load", captures + "samsung_syncmaster203b.sr", "--save",
                File("edid.vcd")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The exported VCD uses the short identifiers ! and " for the first two channels.
  const QByteArray vcd = Contents(File("edid.vcd"));
  EXPECT_TRUE(vcd.contains("$var wire 1 ! scl $end")) << vcd.left(600).toStdString();
  EXPECT_TRUE(vcd.contains("$var wire 1 \" sda $end"));
  EXPECT_TRUE(vcd.contains("sample rate 1000000 Hz"));
}

// The values of one decoder's annotations of one kind of text, from the CSV
// of --protocol (columns: first, last, start, end, decoder, row, value, text, error).
QStringList CsvValues(const QString &out, const QString &decoder, const QString &row,
                      const QString &textStart = QString()) {
  // Fields are split on every comma without quote handling, so a text holding a comma spreads over
  // further fields; only its start and the value before it are used here.
  QStringList values;
  for (const QString &line : out.split('\n')) {
    const QStringList f = line.split(',');
    // The header line also has nine fields, but its decoder column is "decoder", so it never
    // matches.
    if (f.size() < 9 || f[4] != decoder || f[5] != row) continue;
    const QString text = f[7].startsWith('"') ? f[7].mid(1) : f[7]; // quoted: it has a comma
    if (!textStart.isEmpty() && !text.startsWith(textStart)) continue;
    values << f[6];
  }
  return values;
}

// True when run occurs in values as a contiguous block, e.g. {"9F", "1", "2"} inside {"0", "9F",
// "1", "2"}. An empty run always matches.
bool ContainsRun(const QStringList &values, const QStringList &run) {
  for (qsizetype i = 0; i + run.size() <= values.size(); ++i)
    if (values.mid(i, run.size()) == run) return true;
  return false;
}

// The emulator generates each protocol on the named channels, and each decoder must return the
// payload. Values in the CSV are hexadecimal without leading zeros, so the bytes 9F 01 02 read
// back as "9F", "1", "2".
TEST_F(CliTest, ProtocolGeneratorsOfTheEmulatorDecodeBackToTheirPayload) {
  // Channels 0-3 SPI (mode 1), 4-5 I2C, 6 CAN, 7 1-Wire (Read ROM), 30 the
  // default serial text at 115200 baud, read at the emulated analyzer's default clock.
  extraEnv["VELK_EMULATE_SIGNALS"] =
      "D0-D3=spi:1000000:1:9F0102:00C22017, D4-D5=i2c:100000:0x50:W:00FFFFFFFFFFFF00,"
      "D6=can:125000:0x222:0102030405, D7=onewire:standard:3328FF4C0A9116043F";
  // Set together with the signals; this map goes to every Run call in this test until it is
  // cleared below.
  extraEnv["VELK_EMULATE_SPEED"] = "0";
  TRun r = Run({"--emulate", "Brisk", "--capture", "single", "--protocol",
                "spi:clk=0,mosi=1,miso=2,cs=3,mode=1", "--protocol", "i2c:scl=4,sda=5",
                "--protocol=can:ch=6,bitrate=125000", "--protocol", "onewire:ch=7", "--protocol",
                "uart:ch=30,baud=auto,invert=1"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString &out = r.out;
  EXPECT_TRUE(out.startsWith(
      "first sample,last sample,start time,end time,decoder,row,value,text,error\n"));
  // Each check looks for a run of values anywhere in its row, so bytes decoded before or after the
  // payload do not matter.
  EXPECT_TRUE(ContainsRun(CsvValues(out, "spi", "mosi"), {"9F", "1", "2"})) << out.toStdString();
  EXPECT_TRUE(ContainsRun(CsvValues(out, "spi", "miso"), {"0", "C2", "20"}));
  // The fourth argument keeps only annotations whose text starts with "address"; the first such
  // value must be the target address 0x50.
  QStringList i2c = CsvValues(out, "i2c", "events", "address");
  ASSERT_FALSE(i2c.isEmpty()) << out.toStdString();
  EXPECT_EQ(i2c[0], "50");
  EXPECT_TRUE(ContainsRun(CsvValues(out, "i2c", "events", "data"),
                          {"0", "FF", "FF", "FF", "FF", "FF", "FF", "0"}));
  EXPECT_TRUE(CsvValues(out, "can", "frames").contains("222"));
  EXPECT_TRUE(
      ContainsRun(CsvValues(out, "can", "fields"), {"222", "0", "5", "1", "2", "3", "4", "5"}));
  // The ROM code 28 FF 4C 0A 91 16 04 with its CRC 0x3F, family code first on the wire.
  EXPECT_TRUE(CsvValues(out, "onewire", "events", "ROM code").contains("3F0416910A4CFF28"))
      << out.toStdString();
  EXPECT_TRUE(CsvValues(out, "onewire", "errors").isEmpty());
  QString text;
  for (const QString &v : CsvValues(out, "uart", "data"))
    if (const int c = v.toInt(nullptr, 16); c < 0x100) text += QChar(c); // not the rate line
  EXPECT_TRUE(text.contains("0123456789\r\n0123456789")) << text.toStdString();
  EXPECT_EQ(CsvValues(out, "uart", "data", "baud rate"), QStringList{"1C200"}); // 115200
  // Every line has its times (the internal clock gives a time base).
  for (const QString &line : out.split('\n', Qt::SkipEmptyParts).mid(1))
    EXPECT_FALSE(line.split(',')[2].isEmpty()) << line.toStdString();

  // A saved project decodes the same when it is loaded again.
  TRun saved = Run({"--emulate", "Brisk", "--capture", "single", "--save", File("bus.prj"),
                    "--protocol", "can:ch=6,bitrate=125000"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
  // Cleared before the load so that the decoded frames can only come from the saved project, not
  // from fresh signals.
  extraEnv.clear();
  TRun loaded = Run(
      {"--emulate", "Brisk", "--load", File("bus.prj"), "--protocol", "can:ch=6,bitrate=125000"});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
  // The whole CSV must match, times and sample numbers included.
  EXPECT_EQ(loaded.out, saved.out);
  EXPECT_TRUE(CsvValues(loaded.out, "can", "frames").contains("222"));
}

// Decodes the I2C traffic of a capture saved by other analyzer software, and checks it holds a
// complete EDID block.
TEST_F(CliTest, ProtocolsDecodeAnImportedCaptureOfOtherSoftware) {
  // The display's EDID read over I2C, from another analyzer's session file.
  TRun r = Run({"--demo", "Brisk", "--load", VELK_TEST_CAPTURES "/samsung_syncmaster203b.sr",
                "--protocol", "i2c:scl=0,sda=1"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList read = CsvValues(r.out, "i2c", "events", "data read");
  ASSERT_GE(read.size(), 128) << r.out.toStdString();
  // An EDID block starts with the fixed header 00 FF FF FF FF FF FF 00.
  EXPECT_EQ(read.mid(0, 8), (QStringList{"0", "FF", "FF", "FF", "FF", "FF", "FF", "0"}));
  // The 128 bytes of an EDID block sum to 0 modulo 256, so a single wrongly decoded byte makes
  // this check fail.
  int sum = 0;
  for (const QString &v : read.mid(0, 128))
    sum += v.toInt(nullptr, 16);
  EXPECT_EQ(sum % 256, 0);
  EXPECT_TRUE(CsvValues(r.out, "i2c", "errors").isEmpty()) << r.out.toStdString();
}

// A malformed --protocol is refused as a command-line error that names the faulty option or
// decoder, before anything is captured.
TEST_F(CliTest, BadProtocolOptionsAreRefusedNamingTheOption) {
  struct {
    QStringList args;
    const char *expected;
  } cases[] = {
      {{"--demo", "Brisk", "--capture", "single", "--protocol", "i2c:scl=0,sda=0"}, "'sda'"},
      {{"--demo", "Brisk", "--capture", "single", "--protocol", "uart:ch=1,baud=x"}, "'baud'"},
      {{"--demo", "Brisk", "--capture", "single", "--protocol", "can:ch=1"}, "'bitrate'"},
      {{"--demo", "Brisk", "--capture", "single", "--protocol", "jtag:tck=1"}, "'jtag'"},
      {{"--demo", "Brisk", "--protocol", "i2c:scl=0,sda=1"}, "--protocol needs samples"},
  };
  // Nothing may reach standard output, not even the CSV header.
  for (const auto &c : cases) {
    TRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
  // A channel the clock does not sample: the decoder cannot run, and the exit
  // status says that not everything asked for was done.
  TRun r =
      Run({"--emulate", "Cobalt", "--capture", "single", "--digital", "--protocol", "uart:ch=20"});
  // A channel the digital capture does not include is a failed run (status 1) rather than a
  // refused command line, since the options themselves are valid.
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("--protocol uart: channel 20 is not in the capture"))
      << r.err.toStdString();
}

} // namespace
