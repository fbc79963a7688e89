// What the logic view knows of one capture beyond its samples, built once per
// capture so that nothing on the user-interface thread scans a whole record per
// repaint or per readout:
//  - where the channels change: for any span of samples, the channels whose
//    level changes anywhere inside it (one mask for all 32 channels), answered
//    in O(log n) from a pyramid of ORed change masks;
//  - where each interpreter's cells begin (a new value, or bit 30), sorted;
//  - edge counts of one channel and edge type between two positions, from
//    prefix sums made on first use for that channel and type.
//
// The index keeps a pointer to the samples it was built from; whoever writes new
// samples (a capture, a file load, another buffer tab) builds it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TLogicIndex {
public:
  static constexpr int kInterpreters = 8;

  // Samples 0 .. count - 1 of a capture (nothing kept when count is 0).
  void Build(const uint32_t *samples, uint32_t count);
  // The cell starts of interpreter slot (0..7) from its decoded words: index j
  // is a start when j is 0, its value (bits 0-28 and bit 31) differs from word
  // j - 1, or bit 30 is set. An empty span clears the slot.
  void BuildInterpreter(int slot, std::span<const uint32_t> words);
  void Clear();

  const uint32_t *Samples() const { return fSamples; }
  uint32_t Count() const { return fCount; }
  // Built for exactly these samples.
  bool Covers(const uint32_t *samples, uint32_t count) const {
    return fSamples == samples && fCount == count && count != 0;
  }

  // Channels (bit n = channel n) whose level is not the same in every sample of
  // first .. last (inclusive; clipped to the record; 0 for an empty span).
  uint32_t ChangesIn(uint32_t first, uint32_t last) const;

  // Sorted cell starts of an interpreter slot (empty when not built).
  std::span<const uint32_t> CellStarts(int slot) const;
  // The slot's starts were made from these words, at least count of them.
  bool CoversInterpreter(int slot, const uint32_t *words, size_t count) const;

  // Indices i with from <= i < to and i + 1 < Count() at which the channel goes
  // 0 -> 1 (type 0) or 1 -> 0 (type 1). The first call for a channel and type
  // makes their prefix sums (one pass); later calls are O(1).
  int64_t CountEdges(int64_t from, int64_t to, int channel, int type) const;

private:
  const uint32_t *fSamples = nullptr;
  uint32_t fCount = 0;
  // Level 0: change masks between neighbouring samples; level k ORs blocks of
  // the level below.
  std::vector<std::vector<uint32_t>> fLevels;
  std::array<std::vector<uint32_t>, kInterpreters> fCellStarts;
  std::array<const uint32_t *, kInterpreters> fCellWords{};
  std::array<size_t, kInterpreters> fCellWordCount{};
  // Prefix sums of one channel and type, made on demand.
  mutable int fEdgeChannel = -1, fEdgeType = -1;
  mutable std::vector<uint32_t> fEdgePrefix;
};
