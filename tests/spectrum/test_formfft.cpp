// The spectrum window's own logic without a worker or an instrument: a record
// with an 8-bit converter's half range (128 codes), no library bound and no
// spectrum event, the window shown with 1024-point FFTs (512 bins) and results
// handed to it as the worker would.
#include "bitmapbutton.h"
#include "formfft.h"
#include "record.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FormFFT : public testing::Test {
protected:
  void SetUp() override {
    r.BuffLength = 4096;
    r.FFTType = kFFTTypeFFT;
    r.FFTWinSize = 10;
    r.FFTWindow = 0;
    r.EnabledChA = true;
    w = std::make_unique<TfrmFFT>(r);
    w->show();
    QApplication::processEvents();
  }
  // A 1024-point result with a peak of half full scale on bin 100.
  void Publish() {
    TSpectrum s;
    s.N = 1024;
    s.MagA.assign(s.Bins(), 0.0);
    s.PhaseA.assign(s.Bins(), 0.0);
    s.MagA[100] = 64;
    s.PhaseA[100] = 45;
    w->PublishSpectrum(s);
  }
  TVELK r;
  std::unique_ptr<TfrmFFT> w;
};

TEST_F(FormFFT, ZoomStopsAtItsLimitsAndTheHistoryKeepsTenViews) {
  TFFTData &d = *w->DisplayFFT;
  ASSERT_EQ(d.PointCount, 512u);
  ASSERT_EQ(d.VisiblePoints, 512u);
  // X in: 256, 128, 64, 32, 16, then 10 and 10 again; each view saved.
  const uint32_t visible[] = {256, 128, 64, 32, 16, 10, 10};
  for (uint32_t v : visible) {
    w->ZoomXIn();
    EXPECT_EQ(d.VisiblePoints, v);
  }
  EXPECT_EQ(d.FirstPoint, 128u + 64 + 32 + 16 + 8);
  // Y: down to FullScale / 16 and up to 4 × FullScale.
  for (int i = 0; i < 6; ++i)
    w->ZoomYIn();
  EXPECT_EQ(d.RangeY, 8.0);
  for (int i = 0; i < 8; ++i)
    w->ZoomYOut();
  EXPECT_EQ(d.RangeY, 512.0);
  EXPECT_EQ(w->HistorySize(), 10u) << "21 zooms, the oldest dropped";
  // Ten steps back reach the view before the 12th zoom; the 11th does nothing.
  for (int i = 0; i < 11; ++i)
    w->ZoomPrevious();
  EXPECT_EQ(w->HistorySize(), 0u);
  EXPECT_FALSE(w->imgZoomPrev->isEnabled());
  EXPECT_EQ(d.RangeY, 8.0); // after four of the Y zooms in
  EXPECT_EQ(d.VisiblePoints, 10u);
  // X out back to everything; All resets the vertical view too.
  for (int i = 0; i < 8; ++i)
    w->ZoomXOut();
  EXPECT_EQ(d.VisiblePoints, 512u);
  EXPECT_EQ(d.FirstPoint, 0u);
  w->ZoomAll();
  EXPECT_EQ(d.RangeY, 128.0);
  EXPECT_FALSE(w->sbScrollX->isEnabled());
}

TEST_F(FormFFT, ZoomXYAndJumpsKeepTheViewInsideTheBins) {
  TFFTData &d = *w->DisplayFFT;
  w->ZoomXY(); // the cursors coincide: nothing
  EXPECT_EQ(w->HistorySize(), 0u);
  w->SetCursor('X', 100);
  w->SetCursor('Y', 300);
  w->ZoomXY();
  EXPECT_EQ(d.VisiblePoints, 210u);
  EXPECT_EQ(d.FirstPoint, 95u);
  w->SetCursor('Y', 510);
  w->SetCursor('X', 505);
  w->ZoomXY(); // 20 bins from 497 would pass the end
  EXPECT_EQ(d.VisiblePoints, 20u);
  EXPECT_EQ(d.FirstPoint, 512u - 20 - 1);
  w->JumpTo('X');
  EXPECT_EQ(d.FirstPoint, 512u - 20);
  w->SetCursor('X', 3);
  w->JumpTo('X');
  EXPECT_EQ(d.FirstPoint, 0u);
}

TEST_F(FormFFT, MeasurementRowsReadTheResultAtTheirCursor) {
  Publish();
  EXPECT_TRUE(w->DisplayFFT->SolidA());
  w->SetCursor('Y', 100);
  for (int i = 0; i < 3; ++i)
    w->ToggleMeasCursor(i);
  EXPECT_EQ(w->MeasurementText(1), QStringLiteral("-6.02dB"));
  EXPECT_EQ(w->pMeasType[2]->text(), QStringLiteral("Phase"));
  EXPECT_EQ(w->MeasurementText(2), w->pMeasVal[2]->text());
  EXPECT_TRUE(w->MeasurementText(2).startsWith(QStringLiteral("45")));
  // A right click on the frequency ruler hides cursor Y; its rows stay on bin 100.
  w->DisplayFFT->OnRulerClick(Qt::RightButton);
  EXPECT_FALSE(w->DisplayFFT->CursorYEn);
  EXPECT_EQ(w->MeasurementText(1), QStringLiteral("-6.02dB"));
  // Type cycles F, A, P, F; without channel B the channel stays A.
  w->CycleMeasType(2);
  EXPECT_EQ(w->MeasRows[2].Type, 'F');
  w->ToggleMeasChannel(0);
  EXPECT_EQ(w->MeasRows[0].Channel, 'A');
  // A bin of magnitude 0 has no level.
  w->SetCursor('Y', 7);
  EXPECT_EQ(w->MeasurementText(1), QStringLiteral("?dB"));
}

TEST_F(FormFFT, SettingsChangesMarkTheResultDottedAndUpdateTheTexts) {
  Publish();
  w->ChooseWindow(5);
  EXPECT_FALSE(w->DisplayFFT->SolidA());
  EXPECT_EQ(w->stWindowType->text(), QStringLiteral("Hanning"));
  w->ChooseWindow(0);
  EXPECT_TRUE(w->DisplayFFT->SolidA());
  w->ChooseSize(12);
  EXPECT_EQ(w->stWindowSize->text(), QStringLiteral("4096"));
  EXPECT_FALSE(w->DisplayFFT->SolidA());
  // The DFT size text is half the distance of the oscilloscope's cursors.
  r.CursorPos[0][1] = 900;
  r.CursorPos[0][2] = 100;
  w->ChooseType(kFFTTypeDFT);
  EXPECT_EQ(w->stFFTType->text(), QStringLiteral("DFT (XY)"));
  EXPECT_EQ(w->stWindowSize->text(), QStringLiteral("400"));
  EXPECT_EQ(w->CurrentSettings().Size, 800u);
}

TEST_F(FormFFT, MouseButtonsPlaceAndHideTheCursorsAndEscapeCloses) {
  TFFTData &d = *w->DisplayFFT;
  const int x = d.RulerWidthL + d.GetDisplayWidth() / 2;
  const uint32_t middle = d.BinAt(d.GetDisplayWidth() / 2);
  ASSERT_GT(middle, 200u);
  QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(x, 20));
  QTest::mouseClick(&d, Qt::RightButton, {}, QPoint(d.RulerWidthL, 20));
  EXPECT_TRUE(d.CursorXEn && d.CursorYEn);
  EXPECT_EQ(d.CursorXBin, middle);
  EXPECT_EQ(d.CursorYBin, 0u);
  // The frequency ruler: the left button hides X, the right one Y.
  QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(x, d.height() - 5));
  EXPECT_FALSE(d.CursorXEn);
  EXPECT_TRUE(d.CursorYEn);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
}

} // namespace
