// Session files: a zip of "version", "metadata" and the logic chunks, through
// libzip.
#include "interop.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// A larger metadata entry is refused before it is read.
constexpr uint64_t kMaxMetadataBytes = 64 * 1024;
constexpr uint64_t kChunkBytes = 4 * 1024 * 1024; // a multiple of the unit size 4
// Upper bound on the numbered "-k" chunk names probed while collecting a capture's chunks.
constexpr int kMaxChunks = 100000;

// Closes a read-only archive with zip_discard, which frees it without writing anything back.
struct TZipCloser {
  void operator()(zip_t *z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

// Only space, tab and CR are stripped. Lines are split at '\n', so the CR of a CRLF line end is
// removed here.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
    ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
    --b;
  return std::string(s.substr(a, b - a));
}

// ASCII only: bytes outside A-Z, UTF-8 included, pass through unchanged.
std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "4 MHz", "2 mHz" (read as MHz, as the tools that write it mean), "125000".
bool ParseRate(const std::string &text, double &rate) {
  // Lower-casing is what makes "2 mHz" read as MHz.
  const std::string s = Lower(Trim(text));
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The text must start with a finite, non-negative number. from_chars stops where the unit
  // begins, at p.
  if (ec != std::errc() || !std::isfinite(v) || v < 0) return false;
  const std::string unit = Trim(std::string_view(p, s.data() + s.size() - p));
  double scale = 0;
  if (unit.empty() || unit == "hz")
    scale = 1;
  else if (unit == "khz")
    scale = 1e3;
  else if (unit == "mhz")
    scale = 1e6;
  else if (unit == "ghz")
    scale = 1e9;
  // Any other unit text is refused.
  if (scale == 0) return false;
  rate = v * scale;
  return true;
}

// Uses the largest unit that divides the rate exactly, giving text ParseRate reads back: 4e6 gives
// "4 MHz", 125000 gives "125 kHz", and 1500 gives "1500 Hz" because it is not a whole number of
// kHz.
std::string RateText(double rate) {
  static const struct {
    double Scale;
    const char *Unit;
  } kUnits[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}};
  for (const auto &u : kUnits)
    if (rate >= u.Scale && std::fmod(rate, u.Scale) == 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f %s", rate / u.Scale, u.Unit);
      return buf;
    }
  char buf[64];
  // %.17g lets a fractional rate come back exactly when it is parsed.
  std::snprintf(buf, sizeof buf, "%.17g Hz", rate);
  return buf;
}

// An entry's whole content, at most max bytes (more is refused).
bool ReadEntry(zip_t *z, zip_int64_t index, uint64_t size, std::string &out, std::string &error) {
  // Reads exactly size bytes, the size the directory reported. out is resized here, and callers
  // reuse the same string across entries.
  zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) {
    error = std::string("The session file's entry cannot be read: ") + zip_strerror(z) + ".";
    return false;
  }
  out.resize(size);
  uint64_t got = 0;
  bool ok = true;
  while (got < size) {
    const zip_int64_t n = zip_fread(f, out.data() + got, size - got);
    // A read error, or fewer bytes than the directory promised, ends the loop as damage.
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<uint64_t>(n);
  }
  // An entry that unpacks to more than its directory says is broken (or a bomb).
  char extra;
  if (ok && zip_fread(f, &extra, 1) != 0) ok = false;
  if (!ok) error = std::string("The session file is damaged: ") + zip_file_strerror(f) + ".";
  zip_fclose(f);
  return ok;
}

} // namespace

TImportResult ImportSession(std::span<const uint8_t> bytes, const TImportLimits &limits) {
  TImportResult result;
  auto fail = [&](const std::string &text) {
    result.Error = text;
    result.Capture = {};
    return result;
  };
  // The zip local header signature is checked before the bytes go to libzip.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "PK\x03\x04", 4) != 0)
    return fail("Not a session file: it is not a zip archive.");
  zip_error_t zerr;
  zip_error_init(&zerr);
  // freep 0: the source reads bytes in place and does not own them. bytes outlives z, which is
  // discarded at return.
  zip_source_t *src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
  if (!src) return fail("The session file cannot be read.");
  TZip z(zip_open_from_source(src, ZIP_RDONLY, &zerr));
  if (!z) {
    // The archive never opened, so the source still has to be freed here.
    zip_source_free(src);
    std::string why = zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return fail("Not a valid session file (" + why + ").");
  }
  zip_error_fini(&zerr);

  // Gives an entry's index by exact name, or -1 when the entry is absent or its size is unknown.
  // ReadEntry and the limits both depend on that size.
  auto stat = [&](const char *name, zip_stat_t &st) -> zip_int64_t {
    const zip_int64_t index = zip_name_locate(z.get(), name, 0);
    if (index < 0 || zip_stat_index(z.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
      return -1;
    return index;
  };
  zip_stat_t st;
  zip_int64_t index = stat("version", st);
  if (index < 0) return fail("Not a session file: it has no version entry.");
  std::string text;
  // The version is a short number, so an entry over 16 bytes is refused before it is read.
  if (st.size > 16) return fail("Not a session file: its version entry is too long.");
  if (!ReadEntry(z.get(), index, st.size, text, result.Error)) return result;
  const std::string version = Trim(text);
  // Compared after trimming, so "2\n" is accepted.
  if (version != "1" && version != "2")
    return fail("Session file version " + version + " is not supported (1 and 2 are).");

  index = stat("metadata", st);
  if (index < 0) return fail("Not a session file: it has no metadata entry.");
  if (st.size > kMaxMetadataBytes) return fail("The session file's metadata is too long.");
  if (!ReadEntry(z.get(), index, st.size, text, result.Error)) return result;

  // [device 1]: the section of the first device; key = value lines.
  std::map<std::string, std::string> device;
  std::string section;
  bool inDevice = false, sawDevice = false;
  size_t at = 0;
  // The <= also reads a last line that has no final newline. When at equals the size, the view is
  // empty and skipped.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      section = Lower(line);
      // Only the first section whose name starts "[device" is collected. A second device section,
      // like [global], leaves inDevice false, so its keys are dropped.
      inDevice = !sawDevice && section.rfind("[device", 0) == 0;
      sawDevice |= inDevice;
      continue;
    }
    const size_t eq = line.find('=');
    // A line without '=' fails in any section, not only in the device's.
    if (eq == std::string::npos)
      return fail("Not a valid session file: metadata line '" + line.substr(0, 40) + "'.");
    // Keys are trimmed and lowercased, so "Total Probes = 8" is found as "total probes".
    if (inDevice) device[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
  }
  if (!sawDevice || !device.count("capturefile"))
    return fail("The session file holds no logic capture (no capturefile in its metadata).");
  auto number = [&](const char *key, uint64_t &v) {
    // device[key] inserts an empty value for a missing key, and that empty value then fails to
    // parse.
    const std::string &s = device[key];
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
  };
  uint64_t unit = 1, probes = 0;
  // Without unitsize, each sample is 1 byte.
  if (device.count("unitsize") && (!number("unitsize", unit) || unit < 1 || unit > 8))
    return fail("The session file's unit size '" + device["unitsize"] +
                "' is not one of 1 to 8 bytes.");
  // The probe count must fit in the unit's bits: unitsize 1 allows 1 to 8 probes, and unitsize 8
  // allows up to 64.
  if (!number("total probes", probes) || probes < 1 || probes > unit * 8)
    return fail("The session file's probe count '" + device["total probes"] +
                "' does not fit its unit size of " + std::to_string(unit) + ".");
  TLogicCapture &cap = result.Capture;
  // Without samplerate, SampleRate stays 0, the external-clock value of TLogicCapture.
  if (device.count("samplerate")) {
    if (!ParseRate(device["samplerate"], cap.SampleRate))
      return fail("The session file's sample rate '" + device["samplerate"] +
                  "' is not a frequency.");
  }
  cap.ChannelCount = static_cast<int>(std::min<uint64_t>(probes, kInteropMaxChannels));
  for (int c = 0; c < cap.ChannelCount; ++c) {
    auto it = device.find("probe" + std::to_string(c + 1));
    // probeN is numbered from 1. A missing or empty name becomes that number, so channel 0 is
    // named "1".
    cap.ChannelNames.push_back(it != device.end() && !it->second.empty() ? it->second
                                                                         : std::to_string(c + 1));
  }
  if (probes > kInteropMaxChannels)
    result.Notes.push_back("The session file has " + std::to_string(probes) +
                           " probes; the first 32 were kept.");

  // The chunks: "<capturefile>" (version 1) or "<capturefile>-1", "-2", ...
  const std::string base = device["capturefile"];
  std::vector<std::pair<zip_int64_t, uint64_t>> chunks;
  uint64_t total = 0;
  auto add = [&](const std::string &name) {
    zip_stat_t cs;
    const zip_int64_t i = stat(name.c_str(), cs);
    if (i < 0) return false;
    chunks.emplace_back(i, cs.size);
    total += cs.size;
    return true;
  };
  // Version 1 keeps all the data in "<capturefile>", and version 2 numbers its chunks from 1. Both
  // forms are tried, and the numbered chunks stop at the first missing number.
  add(base);
  for (int k = 1; k <= kMaxChunks && add(base + "-" + std::to_string(k)); ++k)
    if (total > limits.MaxUnpackedBytes) break;
  if (chunks.empty()) return fail("The session file has no sample data (" + base + " missing).");
  // Both limits are checked before any sample memory is allocated; total / unit counts whole
  // samples.
  if (total > limits.MaxUnpackedBytes || total / unit > limits.MaxSamples)
    return fail(
        "The session file's samples unpack to " + std::to_string(total) + " bytes; at most " +
        std::to_string(std::min(limits.MaxUnpackedBytes, limits.MaxSamples * unit)) + " are read.");
  if (total % unit != 0)
    result.Notes.push_back("The session file's data ends in a partial sample, left out.");
  cap.Samples.resize(total / unit);
  // 1u << 32 would be undefined, so 32 channels get all bits, while 8 channels give 0xFF. Bits for
  // probes at or past ChannelCount are cleared.
  const uint32_t keep = cap.ChannelCount == 32 ? 0xFFFFFFFFu : (1u << cap.ChannelCount) - 1;
  std::string data, carry;
  uint64_t sample = 0;
  for (const auto &[i, size] : chunks) {
    if (!ReadEntry(z.get(), i, size, data, result.Error)) {
      result.Capture = {};
      return result;
    }
    // A chunk need not end on a sample boundary.
    if (!carry.empty()) data.insert(0, carry), carry.clear();
    // Example: with unit 3, a 10-byte chunk gives 3 samples from bytes 0..8, and byte 9 is carried
    // to the front of the next chunk.
    const size_t whole = data.size() / unit * unit;
    const auto *p = reinterpret_cast<const uint8_t *>(data.data());
    if (unit == 1) {
      for (size_t k = 0; k < whole; ++k)
        cap.Samples[sample++] = p[k] & keep;
    } else {
      for (size_t k = 0; k < whole; k += unit) {
        uint32_t w = 0;
        // Bytes are little-endian. A unit wider than 4 bytes contributes only its low 4 bytes,
        // which hold the first 32 probes.
        for (uint64_t b = 0; b < std::min<uint64_t>(unit, 4); ++b)
          w |= static_cast<uint32_t>(p[k + b]) << (8 * b);
        cap.Samples[sample++] = w & keep;
      }
    }
    // Keeps the leftover bytes, fewer than unit. After the last chunk, they are the partial sample
    // noted above.
    carry.assign(data, whole, std::string::npos);
  }
  cap.Samples.resize(sample);
  if (cap.Samples.empty()) return fail("The session file holds no sample.");
  result.Ok = true;
  return result;
}

bool SessionBytes(const TLogicCapture &capture, std::vector<uint8_t> &out, std::string *error,
                  std::span<const int> channels) {
  // Rebinding channels to chosen keeps the filtered list in use for the rest of the function.
  const std::vector<int> chosen = ChosenChannels(capture, channels);
  channels = chosen;
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    return false;
  };
  // capturefile names only the base. The chunks written below are "logic-1-1", "logic-1-2", ...,
  // the numbered form ImportSession looks for.
  std::string meta = "[global]\nsigrok version=0.5.0\n\n[device 1]\ncapturefile=logic-1\n";
  meta += "total probes=" + std::to_string(channels.size()) + "\n";
  // The rate is left out for an external clock, and ImportSession then reads a rate of 0.
  if (capture.SampleRate > 0) meta += "samplerate=" + RateText(capture.SampleRate) + "\n";
  meta += "total analog=0\n";
  for (size_t k = 0; k < channels.size(); ++k) {
    const int c = channels[k];
    std::string name =
        c < static_cast<int>(capture.ChannelNames.size()) ? capture.ChannelNames[c] : std::string();
    // A newline would end the metadata line early and make the rest of the name a separate,
    // invalid line.
    std::replace(name.begin(), name.end(), '\n', ' ');
    if (name.empty()) name = "D" + std::to_string(c);
    // Probes are numbered by position in the chosen list, so probe1 is the first chosen channel,
    // whatever its number.
    meta += "probe" + std::to_string(k + 1) + "=" + name + "\n";
  }
  meta += "unitsize=4\n";

  // The words, repacked when the channels are not 0 .. n-1 in order.
  bool identity = true;
  // identity holds when the channels are exactly 0, 1, 2, ..., and the words are then copied
  // without repacking.
  for (size_t k = 0; k < channels.size(); ++k)
    identity &= channels[k] == static_cast<int>(k);
  const size_t n = capture.Samples.size();
  std::vector<uint8_t> words(n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint32_t w = capture.Samples[i];
    if (!identity) {
      uint32_t packed = 0;
      for (size_t k = 0; k < channels.size(); ++k)
        packed |= ((w >> channels[k]) & 1u) << k;
      w = packed;
    }
    // Written little-endian, to match unitsize 4 and the way ImportSession assembles words.
    words[i * 4] = static_cast<uint8_t>(w);
    words[i * 4 + 1] = static_cast<uint8_t>(w >> 8);
    words[i * 4 + 2] = static_cast<uint8_t>(w >> 16);
    words[i * 4 + 3] = static_cast<uint8_t>(w >> 24);
  }

  zip_error_t zerr;
  zip_error_init(&zerr);
  // An empty buffer source; zip_close writes the finished archive into it.
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  if (!buffer) return fail("The zip container cannot be made.");
  // The extra reference keeps the buffer alive after the archive releases it, so its bytes can be
  // read back after zip_close.
  zip_source_keep(buffer);
  zip_t *z = zip_open_from_source(buffer, ZIP_TRUNCATE, &zerr);
  if (!z) {
    zip_source_free(buffer);
    zip_source_free(buffer);
    return fail("The zip container cannot be made.");
  }
  static const char kVersion[] = "2";
  bool ok = true;
  auto addEntry = [&](const std::string &name, const void *data, size_t size) {
    // freep 0: the data is neither copied nor owned. kVersion, meta and words all outlive
    // zip_close, which is when the data is read.
    zip_source_t *s = zip_source_buffer(z, data, size, 0);
    if (!s) return false;
    const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (i < 0) {
      // zip_file_add failed, so the archive did not take the source, and it is freed here.
      zip_source_free(s);
      return false;
    }
    // The fastest deflate: sample words of slow signals pack almost as well,
    // and the default level spends seconds on long runs of them.
    return zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1) == 0;
  };
  ok &= addEntry("version", kVersion, 1);
  ok &= addEntry("metadata", meta.data(), meta.size());
  // The k == 1 condition writes one chunk, an empty "logic-1-1", even when there are no samples.
  // Example: 10 MiB of words give chunks of 4, 4 and 2 MiB.
  for (size_t off = 0, k = 1; ok && (off < words.size() || k == 1); off += kChunkBytes, ++k)
    ok &= addEntry("logic-1-" + std::to_string(k), words.data() + off,
                   std::min<size_t>(kChunkBytes, words.size() - off));
  if (!ok || zip_close(z) != 0) {
    // The message is taken before zip_discard frees the archive.
    std::string why = zip_strerror(z);
    zip_discard(z);
    zip_source_free(buffer);
    return fail("The zip container cannot be written: " + why + ".");
  }
  // The finished archive, out of the buffer source.
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    return fail("The zip container cannot be read back.");
  }
  out.resize(st.size);
  // Reads the whole archive at once; anything short of st.size is treated as failure below.
  const zip_int64_t got = zip_source_read(buffer, out.data(), st.size);
  zip_source_close(buffer);
  // Drops the reference taken by zip_source_keep.
  zip_source_free(buffer);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
    return fail("The zip container cannot be read back.");
  return true;
}
