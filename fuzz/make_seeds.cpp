// Writes the seed corpora and the dictionaries of the fuzz targets with the
// program itself, for each simulated model:
//
//   - the per-instrument settings file as a first start writes it (defaults),
//   - the settings a user leaves after setting the instrument up (the smallest
//     buffer, a clock, gains and probes, channel names, a bus and an RS-232
//     decoder with state definitions on the bus where the model has a logic
//     part), written by WriteSettings and as a settings-only file by SaveFile,
//   - a project: velkcli loads that settings-only file, captures once in demo
//     mode and saves the .prj with its sample files,
//   - the state-definition file as the program saves it (hexadecimal lines),
//     and the same table in the decimal form a user makes for a *.csv file,
//   - for the protocol decoders, one exchange of each protocol as the
//     emulator's generators make it, with the settings that read it.
//
//   fuzz_seeds FUZZ_FOLDER     (writes FUZZ_FOLDER/corpus/<target>/ and FUZZ_FOLDER/<target>.dict)
//
// The state-definition files are named relative to the folder the files are
// loaded from (the fuzz targets work in their scratch folder).
#include "files.h"
#include "fuzz_common.h"
#include "interop.h"
#include "interpreters.h"
#include "protocols.h"
#include "settings.h"
#include "startup.h"
#include "statedefs.h"
#include "ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class TChooseModel : public TUserInterface {
public:
  explicit TChooseModel(int model) : fModel(model) {}
  void ShowMessage(const QString &text, const QString &, TMessageIcon) override {
    std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(text));
  }
  bool AskOkCancel(const QString &, const QString &, TMessageIcon) override { return true; }
  int SelectDevice(const QString &, const QString &, const QStringList &) override {
    return fModel;
  }

private:
  int fModel;
};

[[noreturn]] void Die(const QString &what) {
  std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(what));
  std::exit(1);
}

QByteArray Read(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) Die(QStringLiteral("cannot read ") + path);
  return f.readAll();
}

QByteArray ReadIfThere(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    Die(QStringLiteral("cannot write ") + path);
}

const std::vector<TStateDef> &StateTable() {
  static const std::vector<TStateDef> defs = [] {
    std::vector<TStateDef> d(5);
    const std::pair<int, const char *> items[] = {
        {0x0, "Reset"}, {0x1, "Fetch"}, {0x2, "Decode"}, {0xA, "Store"}, {0xF, "Halt"}};
    for (size_t i = 0; i < d.size(); ++i) {
      d[i].Value = items[i].first;
      std::strcpy(d[i].Name, items[i].second);
    }
    return d;
  }();
  return defs;
}

// What a user sets up before saving: the smallest buffer, a slower clock, and
// per part a few choices of the windows.
void SetUp(TVELK &r, bool decimalStates) {
  r.BuffLength = 256;
  r.TriggerAt = 64;
  r.SamplingRate = 5;
  r.CaptureDelay = 0;
  if (r.HasAnalog()) {
    r.GainChA = 2;
    r.GainChB = 3;
    r.CouplingChB = 0;
    r.ProbeChB = 1;
    r.EnabledChRA = true;
    r.AnalogThreshold = 20;
    r.FFTWindow = 2;
    r.FFTWinSize = 8;
    std::strcpy(r.Probes[2].Caption, "1:50");
    r.Probes[2].Divider = 50;
  }
  if (r.HasDigital()) {
    const char *names[] = {"D0", "D1", "D2", "D3", "RXD", "CLK"};
    for (int c = 0; c < 6; ++c)
      std::strcpy(r.ChName[c], names[c]);
    r.ChPattern[5] = 1;
    r.TriggerCond = 1;
    r.EdgeCounter = true;
    r.EdgeCounterCh = 5;
    r.EdgeSkip = 3;
    TIntpDef bus;
    std::strcpy(bus.Name, "Nibble");
    bus.Type = kIntpBus;
    bus.Bus.DispMode = kDispHex;
    const int busSlot = CreateInterpreter(r, bus, {0, 1, 2, 3});
    TIntpDef serial;
    std::strcpy(serial.Name, "Console");
    serial.Type = kIntpRS232;
    serial.RS232.BaudRate = 19200;
    serial.RS232.DataBits = 7;
    serial.RS232.Parity = 1;
    serial.RS232.DispMode = kDispAscii;
    if (busSlot < 0 || CreateInterpreter(r, serial, {4}) < 0) Die("no interpreters");
    const QString file =
        decimalStates ? QStringLiteral("states.csv") : QStringLiteral("states.txt");
    if (!LoadStateDefs(r, file)) Die("cannot load " + file);
    r.StateDefIntp = busSlot;
  }
}

// The dictionary entries of a store: its header, root and the tags of its
// sections and entries, in UTF-16 little-endian as they stand in the files.
void AddStoreWords(std::set<QByteArray> &words, const QByteArray &file) {
  QString text;
  for (qsizetype i = 2; i + 1 < file.size(); i += 2)
    text += QChar(static_cast<char16_t>(uint8_t(file[i]) | (uint8_t(file[i + 1]) << 8)));
  auto utf16 = [](const QString &s) {
    QByteArray b;
    for (QChar c : s) {
      b += static_cast<char>(c.unicode() & 0xFF);
      b += static_cast<char>(c.unicode() >> 8);
    }
    return b;
  };
  words.insert(QByteArray("\xFF\xFE", 2));
  words.insert(utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")));
  words.insert(utf16(QStringLiteral(" value = \"")));
  words.insert(utf16(QStringLiteral("\"/>\r\n")));
  for (const char *entity : {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"})
    words.insert(utf16(QString::fromLatin1(entity)));
  static const QRegularExpression tag(QStringLiteral("</?[A-Za-z0-9_]+>?"));
  for (auto m = tag.globalMatch(text); m.hasNext();)
    words.insert(utf16(m.next().captured(0)));
}

void WriteDict(const QString &path, const std::set<QByteArray> &words) {
  QByteArray text = "# Generated by fuzz_seeds from files the program writes.\n";
  int n = 0;
  for (const QByteArray &w : words) {
    text += "w" + QByteArray::number(n++) + "=\"";
    for (char c : w) {
      const auto u = static_cast<uint8_t>(c);
      if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\')
        text += c;
      else
        text += QByteArray("\\x") + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    text += "\"\n";
  }
  Write(path, text);
}

} // namespace

// Seeds of the importers of other software's captures: our own exports of a
// small capture (with a clock and with an external one) and a VCD of the odd
// but valid kinds other writers produce.
static void WriteCaptureSeeds(const QString &out, const QString &corpus) {
  TLogicCapture c;
  c.SampleRate = 1e6;
  c.ChannelCount = 8;
  for (int n = 0; n < 8; ++n)
    c.ChannelNames.push_back("D" + std::to_string(n));
  for (uint32_t i = 0; i < 64; ++i)
    c.Samples.push_back((i * 37u) & 0xFFu);
  auto bytes = [](const std::string &s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
  };
  Write(corpus + "fuzz_vcd/velk.vcd", bytes(VcdText(c)));
  std::vector<uint8_t> zip;
  std::string error;
  if (!SessionBytes(c, zip, &error)) Die(QString::fromStdString(error));
  Write(corpus + "fuzz_session/velk.sr",
        QByteArray(reinterpret_cast<const char *>(zip.data()), static_cast<qsizetype>(zip.size())));
  c.SampleRate = 0;
  Write(corpus + "fuzz_vcd/velk-external.vcd", bytes(VcdText(c)));
  Write(corpus + "fuzz_vcd/odd.vcd",
        "$date today $end\n$timescale 10 ps $end\n$scope module top $end\n"
        "$var wire 1 ! clk $end\n$var reg 4 \" bus [3:0] $end\n$var real 64 # level $end\n"
        "$scope module sub $end\n$var wire 1 ! clk $end\n$upscope $end\n$upscope $end\n"
        "$enddefinitions $end\n$dumpvars\n0!\nbx \"\nr0.5 #\n$end\n#100\n1!\nb1z1 \"\n"
        "#150\n0!\nb10 \"\n#400\n");
  WriteDict(out + QStringLiteral("fuzz_vcd.dict"), {"$var",
                                                    "$end",
                                                    "$timescale",
                                                    "$scope",
                                                    "$upscope",
                                                    "$enddefinitions",
                                                    "$dumpvars",
                                                    "$comment",
                                                    "wire",
                                                    "reg",
                                                    "real",
                                                    "integer",
                                                    "module",
                                                    "1 ns",
                                                    "100 ps",
                                                    "[7:0]",
                                                    "#0",
                                                    "#",
                                                    "b",
                                                    "x",
                                                    "z",
                                                    "exported by Velk;",
                                                    "sample period",
                                                    "external clock"});
  WriteDict(out + QStringLiteral("fuzz_session.dict"),
            {"version", "metadata", "logic-1", "logic-1-1", "logic-1-2", "[device 1]",
             "capturefile", "total probes", "samplerate", "unitsize", "probe1", "MHz", "kHz",
             QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4),
             QByteArray("PK\x05\x06", 4)});
}

// A fuzz_decode input: the 16 bytes that choose decoder, settings, sample
// rate (index into its table) and channels, then the waveform's samples.
QByteArray DecodeSeed(std::array<uint8_t, 16> head, const velkemu::TWaveform &w, double rate) {
  QByteArray out(reinterpret_cast<const char *>(head.data()), 16);
  const double perSample = w.rate / rate;
  for (size_t k = 0;; ++k) {
    const size_t slot = static_cast<size_t>(static_cast<double>(k) * perSample);
    if (slot >= w.wires[0].size()) break;
    uint32_t word = 0;
    for (size_t i = 0; i < w.wires.size(); ++i)
      word |= static_cast<uint32_t>(w.wires[i][slot]) << i;
    out.append(reinterpret_cast<const char *>(&word), 4);
  }
  return out;
}

void WriteDecodeSeeds(const QString &folder) {
  using velkemu::TWaveform;
  std::vector<uint8_t> uart;
  TWaveform line;
  line.rate = 115200;
  line.wires.resize(1);
  line.wires[0].assign(20, 1);
  for (char c : std::string("Seed")) {
    line.wires[0].push_back(0);
    for (int k = 0; k < 8; ++k)
      line.wires[0].push_back(c >> k & 1);
    line.wires[0].push_back(1);
  }
  line.wires[0].insert(line.wires[0].end(), 20, 1);
  // Byte 8 picks the sample rate: 3 is 1 MHz, 6 is 8 MHz.
  Write(folder + "uart", DecodeSeed({0, 0, 3, 0, 3, 0, 0, 0, 3, 0, 31}, line, 1e6));
  Write(folder + "spi", DecodeSeed({1, 0, 1, 2, 3, 0, 4, 0, 3, 0, 31},
                                   velkemu::SpiWaveform(100e3, 0, {0x9F, 0x12}, {0x55, 0xAA}, 4),
                                   1e6));
  Write(folder + "i2c", DecodeSeed({2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 31},
                                   velkemu::I2cWaveform(100e3, 0x50, true, {0x12, 0x34}), 1e6));
  Write(folder + "can", DecodeSeed({3, 0, 3, 0, 25, 0, 0, 0, 6, 0, 31},
                                   velkemu::CanWaveform(1000001, 0x222, false, false, {1, 2, 3}),
                                   8e6));
  Write(folder + "onewire", DecodeSeed({4, 0, 0, 0, 0, 0, 0, 0, 3, 0, 31},
                                       velkemu::OneWireWaveform(false, {0x33, 0x28, 0xFF, 0x4C}),
                                       1e6));
}

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) Die("usage: fuzz_seeds FUZZ_FOLDER");
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
  const QString corpus = out + QStringLiteral("corpus/");
  QTemporaryDir work;
  if (!work.isValid()) Die("no temporary folder");
  // Nothing of the user's is read or written: settings, locks and the
  // installation record stay in the temporary folder.
  qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
  QDir::setCurrent(work.path());
  const QString bin = QStringLiteral(VELK_FUZZ_BIN_DIR) + u'/';

  // The state definitions: saved by the program, and the decimal form of a user's *.csv.
  if (!SaveStateDefs(QStringLiteral("states.txt"), QStringLiteral("Idle"), StateTable()))
    Die("cannot save the state definitions");
  QByteArray csv = "Idle\n";
  for (const TStateDef &d : StateTable())
    csv += QByteArray::number(d.Value) + ',' + d.Name + '\n';
  Write(work.filePath(QStringLiteral("states.csv")), csv);
  std::set<QByteArray> stateWords = {"\n",   "\r\n",  " ",     ",", "0000",
                                     "FFFF", "65535", "65536", "-1"};
  for (const char *name : {"states.txt", "states.csv"})
    Write(corpus + QStringLiteral("fuzz_statedefs/") + QLatin1String(name),
          Read(work.filePath(QLatin1String(name))));
  for (const TStateDef &d : StateTable())
    stateWords.insert(QByteArray(d.Name));
  WriteDict(out + QStringLiteral("fuzz_statedefs.dict"), stateWords);

  std::set<QByteArray> storeWords, projectWords, settingsWords;
  for (int m = 0; m < kFuzzModels; ++m) {
    const QString model = QString::fromLatin1(kSimulatedModels[m]);
    const bool decimalStates = m % 2 == 0;
    const QByteArray states =
        ReadIfThere(work.filePath(decimalStates ? "states.csv" : "states.txt"));
    QByteArray defaults, configured, set;
    bool digital = false;
    {
      TChooseModel ui(m);
      TStartupOptions options;
      options.AppFolder = bin;
      options.ForceSimulation = true;
      options.InstallRecordFolder = work.filePath(QStringLiteral("etc"));
      TStartup startup(&ui, options);
      if (!startup.Init()) Die("demo mode did not start for " + model);
      TVELK &r = *startup.Record();
      digital = r.HasDigital();
      const QString settingsFile = SettingsFileName(r);
      if (!WriteSettings(r)) Die("cannot write the settings");
      defaults = Read(settingsFile);
      SetUp(r, decimalStates);
      r.LastFileKind = kFileSettings;
      r.FileName = work.filePath(model + QStringLiteral(".set"));
      if (!SaveFile(r)) Die("cannot save " + r.FileName);
      set = Read(r.FileName);
      if (!WriteSettings(r)) Die("cannot write the settings");
      configured = Read(settingsFile);
      startup.Shutdown(false);
    }

    // One capture in demo mode with those settings, saved as a project.
    QProcess cli;
    cli.setWorkingDirectory(work.path());
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(bin + QStringLiteral("velkcli"),
              {QStringLiteral("--demo"), model, QStringLiteral("--load"), model + ".set",
               QStringLiteral("--capture"), QStringLiteral("single"), QStringLiteral("--save"),
               model + ".prj"});
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit ||
        cli.exitCode() != 0)
      Die("velkcli could not save the project of " + model);
    const QByteArray prj = Read(work.filePath(model + ".prj"));
    const QByteArray dtd = ReadIfThere(work.filePath(model + ".dtd"));
    const QByteArray dta = ReadIfThere(work.filePath(model + ".dta"));
    const QByteArray dtb = ReadIfThere(work.filePath(model + ".dtb"));

    const QString lower = model.toLower();
    Write(corpus + "fuzz_myini/" + lower + "-defaults.ini", defaults);
    Write(corpus + "fuzz_myini/" + lower + ".ini", configured);
    Write(corpus + "fuzz_myini/" + lower + ".set", set);
    Write(corpus + "fuzz_myini/" + lower + ".prj", prj);
    const QByteArray iniName = (model + QStringLiteral("Demo.ini")).toLatin1();
    Write(corpus + "fuzz_settings/" + lower + "-defaults", FuzzJoinFiles({iniName, defaults}));
    Write(corpus + "fuzz_settings/" + lower,
          FuzzJoinFiles(digital ? std::vector<QByteArray>{iniName, configured, states}
                                : std::vector<QByteArray>{iniName, configured}));
    Write(corpus + "fuzz_project/" + lower + "-prj",
          FuzzJoinFiles(digital ? std::vector<QByteArray>{prj, dtd, dta, dtb, states}
                                : std::vector<QByteArray>{prj, dtd, dta, dtb}));
    Write(corpus + "fuzz_project/" + lower + "-set",
          FuzzJoinFiles(digital ? std::vector<QByteArray>{set, {}, {}, {}, states}
                                : std::vector<QByteArray>{set}));
    for (const QByteArray &f : {defaults, configured, set, prj}) {
      AddStoreWords(storeWords, f);
      AddStoreWords(projectWords, f);
      AddStoreWords(settingsWords, f);
    }
    settingsWords.insert(iniName);
  }
  projectWords.insert(kFuzzFileMark);
  settingsWords.insert(kFuzzFileMark);
  for (const char *name : {"states.txt", "states.csv"}) {
    projectWords.insert(QByteArray(name));
    settingsWords.insert(QByteArray(name));
  }
  WriteDecodeSeeds(corpus + QStringLiteral("fuzz_decode/"));
  WriteDict(out + QStringLiteral("fuzz_myini.dict"), storeWords);
  WriteDict(out + QStringLiteral("fuzz_project.dict"), projectWords);
  WriteDict(out + QStringLiteral("fuzz_settings.dict"), settingsWords);
  WriteCaptureSeeds(out, corpus);
  return 0;
}
