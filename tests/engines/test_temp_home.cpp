// The tests' temporary home: what it sets, and that a test leaves the process's
// environment as it found it, whatever it changed through the home.
#include "temp_home.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "<unset>";
}

TEST(TempHome, SetsTheHomeAndPutsEveryVariableBack) {
  setenv("XDG_DATA_HOME", "/before/data", 1);
  setenv("VELK_D2XX_LIBRARY", "/before/provider.so", 1);
  unsetenv("VELK_EMULATE");
  unsetenv("VELK_INSTALL_RECORD_DIR");
  QString path;
  {
    TTempHome home("Dorian,Brisk");
    ASSERT_TRUE(home.IsValid());
    path = home.Path();
    EXPECT_EQ(Env("XDG_DATA_HOME"), (path + "/data").toStdString());
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), (path + "/run").toStdString());
    EXPECT_TRUE(QFileInfo(home.RuntimeFolder()).isDir()) << "lock files need it";
    EXPECT_EQ(Env("VELK_INSTALL_RECORD_DIR"), home.InstallRecordFolder().toStdString());
    EXPECT_EQ(Env("VELK_D2XX_LIBRARY"), VELK_TEST_EMULATOR);
    EXPECT_EQ(Env("VELK_EMULATE"), "Dorian,Brisk");
    // A test's own changes through the home are undone with it.
    home.Set("VELK_D2XX_LIBRARY", "/elsewhere.so");
    home.Set("VELK_EMULATE_SPEED", "0");
    {
      TTempHome bare(nullptr, nullptr);
      EXPECT_EQ(Env("VELK_D2XX_LIBRARY"), "<unset>");
      EXPECT_EQ(Env("VELK_EMULATE"), "<unset>");
    }
    EXPECT_EQ(Env("VELK_D2XX_LIBRARY"), "/elsewhere.so");
    EXPECT_EQ(Env("XDG_DATA_HOME"), (path + "/data").toStdString());
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(Env("XDG_DATA_HOME"), "/before/data");
  EXPECT_EQ(Env("VELK_D2XX_LIBRARY"), "/before/provider.so");
  EXPECT_EQ(Env("VELK_EMULATE"), "<unset>");
  EXPECT_EQ(Env("VELK_EMULATE_SPEED"), "<unset>");
  EXPECT_EQ(Env("VELK_INSTALL_RECORD_DIR"), "<unset>");
}

} // namespace
