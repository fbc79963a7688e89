// The fixture of the end-to-end tests: the program started as `Velk --emulate
// <instruments>` would start it, in a temporary home, message boxes recorded and
// answered OK, and the event loop served until a condition holds.
#pragma once

#include "dialoghooks.h"
#include "program.h"
#include "temp_home.h"
#include "velkemu.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TfrmAnalog;

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.IsValid());
    DialogHooks() = {};
    // Message boxes are counted and answered OK.
    DialogHooks().Message = [this](int kind, const QString &text, const QString &caption) {
      messages.push_back(caption.toStdString() + ": " + text.toStdString());
      (void)kind;
      return 0;
    };
  }
  void TearDown() override {
    program.reset();
    DialogHooks() = {};
  }
  // Starts the program as `Velk --emulate <instruments>` would.
  bool Start(const QString &emulate,
             const QString &appFolder = QStringLiteral(VELK_TEST_BIN_DIR "/")) {
    velkemu_set_speed(1);
    velkemu_set_noise(0);
    // This process has the emulator loaded already: it reads the list now,
    // as a fresh program would when it loads it.
    if (!emulate.isEmpty()) velkemu_reset(emulate.toUtf8().constData());
    TProgramOptions options;
    options.Emulate = emulate;
    options.AppFolder = appFolder;
    program = std::make_unique<TProgram>(options);
    program->FirstShown = [this] { shown = true; };
    if (!program->Start()) return false;
    return Serve([this] { return shown; });
  }
  // Runs the event loop until the condition holds; false after the limit.
  static bool Serve(const std::function<bool()> &until, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!until()) {
      if (clock.elapsed() > ms) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  TVELK &R() { return *program->Record(); }
  TfrmAnalog &Analog() { return *program->Analog(); }

  // No provider named: Start() names the emulator as --emulate does.
  TTempHome home{nullptr, nullptr};
  std::unique_ptr<TProgram> program;
  std::vector<std::string> messages;
  bool shown = false;
};
