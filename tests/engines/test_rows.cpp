// The logic view's rows from the channel-configuration words, the row edits and
// the digital trigger set from the rows' pictures.
#include "rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t Ch(int n) {
  return kChChannel + static_cast<uint32_t>(n);
}
constexpr uint32_t Member(int n) {
  return kChMember + static_cast<uint32_t>(n);
}
constexpr uint32_t Bus(int slot, bool expanded = true) {
  return kChIntp + static_cast<uint32_t>(kIntpIdBase + slot) +
         (expanded ? uint32_t{kChHidden} : 0u);
}

// 8 words of interest, the rest empty.
struct TWords {
  uint32_t W[kChConfigCount] = {};
  TWords(std::initializer_list<uint32_t> words) {
    int i = 0;
    for (uint32_t w : words)
      W[i++] = w;
  }
  std::vector<uint32_t> First(int n) const { return std::vector<uint32_t>(W, W + n); }
};

TEST(Rows, HeightsKeepTheirSizeWhenTheClockLimitsTheChannels) {
  // Four channels, the clock samples two: two rows of a quarter, the rest empty.
  TWords cfg{Ch(0), Ch(1), Ch(2), Ch(3)};
  int32_t h[kChConfigCount];
  LayoutRowHeights(TChConfigView(cfg.W, kChConfigCount), 2, 100, h);
  EXPECT_EQ(h[0], 25);
  EXPECT_EQ(h[1], 25);
  EXPECT_EQ(h[2], 0);
  EXPECT_EQ(h[3], 0);
  // All usable: the whole area, shared out with nothing left over.
  LayoutRowHeights(TChConfigView(cfg.W, kChConfigCount), 4, 101, h);
  EXPECT_EQ(h[0] + h[1] + h[2] + h[3], 101);
  // Hidden channels and the members of a collapsed bus take no row.
  TWords bus{Ch(0) | kChHidden, Bus(0, false), Member(1), Member(2), Ch(3)};
  LayoutRowHeights(TChConfigView(bus.W, kChConfigCount), 32, 90, h);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 45);
  EXPECT_EQ(h[2], 0);
  EXPECT_EQ(h[3], 0);
  EXPECT_EQ(h[4], 45);
  // Expanded: its members get rows.
  bus.W[1] = Bus(0, true);
  LayoutRowHeights(TChConfigView(bus.W, kChConfigCount), 32, 100, h);
  EXPECT_EQ(h[2], 25);
  EXPECT_EQ(h[3], 25);
  // Garbage words and a zero area lay out nothing.
  TWords junk{0xFFFFFFFF, 0x1FFF, 0x2000};
  LayoutRowHeights(TChConfigView(junk.W, kChConfigCount), 32, 0, h);
  for (int32_t v : h)
    EXPECT_EQ(v, 0);
}

TEST(Rows, DraggingMovesWholeBlocks) {
  // 0: ch0, 1: bus(ch1, ch2) at 1..3, 4: ch3, 5: ch4
  const TWords cfg{Ch(0), Bus(0), Member(1), Member(2), Ch(3), Ch(4)};
  struct {
    int From, To;
    bool Moved;
    std::vector<uint32_t> Want;
  } cases[] = {
      // A bus dropped on a channel below it lands after that channel, members with it.
      {1, 4, true, {Ch(0), Ch(3), Bus(0), Member(1), Member(2), Ch(4)}},
      // A channel moved up lands before the target's block.
      {5, 1, true, {Ch(0), Ch(4), Bus(0), Member(1), Member(2), Ch(3)}},
      // A channel moved down past a bus lands after the bus's members.
      {0, 1, true, {Bus(0), Member(1), Member(2), Ch(0), Ch(3), Ch(4)}},
      // Members can be neither dragged nor dropped on; a row on itself stays.
      {2, 4, false, {}},
      {4, 3, false, {}},
      {4, 4, false, {}},
      {4, 20, false, {}},
  };
  for (const auto &c : cases) {
    uint32_t out[kChConfigCount] = {};
    EXPECT_EQ(MoveRowBlock(cfg.W, c.From, c.To, out), c.Moved) << c.From << "->" << c.To;
    if (c.Moved) {
      EXPECT_EQ(std::vector<uint32_t>(out, out + 6), c.Want) << c.From << "->" << c.To;
    }
  }
}

TEST(Rows, ResetOrderPutsABusWhereItsLowestChannelWas) {
  TWords cfg{Ch(4) | kChHidden, Ch(0), Bus(1), Member(3), Member(1), Ch(2), kChAbsent + 5};
  ResetRowOrder(cfg.W);
  EXPECT_EQ(cfg.First(7), (std::vector<uint32_t>{Ch(0), Bus(1), Member(3), Member(1), Ch(2),
                                                 Ch(4) | kChHidden, kChAbsent + 5}));
  EXPECT_EQ(cfg.W[7], 0u);
}

TEST(Rows, HideShowAndExpand) {
  TWords cfg{Ch(0), Ch(1), Bus(0, false), Member(2) | kChHidden, Ch(9)};
  HideChannel(cfg.W, 1);
  EXPECT_EQ(cfg.W[1], Ch(1) | kChHidden);
  ShowAllChannels(cfg.W, 8); // channel 9 is beyond the usable ones
  EXPECT_EQ(cfg.W[1], Ch(1));
  EXPECT_EQ(cfg.W[3], Member(2));
  ToggleExpanded(cfg.W, 0);
  EXPECT_EQ(cfg.W[2], Bus(0, true));
  EXPECT_TRUE(MemberOfExpanded(TChConfigView(cfg.W, kChConfigCount), 3));
}

TEST(Rows, EdgePictureCyclesTheEdgeType) {
  TVELK r;
  r.EdgeChannel = 3;
  r.DigitalEdgeType = kEdgeRising;
  const uint8_t want[] = {kEdgeFalling, kEdgeEither, kEdgeRising};
  for (uint8_t w : want) {
    ClickEdgePicture(r, 3);
    EXPECT_EQ(r.DigitalEdgeType, w);
  }
  // With edges skipped, falling goes back to rising; no edge becomes rising.
  r.EdgeSkip = 2;
  ClickEdgePicture(r, 3);
  ClickEdgePicture(r, 3);
  EXPECT_EQ(r.DigitalEdgeType, kEdgeRising);
  r.DigitalEdgeType = kEdgeNone;
  ClickEdgePicture(r, 3);
  EXPECT_EQ(r.DigitalEdgeType, kEdgeRising);
  // Another channel takes the edge with its type; edge-and-pattern makes it don't care.
  r.DigitalEdgeType = kEdgeFalling;
  r.TriggerCond = kCondEdgeAndPattern;
  r.ChPattern[7] = kLevelHigh;
  r.ConfigApplied = 1;
  ClickEdgePicture(r, 7);
  EXPECT_EQ(r.EdgeChannel, 7);
  EXPECT_EQ(r.DigitalEdgeType, kEdgeFalling);
  EXPECT_EQ(r.ChPattern[7], kLevelAny);
  EXPECT_EQ(r.ConfigApplied, 0);
}

TEST(Rows, PatternPictureAndBusPattern) {
  TVELK r;
  r.ChPattern[5] = kLevelLow;
  ClickPatternPicture(r, 5);
  EXPECT_EQ(r.ChPattern[5], kLevelHigh);
  ClickPatternPicture(r, 5);
  EXPECT_EQ(r.ChPattern[5], kLevelAny);
  ClickPatternPicture(r, 5);
  EXPECT_EQ(r.ChPattern[5], kLevelLow);
  // The edge channel stays don't care under edge-and-pattern.
  r.TriggerCond = kCondEdgeAndPattern;
  r.EdgeChannel = 5;
  r.DigitalEdgeType = kEdgeRising;
  ClickPatternPicture(r, 5);
  EXPECT_EQ(r.ChPattern[5], kLevelAny);

  // A bus of channels 3, 1 (bit 0 = channel 3): its pattern as a value.
  const uint32_t words[] = {Bus(2), Member(3), Member(1)};
  std::copy(std::begin(words), std::end(words), r.ChConfig);
  SetBusPattern(r, 2, 0x2);
  EXPECT_EQ(r.ChPattern[3], kLevelLow);
  EXPECT_EQ(r.ChPattern[1], kLevelHigh);
  EXPECT_EQ(BusPattern(r, 2), 2);
  SetBusPattern(r, 2, -1);
  EXPECT_EQ(BusPattern(r, 2), -1);
  EXPECT_EQ(r.ChPattern[1], kLevelAny);
  EXPECT_EQ(BusPattern(r, 9), -1);
}

TEST(Rows, TriggerConditionClearsWhatItCannotUse) {
  TVELK r;
  r.EdgeChannel = 4;
  r.DigitalEdgeType = kEdgeRising;
  r.ChPattern[4] = kLevelHigh;
  r.EdgeSkip = 5;
  ChooseTriggerCondition(r, kCondEdgeAndPattern);
  EXPECT_EQ(r.ChPattern[4], kLevelAny);
  EXPECT_EQ(r.EdgeSkip, 5);
  ChooseTriggerCondition(r, kCondEdgeOrPattern);
  EXPECT_EQ(r.EdgeSkip, 0);
  ChooseTriggerCondition(r, 7); // out of range: nothing
  EXPECT_EQ(r.TriggerCond, kCondEdgeOrPattern);
}

} // namespace
