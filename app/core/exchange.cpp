/*
 * Moves capture data between the instrument record TVELK and exchange files. LogicCaptureOf,
 * VisibleChannels and AnalogCaptureOf turn the record's active logic buffer or analog samples into
 * capture structures. SaveExchangeFile hands these to the VCD, session or analog CSV exporter that
 * LastFileKind picks. ImportCaptureFile goes the other way: it reads a logic file, picks the
 * instrument clock nearest the file's rate, resamples, keeps the channels that clock offers and
 * fits the length to the buffer, and only then writes the buffer, clock and names. Failures set
 * the status line and return a reason through problem.
 */
#include "exchange.h"

#include "files.h"
#include "format.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// The logic channels at a clock index; with an external clock every channel.
int ChannelsAt(const TVELK &r, int32_t clock) {
  // When the library gives no count (no function, or a value of 0 or less), the record's channel
  // count is used; either way the result is clamped to 0..kMaxChannels.
  const int n = r.Lib.GetClockItems ? r.Lib.GetClockItems(0x800 + clock) : 0;
  return std::clamp(n > 0 ? n : r.DigitalChannelCount, 0, kMaxChannels);
}

QString ChannelName(const TVELK &r, int channel) {
  // qstrnlen stops at kChNameSize, so a name filling its whole array is read without a terminator.
  // An empty name becomes "Ch 1" for channel 0.
  const QString name =
      QString::fromLatin1(r.ChName[channel], qstrnlen(r.ChName[channel], kChNameSize));
  return name.isEmpty() ? QStringLiteral("Ch %1").arg(channel + 1) : name;
}

QString FileOf(const QString &path) {
  return QFileInfo(path).fileName();
}

} // namespace

TLogicCapture LogicCaptureOf(const TVELK &r) {
  TLogicCapture c;
  // The tab index is clamped to the three logic buffers, and no more samples are copied than
  // BuffLength allows or the buffer holds.
  const int tab = std::clamp(r.ActiveDigitalTab, 0, 2);
  const std::vector<uint32_t> &words = r.DigitalSamples[tab];
  const size_t n = std::min<size_t>(words.size(), r.BuffLength);
  c.Samples.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
  // ClockSource 0 takes the internal clock's rate and channel count, 1 takes ExtGenFreq, and any
  // other source gives rate 0.
  if (r.ClockSource == 0) {
    c.SampleRate = r.Lib.GetClockItems ? r.Lib.GetClockItems(0x200 + r.SamplingRate) : 0;
    c.ChannelCount = ChannelsAt(r, r.SamplingRate);
  } else {
    c.SampleRate = r.ClockSource == 1 ? r.ExtGenFreq : 0;
    c.ChannelCount = std::clamp(r.DigitalChannelCount, 0, kMaxChannels);
  }
  // Bits above the channel count are cleared, so 8 channels give mask 0xFF. With 32 or more
  // channels all bits stay, since shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = c.ChannelCount >= 32 ? ~0u : (1u << c.ChannelCount) - 1;
  for (uint32_t &w : c.Samples)
    w &= mask;
  for (int ch = 0; ch < c.ChannelCount; ++ch)
    c.ChannelNames.push_back(ChannelName(r, ch).toStdString());
  return c;
}

std::vector<int> VisibleChannels(const TVELK &r) {
  const int count = r.ClockSource == 0 ? ChannelsAt(r, r.SamplingRate)
                                       : std::clamp(r.DigitalChannelCount, 0, kMaxChannels);
  std::vector<int> out;
  bool seen[kMaxChannels] = {};
  // Only channel or member rows that are not hidden count. Each id is taken once, and only when it
  // lies below the clock's channel count.
  for (uint32_t w : r.ChConfig) {
    const uint32_t kind = w & kChKindMask;
    if ((kind != kChChannel && kind != kChMember) || (w & kChHidden)) continue;
    const int id = static_cast<int>(w & kChIdMask);
    if (id < count && !seen[id]) {
      seen[id] = true;
      out.push_back(id);
    }
  }
  // When no row qualifies, every channel is exported.
  if (out.empty())
    for (int ch = 0; ch < count; ++ch)
      out.push_back(ch);
  // In channel order, not row order: an import gives the file's wires to the
  // channels in turn, so a file of reordered rows comes back on its channels.
  std::sort(out.begin(), out.end());
  return out;
}

TAnalogCapture AnalogCaptureOf(const TVELK &r) {
  TAnalogCapture a;
  a.SampleRate = r.Lib.GetClockItems ? r.Lib.GetClockItems(0x200 + r.SamplingRate) : 0;
  a.TriggerAt = r.TriggerAt;
  auto add = [&](const std::vector<float> &samples, const char *name, int32_t gain, int32_t probe) {
    // Each sample is scaled to volts by the channel's gain and probe, for up to BuffLength
    // samples.
    const double scale = VoltsPerCode(r, gain, probe);
    const size_t n = std::min<size_t>(samples.size(), r.BuffLength);
    std::vector<double> volts(n);
    for (size_t i = 0; i < n; ++i)
      volts[i] = samples[i] * scale;
    a.ChannelNames.push_back(name);
    a.Volts.push_back(std::move(volts));
  };
  add(r.SamplesA, "Channel A", r.GainChA, r.ProbeChA);
  // Channel B is added only when it has samples and the library reports a nonzero value for it at
  // the current clock; otherwise the capture holds channel A alone.
  const bool channelB = !r.SamplesB.empty() && r.Lib.GetClockItems &&
                        r.Lib.GetClockItems(0x400 + r.SamplingRate) != 0;
  if (channelB) add(r.SamplesB, "Channel B", r.GainChB, r.ProbeChB);
  return a;
}

bool SaveExchangeFile(TVELK &r, QString *problem) {
  auto fail = [&](const QString &why) {
    r.SetStatus("Could not save data file.");
    if (problem) *problem = why;
    return false;
  };
  const QString path = r.FileName;
  // The path is encoded with the file system's encoding before it goes to the exporters.
  const std::string file = QFile::encodeName(path).toStdString();
  std::string error;
  bool ok = false;
  // Analog CSV needs an analog instrument with channel A samples. Every other kind exports the
  // active logic buffer, limited to the visible channels: as VCD for kFileVcd, and as a session
  // file otherwise.
  if (r.LastFileKind == kFileCsvAnalog) {
    if (!r.HasAnalog() || r.SamplesA.empty())
      return fail(path + QStringLiteral(": this instrument has no analog channels"));
    ok = ExportAnalogCsv(file, AnalogCaptureOf(r), &error);
  } else {
    const int tab = std::clamp(r.ActiveDigitalTab, 0, 2);
    if (!r.HasDigital() || r.DigitalSamples[tab].empty())
      return fail(path + QStringLiteral(": this instrument has no logic channels"));
    const TLogicCapture capture = LogicCaptureOf(r);
    const std::vector<int> channels = VisibleChannels(r);
    ok = r.LastFileKind == kFileVcd ? ExportVcd(file, capture, &error, channels)
                                    : ExportSession(file, capture, &error, channels);
  }
  if (!ok) {
    // The engine names the path in its own (8-bit) encoding; say it as given.
    const size_t colon = error.find(": ");
    return fail(
        path + QStringLiteral(": ") +
        QString::fromLocal8Bit(colon == std::string::npos ? error : error.substr(colon + 2)));
  }
  return true;
}

bool IsCaptureFile(const QString &path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  return ext == QStringLiteral("vcd") || ext == QStringLiteral("sr");
}

bool ImportCaptureFile(TVELK &r, const QString &path, QString *problem, QStringList *notes) {
  // Each refusal sets the status line and names only the file, not its folder.
  auto refuse = [&](const QString &why) {
    r.SetStatus("Could not open file.");
    if (problem) *problem = FileOf(path) + QStringLiteral(": ") + why;
    return false;
  };
  const int tab = std::clamp(r.ActiveDigitalTab, 0, 2);
  // Both checks come before the file is read; no refusal changes the buffer, clock or names.
  if (!r.HasDigital() || r.BufferCapacity == 0)
    return refuse(QStringLiteral("this instrument has no logic channels to import into"));
  if (r.DigitalSamples[tab].empty())
    return refuse(QStringLiteral("the logic buffer in view does not exist"));
  TImportResult imported = ImportLogicFile(QFile::encodeName(path).toStdString());
  if (!imported.Ok) {
    const std::string prefix = QFile::encodeName(path).toStdString() + ": ";
    std::string why = imported.Error;
    // The importer's own path prefix is stripped, since refuse puts the file name in front.
    if (why.rfind(prefix, 0) == 0) why = why.substr(prefix.size());
    return refuse(QString::fromStdString(why));
  }
  TLogicCapture &c = imported.Capture;
  const uint64_t fileSamples = c.Samples.size();
  const uint32_t fileLast = c.Samples.empty() ? 0 : c.Samples.back(); // in force after the file
  bool resampled = false;
  QStringList said; // what the status line says, short
  QStringList full; // every note
  for (const std::string &n : imported.Notes)
    full << QString::fromStdString(n);

  // The clock: the nearest the instrument has (by ratio) among those with the
  // most channels the file needs.
  int32_t clock = r.SamplingRate;
  std::vector<uint32_t> samples;
  const int32_t clocks = r.Lib.GetClockItems ? r.Lib.GetClockItems(0x100) : 0;
  // Clock matching happens only when the file has a rate and the library lists clocks. Otherwise
  // the samples are taken one for one at the current clock.
  if (c.SampleRate > 0 && clocks > 0) {
    const int wanted = std::min(c.ChannelCount, r.DigitalChannelCount);
    double best = INFINITY;
    clock = -1;
    // A clock with fewer channels than wanted gets a 1e6 penalty, so it wins only when none has
    // enough. Example: a 3 MHz file against clocks of 1, 2 and 5 MHz that all have enough channels
    // gives distances 1.10, 0.41 and 0.51, so the 2 MHz clock is chosen.
    for (int32_t i = 0; i < clocks; ++i) {
      const double f = r.Lib.GetClockItems(0x200 + i);
      if (f <= 0) continue;
      // Logarithms apart, so a rate far outside the list still finds its end.
      const double distance =
          std::abs(std::log(f) - std::log(c.SampleRate)) + (ChannelsAt(r, i) < wanted ? 1e6 : 0);
      if (distance < best) {
        best = distance;
        clock = i;
      }
    }
    // clock stays -1 only if every listed rate is 0 or less.
    if (clock < 0) return refuse(QStringLiteral("the instrument offers no clock"));
    const double f = r.Lib.GetClockItems(0x200 + clock);
    if (f != c.SampleRate) {
      // Only as much of the result as the buffer holds is computed.
      const double span = static_cast<double>(c.Samples.size()) * f / c.SampleRate;
      // The count is the file's duration at the new rate, at least 1 and at most one past the
      // capacity, so an overlong result still reaches the cut below. Example: 1000 samples at 3
      // MHz resampled to 2 MHz give floor(666.7) = 666.
      const uint64_t count = static_cast<uint64_t>(
          std::clamp(std::floor(span), 1.0, static_cast<double>(r.BufferCapacity) + 1));
      samples = ResampleHold(c.Samples, c.SampleRate, f, count);
      resampled = true;
      const QString text = QStringLiteral("Clock %1 of the file resampled to %2")
                               .arg(FormatFrequency(c.SampleRate), FormatFrequency(f));
      said << text + u'.';
      full << text + QStringLiteral(", each sample holding the value of the file then in force.");
    } else {
      samples = std::move(c.Samples);
    }
  } else {
    samples = std::move(c.Samples);
    if (c.SampleRate <= 0)
      full << QStringLiteral("The file has no sample rate (an external clock): one sample of the "
                             "file per sample.");
  }
  // The channels of the clock the capture is on (with an external clock kept,
  // every channel).
  const bool internal = c.SampleRate > 0 || r.ClockSource == 0;
  // With a file rate, the chosen clock decides the channels. With no rate, the current clock
  // decides when it is internal, and an external one allows every channel of the instrument.
  const int channels =
      std::min(c.ChannelCount, internal ? ChannelsAt(r, clock)
                                        : std::clamp(r.DigitalChannelCount, 0, kMaxChannels));
  if (channels < c.ChannelCount) {
    const QString text =
        QStringLiteral("%1 of %2 channels kept.").arg(channels).arg(c.ChannelCount);
    said << text;
    full << text;
  }
  const uint64_t n = samples.size();
  uint32_t length = r.BufferCapacity;
  // More samples than the buffer holds are cut to its capacity.
  if (n > r.BufferCapacity) {
    const QString text = QStringLiteral("Cut to %1 samples.").arg(r.BufferCapacity);
    said << text;
    full << (resampled ? QStringLiteral("Cut to %1 samples (the buffer's capacity); the file has "
                                        "%2 at its own clock.")
                       : QStringLiteral("Cut to %1 of %2 samples (the buffer's capacity)."))
                .arg(r.BufferCapacity)
                .arg(fileSamples);
  } else {
    // The shortest length the instrument offers that holds the file: a power
    // of two from 256, or the whole buffer.
    uint32_t offered = 256;
    // Example: 700 samples step through 256, 512 and 1024, so the length is 1024 if the buffer
    // holds that much. An empty file gives min(256, capacity).
    while (offered < n && offered < r.BufferCapacity)
      offered *= 2;
    length = std::min(offered, r.BufferCapacity);
    if (length > n)
      full << QStringLiteral("%1 samples, held at the last value up to the length %2.")
                  .arg(n)
                  .arg(length);
  }

  // Nothing can fail from here on.
  std::vector<uint32_t> &buffer = r.DigitalSamples[tab];
  const uint32_t mask = channels >= 32 ? ~0u : (1u << channels) - 1;
  const uint32_t last = fileLast & mask;
  // Past the file's end, each sample repeats the file's last value, masked to the kept channels
  // like the rest. The loop also stops at the buffer's actual size.
  for (uint32_t i = 0; i < length && i < buffer.size(); ++i)
    buffer[i] = i < n ? samples[i] & mask : last;
  r.BuffLength = length;
  // A trigger beyond the new length moves to the middle of it.
  if (r.TriggerAt > length) r.TriggerAt = length / 2;
  // The clock switches to the chosen internal one only when the file had a rate; otherwise the
  // clock settings stay as they were.
  if (c.SampleRate > 0 && clock >= 0) {
    r.ClockSource = 0;
    r.SamplingRate = clock;
  }
  for (int ch = 0; ch < channels; ++ch) {
    // Names are cut to kChNameSize - 1 characters and the array is zeroed first, so each stored
    // name ends in a terminator.
    const QByteArray latin =
        QString::fromStdString(c.ChannelNames[ch]).left(kChNameSize - 1).toLatin1();
    std::fill(std::begin(r.ChName[ch]), std::end(r.ChName[ch]), '\0');
    std::copy_n(latin.constData(), std::min<qsizetype>(latin.size(), kChNameSize - 1),
                r.ChName[ch]);
  }
  r.ConfigApplied = 0; // the clock and length go to the instrument with the next capture
  if (notes) *notes = full;
  // The status line shows the short notes joined by spaces, or a plain imported message when there
  // are none; notes receives every note.
  r.SetStatus(said.isEmpty() ? QStringLiteral("'%1' imported.").arg(FileOf(path))
                             : said.join(u' '));
  return true;
}
