// The pattern-search dialog on an emulated analyzer: which buttons it offers
// for channels the clock samples and for hidden ones, All and Invert, and
// searches that move cursor X here and in the linked oscilloscope view.
#include "listing_fixture.h"

#include "digitaldata.h"
#include "formsearch.h"
#include "rows.h"

#include <QLabel>
#include <QRadioButton>

#include <functional>

namespace {

class SearchDialogTest : public LogicWindowFixture {
protected:
  // Opens the dialog with its button and runs `use` on it while it is open.
  void WithDialog(const std::function<void(TfrmSearch &)> &use) {
    bool opened = false;
    DialogHooks().Exec = [&](QDialog &d) {
      auto *dialog = dynamic_cast<TfrmSearch *>(&d);
      EXPECT_NE(dialog, nullptr);
      if (dialog) use(*dialog);
      opened = true;
      return 0;
    };
    window->bSearchPattern->Click();
    EXPECT_TRUE(opened);
  }
  static bool Offers(const TfrmSearch &s, int channel, TPatternLevel level) {
    return s.Buttons[channel][level]->isEnabled();
  }
};

TEST_F(SearchDialogTest, OnlySampledAndShownChannelsCanBeSetAndAllAndInvertLeaveTheRestAlone) {
  Open("Brisk", 1000, 0); // the fastest clock samples 16 channels
  ASSERT_EQ(window->UsableChannels(), 16);
  HideChannel(R().ChConfig, 3);
  window->LayoutRows();
  WithDialog([&](TfrmSearch &s) {
    EXPECT_EQ(s.Buttons[0][0]->objectName(), QStringLiteral("rb010"));
    EXPECT_EQ(s.Buttons[31][2]->objectName(), QStringLiteral("rb32x"));
    for (int c = 0; c < kMaxChannels; ++c)
      EXPECT_EQ(s.Chosen(c), kPatternAny) << "every opening starts at X";
    EXPECT_EQ(s.Labels[8]->text(), QString::fromLatin1(R().ChName[8]));
    EXPECT_TRUE(s.Labels[8]->isEnabled());
    EXPECT_EQ(s.Labels[16]->text(), QStringLiteral("Channel 17"));
    EXPECT_FALSE(s.Labels[16]->isEnabled());
    for (TPatternLevel level : {kPatternLow, kPatternHigh, kPatternAny}) {
      EXPECT_TRUE(Offers(s, 0, level));
      EXPECT_FALSE(Offers(s, 16, level)) << "not sampled at this clock";
    }
    // The hidden channel: X only.
    EXPECT_FALSE(Offers(s, 3, kPatternLow));
    EXPECT_FALSE(Offers(s, 3, kPatternHigh));
    EXPECT_TRUE(Offers(s, 3, kPatternAny));

    s.bAllZero->Click();
    EXPECT_EQ(s.Chosen(0), kPatternLow);
    EXPECT_EQ(s.Chosen(3), kPatternAny);
    EXPECT_EQ(s.Chosen(16), kPatternAny);
    s.Choose(1, kPatternAny);
    s.bInvert->Click();
    EXPECT_EQ(s.Chosen(0), kPatternHigh);
    EXPECT_EQ(s.Chosen(1), kPatternAny) << "X stays";
    EXPECT_EQ(s.Chosen(3), kPatternAny);
    s.bAllOne->Click();
    s.bInvert->Click();
    EXPECT_EQ(s.Chosen(1), kPatternLow);
    s.bAllX->Click();
    EXPECT_EQ(s.Chosen(0), kPatternAny);
  });
}

TEST_F(SearchDialogTest, WithEightSampledChannelsTheSecondGroupIsNamedByNumber) {
  Open("Cobalt", 1000, 0);
  ASSERT_EQ(window->UsableChannels(), 8);
  WithDialog([&](TfrmSearch &s) {
    EXPECT_TRUE(s.Labels[7]->isEnabled());
    EXPECT_EQ(s.Labels[8]->text(), QStringLiteral("Channel 9"));
    EXPECT_FALSE(s.Labels[8]->isEnabled());
    EXPECT_FALSE(Offers(s, 8, kPatternAny));
    EXPECT_EQ(s.Chosen(8), kPatternAny);
  });
}

TEST_F(SearchDialogTest, AHitMovesCursorXInBothViewsAndTheViewToIt) {
  Open("Brisk", 1000);
  std::vector<std::pair<char, uint32_t>> linked;
  window->Links.LinkCursor = [&](char c, uint32_t pos) { linked.emplace_back(c, pos); };
  for (int i = 0; i < 4; ++i)
    window->ZoomIn(); // 62 samples in view
  TDigitalData &d = *window->DisplayD;
  WithDialog([&](TfrmSearch &s) {
    // 576 = 1001000000b: the only sample below 1024 with this pattern.
    for (int c = 0; c <= 9; ++c)
      s.Choose(c, c == 6 || c == 9 ? kPatternHigh : kPatternLow);
    s.bSearch->Click();
    EXPECT_EQ(s.lblSearchInfo->text(), QStringLiteral("Pattern found \nat: 576"));
    EXPECT_TRUE(d.CursorXEn);
    EXPECT_EQ(d.CursorXPos, 576u);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0], std::make_pair('X', 576u)) << "the oscilloscope's cursor X";
    const int64_t span = window->View().VisibleSamples();
    EXPECT_EQ(window->View().FirstSample(), 576 - span / 2) << "X in the middle of the view";
    EXPECT_EQ(d.FirstSample, 576 - span / 2) << "the display was rebound";
    // No later match: nothing moves.
    s.bFindNext->Click();
    EXPECT_EQ(s.lblSearchInfo->text(), QStringLiteral("Pattern\nnot found."));
    EXPECT_EQ(d.CursorXPos, 576u);
    // A match before X is found by Search only.
    window->SetLinkedCursor('X', 700);
    s.bFindNext->Click();
    EXPECT_EQ(d.CursorXPos, 700u);
    s.bSearch->Click();
    EXPECT_EQ(d.CursorXPos, 576u);

    // All X: Search hits 0, Find Next the sample after X, never past the end.
    s.bAllX->Click();
    s.bSearch->Click();
    EXPECT_EQ(d.CursorXPos, 0u);
    s.bFindNext->Click();
    EXPECT_EQ(d.CursorXPos, 1u);
    window->SetLinkedCursor('X', 999);
    s.bFindNext->Click();
    EXPECT_EQ(s.lblSearchInfo->text(), QStringLiteral("Pattern\nnot found."));
    EXPECT_EQ(d.CursorXPos, 999u);
  });
}

TEST_F(SearchDialogTest, AnEmptyRecordHasNothingToFind) {
  Open("Brisk", 1000);
  R().BuffLength = 0;
  window->RefreshAll();
  WithDialog([&](TfrmSearch &s) {
    s.bSearch->Click();
    EXPECT_EQ(s.lblSearchInfo->text(), QStringLiteral("Pattern\nnot found."));
  });
}

} // namespace
