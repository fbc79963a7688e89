// The multimeter panel library and its binding: the library exports exactly its
// five entry points, the record keeps its 136-byte layout on both sides, and the
// oscilloscope's loader drives the real library.
#include "exported_names.h"
#include "measure.h"
#include "meterpanel.h"
#include "pimbra.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Finds the panel among the application's top-level widgets by its title "Multimeter". It returns
// null when no such window exists, which the tests use to confirm that release destroyed it.
QWidget *PanelWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->windowTitle() == QLatin1String("Multimeter")) return w;
  return nullptr;
}

QString LabelText(QWidget *panel, const char *name) {
  auto *label = panel->findChild<QLabel *>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<none>");
}

TEST(MeterPanel, LibraryExportsExactlyTheFiveEntryPoints) {
  const std::set<std::string> expected = {"_Create", "_Visible", "_IsVisible", "_Update",
                                          "_Destroy"};
  // The comparison is between sets, so an extra or a missing export fails the test whatever the
  // order.
  EXPECT_EQ(ExportedNames(VELK_TEST_PIMBRA), expected);
}

TEST(MeterPanel, RecordLayoutIsTheSameOnBothSides) {
  // A size mismatch stops the build rather than failing when the test runs.
  static_assert(sizeof(TPimbraRecord) == 136 && sizeof(TMultimeterRecord) == 136);
  // Equal offsets for each field show that both declarations align and pad alike, so a record
  // filled on one side reads the same on the other.
  EXPECT_EQ(offsetof(TPimbraRecord, TextsB), offsetof(TMultimeterRecord, TextsB));
  EXPECT_EQ(offsetof(TPimbraRecord, MeanA), offsetof(TMultimeterRecord, MeanA));
  EXPECT_EQ(offsetof(TPimbraRecord, RmsA), offsetof(TMultimeterRecord, RmsA));
  EXPECT_EQ(offsetof(TPimbraRecord, MeanB), offsetof(TMultimeterRecord, MeanB));
  EXPECT_EQ(offsetof(TPimbraRecord, RmsB), offsetof(TMultimeterRecord, RmsB));
  EXPECT_EQ(offsetof(TPimbraRecord, ColorB), offsetof(TMultimeterRecord, ColorB));
  EXPECT_EQ(offsetof(TPimbraRecord, OverrangeB), offsetof(TMultimeterRecord, OverrangeB));
  EXPECT_EQ(offsetof(TPimbraRecord, HalfRange), offsetof(TMultimeterRecord, HalfRange));
  EXPECT_EQ(offsetof(TPimbraRecord, ChannelB), offsetof(TMultimeterRecord, ChannelB));
}

TEST(MeterPanel, MissingLibraryIsAMessage) {
  TMeterPanel panel;
  QString error;
  // The folder does not exist, so binding must fail and name the library in the message.
  EXPECT_FALSE(panel.Bind(QDir::tempPath() + "/velk-no-such-folder/", error));
  EXPECT_EQ(error, "Missing library 'libpimbra.so'.\nUpdate or reinstall the software.");
  EXPECT_FALSE(panel.IsBound());
  // The window's calls are harmless without the library.
  panel.Create(true);
  panel.Visible(true);
  // With no library bound, asking to show the window changes nothing, so the panel still reports
  // hidden.
  EXPECT_FALSE(panel.IsVisible());
  panel.Release();
}

TEST(MeterPanel, LoaderDrivesTheRealLibrary) {
  TMeterPanel panel;
  QString error;
  // On failure the loader's message is printed to show why binding failed.
  ASSERT_TRUE(panel.Bind(VELK_TEST_BIN_DIR "/", error)) << error.toStdString();
  // Passing false marks channel B as not usable, which is why B's text is expected as "-" below.
  panel.Create(false);
  EXPECT_FALSE(panel.IsVisible()) << "created hidden";

  // Zero-initialised, so every text not set is empty and every number is zero.
  TMultimeterRecord r = {};
  std::strcpy(r.TextsA[0], "1.000kHz");
  std::strcpy(r.TextsA[2], "\xB5"
                           "V avg");
  std::strcpy(r.TextsB[0], "50.00Hz");
  std::memset(r.TextsA[4], 'x', 10); // no terminator: the field ends it
  r.ColorA = 0x0000FF;
  r.ColorB = 0xFF0000;
  r.MeanA = 40;
  r.RmsA = 70;
  r.HalfRange = 128;
  // Both overrange flags are set, yet only A's marker is expected visible, because channel B was
  // not usable at creation.
  r.OverrangeA = 1;
  r.OverrangeB = 1;
  panel.Update(r);
  panel.Visible(true);
  EXPECT_TRUE(panel.IsVisible());

  QWidget *window = PanelWindow();
  ASSERT_NE(window, nullptr);
  // The panel must be a tool window that stays above other windows.
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_EQ(LabelText(window, "valueA0"), "1.000kHz");
  EXPECT_EQ(LabelText(window, "valueA2"), QString::fromUtf8("µV avg"));
  EXPECT_EQ(LabelText(window, "valueA4"), "xxxxxxxxxx");
  EXPECT_EQ(LabelText(window, "valueB0"), "-") << "channel B was not usable at creation";
  EXPECT_TRUE(window->findChild<QLabel *>("overrangeA")->isVisibleTo(window));
  EXPECT_FALSE(window->findChild<QLabel *>("overrangeB")->isVisibleTo(window));
  // Set VELK_TEST_IMAGES to a folder to save a picture of the panel there.
  if (const char *dir = std::getenv("VELK_TEST_IMAGES"))
    window->grab().save(QString::fromLocal8Bit(dir) + "/multimeter.png");

  panel.Visible(false);
  EXPECT_FALSE(panel.IsVisible());
  // Release both destroys the window and unbinds the library, and each is checked next.
  panel.Release();
  EXPECT_EQ(PanelWindow(), nullptr) << "destroyed at release";
  EXPECT_FALSE(panel.IsBound());

  // Bound again after the unload, the panel starts afresh.
  ASSERT_TRUE(panel.Bind(VELK_TEST_BIN_DIR "/", error));
  // Created with true this time, channel B is usable, so the same record now shows B's text.
  panel.Create(true);
  panel.Update(r);
  ASSERT_NE(PanelWindow(), nullptr);
  EXPECT_EQ(LabelText(PanelWindow(), "valueB0"), "50.00Hz");
}

TEST(MeterPanel, OpensBesideItsWindowAndComesBackWhereTheUserLeftIt) {
  TMeterPanel panel;
  QString error;
  ASSERT_TRUE(panel.Bind(VELK_TEST_BIN_DIR "/", error)) << error.toStdString();
  panel.Create(true);
  QWidget owner;
  owner.setGeometry(20, 30, 200, 150); // room on its right on the smallest screen
  owner.show();
  panel.ShowBeside(&owner);
  QWidget *window = TMeterPanel::Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(panel.IsVisible());
  const QRect area = owner.screen()->availableGeometry();
  const QRect g = window->frameGeometry();
  EXPECT_TRUE(area.contains(g.topLeft())) << "on the owner's screen";
  // This passes if the panel does not overlap the owner, or if it starts at or to the right of the
  // owner's right edge.
  EXPECT_FALSE(g.intersects(owner.frameGeometry()) && g.left() < owner.frameGeometry().right())
      << "beside the window, not over its caption";
  // The panel's top is aligned with the top of the owner's frame.
  EXPECT_EQ(g.top(), owner.frameGeometry().top());
  // Moved by the user, hidden and shown again: where the user left it.
  window->move(30, 40);
  panel.Visible(false);
  panel.ShowBeside(&owner);
  // The second ShowBeside keeps the position the user chose and does not place the panel beside
  // the owner again.
  EXPECT_EQ(window->pos(), QPoint(30, 40));
  panel.Release();
}

} // namespace
