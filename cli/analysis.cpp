/*
 * Runs velkcli's capture and analysis steps on a TVELK record. TCliObserver stands in for the
 * windows: it takes status texts and presented captures from the capture workers and counts them
 * under a mutex, so the main thread can wait on a condition variable. Capture drives
 * TCaptureControl through an optional autoset and then a single, repeat or auto capture, and waits
 * for the wanted count. RunAnalysis calls Capture first, then each requested analysis in a fixed
 * order, and stops at the first nonzero status. The analyses print measurements, interpreter
 * values, edge counts, a search hit or protocol annotations, or write a spectrum CSV.
 */
#include "analysis.h"

#include "control.h"
#include "edges.h"
#include "interpreters.h"
#include "measure.h"
#include "search.h"
#include "spectrum.h"

#include "filesys.h"

#include <algorithm>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Err writes one line to standard error and Out one line to standard output, each in the local
// 8-bit encoding.
void Err(const QString &text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
void Out(const QString &text) {
  std::printf("%s\n", text.toLocal8Bit().constData());
}

// The windows' part of a capture, on the terminal: status texts go to standard
// error as they change, a presented capture is analysed as the windows would.
class TCliObserver : public TCaptureObserver {
public:
  explicit TCliObserver(TVELK &r) : R(r) {}

  // The status is read before the lock is taken, and the lock guards fLast. Only a text that
  // differs from the last one printed reaches standard error, so repeated calls with an unchanged
  // status print nothing.
  void ShowStatus() override {
    QString text = R.Status();
    std::lock_guard<std::mutex> lock(fMutex);
    if (text != fLast) Err(text);
    fLast = text;
  }
  // The analyses run outside the lock. Only the counter and the wake-up are guarded, so a waiter
  // sees fPresented rise after this capture's results are already in the record.
  void PresentCapture() override {
    // As the windows do after each capture: statistics, interpreters, edges.
    if (R.HasAnalog()) ComputeAnalogStats(R);
    if (R.HasDigital()) {
      DecodeInterpreters(R);
      if (R.EdgeCounter) ComputeEdgeCounts(R);
    }
    R.CaptureCount++;
    std::lock_guard<std::mutex> lock(fMutex);
    ++fPresented;
    fChanged.notify_all();
  }
  // Lets WaitForCaptures return even when fewer captures than asked for were presented.
  void CaptureFinished() override {
    std::lock_guard<std::mutex> lock(fMutex);
    fFinished = true;
    fChanged.notify_all();
  }
  void TriggerSound(bool) override {}

  // Waits until n captures were presented or the worker finished; true when
  // it finished (on its own: a failure, or a single capture's end).
  bool WaitForCaptures(int n) {
    std::unique_lock<std::mutex> lock(fMutex);
    // The predicate form copes with spurious wake-ups and with a condition that already holds
    // before the wait. n is an absolute count: with 3 presented before and 5 wanted, it waits for
    // 8.
    fChanged.wait(lock, [&] { return fPresented >= n || fFinished; });
    // When the count is reached and the worker has also finished, true is returned, so the caller
    // does not call Stop.
    return fFinished;
  }
  int Presented() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fPresented;
  }
  // Before the next worker starts (autoset's end must not count as its end).
  void ForgetFinished() {
    std::lock_guard<std::mutex> lock(fMutex);
    fFinished = false;
  }

private:
  TVELK &R;
  // fMutex guards fLast, fPresented and fFinished, which worker threads and the main thread both
  // touch.
  std::mutex fMutex;
  std::condition_variable fChanged;
  QString fLast;
  // Counts every presented capture, including autoset's. Capture takes a baseline and subtracts
  // it.
  int fPresented = 0;
  bool fFinished = false;
};

// 0 when the captures asked for were presented (samples is set then).
int Capture(TVELK &r, const TAnalysisOptions &o, bool &samples) {
  // observer is declared first, so it outlives control, which is given it at construction.
  TCliObserver observer(r);
  TCaptureControl control(r, observer);
  if (o.Autoset) {
    control.Autoset();
    control.Wait();
    // Without hardware (demo mode), a failed autoset is not reported as an error.
    if (r.HardwarePresent && !control.AutosetSucceeded()) {
      Err(QStringLiteral("velkcli: autoset failed: ") + r.Status());
      return 1;
    }
    // Captures presented during autoset count as samples, so --autoset alone can feed the
    // analyses.
    samples |= observer.Presented() > 0;
  }
  // No capture was asked for: samples keeps the value it had on entry, plus any autoset capture.
  if (o.Capture.isEmpty()) return 0;
  observer.ForgetFinished();
  const int before = observer.Presented();

  // "repeat" maps to 1 and "auto" to 2. Anything else, "single" included, maps to 0.
  r.TriggerType = o.Capture == QStringLiteral("repeat") ? 1
                  : o.Capture == QStringLiteral("auto") ? 2
                                                        : 0;
  // A single capture always waits for exactly one. Repeat and auto wait for Count, but at least 1,
  // so Count 0 still waits for one.
  const int wanted = r.TriggerType == 0 ? 1 : std::max(o.Count, 1);
  // The analog trigger where there is an analog part, unless the logic
  // window's button (--digital) starts the capture.
  bool logic = !r.HasAnalog() || (o.Digital && r.HasDigital());
  control.Capture(logic ? TCaptureControl::kLogicWindow : TCaptureControl::kAnalogWindow);
  // A worker that ended by itself keeps its text (the library's, after a
  // failure); stopping it would put "Capture stopped." in its place.
  if (!observer.WaitForCaptures(before + wanted)) control.Stop();
  // The worker is waited for, whether it was stopped or ended by itself, before the presented
  // count is read.
  control.Wait();
  const int got = observer.Presented() - before;
  // With 5 wanted and 2 presented, this reports "after 2 of 5" and sets samples to true.
  if (got < wanted) {
    Err(QStringLiteral("velkcli: capture failed after %1 of %2: %3")
            .arg(got)
            .arg(wanted)
            .arg(r.Status()));
    // The record still holds the last capture presented, if there was one.
    samples = got > 0;
    return 1;
  }
  samples = true;
  return 0;
}

// For each channel, ComputeAnalogStats is run first and five lines follow in kTypes order, each
// "channel name text". An over-range line comes after that channel's five.
int Measure(TVELK &r) {
  if (!r.HasAnalog() || r.SamplesA.empty()) {
    Err(QStringLiteral("velkcli: the instrument has no analog channels to measure"));
    return 1;
  }
  ComputeAnalogStats(r);
  static const char kTypes[] = {'F', 'P', 'A', 'R', 'K'};
  for (char channel : {'A', 'B'}) {
    // Channel B is skipped when the instrument has no channel B or its buffer is empty.
    if (channel == 'B' && (!r.HasChannelB || r.SamplesB.empty())) continue;
    for (char type : kTypes)
      Out(QStringLiteral("%1 %2 %3")
              .arg(QChar(channel), QString::fromLatin1(MeasurementShortName(type)),
                   MeasurementText(r, channel, type)));
    if (channel == 'A' ? r.OverrangeA : r.OverrangeB)
      Out(QStringLiteral("%1 OVER RANGED!").arg(QChar(channel)));
  }
  return 0;
}

// Decimal prints the number as it is. ASCII prints 32 to 126 as the character and anything else as
// \xNN of the low byte. Any other mode prints hex padded to ceil(width/4) digits, at least 1:
// width 8 gives 2 digits, 10 gives 3 and 0 gives 1.
QString ValueText(uint32_t value, uint8_t mode, int width) {
  switch (mode) {
  case kDispDecimal:
    return QString::number(value);
  case kDispAscii:
    return value >= 32 && value < 127 ? QString(QChar(static_cast<char16_t>(value)))
                                      : QString::asprintf("\\x%02X", value & 0xFF);
  default:
    return QString::asprintf("%0*X", std::max(1, (width + 3) / 4), value);
  }
}

// For each defined interpreter slot with data, prints one tab-separated line per value: name,
// first index, last index (inclusive) and the value text.
int Decode(TVELK &r) {
  if (!r.HasDigital()) {
    Err(QStringLiteral("velkcli: the instrument has no logic channels to decode"));
    return 1;
  }
  if (std::none_of(r.Interpreters.begin(), r.Interpreters.end(),
                   [](const std::unique_ptr<TIntpDef> &d) { return d != nullptr; })) {
    Err(QStringLiteral("velkcli: no interpreter is defined (load settings that define one)"));
    return 1;
  }
  DecodeInterpreters(r);
  for (int slot = 0; slot < kMaxInterpreters; ++slot) {
    const TIntpDef *def = r.Interpreters[slot].get();
    const std::vector<uint32_t> &words = r.InterpreterData[slot];
    if (!def || words.empty()) continue;
    const QString name = QString::fromLatin1(def->Name);
    const bool serial = def->Type == kIntpRS232;
    // Serial words keep their low 8 bits, other words their low 29 bits. The mask also strips the
    // flag bits tested below.
    const uint32_t mask = serial ? 0xFF : 0x1FFFFFFF;
    const int width = serial ? 8 : InterpreterWidth(r.ChConfig, slot);
    // Never reads past the capture length or the slot's word count.
    const size_t n = std::min<size_t>(r.BuffLength, words.size());
    size_t i = 0;
    while (i < n) {
      uint32_t w = words[i];
      // In serial data, only a word with bit 31 set starts a printed value. Other words are
      // stepped over one at a time.
      if (serial && !(w & 0x80000000u)) {
        ++i;
        continue;
      }
      // A value lasts while the words stay equal and no new value starts.
      size_t j = i + 1;
      // Words are compared with bit 30 ignored, and a following word with bit 30 set starts a new
      // value. For words w, w, w|bit30, w, this gives runs 0–1 and 2–3.
      while (j < n && (words[j] & ~0x40000000u) == (w & ~0x40000000u) && !(words[j] & 0x40000000u))
        ++j;
      QString line = QStringLiteral("%1\t%2\t%3\t%4")
                         .arg(name)
                         .arg(i)
                         .arg(j - 1)
                         .arg(ValueText(w & mask, def->DispMode(), width));
      // Bit 29 on a serial word marks the value with ERR.
      if (serial && (w & 0x20000000u)) line += QStringLiteral("\tERR");
      Out(line);
      i = j;
    }
  }
  return 0;
}

int Search(TVELK &r, const QString &text) {
  if (!r.HasDigital()) {
    Err(QStringLiteral("velkcli: the instrument has no logic channels to search"));
    return 1;
  }
  TPattern pattern;
  pattern.fill(kPatternAny);
  // The length is checked before any character is parsed, and the overflow status is 2, not 1.
  // Shorter text leaves the remaining channels as any: "10" sets channel 1 low, channel 2 high and
  // the rest any.
  if (text.size() > kMaxChannels) {
    Err(QStringLiteral("velkcli: --search takes at most 32 channels"));
    return 2;
  }
  for (int c = 0; c < text.size(); ++c) {
    QChar ch = text[c].toUpper();
    if (ch == '0')
      pattern[c] = kPatternLow;
    else if (ch == '1')
      pattern[c] = kPatternHigh;
    else if (ch == 'X')
      pattern[c] = kPatternAny;
    else {
      Err(QStringLiteral("velkcli: --search takes 0, 1 or X per channel"));
      return 2;
    }
  }
  // The search starts at sample 0. Only the first hit is printed.
  int64_t hit = SearchPattern(r, pattern, 0);
  Out(hit == kPatternNotFound ? QStringLiteral("Pattern\nnot found.") : QString::number(hit));
  return 0;
}

int Spectrum(TVELK &r, const TAnalysisOptions &o) {
  if (!r.HasAnalog() || r.SamplesA.empty()) {
    Err(QStringLiteral("velkcli: the instrument has no analog channels for a spectrum"));
    return 1;
  }
  TSpectrumRequest rq = SpectrumRequest(r, o.DftFrom, o.DftTo);
  // --dft overrides whatever type SpectrumRequest chose.
  if (o.Dft) rq.Type = kFFTTypeDFT;
  const size_t n = std::min<size_t>(r.BuffLength, r.SamplesA.size());
  TSpectrum s;
  // Channel B is passed only when the request asks for it and B has at least n samples. Otherwise
  // only A is analysed.
  const float *b = rq.ChannelB && r.SamplesB.size() >= n ? r.SamplesB.data() : nullptr;
  if (ComputeSpectrum(r.SamplesA.data(), b, n, rq, s) != TSpectrumStatus::Done) {
    Err(QStringLiteral("velkcli: the spectrum cannot be computed over that span"));
    return 1;
  }
  // The rate is clock item 0x200 plus the sampling-rate index. It is 0 when the library has no
  // GetClockItems.
  double rate = r.Lib.GetClockItems ? r.Lib.GetClockItems(0x200 + r.SamplingRate) : 0;
  // The header follows the result: B columns appear only when B magnitudes were computed. Lines
  // end in CR LF.
  QByteArray csv =
      s.MagB.empty() ? "Bin,Frequency (Hz),Magnitude A,Phase A (deg)\r\n"
                     : "Bin,Frequency (Hz),Magnitude A,Phase A (deg),Magnitude B,Phase B (deg)\r\n";
  for (const TSpectrumRow &row : SpectrumRows(s, rate)) {
    csv += QString::asprintf("%u,%.10g,%.10g,%.10g", row.Bin, row.Frequency, row.MagA, row.PhaseA)
               .toLatin1();
    if (!s.MagB.empty()) csv += QString::asprintf(",%.10g,%.10g", row.MagB, row.PhaseB).toLatin1();
    csv += "\r\n";
  }
  QString problem;
  if (!WriteWholeFile(o.Spectrum, csv, &problem)) {
    Err(QStringLiteral("Could not save data file. ") + problem);
    return 1;
  }
  return 0;
}

// CSV field: quoted when it holds a comma, a quote or a line break.
QByteArray CsvField(const std::string &text) {
  QByteArray f = QByteArray::fromStdString(text);
  // A field is quoted and its quotes doubled: say "hi", x becomes "say ""hi"", x".
  if (f.contains(',') || f.contains('"') || f.contains('\n') || f.contains('\r'))
    f = '"' + f.replace("\"", "\"\"") + '"';
  return f;
}

// Each decoder over the active buffer, one CSV line per annotation in sample
// order (decoders one after the other, in command-line order).
int Protocols(TVELK &r, const TAnalysisOptions &o) {
  // The tab index is clamped to 0..2 before indexing, so an out-of-range tab reads the nearest
  // buffer.
  const std::vector<uint32_t> &samples = r.DigitalSamples[std::clamp(r.ActiveDigitalTab, 0, 2)];
  if (!r.HasDigital() || samples.empty()) {
    Err(QStringLiteral("velkcli: the instrument has no logic channels to decode"));
    return 1;
  }
  velkdecode::TCaptureView view;
  view.words = samples.data();
  // The count is capped at BuffLength, and a BuffLength of 0 or less gives 0.
  view.count = std::min<size_t>(samples.size(), r.BuffLength > 0 ? r.BuffLength : 0);
  view.sampleRate = LogicDisplayRate(r);
  view.channels = LogicUsableChannels(r);
  // The header is printed before any decoder runs, even when a decoder then fails.
  std::fputs("first sample,last sample,start time,end time,decoder,row,value,text,error\n", stdout);
  int status = 0;
  for (const velkdecode::TDecoderSettings &settings : o.Protocols) {
    const velkdecode::TDecodeResult result = velkdecode::Decode(view, settings);
    const char *name = velkdecode::ProtocolName(settings.protocol);
    QByteArray lines;
    for (const velkdecode::TAnnotation &a : result.annotations) {
      // A channel the capture does not have, or no time base: this decoder
      // could not run, which the exit status says too.
      if (a.kind == velkdecode::TKind::BadChannel || a.kind == velkdecode::TKind::NoTimeBase) {
        Err(QStringLiteral("velkcli: --protocol %1: %2")
                .arg(QString::fromLatin1(name),
                     QString::fromStdString(velkdecode::AnnotationText(a))));
        status = 1;
      }
      // Start is first/rate and end is (last+1)/rate: first 100 and last 199 at 1 MHz give 0.0001
      // and 0.0002. Without a rate, both fields are empty.
      char times[64] = "";
      if (view.sampleRate > 0)
        std::snprintf(times, sizeof times, "%.9g,%.9g",
                      static_cast<double>(a.first) / view.sampleRate,
                      static_cast<double>(a.last + 1) / view.sampleRate);
      else
        std::snprintf(times, sizeof times, ",");
      char head[160];
      // The value is printed in hex with no prefix.
      std::snprintf(head, sizeof head, "%lld,%lld,%s,%s,%s,%llX,", static_cast<long long>(a.first),
                    static_cast<long long>(a.last), times, name,
                    velkdecode::RowName(settings.protocol, a.row),
                    static_cast<unsigned long long>(a.value));
      lines += head;
      lines += CsvField(velkdecode::AnnotationText(a));
      lines += a.error ? ",1\n" : ",0\n";
      // Output is written out once the buffer passes 1 MiB, which keeps memory bounded for long
      // annotation lists.
      if (lines.size() > (1 << 20)) {
        std::fwrite(lines.constData(), 1, static_cast<size_t>(lines.size()), stdout);
        lines.clear();
      }
    }
    std::fwrite(lines.constData(), 1, static_cast<size_t>(lines.size()), stdout);
  }
  std::fflush(stdout);
  // 1 when any decoder could not run, but every decoder in the list was still run and printed.
  return status;
}

} // namespace

// The error text tells an instrument without logic channels apart from an edge counter that is
// turned off.
int Edges(TVELK &r) {
  if (!r.HasDigital() || !r.EdgeCounter) {
    Err(r.HasDigital() ? QStringLiteral("velkcli: the edge counter is off")
                       : QStringLiteral("velkcli: the instrument has no edge counter"));
    return 1;
  }
  ComputeEdgeCounts(r);
  Out(QStringLiteral("Edges (asynchronous): %1").arg(r.EdgesBeforeTrigger));
  Out(QStringLiteral("Edges (synchronous): %1").arg(r.EdgesAfterTrigger));
  return 0;
}

int RunAnalysis(TVELK &r, const TAnalysisOptions &o, bool samples, bool *goodCaptureKept) {
  // Cleared first, so every return path below leaves it false.
  if (goodCaptureKept) *goodCaptureKept = false;
  if (int status = Capture(r, o, samples)) {
    // On a capture failure, reports whether a partial run left a good capture in the record.
    if (goodCaptureKept) *goodCaptureKept = samples;
    return status;
  }
  const bool analyses = o.Measure || o.Decode || o.Edges || !o.Search.isEmpty() ||
                        !o.Spectrum.isEmpty() || !o.Protocols.empty();
  // Only runs that ask for an analysis need samples. A capture or load with no analyses succeeds
  // without any.
  if (analyses && !samples) {
    Err(QStringLiteral("velkcli: no samples to analyse: the file loaded holds settings only"));
    return 1;
  }
  // Order: measure, decode, edges, search, protocols, spectrum. The first failure skips the rest.
  if (o.Measure)
    if (int status = Measure(r)) return status;
  if (o.Decode)
    if (int status = Decode(r)) return status;
  if (o.Edges)
    if (int status = Edges(r)) return status;
  if (!o.Search.isEmpty())
    if (int status = Search(r, o.Search)) return status;
  if (!o.Protocols.empty())
    if (int status = Protocols(r, o)) return status;
  if (!o.Spectrum.isEmpty()) return Spectrum(r, o);
  return 0;
}
