// Stand-ins for the windows' surroundings in tests that drive a window on its
// own: a user interface that answers every question with OK (and counts them)
// and capture commands that start nothing.
#pragma once

#include "frontend.h"
#include "ui.h"

struct TQuietUi : TUserInterface {
  int Questions = 0;
  bool Answer = true; // OK
  void ShowMessage(const QString &, const QString &, TMessageIcon) override {}
  bool AskOkCancel(const QString &, const QString &, TMessageIcon) override {
    ++Questions;
    return Answer;
  }
  int SelectDevice(const QString &, const QString &, const QStringList &) override { return 0; }
};

struct TNoCaptures : TCaptureCommands {
  void CaptureClick(TCaptureControl::TSender) override {}
  void StopClick() override {}
  void TriggerClick() override {}
  void AutosetClick() override {}
  bool Busy() const override { return false; }
  bool AskQuit() override { return false; }
  void Quit() override {}
};
