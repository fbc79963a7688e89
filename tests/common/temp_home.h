// A temporary home for tests that start the application's core, a window or the
// whole program, so nothing they write reaches the user's folders or /etc:
//
//   XDG_DATA_HOME            <home>/data   settings (TORVASK/VELK/<model>.ini)
//   XDG_RUNTIME_DIR          <home>/run    instance locks (created, it must exist)
//   VELK_INSTALL_RECORD_DIR  <home>/etc    the installation record VELK.conf
//   VELK_D2XX_LIBRARY        the emulator (VELK_TEST_EMULATOR), or unset
//   VELK_EMULATE             the instrument list given, or unset
//
// Usage, as a fixture member or a local of one test:
//
//   TTempHome home;                        // emulator as provider, no list
//   TTempHome home("Dorian,Brisk");        // and VELK_EMULATE=Dorian,Brisk
//   TTempHome home(nullptr, nullptr);      // no provider named: the program's
//                                          // --emulate names its own
//   ASSERT_TRUE(home.IsValid());
//   options.InstallRecordFolder = home.InstallRecordFolder();
//   home.FilePath("data/TORVASK/VELK/Dorian.ini");
//
// The emulator reads VELK_EMULATE when it is loaded and at velkemu_reset(nullptr);
// a test that has it loaded already picks its instruments with
// velkemu_reset(list) or velkemu_reset(nullptr) after the home. The destructor puts every variable
// back as it found it (set to its old value, or unset), whatever the test changed meanwhile; the
// folder is removed with the QTemporaryDir. A test program that uses it
// defines VELK_TEST_EMULATOR (the emulator's file) when it wants it as default.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TTempHome {
public:
  // The emulator's file when the test program names one, else no provider.
  static constexpr const char *Emulator() {
#ifdef VELK_TEST_EMULATOR
    return VELK_TEST_EMULATOR;
#else
    return nullptr;
#endif
  }

  // emulate: VELK_EMULATE (comma-separated USB descriptions), nullptr unsets it;
  // driver: VELK_D2XX_LIBRARY, nullptr unsets it.
  explicit TTempHome(const char *emulate = nullptr, const char *driver = Emulator()) {
    if (!fDir.isValid()) return;
    QDir().mkpath(RuntimeFolder());
    Set("XDG_DATA_HOME", DataFolder().toLocal8Bit().constData());
    Set("XDG_RUNTIME_DIR", RuntimeFolder().toLocal8Bit().constData());
    Set("VELK_INSTALL_RECORD_DIR", InstallRecordFolder().toLocal8Bit().constData());
    Set("VELK_D2XX_LIBRARY", driver);
    Set("VELK_EMULATE", emulate);
  }
  ~TTempHome() {
    // Last set, first restored: a name set twice ends at its oldest value.
    for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  TTempHome(const TTempHome &) = delete;
  TTempHome &operator=(const TTempHome &) = delete;

  bool IsValid() const {
    return fDir.isValid();
  }
  QString Path() const {
    return fDir.path();
  }
  QString FilePath(const QString &name) const {
    return fDir.filePath(name);
  }
  QString DataFolder() const {
    return FilePath(QStringLiteral("data"));
  }
  QString RuntimeFolder() const {
    return FilePath(QStringLiteral("run"));
  }
  QString InstallRecordFolder() const {
    return FilePath(QStringLiteral("etc"));
  }

  // Sets (nullptr: unsets) a variable for the home's lifetime.
  void Set(const char *name, const char *value) {
    const char *old = std::getenv(name);
    fSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

private:
  QTemporaryDir fDir;
  std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};
