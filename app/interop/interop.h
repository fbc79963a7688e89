// Captures exchanged with other analyzer software: the plain structures the
// importers fill and the exporters write, and the entry points for each format.
// No Qt and nothing of the acquisition record, so tools and decoders can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kInteropMaxChannels = 32;

// A logic capture: one 32-bit word per sample, bit n = level of channel n
// (1 = high). Bits at and above ChannelCount are 0.
struct TLogicCapture {
  std::vector<uint32_t> Samples;
  double SampleRate = 0;                 // Hz; 0 = an external clock (one sample per clock edge)
  int ChannelCount = 0;                  // 1 .. 32
  std::vector<std::string> ChannelNames; // ChannelCount names
};

// An analog capture in volts. Sample i lies at (i - TriggerAt) / SampleRate
// seconds.
struct TAnalogCapture {
  double SampleRate = 0; // Hz, > 0
  int64_t TriggerAt = 0;
  std::vector<std::string> ChannelNames;  // "Channel A", ...
  std::vector<std::vector<double>> Volts; // one vector per channel, all as long
};

// What an importer accepts at most. A file that would unpack to more is refused
// before anything is allocated for it.
struct TImportLimits {
  uint64_t MaxSamples = uint64_t{1} << 26;       // 64 Mi samples (256 MiB of words)
  uint64_t MaxUnpackedBytes = uint64_t{1} << 28; // a session file's chunks together
  uint64_t MaxFileBytes = uint64_t{1} << 30;     // the file itself
};

struct TImportResult {
  bool Ok = false;
  std::string Error;              // why the file was refused (Ok false)
  std::vector<std::string> Notes; // what was left out or read differently (Ok true)
  TLogicCapture Capture;
};

// --- Import ---
// The text of a VCD file. Every declared wire bit becomes a channel, in
// declaration order (a vector's bits least significant first, named
// "name[bit]"); a variable that repeats another's identifier is the same signal
// and adds nothing. Past 32 channels the rest is left out (a note says so);
// x and z read as 0 (noted). The sample period is the greatest common divisor
// of the time stamps (or the period a VCD of ours names in its comment); the
// capture runs from the first time stamp to the last.
TImportResult ImportVcd(std::string_view text, const TImportLimits &limits = {});
// The bytes of a session file (zip): device 1's logic chunks, unit size 1 to 8
// (words wider than 4 bytes keep their low 32 channels), version 1 metadata
// included.
TImportResult ImportSession(std::span<const uint8_t> bytes, const TImportLimits &limits = {});
// A file of either kind, told apart by its first bytes (a zip starts "PK").
TImportResult ImportLogicFile(const std::string &path, const TImportLimits &limits = {});

// --- Export ---
// channels: the channels written, in that order (empty: 0 .. ChannelCount-1);
// repeats and numbers outside 0..31 are left out.
std::vector<int> ChosenChannels(const TLogicCapture &capture, std::span<const int> channels);
// The text of a VCD: one wire per channel, named after it (blanks become '_'),
// the timescale from the sample rate; with an external clock one time unit per
// sample.
std::string VcdText(const TLogicCapture &capture, std::span<const int> channels = {});
// A session file's bytes: version 2, samplerate, probe names, unit size 4.
// False with the reason in *error.
bool SessionBytes(const TLogicCapture &capture, std::vector<uint8_t> &out, std::string *error,
                  std::span<const int> channels = {});
// CSV: "Time (s)" then "<name> (V)" per channel, one line per sample.
std::string AnalogCsvText(const TAnalogCapture &capture);

// Write to a temporary file beside path and rename it into place, so a failure
// leaves what was there. A path that exists and is not a regular file is
// refused. False with "<path>: <cause>" in *error.
bool ExportVcd(const std::string &path, const TLogicCapture &capture, std::string *error,
               std::span<const int> channels = {});
bool ExportSession(const std::string &path, const TLogicCapture &capture, std::string *error,
                   std::span<const int> channels = {});
bool ExportAnalogCsv(const std::string &path, const TAnalogCapture &capture, std::string *error);
bool WriteFileReplacing(const std::string &path, std::span<const uint8_t> bytes,
                        std::string *error);

// --- Clocks ---
// The capture moved onto a clock of newRate Hz: sample j of the result holds
// the value in force at time j / newRate (the last value at or before it).
// count: samples of the result (0: as many as span the capture's duration).
std::vector<uint32_t> ResampleHold(std::span<const uint32_t> samples, double rate, double newRate,
                                   uint64_t count = 0);
