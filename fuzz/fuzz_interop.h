// What both importers of other software's captures promise about a capture
// they accept, and that it survives an export and an import of our own.
#pragma once

#include "interop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Small enough that a run stays fast; the caps themselves are fuzzed as well.
inline TImportLimits FuzzLimits() {
  TImportLimits limits;
  limits.MaxSamples = 1 << 20;
  limits.MaxUnpackedBytes = 4 << 20;
  return limits;
}

inline void FuzzCheck(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

inline void FuzzCheckImport(const TImportResult &r) {
  if (!r.Ok) {
    FuzzCheck(!r.Error.empty(), "a refusal without a message");
    FuzzCheck(r.Capture.Samples.empty(), "samples left behind by a refusal");
    return;
  }
  const TLogicCapture &c = r.Capture;
  FuzzCheck(!c.Samples.empty(), "an accepted capture without samples");
  FuzzCheck(c.Samples.size() <= FuzzLimits().MaxSamples, "more samples than the cap");
  FuzzCheck(c.ChannelCount >= 1 && c.ChannelCount <= 32, "channel count out of 1..32");
  FuzzCheck(c.ChannelNames.size() == static_cast<size_t>(c.ChannelCount), "names do not match");
  FuzzCheck(std::isfinite(c.SampleRate) && c.SampleRate >= 0, "sample rate not a frequency");
  const uint32_t high = c.ChannelCount == 32 ? 0 : ~((1u << c.ChannelCount) - 1);
  for (uint32_t w : c.Samples)
    FuzzCheck((w & high) == 0, "a bit above the channels");
  // Our own files of it read back the same.
  const TImportResult vcd = ImportVcd(VcdText(c), FuzzLimits());
  FuzzCheck(vcd.Ok && vcd.Capture.Samples == c.Samples, "VCD round trip");
  std::vector<uint8_t> zip;
  std::string error;
  FuzzCheck(SessionBytes(c, zip, &error), "session export");
  const TImportResult sr = ImportSession(zip, FuzzLimits());
  FuzzCheck(sr.Ok && sr.Capture.Samples == c.Samples, "session round trip");
}
