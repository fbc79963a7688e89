// The logic window on an emulated instrument for the tests of its listing,
// search dialog and printout: the active buffer holds a counter (sample i = i),
// so channel k's level at sample i is bit k of i.
#pragma once

#include "dialoghooks.h"
#include "formdigital.h"
#include "interpreters.h"
#include "quiet_ui.h"
#include "startup.h"
#include "temp_home.h"
#include "ui.h"
#include "velkemu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

class LogicWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.IsValid());
    velkemu_set_speed(1);
    velkemu_set_noise(0);
    DialogHooks() = TDialogHooks();
  }
  void TearDown() override {
    DialogHooks() = TDialogHooks();
    window.reset();
    if (startup) startup->Shutdown(false);
  }
  // The window shown on `length` samples of the counter, T at 400, at the clock
  // of `hz` (0: the fastest).
  TVELK &Open(const char *model = "Brisk", uint32_t length = 1000, int hz = 1000000) {
    velkemu_reset(model);
    TStartupOptions options;
    options.AppFolder = QStringLiteral(VELK_TEST_BIN_DIR "/");
    options.InstallRecordFolder = home.InstallRecordFolder();
    startup = std::make_unique<TStartup>(&ui, options);
    EXPECT_TRUE(startup->Init());
    TVELK &r = *startup->Record();
    r.BuffLength = length;
    r.TriggerAt = 400;
    r.CaptureDelay = 0;
    r.TriggerType = 0;
    r.ClockSource = 0;
    r.EdgeChannel = 0;
    r.DigitalEdgeType = 0;
    r.EdgeSkip = 0;
    r.EdgeCounter = false;
    std::fill(std::begin(r.ChPattern), std::end(r.ChPattern), uint8_t{2});
    r.SamplingRate = 0;
    for (int i = 0; i < r.Lib.GetClockItems(0x100); ++i)
      if (hz && r.Lib.GetClockItems(0x200 + i) == hz) r.SamplingRate = i;
    r.ActiveDigitalTab = 0;
    r.DigitalSamples[0].assign(std::max(r.BufferCapacity, length), 0);
    std::iota(r.DigitalSamples[0].begin(), r.DigitalSamples[0].end(), 0u);
    window = std::make_unique<TfrmDigital>(r, commands);
    window->PrepareShow();
    window->show();
    window->RefreshAll();
    return r;
  }
  TVELK &R() { return *startup->Record(); }
  // An interpreter over the channels (a bus, or RS-232 on one), decoded; its slot.
  int MakeInterpreter(const std::vector<int> &members, uint8_t type = kIntpBus,
                      const char *name = "Bus") {
    TIntpDef def;
    std::strcpy(def.Name, name);
    def.Type = type;
    const int slot = CreateInterpreter(R(), def, members);
    EXPECT_GE(slot, 0);
    window->DecodeInterpreters();
    window->RefreshAll();
    return slot;
  }
  int IndexOf(uint32_t kind, int id) const {
    for (int i = 0; i < kChConfigCount; ++i)
      if ((startup->Record()->ChConfig[i] & kChKindMask) == kind &&
          static_cast<int>(startup->Record()->ChConfig[i] & kChIdMask) == id)
        return i;
    return -1;
  }

  TTempHome home;
  TQuietUi ui;
  TNoCaptures commands;
  std::unique_ptr<TStartup> startup;
  std::unique_ptr<TfrmDigital> window;
};
