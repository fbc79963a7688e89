// The logic view's rows as the channel-configuration words lay them out, and the
// edits the window makes to them and to the digital trigger: hiding, showing,
// expanding a bus, moving a row (with its members) by drag and drop, the default
// order, and the per-row trigger pictures' clicks.
//
// Every function works on a ChConfig array (or the record) and is safe for any
// content of the 40 words: ids and kinds out of their ranges are passed over.
#pragma once

#include "interpreters.h"
#include "record.h"

#include <cstdint>
#include <utility>

inline uint32_t ChKind(uint32_t word) {
  return word & kChKindMask;
}
inline int ChId(uint32_t word) {
  return static_cast<int>(word & kChIdMask);
}

// Whether the word at index is a member whose interpreter (the nearest kind-5 or
// kind-6 word before it) is an expanded interpreter.
bool MemberOfExpanded(TChConfigView chConfig, int index);

// Row heights of the window's signal area: a row for a kind-5 word not hidden
// whose channel is below `usable`, every kind-6 word, and a kind-7 word not
// hidden of an expanded interpreter whose channel is usable. The area is shared
// as if the rows of unusable channels were there too, so rows keep their size
// when the clock limits the channels and the area below them stays empty.
void LayoutRowHeights(TChConfigView chConfig, int usable, int area,
                      int32_t heights[kChConfigCount]);

// The block that starts at index: a channel word alone, or an interpreter's
// kind-6 word with the member words after it; [first, end). A member word or an
// empty slot gives an empty block at index.
std::pair<int, int> RowBlock(TChConfigView chConfig, int index);

// A drag of the block at `from` onto the row at `target`: the words rebuilt from
// the snapshot with the block moved to the target's place: moving down it lands
// after the target's block, moving up before it, the blocks in between shift.
// False (and nothing changed) when either is a member, an empty slot or the same.
bool MoveRowBlock(const uint32_t snapshot[kChConfigCount], int from, int target,
                  uint32_t out[kChConfigCount]);

// The default order: channels in number order, each interpreter at the place of
// its lowest-numbered member, absent channels as they come; flags kept.
void ResetRowOrder(uint32_t chConfig[kChConfigCount]);

// "Hide channel" and "Show all channels" (channels 0 .. usable - 1).
void HideChannel(uint32_t chConfig[kChConfigCount], int channel);
void ShowAllChannels(uint32_t chConfig[kChConfigCount], int usable);
// The expand icon of an interpreter's row.
void ToggleExpanded(uint32_t chConfig[kChConfigCount], int slot);

// --- The digital trigger set from the rows' pictures (the record's fields) ---

enum : uint8_t { kEdgeRising = 0, kEdgeFalling = 1, kEdgeEither = 2, kEdgeNone = 3 };
enum : uint8_t { kLevelLow = 0, kLevelHigh = 1, kLevelAny = 2 };
enum : uint8_t { kCondEdge = 0, kCondPattern = 1, kCondEdgeAndPattern = 2, kCondEdgeOrPattern = 3 };

// The edge picture of a channel clicked: on the edge channel the type cycles
// rising -> falling -> either (falling -> rising while edges are skipped) and no
// edge -> rising; another channel becomes the edge channel with the same type.
// With "edge and pattern" the channel's pattern becomes don't care.
void ClickEdgePicture(TVELK &r, int channel);
// The pattern picture: low -> high -> don't care -> low; with "edge and pattern"
// the edge channel's pattern stays don't care while an edge is set.
void ClickPatternPicture(TVELK &r, int channel);
// A bus pattern value: -1 makes every member don't care; else member k is high
// when bit k is set. The hexadecimal value shown for a bus: -1 when any member is
// don't care.
void SetBusPattern(TVELK &r, int slot, int value);
int BusPattern(const TVELK &r, int slot);
// The trigger condition chosen in its menu: "edge and pattern" makes the edge
// channel's pattern don't care (when an edge is set), "pattern" and "edge or
// pattern" clear a non-zero edge skip.
void ChooseTriggerCondition(TVELK &r, int condition);
