// The oscilloscope's view window: zoom, scroll and jump commands as a table of
// starting views and the views they must leave.
#include "scopeview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// One table row: a record of length samples with the given half range, the window to set up first,
// the command to run, and the window it must leave.
struct Case {
  const char *name;
  int64_t length, halfRange;
  TViewWindow before;
  std::function<void(TScopeView &)> command;
  TViewWindow after;
};

// A view set up as `before` by commands the view model itself offers.
TScopeView Start(int64_t length, int64_t halfRange, const TViewWindow &v) {
  // After Init on a fresh record the window is the whole record with RangeY twice the half range,
  // and the steps below move it to the wanted window.
  TScopeView view;
  view.SetRecord(length, halfRange);
  view.Init();
  // Reach the requested window through zoom X-Y, scrolling and vertical zooms.
  if (v.VisibleSamples != length) view.ZoomXY(v.FirstSample, v.FirstSample + v.VisibleSamples);
  view.ScrollX(v.FirstSample);
  view.ScrollY(v.OffsetY);
  // Y zooms halve or double RangeY, so these loops reach only targets a power of two away from the
  // start and inside the limits, 32 to 512 for half range 128.
  while (view.RangeY() > v.RangeY)
    view.ZoomInY();
  while (view.RangeY() < v.RangeY)
    view.ZoomOutY();
  return view;
}

TEST(ScopeView, CommandsKeepTheWindowInsideTheRecord) {
  // {FirstSample, VisibleSamples, OffsetY, RangeY}; 8-bit converter: half range 128.
  const Case cases[] = {
      {"zoom in X, 60 samples",
       10000,
       128,
       {100, 60, 0, 256},
       &TScopeView::ZoomInX,
       {100, 50, 0, 256}},
      {"zoom in X, 120 samples",
       10000,
       128,
       {100, 120, 0, 256},
       &TScopeView::ZoomInX,
       {130, 60, 0, 256}},
      {"zoom in X, 50 samples at the end",
       10000,
       128,
       {9950, 50, 0, 256},
       &TScopeView::ZoomInX,
       {9950, 50, 0, 256}},
      {"zoom in X, record of 30", 30, 128, {0, 30, 0, 256}, &TScopeView::ZoomInX, {0, 30, 0, 256}},
      {"zoom out X at the start",
       10000,
       128,
       {100, 1000, 0, 256},
       &TScopeView::ZoomOutX,
       {0, 2000, 0, 256}},
      {"zoom out X at the end",
       10000,
       128,
       {9000, 1000, 0, 256},
       &TScopeView::ZoomOutX,
       {8000, 2000, 0, 256}},
      {"zoom out X past the length",
       10000,
       128,
       {2000, 6000, 0, 256},
       &TScopeView::ZoomOutX,
       {0, 10000, 0, 256}},
      {"zoom in Y", 10000, 128, {0, 10000, 0, 64}, &TScopeView::ZoomInY, {0, 10000, 0, 32}},
      {"zoom in Y stops at a quarter",
       10000,
       128,
       {0, 10000, 0, 32},
       &TScopeView::ZoomInY,
       {0, 10000, 0, 32}},
      {"zoom out Y stops at four",
       10000,
       128,
       {0, 10000, 0, 512},
       &TScopeView::ZoomOutY,
       {0, 10000, 0, 512}},
      {"zoom out Y, 12-bit",
       10000,
       2048,
       {0, 10000, 0, 4096},
       &TScopeView::ZoomOutY,
       {0, 10000, 0, 8192}},
      {"zoom all", 10000, 128, {500, 100, 40, 64}, &TScopeView::ZoomAll, {0, 10000, 0, 256}},
      {"zoom X-Y",
       10000,
       128,
       {0, 10000, 0, 256},
       [](TScopeView &v) { v.ZoomXY(700, 300); },
       {300, 400, 0, 256}},
      {"zoom X-Y, close cursors",
       10000,
       128,
       {0, 10000, 0, 256},
       [](TScopeView &v) { v.ZoomXY(9990, 9980); },
       {9950, 50, 0, 256}},
      {"zoom X-Y, same sample",
       10000,
       128,
       {0, 10000, 0, 256},
       [](TScopeView &v) { v.ZoomXY(5, 5); },
       {0, 10000, 0, 256}},
      {"zoom X-Y, cursor past the record",
       1000,
       128,
       {0, 1000, 0, 256},
       [](TScopeView &v) { v.ZoomXY(900, 4000000000); },
       {900, 100, 0, 256}},
      {"zoom 1:1",
       10000,
       128,
       {9900, 100, 0, 64},
       [](TScopeView &v) { v.Zoom11(700); },
       {9300, 700, 0, 256}},
      {"zoom 1:1, short record",
       500,
       128,
       {10, 100, 0, 256},
       [](TScopeView &v) { v.Zoom11(700); },
       {1, 499, 0, 256}},
      {"zoom 1:1, record of 1",
       1,
       128,
       {0, 1, 0, 256},
       [](TScopeView &v) { v.Zoom11(700); },
       {0, 1, 0, 256}},
      {"scroll past the end",
       10000,
       128,
       {0, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollX(9500); },
       {9000, 1000, 0, 256}},
      {"scroll before the start",
       10000,
       128,
       {500, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollX(-5); },
       {0, 1000, 0, 256}},
      {"scroll Y beyond the bar",
       10000,
       128,
       {0, 10000, 0, 256},
       [](TScopeView &v) { v.ScrollY(-100000); },
       {0, 10000, -256, 256}},
      {"jump to the trigger",
       10000,
       128,
       {0, 1000, 0, 256},
       [](TScopeView &v) { v.JumpTo(5000); },
       {4500, 1000, 0, 256}},
      {"jump near the end",
       10000,
       128,
       {0, 1001, 0, 256},
       [](TScopeView &v) { v.JumpTo(9999); },
       {8999, 1001, 0, 256}},
      {"jump to a huge position",
       10000,
       128,
       {0, 1000, 0, 256},
       [](TScopeView &v) { v.JumpTo(INT64_MAX); },
       {9000, 1000, 0, 256}},
      {"jump before the start",
       10000,
       128,
       {3000, 1000, 0, 256},
       [](TScopeView &v) { v.JumpTo(INT64_MIN); },
       {0, 1000, 0, 256}},
      {"shorter record",
       10000,
       128,
       {8000, 1000, 0, 256},
       [](TScopeView &v) { v.SetRecord(4096, 128); },
       {3096, 1000, 0, 256}},
      {"record shorter than the window",
       10000,
       128,
       {0, 10000, 0, 256},
       [](TScopeView &v) { v.SetRecord(1024, 128); },
       {0, 1024, 0, 256}},
      {"no record",
       10000,
       128,
       {500, 1000, 20, 256},
       [](TScopeView &v) { v.SetRecord(0, 128); },
       {0, 0, 20, 256}},
      {"file load",
       10000,
       128,
       {500, 1000, 20, 64},
       [](TScopeView &v) {
         v.SetRecord(2048, 2048);
         v.Init();
       },
       {0, 2048, 0, 4096}},
  };
  // ZoomXY orders and clips its cursors and widens a span under 50 samples, so 9980..9990 becomes
  // 9950..9999 and 900..4000000000 becomes 900..999; equal cursors change nothing. JumpTo centres
  // the window on its target, 5000 giving 4500 with 1000 samples, then holds it inside the record,
  // even for INT64_MAX and INT64_MIN. ScrollY holds the offset at -256 here.
  for (const Case &c : cases) {
    TScopeView view = Start(c.length, c.halfRange, c.before);
    // The fixture is checked first, so a before window that cannot be reached fails there rather
    // than blaming the command.
    ASSERT_EQ(view.View(), c.before) << c.name << ": fixture";
    // SetRecord keeps the window's width where it fits and pulls it back inside, 8000 becoming
    // 3096 for 4096 samples, narrows a 10000 window to 1024, and with no record leaves an empty
    // window while Y stays; only Init resets Y, to offset 0 and twice the new half range.
    c.command(view);
    // Zoom11 sets the width and puts RangeY back to 256; 700 samples come out as 9300..9999 on
    // 10000 samples and as 499 samples from 1 on 500.
    const TViewWindow &v = view.View();
    EXPECT_EQ(v, c.after) << c.name << ": got {" << v.FirstSample << ", " << v.VisibleSamples
                          << ", " << v.OffsetY << ", " << v.RangeY << "}";
    // These bounds are checked apart from the table, so a wrong expected window cannot hide one
    // that leaves the record.
    EXPECT_GE(v.FirstSample, 0) << c.name;
    EXPECT_LE(v.FirstSample + v.VisibleSamples, view.BuffLength()) << c.name;
  }
}

// ZoomAround halves or doubles the width and starts at pivot − RoundHalfUp(fraction × (new width −
// 1)), then holds the window inside the record: pivot 500 at 0.5 with 500 samples gives 500 −
// RoundHalfUp(249.5) = 250, and 3001 samples halve to 1500, so pivot 4000 at a third gives 4000 −
// 500 = 3500.
TEST(ScopeView, ZoomAroundASampleAndScrollBySpans) {
  // ZoomAround(pivot, fraction, in): the pivot stays at fraction x (VisibleSamples - 1)
  // from the first visible sample unless the record's ends or the limits move it.
  auto around = [](int64_t pivot, double fraction, bool in) {
    return [=](TScopeView &v) { v.ZoomAround(pivot, fraction, in); };
  };
  // min20 lowers the minimum span from 50 to 20 on the same view before running the wrapped
  // command.
  auto min20 = [](const std::function<void(TScopeView &)> &command) {
    return [=](TScopeView &v) {
      v.SetMinZoomSpan(20);
      command(v);
    };
  };
  // Out-of-range input is clamped: a pivot at 20000 ends at the last possible start, 5000; a
  // fraction of 7.5 acts as 1, giving 9999 − 4999 = 5000; NaN acts as 0.5. Zooming out, 600 − 1000
  // = −400 is held at 0 and 9400 − 1000 = 8400 is pulled back to 8000.
  const Case cases[] = {
      {"in, pivot in the middle",
       10000,
       128,
       {0, 1000, 0, 256},
       around(500, 0.5, true),
       {250, 500, 0, 256}},
      {"in, pivot on the first column",
       10000,
       128,
       {100, 1000, 0, 256},
       around(100, 0, true),
       {100, 500, 0, 256}},
      {"in, pivot on the last column",
       10000,
       128,
       {100, 1000, 0, 256},
       around(1099, 1, true),
       {600, 500, 0, 256}},
      {"in, pivot a third across",
       10000,
       128,
       {3000, 3001, 0, 256},
       around(4000, 1 / 3.0, true),
       {3500, 1500, 0, 256}},
      {"in, stops at the minimum span",
       10000,
       128,
       {100, 60, 0, 256},
       around(130, 0.5, true),
       {105, 50, 0, 256}},
      {"in, at the minimum span",
       10000,
       128,
       {100, 50, 0, 256},
       around(130, 0.5, true),
       {100, 50, 0, 256}},
      {"in, record shorter than the minimum",
       30,
       128,
       {0, 30, 0, 256},
       around(10, 0.3, true),
       {0, 30, 0, 256}},
      {"in, pivot past the record",
       10000,
       128,
       {0, 10000, 0, 256},
       around(20000, 1, true),
       {5000, 5000, 0, 256}},
      {"in, fraction beyond the plot",
       10000,
       128,
       {0, 10000, 0, 256},
       around(9999, 7.5, true),
       {5000, 5000, 0, 256}},
      {"in, NaN fraction is the middle",
       10000,
       128,
       {0, 1000, 0, 256},
       around(500, NAN, true),
       {250, 500, 0, 256}},
      {"out, pivot on the last column at the end",
       10000,
       128,
       {9000, 1000, 0, 256},
       around(9999, 1, false),
       {8000, 2000, 0, 256}},
      {"out, held at the start",
       10000,
       128,
       {100, 1000, 0, 256},
       around(600, 0.5, false),
       {0, 2000, 0, 256}},
      {"out, held at the end",
       10000,
       128,
       {8900, 1000, 0, 256},
       around(9400, 0.5, false),
       {8000, 2000, 0, 256}},
      {"out, past the length",
       10000,
       128,
       {2000, 6000, 0, 256},
       around(5000, 0.5, false),
       {0, 10000, 0, 256}},
      {"out, whole record",
       10000,
       128,
       {0, 10000, 0, 256},
       around(5000, 0.5, false),
       {0, 10000, 0, 256}},
      {"minimum 20: zoom in X twice",
       10000,
       128,
       {100, 60, 0, 256},
       min20([](TScopeView &v) {
         v.ZoomInX();
         v.ZoomInX();
       }),
       {115, 20, 0, 256}},
      {"minimum 20: around",
       10000,
       128,
       {100, 60, 0, 256},
       min20(around(130, 0.5, true)),
       {115, 30, 0, 256}},
      {"minimum 20: zoom X-Y",
       10000,
       128,
       {0, 10000, 0, 256},
       min20([](TScopeView &v) { v.ZoomXY(1010, 1000); }),
       {1000, 20, 0, 256}},
      {"minimum below 2 is 2",
       10000,
       128,
       {0, 10000, 0, 256},
       [](TScopeView &v) {
         v.SetMinZoomSpan(-5);
         v.ZoomXY(1000, 1001);
       },
       {1000, 2, 0, 256}},
      {"scroll a tenth later",
       10000,
       128,
       {1000, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollBySpan(0.1); },
       {1100, 1000, 0, 256}},
      {"scroll three tenths earlier",
       10000,
       128,
       {1000, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollBySpan(-0.3); },
       {700, 1000, 0, 256}},
      {"scroll a tenth rounds half up",
       10000,
       128,
       {1000, 1005, 0, 256},
       [](TScopeView &v) { v.ScrollBySpan(0.1); },
       {1101, 1005, 0, 256}},
      {"scroll past the end",
       10000,
       128,
       {8950, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollBySpan(0.1); },
       {9000, 1000, 0, 256}},
      {"scroll far before the start",
       10000,
       128,
       {50, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollBySpan(-1e300); },
       {0, 1000, 0, 256}},
      {"scroll far past the end",
       10000,
       128,
       {50, 1000, 0, 256},
       [](TScopeView &v) { v.ScrollBySpan(INFINITY); },
       {9000, 1000, 0, 256}},
  };
  // With a minimum of 20, two X zooms take 60 samples to 30 from 115, then to 20 from the same
  // first sample, while ZoomAround at 130 gives 130 − RoundHalfUp(14.5) = 115; a minimum below 2
  // becomes 2, so cursors one apart show two samples.
  for (const Case &c : cases) {
    TScopeView view = Start(c.length, c.halfRange, c.before);
    ASSERT_EQ(view.View(), c.before) << c.name << ": fixture";
    const int history = view.HistoryCount();
    // ScrollBySpan moves by that fraction of the width, rounded half up: 0.1 of 1005 is 100.5, so
    // 101 and first sample 1101; −1e300 and infinity still land on 0 and 9000.
    c.command(view);
    const TViewWindow &v = view.View();
    EXPECT_EQ(v, c.after) << c.name << ": got {" << v.FirstSample << ", " << v.VisibleSamples
                          << ", " << v.OffsetY << ", " << v.RangeY << "}";
    const std::string name = c.name;
    // Only the ZoomAround rows, whose names start with "in," or "out,", check the history: one
    // entry is added exactly when the window changed.
    if (name.rfind("in,", 0) == 0 || name.rfind("out,", 0) == 0) {
      EXPECT_EQ(view.HistoryCount(), history + (v == c.before ? 0 : 1))
          << c.name
          << ": a zoom that changes the view enters the history, one that does not "
             "leaves it alone";
    }
  }
}

TEST(ScopeView, ZoomAroundKeepsThePivotOnItsColumnAndGoesBackThroughTheHistory) {
  TScopeView view;
  view.SetRecord(1 << 20, 128);
  view.Init();
  // A 100000-sample window far inside a 2^20-sample record, so no step below meets an end or the
  // 50-sample minimum and the pivot can stay on its column.
  view.ZoomXY(400000, 500000);
  std::vector<TViewWindow> seen;
  // In and out at various places, all far from the record's ends.
  const struct {
    double fraction;
    bool in;
  } steps[] = {{0.1, true}, {0.9, true}, {0.5, false}, {0.37, true}, {0, true}, {1, false}};
  for (const auto &step : steps) {
    seen.push_back(view.View());
    const int64_t pivot =
        view.FirstSample() + RoundHalfUp(step.fraction * (view.VisibleSamples() - 1));
    view.ZoomAround(pivot, step.fraction, step.in);
    const double column = (pivot - view.FirstSample()) / double(view.VisibleSamples() - 1);
    // Rounding may move the pivot's column slightly, so up to one column width is allowed.
    EXPECT_NEAR(column, step.fraction, 1.0 / view.VisibleSamples()) << step.fraction;
  }
  // Each of the six zooms changed the view and stored the one before it, so ZoomPrevious walks
  // them back newest first.
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
    ASSERT_TRUE(view.ZoomPrevious());
    EXPECT_EQ(view.View(), *it);
  }
}

TEST(ScopeView, HistoryKeepsTheLastTenViewsAndClearsWithTheLength) {
  TScopeView view;
  view.SetRecord(1 << 20, 128);
  view.Init();
  EXPECT_FALSE(view.ZoomPrevious()) << "empty history does nothing";
  std::vector<TViewWindow> seen;
  // Eleven halvings from 2^20 samples never reach the minimum, so each zoom adds one entry.
  for (int i = 0; i < 11; ++i) {
    seen.push_back(view.View());
    view.ZoomInX();
  }
  // Only ten entries are kept, so seen[0], the view before the first zoom, is lost and
  // ZoomPrevious returns seen[10] down to seen[1].
  EXPECT_EQ(view.HistoryCount(), 10);
  for (int i = 10; i >= 1; --i) {
    ASSERT_TRUE(view.ZoomPrevious());
    EXPECT_EQ(view.View(), seen[i]) << i;
  }
  EXPECT_FALSE(view.CanZoomPrevious()) << "the first view was dropped";

  // A new zoom adds one entry; SetRecord with the same length keeps it, a different length clears
  // the history.
  view.ZoomInX();
  view.SetRecord(1 << 20, 128);
  EXPECT_EQ(view.HistoryCount(), 1) << "same length keeps the history";
  view.SetRecord(1 << 19, 128);
  EXPECT_EQ(view.HistoryCount(), 0);
}

TEST(ScopeView, RepeatedZoomsNeverLeaveTheRecord) {
  // Every command on every record length, many times over: the invariants hold.
  for (int64_t length : {0, 1, 2, 49, 50, 51, 1000, 524288}) {
    // Lengths of 0, 1 and 2 and those around the 50-sample minimum stress the clamping, and the
    // commands pass positions past the record and fractions above 1.
    TScopeView view;
    view.SetRecord(length, 128);
    view.Init();
    const std::function<void(TScopeView &)> commands[] = {
        &TScopeView::ZoomInX,
        &TScopeView::ZoomOutX,
        &TScopeView::ZoomInY,
        &TScopeView::ZoomOutY,
        [](TScopeView &v) { v.ZoomXY(3, 70000); },
        [](TScopeView &v) { v.Zoom11(1553); },
        [](TScopeView &v) { v.JumpTo(v.BuffLength()); },
        [](TScopeView &v) { v.ScrollX(-1); },
        [](TScopeView &v) { v.ZoomPrevious(); },
        [](TScopeView &v) { v.ZoomAround(v.BuffLength() / 3, 0.8, true); },
        [](TScopeView &v) { v.ZoomAround(v.BuffLength(), 1.5, false); },
        [](TScopeView &v) { v.ScrollBySpan(0.7); }};
    // Thirty rounds of all twelve commands let the window drift through many states, and the
    // invariants are checked after every single command.
    for (int round = 0; round < 30; ++round)
      for (const auto &command : commands) {
        command(view);
        const TViewWindow &v = view.View();
        ASSERT_GE(v.FirstSample, 0) << length;
        // An empty record may show no samples; any other must show at least one.
        ASSERT_GE(v.VisibleSamples, std::min<int64_t>(length, 1)) << length;
        ASSERT_LE(v.FirstSample + v.VisibleSamples, length) << length;
        ASSERT_GE(v.RangeY, 32) << length;
        ASSERT_LE(v.RangeY, 512) << length;
      }
  }
}

} // namespace
