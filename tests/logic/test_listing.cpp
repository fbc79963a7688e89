// The sample listing on an emulated analyzer: its columns follow the rows of
// the view, its cells show levels, values and state names in cursor colours,
// the go-to buttons and clicks move through the record and place cursors, and
// the search finds a sample, a level, a bus or serial value and a state name.
#include "listing_fixture.h"

#include "colors.h"
#include "digitaldata.h"
#include "formtextdisplay.h"
#include "rows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

using TCol = TfrmTextDisplay::TColumn;

class ListingTest : public LogicWindowFixture {
protected:
  TfrmTextDisplay &Listing() {
    window->TextDisplayClick();
    return *window->TextDisplay();
  }
  // The listing's column of a ChConfig position, -1 when it has none.
  int ColumnOf(int position) {
    const auto &c = Listing().Columns();
    for (size_t k = 0; k < c.size(); ++k)
      if (c[k].Position == position) return static_cast<int>(k);
    return -1;
  }
  TDigitalData &D() { return *window->DisplayD; }
  static uint32_t Base(QWidget *w) { return ToBGR(w->palette().color(QPalette::Base)); }
};

TEST_F(ListingTest, ColumnsFollowTheRowsOfTheView) {
  Open();
  const int bus = MakeInterpreter({4, 5, 6, 7});
  ToggleExpanded(R().ChConfig, bus); // open, with member 5 hidden
  R().ChConfig[IndexOf(kChMember, 5)] |= kChHidden;
  HideChannel(R().ChConfig, 2);
  window->LayoutRows();
  TfrmTextDisplay &l = Listing();
  const auto &c = l.Columns();
  ASSERT_EQ(c[0].Kind, TfrmTextDisplay::ckSample);
  const int b = ColumnOf(IndexOf(kChIntp, kIntpIdBase + bus));
  ASSERT_GT(b, 0);
  EXPECT_EQ(c[b].Kind, TfrmTextDisplay::ckBus);
  // The members after their bus, the hidden one without a column.
  ASSERT_LT(b + 3, static_cast<int>(c.size()));
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(c[b + k].Kind, TfrmTextDisplay::ckMember);
    EXPECT_EQ(c[b + k].Id, (std::vector<int>{4, 6, 7})[k - 1]);
  }
  EXPECT_EQ(ColumnOf(IndexOf(kChChannel, 2)), -1) << "a hidden channel has no column";
  EXPECT_EQ(c.size(), 1u + 31 - 4 + 1 + 3);
  // Collapsing the bus takes the members' columns away; the search list follows.
  ToggleExpanded(R().ChConfig, bus);
  window->LayoutRows();
  EXPECT_EQ(l.Columns().size(), 1u + 31 - 4 + 1);
  EXPECT_EQ(l.cbGoToType->count(), static_cast<int>(l.Columns().size()));
  EXPECT_EQ(l.cbGoToType->itemText(0), QStringLiteral("Sample"));
}

TEST_F(ListingTest, CellsShowLevelsValuesAndStateNamesInCursorColours) {
  Open("Brisk", 8192);
  const int states = MakeInterpreter({0, 1, 2, 3}, kIntpBus, "States");
  const int bus = MakeInterpreter({4, 5, 6, 7, 8, 9, 10, 11}, kIntpBus, "Byte");
  const int serial = MakeInterpreter({20}, kIntpRS232, "Serial");
  TStateDef five, dup;
  std::strcpy(five.Name, "FIVE");
  five.Value = 5;
  std::strcpy(dup.Name, "AGAIN");
  dup.Value = 5;
  R().StateDefs = {five, dup};
  R().StateDefTitle = QStringLiteral("OTHER");
  R().StateDefIntp = states;
  std::vector<uint32_t> &words = R().InterpreterData[serial];
  words[100] = kIntpInFrame | 0x41;
  words[101] = kIntpInFrame | kIntpRepeated | 0x41;
  words[102] = kIntpInFrame | kIntpFramingError | 0x7F;
  window->RefreshAll();
  TfrmTextDisplay &l = Listing();
  const int cStates = ColumnOf(IndexOf(kChIntp, kIntpIdBase + states));
  const int cBus = ColumnOf(IndexOf(kChIntp, kIntpIdBase + bus));
  const int cSerial = ColumnOf(IndexOf(kChIntp, kIntpIdBase + serial));
  const int cCh12 = ColumnOf(IndexOf(kChChannel, 12));
  const uint32_t white = 0xFFFFFF;
  const struct {
    int Column;
    uint32_t Sample;
    const char *Text;
    uint32_t Back;
  } cells[] = {
      {0, 12, "000012", R().Colors.DigitalRulerBack},
      {cCh12, 0x1000, "1", white},
      {cCh12, 0x0FFF, "0", white},
      {cStates, 5, "FIVE", TfrmTextDisplay::kStateColor}, // the first definition of 5
      {cStates, 6, "OTHER", TfrmTextDisplay::kStateColor},
      {cBus, 0x1A0, "1A", white}, // eight bits: two digits
      {cBus, 0x010, "01", white},
      {cSerial, 99, "-", white},
      {cSerial, 100, "41", white},
      {cSerial, 102, "ERR", white},
  };
  for (const auto &c : cells) {
    const TfrmTextDisplay::TCell cell = l.Cell(c.Column, c.Sample);
    EXPECT_EQ(cell.Text, QString::fromLatin1(c.Text)) << c.Column << " at " << c.Sample;
    EXPECT_EQ(cell.Back, c.Back) << c.Column << " at " << c.Sample;
    EXPECT_EQ(cell.TextColor, 0u);
  }
  EXPECT_FALSE(l.Cell(cSerial, 100).NewValue);
  EXPECT_TRUE(l.Cell(cSerial, 101).NewValue) << "the same character again";

  // Cursors: X before Y before Z before T on the same sample.
  window->SetLinkedCursor('Y', 12);
  window->SetLinkedCursor('X', 12);
  window->SetLinkedCursor('Z', 13);
  EXPECT_EQ(l.Cell(0, 12).Back, R().Colors.DigitalCurX);
  EXPECT_EQ(l.Cell(cCh12, 12).TextColor, R().Colors.DigitalCurX);
  EXPECT_EQ(l.Cell(cCh12, 13).TextColor, R().Colors.DigitalCurZ);
  EXPECT_EQ(l.Cell(0, 400).Back, R().Colors.DigitalCurT);
  // On the screen: the sample column of the cursors' lines in their colours.
  l.ScrollToSample(10);
  const QImage image = l.dgText->grab().toImage();
  const int top = TfrmTextDisplay::kNameRow + 1 + TfrmTextDisplay::kNumberRow + 1;
  auto at = [&](uint32_t sample) {
    const int y = top + static_cast<int>(sample - 10) * TfrmTextDisplay::kLinePitch + 1;
    return ToBGR(image.pixelColor(2, y));
  };
  EXPECT_EQ(at(12), R().Colors.DigitalCurX);
  EXPECT_EQ(at(13), R().Colors.DigitalCurZ);
  EXPECT_EQ(at(11), R().Colors.DigitalRulerBack);
}

TEST_F(ListingTest, GoToButtonsAndClicksMoveThroughTheRecord) {
  Open();
  TfrmTextDisplay &l = Listing();
  window->SetLinkedCursor('X', 500);
  window->SetLinkedCursor('Y', 20);
  window->SetLinkedCursor('Z', 990);
  l.bGoToX->Click();
  EXPECT_EQ(l.FirstSample(), 500u);
  l.bGoToY->Click();
  EXPECT_EQ(l.FirstSample(), 20u);
  l.bGoToT->Click();
  EXPECT_EQ(l.FirstSample(), 400u);
  l.bGoToZ->Click();
  EXPECT_EQ(l.FirstSample(), 1000u - l.DataRows()) << "the last page";

  // A click on a line: left X, right Y, Shift+left or middle Z.
  l.ScrollToSample(100);
  const int top = TfrmTextDisplay::kNameRow + 1 + TfrmTextDisplay::kNumberRow + 1;
  QTest::mouseClick(l.dgText, Qt::LeftButton, {}, QPoint(30, top + 3 * 15 + 5));
  EXPECT_EQ(D().CursorXPos, 103u);
  EXPECT_EQ(R().CursorPos[1][1], 103u) << "the logic window took it";
  l.PressLine(2 + 4, Qt::RightButton, {});
  EXPECT_EQ(D().CursorYPos, 104u);
  l.PressLine(2 + 5, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(D().CursorZPos, 105u);
  l.PressLine(2 + 6, Qt::MiddleButton, {});
  EXPECT_EQ(D().CursorZPos, 106u);

  // A column's border dragged in the header rows; a double click on it restores
  // the default width.
  const int border = l.Columns()[0].Width + 1 + l.Columns()[1].Width;
  ASSERT_EQ(l.Columns()[1].DefaultWidth, 16);
  l.GridPress(QPoint(border + 2, 40), Qt::LeftButton, {});
  l.GridMove(QPoint(border + 22, 40), Qt::LeftButton);
  l.GridMove(QPoint(border + 22, 40), Qt::NoButton);
  EXPECT_EQ(l.Columns()[1].Width, 36);
  EXPECT_EQ(D().CursorXPos, 103u) << "the header places no cursor";
  l.GridDoubleClick(QPoint(border + 20, 40));
  EXPECT_EQ(l.Columns()[1].Width, 16);
}

TEST_F(ListingTest, AClickBelowTheRecordPlacesNoCursor) {
  Open("Brisk", 10);
  TfrmTextDisplay &l = Listing();
  ASSERT_GT(l.DataRows(), 12);
  l.PressLine(2 + 9, Qt::LeftButton, {});
  EXPECT_EQ(D().CursorXPos, 9u);
  l.PressLine(2 + 10, Qt::LeftButton, {});
  l.PressLine(2 + 12, Qt::RightButton, {});
  EXPECT_EQ(D().CursorXPos, 9u);
  EXPECT_FALSE(D().CursorYEn);
}

TEST_F(ListingTest, SearchesASampleNumberWithinTheRecord) {
  Open();
  TfrmTextDisplay &l = Listing();
  l.ChooseSearch(0);
  EXPECT_FALSE(l.bFindNext->isEnabled());
  QTest::keyClicks(l.eGoToSample, QStringLiteral("123"));
  EXPECT_TRUE(l.Search(false));
  EXPECT_TRUE(D().CursorXEn);
  EXPECT_EQ(D().CursorXPos, 123u);
  EXPECT_EQ(l.FirstSample(), 123u);
  // Beyond the record the last valid number comes back; letters are not taken.
  QTest::keyClicks(l.eGoToSample, QStringLiteral("4"));
  EXPECT_EQ(l.eGoToSample->text(), QStringLiteral("123"));
  QTest::keyClicks(l.eGoToSample, QStringLiteral("x"));
  EXPECT_EQ(l.eGoToSample->text(), QStringLiteral("123"));
  // An emptied field searches nothing.
  l.eGoToSample->selectAll();
  QTest::keyClick(l.eGoToSample, Qt::Key_Backspace);
  window->SetLinkedCursor('X', 7);
  EXPECT_FALSE(l.Search(false));
  EXPECT_EQ(D().CursorXPos, 7u);
}

TEST_F(ListingTest, SearchesLevelsBusValuesAndStateNames) {
  Open();
  const int nibble = MakeInterpreter({0, 1, 2, 3}, kIntpBus, "Nibble");
  const int states = MakeInterpreter({4, 5, 6, 7}, kIntpBus, "States");
  TStateDef three;
  std::strcpy(three.Name, "THREE");
  three.Value = 3;
  R().StateDefs = {three};
  R().StateDefTitle = QStringLiteral("OTHER");
  R().StateDefIntp = states;
  window->RefreshAll();
  TfrmTextDisplay &l = Listing();
  l.RefreshListing(false);
  const int cCh9 = ColumnOf(IndexOf(kChChannel, 9));
  const int cCh20 = ColumnOf(IndexOf(kChChannel, 20));
  const int cNibble = ColumnOf(IndexOf(kChIntp, kIntpIdBase + nibble));
  const int cStates = ColumnOf(IndexOf(kChIntp, kIntpIdBase + states));

  // Level: channel 9 is high from 512 on; "Next" steps on from X.
  l.ChooseSearch(cCh9);
  ASSERT_EQ(l.SearchKind(), TfrmTextDisplay::skLevel);
  EXPECT_TRUE(l.bFindNext->isEnabled());
  l.cbGoToChannel->setCurrentIndex(1);
  EXPECT_TRUE(l.Search(false));
  EXPECT_EQ(D().CursorXPos, 512u);
  EXPECT_TRUE(l.Search(true));
  EXPECT_EQ(D().CursorXPos, 513u);
  // A level that never occurs: the choice turns light red, the cursors stay.
  l.ChooseSearch(cCh20);
  l.cbGoToChannel->setCurrentIndex(1);
  EXPECT_FALSE(l.Search(false));
  EXPECT_EQ(Base(l.cbGoToChannel), TfrmTextDisplay::kMissColor);
  EXPECT_EQ(D().CursorXPos, 513u);
  l.ChooseSearch(cCh20);
  EXPECT_EQ(Base(l.cbGoToChannel), kFieldColor) << "a new choice clears the warning";

  // A bus value in hexadecimal; up to FFFF.
  l.ChooseSearch(cNibble);
  ASSERT_EQ(l.SearchKind(), TfrmTextDisplay::skValue);
  QTest::keyClicks(l.eGoToBus, QStringLiteral("a"));
  EXPECT_TRUE(l.Search(false));
  EXPECT_EQ(D().CursorXPos, 10u);
  EXPECT_TRUE(l.Search(true));
  EXPECT_EQ(D().CursorXPos, 26u);
  QTest::keyClicks(l.eGoToBus, QStringLiteral("0000"));
  EXPECT_EQ(l.eGoToBus->text(), QStringLiteral("a000")) << "10000h is refused";

  // A state name; a name no definition has searches the value 0.
  l.ChooseSearch(cStates);
  ASSERT_EQ(l.SearchKind(), TfrmTextDisplay::skState);
  EXPECT_EQ(l.cbGoToState->count(), 2) << "the names, then the one for other values";
  l.cbGoToState->setEditText(QStringLiteral("THREE"));
  EXPECT_TRUE(l.Search(false));
  EXPECT_EQ(D().CursorXPos, 0x30u);
  l.cbGoToState->setEditText(QStringLiteral("NOSUCH"));
  EXPECT_TRUE(l.Search(true));
  EXPECT_EQ(D().CursorXPos, 0x100u) << "the next sample whose bus reads 0";
  EXPECT_EQ(l.StateValue(QStringLiteral("THREE")), 3);
  EXPECT_EQ(l.StateName(3), QStringLiteral("THREE"));
  EXPECT_EQ(l.StateName(4), QStringLiteral("OTHER"));
}

TEST_F(ListingTest, SerialNextFindsTheFollowingCharacterNotTheOneUnderX) {
  Open();
  const int serial = MakeInterpreter({20}, kIntpRS232, "Serial");
  std::vector<uint32_t> &words = R().InterpreterData[serial];
  std::fill(words.begin(), words.end(), 0u);
  for (uint32_t i = 100; i < 110; ++i)
    words[i] = kIntpInFrame | 0x41;
  for (uint32_t i = 110; i < 120; ++i)
    words[i] = kIntpInFrame | 0x41 | (i == 110 ? kIntpRepeated : 0u);
  for (uint32_t i = 200; i < 210; ++i)
    words[i] = kIntpInFrame | 0x41;
  TfrmTextDisplay &l = Listing();
  l.ChooseSearch(ColumnOf(IndexOf(kChIntp, kIntpIdBase + serial)));
  QTest::keyClicks(l.eGoToBus, QStringLiteral("41"));
  EXPECT_TRUE(l.Search(false));
  EXPECT_EQ(D().CursorXPos, 100u);
  EXPECT_TRUE(l.Search(true));
  EXPECT_EQ(D().CursorXPos, 110u);
  EXPECT_TRUE(l.Search(true));
  EXPECT_EQ(D().CursorXPos, 200u);
  EXPECT_FALSE(l.Search(true));
  EXPECT_EQ(Base(l.eGoToBus), TfrmTextDisplay::kMissColor);
}

} // namespace
