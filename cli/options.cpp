/*
 * Turns the tool's argument list into a checked TOptions record. JoinTwoValueOptions first folds
 * the two-word forms of --capture and --dft into single NAME=A,B arguments, so the Qt parser can
 * read them with its one value per option. TCommandLine's constructor registers every row of
 * kOptions. Parse runs the parser, answers --help and --version itself, and then calls Check,
 * which fills fOptions and its analysis part and refuses contradictory or incomplete combinations.
 * Parse returns the exit status when the program should stop, or -1 when it should go on with the
 * filled options.
 */
#include "options.h"

#include "decode.h"
#include "startup.h"

#include <cstdio>

namespace {

// Head of the help text only: the constructor appends the decoder option help after it, so its
// last line is not the end of the --help output.
const char kDescription[] =
    "The acquisition core on the command line: list the attached instruments, or open one\n"
    "(or simulate a model), load and save files, capture and print what the windows would\n"
    "show.\n"
    "\n"
    "  velkcli [--emulate MODEL[,MODEL...]] list [--verbose]\n"
    "  velkcli [--emulate MODEL[,MODEL...]] [--device N | --demo MODEL] [--load FILE]\n"
    "          [--autoset] [--capture single|repeat N|auto N] [--digital] [--measure]\n"
    "          [--decode] [--edges] [--search PATTERN] [--spectrum FILE.csv [--dft FROM TO]]\n"
    "          [--protocol KIND:OPTION=VALUE,...]...\n"
    "          [--save FILE] [--save-settings] [info]\n"
    "\n"
    "MODEL: Ardent, Brisk, Cobalt, Dorian, Dorian-12 (--emulate also takes Fenwick).\n"
    "Options take their value as the next argument or after '=' (--device=1,\n"
    "--capture=repeat,3, --dft=0,1023). Status texts go to standard error, results to\n"
    "standard output; the exit status is 0 only when everything asked for was done\n"
    "(1: it could not be done, 2: the command line was refused).";

// One row of the option table. The constructor turns each row into a QCommandLineOption and gives
// it a value only when valueName is set.
struct TOptionDef {
  const char *name;
  const char *description;
  const char *valueName; // nullptr: a switch
};

// Names are given without dashes. Check looks options up by these same strings, so renaming a row
// means renaming its set() and value() calls too. Help lists the options in the order they are
// added here.
const TOptionDef kOptions[] = {
    {"emulate",
     "Emulate these instruments (USB descriptions, comma-separated) instead of the attached "
     "ones.",
     "MODEL[,MODEL...]"},
    {"device", "Open instrument N of the list (0, the first, by default).", "N"},
    {"demo", "Simulate a model (demo mode) even when instruments are attached.", "MODEL"},
    {"load",
     "Open a project (.prj) or settings (.set) file before anything else, or import a logic "
     "capture of other analyzer software (.vcd, .sr).",
     "FILE"},
    {"autoset", "Run autoset on the instrument; it ends with a single capture (not in demo mode).",
     nullptr},
    {"capture",
     "Capture once (single), N times back to back (repeat N) or N times with the trigger forced "
     "after one buffer time (auto N).",
     "single|repeat N|auto N"},
    {"digital",
     "On the scope-and-logic model: the digital trigger for --capture (the logic window's "
     "button) and the logic samples for a .bin or .txt export of --save.",
     nullptr},
    {"measure", "Print the measurements of channels A and B.", nullptr},
    {"decode", "Print the values of the interpreters.", nullptr},
    {"edges", "Print the edge counts (the edge counter must be on).", nullptr},
    {"protocol",
     "Decode a protocol over the logic samples and print one CSV line per annotation: first "
     "sample, last sample, start time, end time (s), decoder, row, value (hex), text, error. "
     "Repeatable. KIND is uart, spi, i2c, can or onewire, channels by number, e.g. "
     "i2c:scl=0,sda=1 or uart:ch=8,baud=auto (the options of each kind are listed above).",
     "KIND:OPTION=VALUE,..."},
    {"search",
     "Print the first sample that matches the pattern: 0, 1 or X per channel, channel 1 first "
     "(instruments with logic channels).",
     "PATTERN"},
    {"spectrum", "Write the spectrum of the analog samples as CSV.", "FILE.csv"},
    {"dft", "With --spectrum: a DFT of the samples FROM to TO.", "FROM TO"},
    {"save",
     "Save a project (.prj with .dtd/.dta/.dtb), settings (.set), binary (.bin) or text (.txt) "
     "export, or for other analyzer software the logic capture as VCD (.vcd) or session file "
     "(.sr) or the analog channels as CSV in volts (.csv).",
     "FILE"},
    {"save-settings", "Write the instrument's settings file at the end.", nullptr},
    {"verbose",
     "With list: every FTDI device on the USB too, with bus and address, vendor and product id, "
     "description and why it is or is not offered.",
     nullptr},
};

// Options that only make sense with an open instrument.
const char *const kSessionOptions[] = {
    "device", "demo",   "load",     "autoset", "capture", "digital",       "measure", "decode",
    "edges",  "search", "spectrum", "dft",     "save",    "save-settings", "protocol"};

// True when s parses as a whole int, zero and negatives included. JoinTwoValueOptions uses it only
// to decide whether the next argument is the count of repeat or auto; Check refuses counts below 1
// later.
bool IsCount(const QString &s) {
  bool ok = false;
  s.toInt(&ok);
  return ok;
}

} // namespace

// Rewrites the arguments so that each --capture and --dft carries all its values in one NAME=VALUE
// argument, joined by a comma, and copies every other argument as is. For example, --capture
// repeat 3 becomes --capture=repeat,3 and --dft 0 1023 becomes --dft=0,1023, while --capture
// single becomes --capture=single.
QStringList JoinTwoValueOptions(const QStringList &arguments) {
  QStringList out;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString &a = arguments[i];
    // The parser treats everything after -- as positional, so that rest is copied untouched.
    if (a == QStringLiteral("--")) {
      out += arguments.mid(i);
      break;
    }
    const bool capture =
        a == QStringLiteral("--capture") || a.startsWith(QStringLiteral("--capture="));
    const bool dft = a == QStringLiteral("--dft") || a.startsWith(QStringLiteral("--dft="));
    if (!capture && !dft) {
      out << a;
      continue;
    }
    const QString name = capture ? QStringLiteral("--capture") : QStringLiteral("--dft");
    QString value;
    // The value came attached, as in --capture=auto or --capture=auto,5. A second value may still
    // follow as the next argument.
    if (a.contains(u'=')) {
      value = a.mid(a.indexOf(u'=') + 1);
    } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QStringLiteral("--"))) {
      // The next argument becomes the value unless it starts with --, in which case the else
      // branch keeps the option bare.
      value = arguments[++i];
    } else {
      out << a; // the parser says that the value is missing
      continue;
    }
    // The second value follows as its own argument unless it came with the first.
    const bool wantsSecond = !value.contains(u',') && (dft || value == QStringLiteral("repeat") ||
                                                       value == QStringLiteral("auto"));
    // For --dft any next argument is taken as TO, even an option; Check then refuses it as a
    // number. For --capture the next argument is taken only when it is a count, so in --capture
    // repeat info, info stays the command and Check reports the missing number.
    if (wantsSecond && i + 1 < arguments.size() && (dft || IsCount(arguments[i + 1])))
      value += u',' + arguments[++i];
    out << name + u'=' + value;
  }
  return out;
}

// The command positional is only described here, not enforced; Check refuses anything other than
// list or info.
TCommandLine::TCommandLine() {
  fParser.setApplicationDescription(
      QString::fromLatin1(kDescription) +
      QStringLiteral("\n\n--protocol KIND:OPTION=VALUE,... takes:\n") +
      QString::fromLatin1(velkdecode::DecoderOptionsHelp()));
  // Help and version are plain options, so Parse prints them and returns 0 itself.
  fParser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Show this text.")));
  fParser.addOption(QCommandLineOption(QStringLiteral("version"),
                                       QStringLiteral("Show the version of velkcli.")));
  for (const TOptionDef &d : kOptions) {
    QCommandLineOption option(QString::fromLatin1(d.name), QString::fromLatin1(d.description));
    if (d.valueName) option.setValueName(QString::fromLatin1(d.valueName));
    fParser.addOption(option);
  }
  fParser.addPositionalArgument(
      QStringLiteral("command"),
      QStringLiteral("list: the attached instruments (index, model code, description); "
                     "info: what the open instrument is and offers."),
      QStringLiteral("[list|info]"));
}

QString TCommandLine::Usage() const {
  return fParser.helpText();
}

// Writes the message on standard error with the tool's prefix and a pointer to --help. It returns
// 2, the status for a refused command line, so callers can return its result directly.
int TCommandLine::Problem(const QString &text) const {
  std::fprintf(stderr, "velkcli: %s\nRun 'velkcli --help' for the options.\n",
               text.toLocal8Bit().constData());
  return 2;
}

// Returns -1 when the program should go on, 0 after help or version, and 2 after a parse error or
// a failed Check. Help is tested before version, and both skip Check, so --help with an otherwise
// invalid combination still prints help and succeeds.
int TCommandLine::Parse(const QStringList &arguments) {
  if (!fParser.parse(JoinTwoValueOptions(arguments))) return Problem(fParser.errorText());
  if (fParser.isSet(QStringLiteral("help"))) {
    std::fputs(Usage().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (fParser.isSet(QStringLiteral("version"))) {
    std::printf("velkcli %s\n", VELK_VERSION);
    return 0;
  }
  QString problem;
  if (!Check(problem)) return Problem(problem);
  return -1;
}

// Fills fOptions in one pass and stops at the first broken rule, leaving its text in problem.
// Fields set before the failure stay set, so fOptions is meant to be read only after a true
// result. Order matters where a rule reads a field set earlier, as --demo reads deviceSet and
// --digital reads the capture mode and the save file.
bool TCommandLine::Check(QString &problem) {
  TOptions &o = fOptions;
  TAnalysisOptions &a = o.analysis;
  auto set = [&](const char *name) { return fParser.isSet(QString::fromLatin1(name)); };
  auto value = [&](const char *name) { return fParser.value(QString::fromLatin1(name)); };
  auto fail = [&](const QString &text) {
    problem = text;
    return false;
  };

  const QStringList positional = fParser.positionalArguments();
  if (positional.size() > 1)
    return fail(QStringLiteral("one command at a time (list or info), not ") +
                positional.join(u' '));
  if (!positional.isEmpty()) {
    o.command = positional.first();
    if (o.command != QStringLiteral("list") && o.command != QStringLiteral("info"))
      return fail(QStringLiteral("unknown command ") + o.command +
                  QStringLiteral(" (list or info)"));
  }
  // list runs without an instrument, so every session option is refused with it. The message names
  // the first one that is set, in kSessionOptions order.
  if (o.command == QStringLiteral("list"))
    for (const char *name : kSessionOptions)
      if (set(name))
        return fail(QStringLiteral("list takes no --%1").arg(QString::fromLatin1(name)));

  o.verbose = set("verbose");
  if (o.verbose && o.command != QStringLiteral("list"))
    return fail(QStringLiteral("--verbose goes with list"));

  if (set("emulate")) {
    o.emulate = value("emulate");
    // Only a blank value is refused here; the model names themselves are not checked.
    if (o.emulate.trimmed().isEmpty()) return fail(QStringLiteral("--emulate needs a model list"));
  }
  if (set("device")) {
    bool ok = false;
    o.device = value("device").toInt(&ok);
    // toInt fails on empty or non-numeric text, and negative indices are refused, but no upper
    // bound is checked here.
    if (!ok || o.device < 0) return fail(QStringLiteral("--device needs a number from the list"));
    o.deviceSet = true;
  }
  if (set("demo")) {
    o.demo = value("demo");
    bool known = false;
    // Each name is compared against kSimulatedModels without regard to case; o.demo keeps the text
    // as typed.
    for (const char *m : kSimulatedModels)
      known |= o.demo.compare(QString::fromLatin1(m), Qt::CaseInsensitive) == 0;
    if (!known)
      return fail(QStringLiteral("--demo takes Ardent, Brisk, Cobalt, Dorian or Dorian-12"));
    // deviceSet, filled just above, is tested rather than the value, so even --device 0 conflicts
    // with --demo.
    if (o.deviceSet)
      return fail(QStringLiteral("--device picks an attached instrument, --demo simulates one: "
                                 "not both"));
  }
  // --load= with nothing after it is set but empty. It is refused here because the empty strings
  // below stand for an absent option.
  for (const char *name : {"load", "save", "spectrum", "search"})
    if (set(name) && value(name).isEmpty())
      return fail(QStringLiteral("--%1 needs a value").arg(QString::fromLatin1(name)));
  o.load = value("load");
  o.save = value("save");
  if (!o.save.isEmpty()) {
    // The extension is what follows the last dot, lower-cased, and the dot must lie in the file
    // name itself. out/run.1/data is refused because its last dot comes before its last slash, and
    // file.PRJ is accepted as prj.
    const QString ext = o.save.mid(o.save.lastIndexOf(u'.') + 1).toLower();
    if (!o.save.contains(u'.') || o.save.lastIndexOf(u'.') < o.save.lastIndexOf(u'/') ||
        !QStringList{QStringLiteral("prj"), QStringLiteral("set"), QStringLiteral("bin"),
                     QStringLiteral("txt"), QStringLiteral("vcd"), QStringLiteral("sr"),
                     QStringLiteral("csv")}
             .contains(ext))
      return fail(QStringLiteral("--save takes a .prj, .set, .bin, .txt, .vcd, .sr or .csv file"));
  }
  o.saveSettings = set("save-settings");
  o.digital = a.Digital = set("digital");
  a.Autoset = set("autoset");
  a.Measure = set("measure");
  a.Decode = set("decode");
  a.Edges = set("edges");
  a.Search = value("search");
  a.Spectrum = value("spectrum");

  // The value arrives as JoinTwoValueOptions joined it: single alone, or repeat or auto with a
  // count after a comma. single,2 is refused because single must stand alone, and repeat,0 and
  // repeat,x fail the count test.
  if (set("capture")) {
    const QStringList parts = value("capture").split(u',');
    const QString mode = parts.first();
    if (mode == QStringLiteral("single") && parts.size() == 1) {
      a.Capture = mode;
    } else if (mode == QStringLiteral("repeat") || mode == QStringLiteral("auto")) {
      bool ok = false;
      // ok stays false when there is no second part, or a third part as in repeat,3,4, so a
      // missing count gives the same message as a bad one.
      a.Count = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
      if (!ok || a.Count < 1)
        return fail(QStringLiteral("--capture repeat and auto need a number of captures"));
      a.Capture = mode;
    } else {
      return fail(QStringLiteral("--capture needs single, repeat N or auto N"));
    }
  }
  // o.demo is non-empty only after --demo passed its model check above.
  if (a.Autoset && !o.demo.isEmpty())
    return fail(QStringLiteral("--autoset needs an instrument; demo mode has none"));
  // Both bounds are unsigned, so a negative or non-numeric bound fails toUInt. FROM equal to TO
  // passes, --dft=5,2 is refused, and a missing --spectrum is reported only after the numbers are
  // read.
  if (set("dft")) {
    const QStringList parts = value("dft").split(u',');
    bool ok1 = false, ok2 = false;
    if (parts.size() == 2) {
      a.DftFrom = parts[0].toUInt(&ok1);
      a.DftTo = parts[1].toUInt(&ok2);
    }
    if (!ok1 || !ok2) return fail(QStringLiteral("--dft needs two sample numbers, FROM and TO"));
    if (a.Spectrum.isEmpty()) return fail(QStringLiteral("--dft applies to --spectrum only"));
    if (a.DftFrom > a.DftTo) return fail(QStringLiteral("--dft: FROM lies after TO"));
    a.Dft = true;
  }
  if (!a.Search.isEmpty()) {
    // Each character is one channel, channel 1 first, and lower-case x counts as X. For example,
    // 10X asks for channel 1 high, channel 2 low and channel 3 either.
    if (a.Search.size() > 32) return fail(QStringLiteral("--search takes at most 32 channels"));
    for (QChar c : a.Search)
      if (QStringLiteral("01xX").indexOf(c) < 0)
        return fail(QStringLiteral("--search takes 0, 1 or X per channel"));
  }
  // Each repeated --protocol becomes its own decoder settings, kept in command-line order. The
  // first bad one stops Check with the decoder parser's reason after the --protocol prefix.
  for (const QString &spec : fParser.values(QStringLiteral("protocol"))) {
    velkdecode::TDecoderSettings settings;
    std::string why;
    if (!velkdecode::ParseDecoder(spec.toStdString(), settings, why))
      return fail(QStringLiteral("--protocol ") + QString::fromStdString(why));
    a.Protocols.push_back(settings);
  }
  // This needs a.Capture and o.save already filled, so it must stay after the --capture block.
  if (o.digital && a.Capture.isEmpty() && o.save.isEmpty())
    return fail(QStringLiteral("--digital applies to --capture and --save"));
  // The analyses work on samples: a capture's or a loaded project's.
  const bool samples = !a.Capture.isEmpty() || a.Autoset || !o.load.isEmpty();
  // Only the presence of --load is checked, not the kind of file, so --load with a settings file
  // also passes here.
  for (const char *name : {"measure", "decode", "edges", "search", "spectrum", "protocol"})
    if (set(name) && !samples)
      return fail(QStringLiteral("--%1 needs samples: --capture, --autoset or --load a project")
                      .arg(QString::fromLatin1(name)));
  return true;
}
