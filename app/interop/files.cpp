// Analog CSV, resampling, and the file side of the exchange formats.
#include "interop.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Puts "<path>: <why>" in *error when the caller passed one, and returns false so that a failing
// branch can end with return Fail(...).
bool Fail(std::string *error, const std::string &path, const std::string &why) {
  if (error) *error = path + ": " + why;
  return false;
}

// Writes the shortest general form with nine significant digits. Forty bytes hold any such double
// with its sign and exponent, so the to_chars result is not checked.
void AppendDouble(std::string &out, double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
  out.append(buf, r.ptr);
}

} // namespace

// An empty channels gives 0 .. count-1, with count being ChannelCount clamped to 0..32. Otherwise
// each listed number in 0..31 is kept once, at its first position, and seen records it as a bit.
// Example: {5, 2, 5, 40} gives {5, 2}. Listed numbers are not compared with ChannelCount.
std::vector<int> ChosenChannels(const TLogicCapture &capture, std::span<const int> channels) {
  std::vector<int> out;
  uint32_t seen = 0;
  const int count = std::clamp(capture.ChannelCount, 0, kInteropMaxChannels);
  if (channels.empty())
    for (int c = 0; c < count; ++c)
      out.push_back(c);
  for (int c : channels)
    if (c >= 0 && c < kInteropMaxChannels && !((seen >> c) & 1)) {
      seen |= 1u << c;
      out.push_back(c);
    }
  return out;
}

std::string AnalogCsvText(const TAnalogCapture &capture) {
  std::string out = "Time (s)";
  size_t count = 0;
  for (size_t c = 0; c < capture.Volts.size(); ++c) {
    std::string name = c < capture.ChannelNames.size() ? capture.ChannelNames[c]
                                                       : "Channel " + std::to_string(c + 1);
    // A comma would split the header cell into two columns, so each one becomes a blank.
    std::replace(name.begin(), name.end(), ',', ' ');
    out += "," + name + " (V)";
    // The row count is the shortest channel's length, so every row has a value in every column.
    count = c == 0 ? capture.Volts[c].size() : std::min(count, capture.Volts[c].size());
  }
  out += "\n";
  out.reserve(out.size() + count * (16 + 14 * capture.Volts.size()));
  // A rate of zero or less would divide by zero below, so 1 is used and the time column then
  // counts samples.
  const double rate = capture.SampleRate > 0 ? capture.SampleRate : 1;
  for (size_t i = 0; i < count; ++i) {
    // The signed offset from the trigger, divided by the rate. At 1000 Hz with TriggerAt 2, row 0
    // is -0.002 s and row 2 is 0.
    AppendDouble(out, static_cast<double>(static_cast<int64_t>(i) - capture.TriggerAt) / rate);
    for (const auto &ch : capture.Volts) {
      out += ',';
      AppendDouble(out, ch[i]);
    }
    out += '\n';
  }
  return out;
}

std::vector<uint32_t> ResampleHold(std::span<const uint32_t> samples, double rate, double newRate,
                                   uint64_t count) {
  std::vector<uint32_t> out;
  // With no samples, or a rate that is not positive (NaN included), the input is copied as it is.
  // A nonzero count then truncates it or pads it with the last value, or with 0 when it is empty.
  if (samples.empty() || !(rate > 0) || !(newRate > 0)) {
    out.assign(samples.begin(), samples.end());
    if (count) out.resize(count, out.empty() ? 0 : out.back());
    return out;
  }
  const double ratio = rate / newRate; // source samples per new sample
  // The default length covers the same duration. Example: 10 samples at 100 Hz moved onto 40 Hz
  // give a ratio of 2.5 and floor(10 / 2.5) = 4 samples; the result is never fewer than 1.
  if (count == 0)
    count = std::max<uint64_t>(
        1, static_cast<uint64_t>(std::floor(static_cast<double>(samples.size()) / ratio)));
  out.resize(count);
  const size_t last = samples.size() - 1;
  for (uint64_t j = 0; j < count; ++j) {
    // The source sample in force at j / newRate; a small allowance so a time
    // that falls on a source sample is not pushed to the one before.
    const double at = std::floor(static_cast<double>(j) * ratio + 1e-9);
    // Times past the last source sample hold that sample. With a ratio of 2.5, the four results
    // take source samples 0, 2, 5 and 7.
    out[j] = samples[at >= static_cast<double>(last) ? last : static_cast<size_t>(at)];
  }
  return out;
}

bool WriteFileReplacing(const std::string &path, std::span<const uint8_t> bytes,
                        std::string *error) {
  std::error_code ec;
  // Passing ec keeps a failed status from throwing: a missing path reads as not existing and is
  // then written.
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status))
    return Fail(error, path, "not a regular file, not replaced");
  const fs::path target(path);
  std::random_device rd;
  // The temporary file lies in the target's own directory, so the final rename stays on one file
  // system. The leading dot and the random suffix keep it apart from the names already there.
  const std::string temp = (target.parent_path() / ("." + target.filename().string() + ".part" +
                                                    std::to_string(rd() % 1000000)))
                               .string();
  // O_EXCL makes the open fail rather than reuse a file that already has this name.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(error, path, std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 makes no progress; it is reported as no space left on the device.
      const std::string why = std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(temp.c_str());
      return Fail(error, path, why);
    }
    done += static_cast<size_t>(n);
  }
  // fsync runs before the rename so that the new name never points at data that is not yet
  // written. A failing close also counts, because close can report a delayed write error.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return Fail(error, path, why);
  }
  // rename replaces path in one step: a reader sees either the old file or the new one, never a
  // part of either. Every failure before this point removes the temporary file.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return Fail(error, path, why);
  }
  return true;
}

namespace {

// Views the string's bytes without copying them; the view is valid only while s lives unchanged.
std::span<const uint8_t> Bytes(const std::string &s) {
  return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

} // namespace

bool ExportVcd(const std::string &path, const TLogicCapture &capture, std::string *error,
               std::span<const int> channels) {
  // The temporary text lives until the end of the full expression, so the span stays valid for the
  // whole write.
  return WriteFileReplacing(path, Bytes(VcdText(capture, channels)), error);
}

bool ExportSession(const std::string &path, const TLogicCapture &capture, std::string *error,
                   std::span<const int> channels) {
  std::vector<uint8_t> bytes;
  std::string why;
  // SessionBytes returns a reason without the path, and Fail adds it.
  if (!SessionBytes(capture, bytes, &why, channels)) return Fail(error, path, why);
  return WriteFileReplacing(path, bytes, error);
}

bool ExportAnalogCsv(const std::string &path, const TAnalogCapture &capture, std::string *error) {
  return WriteFileReplacing(path, Bytes(AnalogCsvText(capture)), error);
}

TImportResult ImportLogicFile(const std::string &path, const TImportLimits &limits) {
  TImportResult result;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    result.Error = path + ": no such file";
    return result;
  }
  if (!fs::is_regular_file(status)) {
    result.Error = path + ": not a regular file";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  const uint64_t size = fs::file_size(path, ec);
  if (!in || ec) {
    result.Error = path + ": " + std::strerror(errno);
    return result;
  }
  // The size is checked before a buffer of that size is allocated.
  if (size > limits.MaxFileBytes) {
    result.Error = path + ": " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(limits.MaxFileBytes) + " read";
    return result;
  }
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    result.Error = path + ": could not be read";
    return result;
  }
  // The name's extension says what the file should be, so a damaged session
  // file is refused as one; an unknown extension goes by the first bytes.
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool zip = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K';
  // Examples: "trace.SR" goes to the session reader even when damaged; "x.vcd" goes to the VCD
  // reader even if it starts with PK; "x.dat" starting with PK is read as a session.
  if (ext == ".sr" || (ext != ".vcd" && zip)) return ImportSession(Bytes(bytes), limits);
  return ImportVcd(bytes, limits);
}
