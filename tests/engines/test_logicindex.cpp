// The capture's change index against plain scans of the samples.
#include "logicindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Channel n changes with a probability of about 2^-n per sample, so low
// channels toggle almost every sample and high ones stay still for long spans.
std::vector<uint32_t> RandomCapture(uint32_t count, uint32_t seed) {
  // Seeding with the caller's value makes each capture reproducible; the starting level is a
  // random word.
  std::mt19937 rng(seed);
  std::vector<uint32_t> s(count);
  uint32_t level = rng();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t r = rng();
    // The low ch bits of r are all zero with probability 2^-ch, and the coin flip halves that:
    // channel 0 toggles on about half the samples, channel 12 on about one in 8192.
    for (int ch = 0; ch < 32; ++ch)
      if ((r & ((1u << std::min(ch, 31)) - 1)) == 0 && (rng() & 1)) level ^= 1u << ch;
    s[i] = level;
  }
  return s;
}

// Reference for ChangesIn: ORs each sample's difference from s[first], so a channel that leaves
// its first level and comes back is still reported; s = {1, 3, 1} over 0..2 gives 2. The caller
// ensures first is a valid index; last < first runs no loop and gives 0.
uint32_t PlainChanges(const std::vector<uint32_t> &s, int64_t first, int64_t last) {
  // Spans running past the record, such as count..count+5, are cut at the last sample.
  last = std::min<int64_t>(last, static_cast<int64_t>(s.size()) - 1);
  uint32_t m = 0;
  for (int64_t i = first; i <= last; ++i)
    m |= s[i] ^ s[first];
  return m;
}

// Reference for CountEdges: checks each pair i, i + 1 for i from max(from, 0) up to but not
// including to, while i + 1 is still in the record; type 0 counts rising edges, any other type
// counts falling ones.
int64_t PlainEdges(const std::vector<uint32_t> &s, int64_t from, int64_t to, int ch, int type) {
  int64_t n = 0;
  for (int64_t i = std::max<int64_t>(from, 0); i < to && i + 1 < static_cast<int64_t>(s.size());
       ++i) {
    const uint32_t a = s[i] >> ch & 1, b = s[i + 1] >> ch & 1;
    n += type == 0 ? (!a && b) : (a && !b);
  }
  return n;
}

// Spans that start or end on and around block edges of every level, and some
// random ones, all clipped or running past the end where the record is short.
std::vector<std::pair<uint32_t, uint32_t>> Spans(uint32_t count, std::mt19937 &rng) {
  std::vector<uint32_t> points = {0, 1, 2, count / 2, count - 1, count, count + 5};
  // Points sit one before, on and one after the first, third and last multiple of each edge inside
  // the record, e.g. 17 × 4096 = 69632 for 70001 samples; the k > 0 test drops edges longer than
  // the record.
  for (uint32_t edge : {16u, 256u, 4096u, 65536u})
    for (uint32_t k : {1u, 3u, count / edge})
      for (int d : {-1, 0, 1})
        if (k > 0) points.push_back(k * edge + d);
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (uint32_t a : points)
    for (uint32_t b : points)
      if (a <= b) spans.emplace_back(a, b);
  // The count > 0 guard avoids rng() % 0; every fourth random span may be as long as the record,
  // the rest stay under 40 samples.
  for (int i = 0; i < 400 && count > 0; ++i) {
    const uint32_t a = rng() % count, len = rng() % (i % 4 == 0 ? count : 40);
    spans.emplace_back(a, a + len);
  }
  return spans;
}

TEST(LogicIndex, ChangesInMatchesAPlainScan) {
  for (uint32_t count : {1u, 2u, 15u, 16u, 17u, 255u, 257u, 4097u, 70001u}) {
    const std::vector<uint32_t> s = RandomCapture(count, count);
    TLogicIndex index;
    index.Build(s.data(), count);
    ASSERT_TRUE(index.Covers(s.data(), count));
    std::mt19937 rng(count);
    for (const auto &[a, b] : Spans(count, rng)) {
      const uint32_t expected = a < count ? PlainChanges(s, a, b) : 0;
      ASSERT_EQ(index.ChangesIn(a, b), expected) << count << " samples, " << a << ".." << b;
    }
    EXPECT_EQ(index.ChangesIn(5, 4), 0u) << "an empty span";
  }
}

TEST(LogicIndex, OneSamplePulseIsSeenFromAnySpanAroundIt) {
  // A quiet record with one pulse on channel 7 at a block edge and one on
  // channel 20 just inside a block.
  std::vector<uint32_t> s(70000, 0x5);
  // A one-sample pulse shows only in spans that hold the pulse sample and one of its neighbours,
  // which the checks below probe from each side.
  s[4096] |= 1u << 7;
  s[4111] |= 1u << 20;
  TLogicIndex index;
  index.Build(s.data(), 70000);
  EXPECT_EQ(index.ChangesIn(0, 69999), (1u << 7) | (1u << 20));
  EXPECT_EQ(index.ChangesIn(4096, 4096), 0u) << "one sample has no change";
  EXPECT_EQ(index.ChangesIn(4095, 4096), 1u << 7) << "the rising edge alone";
  EXPECT_EQ(index.ChangesIn(4096, 4097), 1u << 7) << "the falling edge alone";
  EXPECT_EQ(index.ChangesIn(4097, 4110), 0u);
  EXPECT_EQ(index.ChangesIn(4111, 69999), 1u << 20) << "the pulse's falling edge";
  EXPECT_EQ(index.ChangesIn(4112, 69999), 0u);
}

TEST(LogicIndex, EmptyRecordAndCovers) {
  std::vector<uint32_t> s = {1, 2, 3};
  TLogicIndex index;
  // A zero-length build covers nothing, even for the same pointer, and every query then answers
  // zero.
  index.Build(s.data(), 0);
  EXPECT_FALSE(index.Covers(s.data(), 0));
  EXPECT_EQ(index.ChangesIn(0, 10), 0u);
  EXPECT_EQ(index.CountEdges(0, 10, 0, 0), 0);

  index.Build(s.data(), 3);
  EXPECT_TRUE(index.Covers(s.data(), 3));
  EXPECT_FALSE(index.Covers(s.data(), 2)) << "another length";
  EXPECT_FALSE(index.Covers(s.data() + 1, 3)) << "another buffer";
  index.Clear();
  EXPECT_FALSE(index.Covers(s.data(), 3));
  EXPECT_EQ(index.ChangesIn(0, 2), 0u);
}

TEST(LogicIndex, CountEdgesMatchesAPlainCount) {
  const uint32_t count = 20000;
  const std::vector<uint32_t> s = RandomCapture(count, 99);
  TLogicIndex index;
  index.Build(s.data(), count);
  std::mt19937 rng(5);
  // Channels and types alternate, so the prefix sums are made again and again.
  for (int round = 0; round < 300; ++round) {
    const int ch = static_cast<int>(rng() % 12), type = static_cast<int>(rng() % 2);
    // Starts range from -20 to count + 19, so both ends of the record are crossed; every tenth
    // round the end lies 100 samples past the record.
    int64_t from = static_cast<int64_t>(rng() % (count + 40)) - 20;
    int64_t to = from + static_cast<int64_t>(rng() % count);
    if (round % 10 == 0) to = count + 100;
    ASSERT_EQ(index.CountEdges(from, to, ch, type), PlainEdges(s, from, to, ch, type))
        << "channel " << ch << " type " << type << " " << from << ".." << to;
  }
  // The sums follow a new build over other samples of the same buffer.
  std::vector<uint32_t> t(count, 0);
  // This call works on the one-pulse record before the second pulse is added.
  t[100] = 1;
  index.Build(t.data(), count);
  index.CountEdges(0, 1, 0, 0);
  // Same buffer and length, so only a rebuild that drops the earlier sums gives two edges of each
  // type instead of one.
  t[200] = 1;
  index.Build(t.data(), count);
  EXPECT_EQ(index.CountEdges(0, count, 0, 0), 2);
  EXPECT_EQ(index.CountEdges(0, count, 0, 1), 2);

  for (const auto &[ch, type] : {std::pair{-1, 0}, {32, 0}, {0, 2}})
    EXPECT_EQ(index.CountEdges(0, count, ch, type), 0) << ch << "/" << type;
}

TEST(LogicIndex, CellStarts) {
  // Interpreter words carry flags in bits 29 to 31 above the value; each case lists the word
  // indices that must be reported as cell starts.
  constexpr uint32_t kErr = 1u << 29, kNew = 1u << 30, kIn = 1u << 31;
  const struct {
    const char *name;
    std::vector<uint32_t> words;
    std::vector<uint32_t> starts;
  } cases[] = {
      {"bus values", {3, 3, 4, 4, 4, 3}, {0, 2, 5}},
      {"a value repeated by bit 30",
       {kIn | 'A', kIn | 'A', kIn | kNew | 'A', kIn | 'A', 0},
       {0, 2, 4}},
      {"entering and leaving a frame", {0, 0, kIn, kIn, 0}, {0, 2, 4}},
      {"the framing error alone starts nothing", {kIn | 'B', kIn | kErr | 'B', 0}, {0, 2}},
      {"bit 30 on the first word", {kNew | 7, 7}, {0}},
      {"one word", {9}, {0}},
  };
  TLogicIndex index;
  for (const auto &c : cases) {
    index.BuildInterpreter(3, c.words);
    const std::span<const uint32_t> starts = index.CellStarts(3);
    EXPECT_EQ(std::vector<uint32_t>(starts.begin(), starts.end()), c.starts) << c.name;
    EXPECT_TRUE(index.CoversInterpreter(3, c.words.data(), c.words.size())) << c.name;
    // Covers compares the length too, so one word more than was built fails.
    EXPECT_FALSE(index.CoversInterpreter(3, c.words.data(), c.words.size() + 1)) << c.name;
  }
  const std::vector<uint32_t> words = {1, 2};
  index.BuildInterpreter(3, {});
  EXPECT_TRUE(index.CellStarts(3).empty()) << "an empty span clears the slot";
  EXPECT_FALSE(index.CoversInterpreter(3, words.data(), 0));
  index.BuildInterpreter(8, words);
  EXPECT_TRUE(index.CellStarts(8).empty());
  EXPECT_TRUE(index.CellStarts(-1).empty());
}

} // namespace
