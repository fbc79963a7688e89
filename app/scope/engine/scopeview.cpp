/*
 * Keeps the plot's window onto a capture valid through every zoom and scroll command. Each command
 * edits Current, and the zoom commands first copy it into a ten-entry history through Save. Every
 * command that changes the window ends in Clamp, which pulls it back inside the record set by
 * SetRecord. ZoomPrevious pops that history, while scrolls and jumps never touch it.
 */
#include "scopeview.h"

#include <algorithm>
#include <cmath>

// Rounds by comparing x with its floor, so halves go towards positive infinity: 2.5 gives 3, and
// -2.5 gives -2 (floor -3, fraction 0.5). The clamp to 2^62 keeps the cast to int64_t in range.
int64_t RoundHalfUp(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kLimit = 4611686018427387904.0; // 2^62
  x = std::clamp(x, -kLimit, kLimit);
  const double f = std::floor(x);
  return static_cast<int64_t>(x - f < 0.5 ? f : std::ceil(x));
}

void TScopeView::SetRecord(int64_t buffLength, int64_t halfRange) {
  // Bounds far beyond any instrument's memory and converter, so that no product
  // below can overflow.
  buffLength = std::clamp<int64_t>(buffLength, 0, int64_t{1} << 40);
  // Only a change of length empties the history; a new half range keeps it, and ZoomPrevious
  // clamps each restored window.
  if (buffLength != Length) Count = 0;
  Length = buffLength;
  Half = std::clamp<int64_t>(halfRange, 1, int64_t{1} << 31);
  Clamp();
}

void TScopeView::Init() {
  Current = {0, Length, 0, 2 * Half};
  Clamp();
}

void TScopeView::Save() {
  if (Count == kHistorySize) {
    std::move(History.begin() + 1, History.end(), History.begin());
    --Count;
  }
  History[Count++] = Current;
}

void TScopeView::Clamp() {
  TViewWindow &v = Current;
  // The visible span is clamped first, so the upper bound for FirstSample, Length -
  // VisibleSamples, is never negative. An empty record gives 0 samples at 0.
  const int64_t minVisible = std::min<int64_t>(2, Length);
  v.VisibleSamples = std::clamp(v.VisibleSamples, minVisible, Length);
  v.FirstSample = std::clamp<int64_t>(v.FirstSample, 0, Length - v.VisibleSamples);
  v.RangeY = std::clamp<int64_t>(v.RangeY, std::max<int64_t>(Half / 4, 1), 4 * Half);
  v.OffsetY = std::clamp<int64_t>(v.OffsetY, -2 * Half, 2 * Half);
}

void TScopeView::SetMinZoomSpan(int64_t samples) {
  MinSpan = std::clamp<int64_t>(samples, 2, int64_t{1} << 40);
}

void TScopeView::ZoomInX() {
  Save();
  // Halving keeps the centre: 1000 samples from 2000 become 500 from 2250. Below MinSpan the span
  // is set to MinSpan and the start stays put.
  const int64_t h = Current.VisibleSamples / 2;
  if (h >= MinSpan) {
    Current.FirstSample += Current.VisibleSamples / 4;
    Current.VisibleSamples = h;
  } else {
    Current.VisibleSamples = MinSpan;
  }
  Clamp();
}

void TScopeView::ZoomOutX() {
  Save();
  Current.FirstSample = std::max<int64_t>(Current.FirstSample - Current.VisibleSamples / 2, 0);
  Current.VisibleSamples *= 2;
  if (Current.VisibleSamples >= Length) {
    Current.FirstSample = 0;
    Current.VisibleSamples = Length;
  }
  Clamp(); // moves a window that passes the end back to end at the last sample
}

void TScopeView::ZoomInY() {
  Save();
  Current.RangeY = std::max(Current.RangeY / 2, Half / 4);
  Clamp();
}

void TScopeView::ZoomOutY() {
  Save();
  Current.RangeY = std::min(Current.RangeY * 2, 4 * Half);
  Clamp();
}

void TScopeView::ZoomXY(int64_t cursorX, int64_t cursorY) {
  // Equal cursors return before Save, so they add no history entry. Cursors 300 and 100 give 200
  // samples from 100, raised to MinSpan if the gap is smaller.
  if (cursorX == cursorY) return;
  cursorX = std::clamp<int64_t>(cursorX, 0, Length);
  cursorY = std::clamp<int64_t>(cursorY, 0, Length);
  Save();
  Current.FirstSample = std::min(cursorX, cursorY);
  Current.VisibleSamples = std::min(
      std::max(cursorX > cursorY ? cursorX - cursorY : cursorY - cursorX, MinSpan), Length);
  Clamp();
}

void TScopeView::ZoomAll() {
  Save();
  Current = {0, Length, 0, 2 * Half};
  Clamp();
}

void TScopeView::ZoomAround(int64_t pivot, double pivotFraction, bool in) {
  if (Length == 0) return;
  pivot = std::clamp<int64_t>(pivot, 0, Length - 1);
  pivotFraction = std::isnan(pivotFraction) ? 0.5 : std::clamp(pivotFraction, 0.0, 1.0);
  const int64_t visible = Current.VisibleSamples;
  // Zooming in never widens a window already below the minimum (a short record).
  const int64_t span =
      in ? std::min(visible, std::max(visible / 2, MinSpan)) : std::min(visible * 2, Length);
  if (span == visible) return; // at the limit: the view stays as it is
  const TViewWindow before = Current;
  Current.VisibleSamples = span;
  // Places the pivot pivotFraction of the way across the new span: span 500, fraction 0.25 and
  // pivot 4000 give 4000 - RoundHalfUp(124.75) = 3875.
  Current.FirstSample = pivot - RoundHalfUp(pivotFraction * static_cast<double>(span - 1));
  Clamp();
  if (Current == before) return;
  // Save copies Current, so the old window is put back for the save and the new one restored after
  // it. A clamp that undoes the change saves nothing.
  const TViewWindow after = Current;
  Current = before;
  Save();
  Current = after;
}

void TScopeView::Zoom11(int64_t displayWidth) {
  displayWidth = std::clamp<int64_t>(displayWidth, 0, Length + 1);
  Save();
  Current.VisibleSamples = Length < displayWidth ? Length - 1 : displayWidth;
  Current.RangeY = 2 * Half;
  Clamp();
}

bool TScopeView::ZoomPrevious() {
  if (Count == 0) return false;
  Current = History[--Count];
  Clamp();
  return true;
}

void TScopeView::ScrollX(int64_t firstSample) {
  Current.FirstSample = std::clamp<int64_t>(firstSample, 0, Length);
  Clamp();
}

void TScopeView::ScrollY(int64_t offsetY) {
  Current.OffsetY = std::clamp<int64_t>(offsetY, -2 * Half, 2 * Half);
  Clamp();
}

void TScopeView::ScrollBySpan(double spans) {
  if (std::isnan(spans)) return;
  // A tenth of 1000 visible samples moves 100, and -2.5 samples moves -2. The cap of one record
  // length bounds the step before rounding.
  const double step = std::clamp(spans * static_cast<double>(Current.VisibleSamples),
                                 -static_cast<double>(Length), static_cast<double>(Length));
  Current.FirstSample += RoundHalfUp(step);
  Clamp();
}

void TScopeView::JumpTo(int64_t position) {
  position = std::clamp<int64_t>(position, 0, Length);
  Current.FirstSample = position - RoundHalfUp(Current.VisibleSamples / 2.0);
  Clamp();
}
