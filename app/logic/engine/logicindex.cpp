#include "logicindex.h"

#include <algorithm>

namespace {

// Sixteen masks per block above level 0: 524288 samples make five levels, and a
// query ORs at most 15 masks at each end of every level.
constexpr unsigned kFanShift = 4;
constexpr size_t kFan = size_t{1} << kFanShift;

// The value of an interpreter word for cell starts: bits 0-28 and bit 31 (the
// framing-error bit changes only together with them).
constexpr uint32_t kCellValueMask = 0x9FFFFFFFu;
constexpr uint32_t kCellRepeated = 1u << 30;

} // namespace

void TLogicIndex::Build(const uint32_t *samples, uint32_t count) {
  fEdgeChannel = fEdgeType = -1;
  fEdgePrefix.clear();
  if (!samples || count == 0) {
    fSamples = nullptr;
    fCount = 0;
    fLevels.clear();
    return;
  }
  fSamples = samples;
  fCount = count;

  // The vectors keep their capacity from the last build, so a repeat capture of
  // the same length writes into memory already mapped.
  size_t levels = 1;
  for (size_t size = count - 1; size > kFan; size = (size + kFan - 1) >> kFanShift)
    ++levels;
  fLevels.resize(levels);

  const size_t n = count - 1;
  fLevels[0].resize(n);
  uint32_t *l0 = fLevels[0].data();
  for (size_t i = 0; i < n; ++i)
    l0[i] = samples[i] ^ samples[i + 1];

  for (size_t k = 1; k < levels; ++k) {
    const std::vector<uint32_t> &below = fLevels[k - 1];
    std::vector<uint32_t> &level = fLevels[k];
    const size_t size = below.size();
    const size_t full = size >> kFanShift;
    level.resize((size + kFan - 1) >> kFanShift);
    const uint32_t *src = below.data();
    uint32_t *dst = level.data();
    for (size_t j = 0; j < full; ++j) {
      uint32_t m = 0;
      for (size_t t = 0; t < kFan; ++t)
        m |= src[j * kFan + t];
      dst[j] = m;
    }
    if (full < level.size()) {
      uint32_t m = 0;
      for (size_t i = full * kFan; i < size; ++i)
        m |= src[i];
      dst[full] = m;
    }
  }
}

void TLogicIndex::BuildInterpreter(int slot, std::span<const uint32_t> words) {
  if (slot < 0 || slot >= kInterpreters) return;
  std::vector<uint32_t> &starts = fCellStarts[slot];
  starts.clear();
  fCellWords[slot] = words.empty() ? nullptr : words.data();
  fCellWordCount[slot] = words.size();
  if (words.empty()) return;
  const uint32_t *w = words.data();
  starts.push_back(0);
  for (size_t j = 1; j < words.size(); ++j)
    if (((w[j] ^ w[j - 1]) & kCellValueMask) != 0 || (w[j] & kCellRepeated) != 0)
      starts.push_back(static_cast<uint32_t>(j));
}

void TLogicIndex::Clear() {
  fSamples = nullptr;
  fCount = 0;
  fLevels.clear();
  for (int s = 0; s < kInterpreters; ++s) {
    fCellStarts[s].clear();
    fCellWords[s] = nullptr;
    fCellWordCount[s] = 0;
  }
  fEdgeChannel = fEdgeType = -1;
  fEdgePrefix.clear();
}

uint32_t TLogicIndex::ChangesIn(uint32_t first, uint32_t last) const {
  if (fCount == 0 || first >= fCount) return 0;
  last = std::min(last, fCount - 1);
  if (first >= last) return 0;
  // Level-0 masks first .. last - 1: whole blocks are taken one level up, the
  // ragged ends are ORed where they are.
  size_t a = first, b = last;
  uint32_t m = 0;
  for (size_t k = 0; k < fLevels.size() && a < b; ++k) {
    const uint32_t *level = fLevels[k].data();
    if (k + 1 == fLevels.size()) {
      for (; a < b; ++a)
        m |= level[a];
      break;
    }
    while (a < b && (a & (kFan - 1)) != 0)
      m |= level[a++];
    while (a < b && (b & (kFan - 1)) != 0)
      m |= level[--b];
    a >>= kFanShift;
    b >>= kFanShift;
  }
  return m;
}

std::span<const uint32_t> TLogicIndex::CellStarts(int slot) const {
  if (slot < 0 || slot >= kInterpreters) return {};
  return fCellStarts[slot];
}

bool TLogicIndex::CoversInterpreter(int slot, const uint32_t *words, size_t count) const {
  return slot >= 0 && slot < kInterpreters && words != nullptr && fCellWords[slot] == words &&
         fCellWordCount[slot] >= count && !fCellStarts[slot].empty();
}

int64_t TLogicIndex::CountEdges(int64_t from, int64_t to, int channel, int type) const {
  if (channel < 0 || channel >= 32 || (type != 0 && type != 1) || fCount < 2) return 0;
  const int64_t first = std::max<int64_t>(from, 0);
  const int64_t last = std::min<int64_t>(to, fCount - 1); // i + 1 must be a sample too
  if (first >= last) return 0;
  if (fEdgeChannel != channel || fEdgeType != type) {
    // P[i]: edges at indices below i. A change of the channel at i is rising
    // when sample i + 1 is high, falling when sample i is.
    fEdgePrefix.resize(fCount);
    const uint32_t *l0 = fLevels[0].data();
    const uint32_t *level = fSamples + (type == 0 ? 1 : 0);
    uint32_t sum = 0;
    fEdgePrefix[0] = 0;
    for (uint32_t i = 0; i + 1 < fCount; ++i) {
      sum += (l0[i] & level[i]) >> channel & 1u;
      fEdgePrefix[i + 1] = sum;
    }
    fEdgeChannel = channel;
    fEdgeType = type;
  }
  return static_cast<int64_t>(fEdgePrefix[last]) - fEdgePrefix[first];
}
