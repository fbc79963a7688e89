/*
 * Lays out the logic view's rows from the 40 channel-configuration words, edits those words for
 * the window, and applies the row pictures' trigger clicks to the record. A word's kind and id
 * come from ChKind and ChId. An interpreter's block is its kChIntp word plus the kChMember words
 * straight after it; RowBlock finds that block, and MoveRowBlock and ResetRowOrder build on it.
 * Each trigger function that changes the record does so under ConfigMutex and then clears
 * ConfigApplied; BusPattern only reads.
 */
#include "rows.h"

#include "scopeview.h" // RoundHalfUp

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Any bit under kChFlagsMask counts, not only kChHidden, so a word carrying any flag is treated as
// hidden here.
bool Hidden(uint32_t word) {
  return (word & kChFlagsMask) != 0;
}

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kMaxInterpreters;
}

} // namespace

// Walks backwards past other member words and words of other kinds. A channel word first means the
// member stands outside any interpreter block, so false. The first interpreter word decides: on
// such a word kChHidden marks it expanded, the bit ToggleExpanded flips. Index 0, or nothing
// suitable before, gives false.
bool MemberOfExpanded(TChConfigView chConfig, int index) {
  for (int i = index - 1; i >= 0; --i) {
    const uint32_t k = ChKind(chConfig[i]);
    if (k == kChChannel) return false;
    if (k == kChIntp) return (chConfig[i] & kChHidden) != 0;
  }
  return false;
}

void LayoutRowHeights(TChConfigView chConfig, int usable, int area,
                      int32_t heights[kChConfigCount]) {
  // The first pass counts the rows of unusable channels as well, so the share per row is what it
  // would be if every channel were usable.
  int count = 0;
  for (int i = 0; i < kChConfigCount; ++i) {
    const uint32_t w = chConfig[i];
    const uint32_t k = ChKind(w);
    if ((k == kChChannel && !Hidden(w)) || k == kChIntp ||
        (k == kChMember && !Hidden(w) && MemberOfExpanded(chConfig, i)))
      ++count;
  }
  // Each row takes the remaining area over the rows still counted, rounded half up. Example: area
  // 100 and three counted rows: 100/3 gives 33 (67 left), 67/2 = 33.5 gives 34 (33 left), and the
  // last gets 33, so the total is exactly 100. If the third row belongs to an unusable channel, it
  // gets 0, count is not lowered for it, and its 33 stay empty at the bottom.
  int64_t remaining = std::max(area, 0);
  for (int i = 0; i < kChConfigCount; ++i) {
    const uint32_t w = chConfig[i];
    const uint32_t k = ChKind(w);
    const bool usableChannel = ChId(w) < usable;
    const bool row =
        (k == kChChannel && !Hidden(w) && usableChannel) || k == kChIntp ||
        (k == kChMember && !Hidden(w) && usableChannel && MemberOfExpanded(chConfig, i));
    // count <= 0 also catches the case where nothing was counted, which avoids dividing by zero.
    if (!row || count <= 0) {
      heights[i] = 0;
      continue;
    }
    const double share = static_cast<double>(remaining) / count;
    // The clamp keeps each height from exceeding what is left, so the heights never add up to more
    // than the area and never go negative.
    const int32_t h = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfUp(share), 0, remaining));
    heights[i] = h;
    remaining -= h;
    --count;
  }
}

// An index out of range gives an empty block. A kChAbsent word forms a one-word block, as a
// channel does; members and empty slots give an empty block.
std::pair<int, int> RowBlock(TChConfigView chConfig, int index) {
  if (index < 0 || index >= kChConfigCount) return {index, index};
  const uint32_t k = ChKind(chConfig[index]);
  if (k == kChChannel || k == kChAbsent) return {index, index + 1};
  if (k != kChIntp) return {index, index};
  int end = index + 1;
  while (end < kChConfigCount && ChKind(chConfig[end]) == kChMember)
    ++end;
  return {index, end};
}

bool MoveRowBlock(const uint32_t snapshot[kChConfigCount], int from, int target,
                  uint32_t out[kChConfigCount]) {
  const TChConfigView view(snapshot, kChConfigCount);
  const auto [f0, f1] = RowBlock(view, from);
  const auto [t0, t1] = RowBlock(view, target);
  // Failing here leaves out untouched. f0 == t0 rejects a drop onto the dragged block itself; a
  // drop on one of its own members is rejected because that gives an empty target block.
  if (f0 == f1 || t0 == t1 || f0 == t0) return false;
  std::vector<uint32_t> block(snapshot + f0, snapshot + f1);
  std::vector<uint32_t> rest;
  rest.reserve(kChConfigCount);
  for (int i = 0; i < kChConfigCount; ++i)
    if (i < f0 || i >= f1) rest.push_back(snapshot[i]);
  // Where the target's block stands once the dragged block is out.
  const int shift = t0 > f0 ? f1 - f0 : 0;
  // Example: a channel A at 0, an interpreter B with members at 1 to 3, and a channel C at 4.
  // Dragging 0 onto 4: shift is 1, so at is 5 - 1 = 4, and A lands after C. Dragging 4 onto 1:
  // shift is 0, so at is 1, and C lands before B. After the insert rest holds all 40 words again.
  const int at = target > from ? t1 - shift : t0 - shift;
  rest.insert(rest.begin() + at, block.begin(), block.end());
  std::copy(rest.begin(), rest.begin() + kChConfigCount, out);
  return true;
}

// Words are placed in the order of the first word with each id 0..39. A member or interpreter word
// brings its whole block, so a bus lands where its lowest-id word is met. moved keeps a block from
// being taken a second time.
void ResetRowOrder(uint32_t chConfig[kChConfigCount]) {
  uint32_t out[kChConfigCount] = {};
  bool moved[kChConfigCount] = {};
  int n = 0;
  auto take = [&](int i) {
    if (!moved[i] && n < kChConfigCount) {
      out[n++] = chConfig[i];
      moved[i] = true;
    }
  };
  for (int id = 0; id < kChConfigCount; ++id) {
    int i = 0;
    // Only the first non-empty word with this id is looked at; if it is already moved, the id adds
    // nothing.
    while (i < kChConfigCount && (ChKind(chConfig[i]) == kChEmpty || ChId(chConfig[i]) != id))
      ++i;
    if (i == kChConfigCount || moved[i]) continue;
    const uint32_t k = ChKind(chConfig[i]);
    if (k == kChMember || k == kChIntp) {
      // The interpreter's whole block at this point.
      int head = i;
      while (head >= 0 && ChKind(chConfig[head]) == kChMember)
        --head;
      // A member with no interpreter word before it, up to index 0, is not placed.
      if (head < 0) continue;
      const auto [b0, b1] = RowBlock(TChConfigView(chConfig, kChConfigCount), head);
      for (int j = b0; j < b1; ++j)
        take(j);
    } else {
      take(i);
    }
  }
  // Words never taken (empty words, and words whose id no search reaches) are not copied; the tail
  // of out stays zero.
  std::copy(out, out + kChConfigCount, chConfig);
}

void HideChannel(uint32_t chConfig[kChConfigCount], int channel) {
  for (int i = 0; i < kChConfigCount; ++i)
    if (ChKind(chConfig[i]) == kChChannel && ChId(chConfig[i]) == channel) {
      // Only the first matching channel word gets the flag; member words of that channel are not
      // touched.
      chConfig[i] |= kChHidden;
      return;
    }
}

void ShowAllChannels(uint32_t chConfig[kChConfigCount], int usable) {
  for (int i = 0; i < kChConfigCount; ++i) {
    const uint32_t k = ChKind(chConfig[i]);
    // Clears every flag on channel and member words below usable. Interpreter words are left
    // alone, so an expanded bus stays expanded.
    if ((k == kChChannel || k == kChMember) && ChId(chConfig[i]) < usable)
      chConfig[i] &= ~kChFlagsMask;
  }
}

void ToggleExpanded(uint32_t chConfig[kChConfigCount], int slot) {
  for (int i = 0; i < kChConfigCount; ++i)
    if (ChKind(chConfig[i]) == kChIntp && ChId(chConfig[i]) == kIntpIdBase + slot) {
      // XOR flips the expanded state; only the first interpreter word with this id is changed.
      chConfig[i] ^= kChHidden;
      return;
    }
}

// --- Trigger ---

void ClickEdgePicture(TVELK &r, int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  std::lock_guard<std::mutex> lock(r.ConfigMutex);
  // Done before the edge logic, so the clicked channel becomes don't care whether or not it was
  // already the edge channel.
  if (r.TriggerCond == kCondEdgeAndPattern) r.ChPattern[channel] = kLevelAny;
  if (r.EdgeChannel == channel) {
    switch (r.DigitalEdgeType) {
    case kEdgeRising:
      r.DigitalEdgeType = kEdgeFalling;
      break;
    case kEdgeFalling:
      // With a non-zero EdgeSkip the cycle leaves out "either" and goes back to rising.
      r.DigitalEdgeType = r.EdgeSkip != 0 ? kEdgeRising : kEdgeEither;
      break;
    // kEdgeEither, kEdgeNone and any out-of-range value all go to rising.
    default:
      r.DigitalEdgeType = kEdgeRising;
      break;
    }
  } else {
    // Only the channel changes; DigitalEdgeType keeps its current value.
    r.EdgeChannel = static_cast<uint8_t>(channel);
  }
  r.ConfigApplied = 0;
}

void ClickPatternPicture(TVELK &r, int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  std::lock_guard<std::mutex> lock(r.ConfigMutex);
  // With an edge set under "edge and pattern", the edge channel's pattern is held at don't care on
  // every click.
  if (r.TriggerCond == kCondEdgeAndPattern && r.EdgeChannel == channel &&
      r.DigitalEdgeType != kEdgeNone) {
    r.ChPattern[channel] = kLevelAny;
  } else {
    const uint8_t p = r.ChPattern[channel];
    // Any stored value other than low or high, kLevelAny included, goes to low.
    r.ChPattern[channel] = p == kLevelLow ? kLevelHigh : p == kLevelHigh ? kLevelAny : kLevelLow;
  }
  r.ConfigApplied = 0;
}

void SetBusPattern(TVELK &r, int slot, int value) {
  if (!ValidSlot(slot)) return;
  const std::vector<int> members =
      InterpreterMembers(TChConfigView(r.ChConfig, kChConfigCount), slot);
  std::lock_guard<std::mutex> lock(r.ConfigMutex);
  // Member k takes bit k, in the order InterpreterMembers returns. Example: value 5 with three
  // members sets high, low, high. A member out of range is skipped but still uses up its bit.
  for (size_t k = 0; k < members.size(); ++k) {
    const int ch = members[k];
    if (ch < 0 || ch >= kMaxChannels) continue;
    r.ChPattern[ch] = value < 0 ? kLevelAny : ((value >> k) & 1) ? kLevelHigh : kLevelLow;
  }
  r.ConfigApplied = 0;
}

int BusPattern(const TVELK &r, int slot) {
  if (!ValidSlot(slot)) return -1;
  const std::vector<int> members =
      InterpreterMembers(TChConfigView(r.ChConfig, kChConfigCount), slot);
  int value = 0;
  // Example: members high, low, high give 5. A single don't care, or a member out of range, makes
  // the whole value -1.
  for (size_t k = 0; k < members.size(); ++k) {
    const int ch = members[k];
    if (ch < 0 || ch >= kMaxChannels || r.ChPattern[ch] == kLevelAny) return -1;
    if (r.ChPattern[ch] == kLevelHigh) value |= 1 << k;
  }
  return members.empty() ? -1 : value;
}

void ChooseTriggerCondition(TVELK &r, int condition) {
  // Only the four kCond values are accepted; anything else changes nothing.
  if (condition < 0 || condition > 3) return;
  std::lock_guard<std::mutex> lock(r.ConfigMutex);
  r.TriggerCond = static_cast<uint8_t>(condition);
  if (condition == kCondEdgeAndPattern && r.DigitalEdgeType != kEdgeNone &&
      r.EdgeChannel < kMaxChannels)
    r.ChPattern[r.EdgeChannel] = kLevelAny;
  if ((condition == kCondPattern || condition == kCondEdgeOrPattern) && r.EdgeSkip != 0)
    r.EdgeSkip = 0;
  r.ConfigApplied = 0;
}
