// The logic window's side of the channel dialog.
#include "formchannels.h"
#include "formdigital.h"

void TfrmDigital::OpenChannels(int tab, int slot) {
  // The dialog reallocates the interpreters' words: never under a capture.
  if (fLocked) return;
  TfrmChannels dialog(R, this);
  dialog.Applied = [this] { ChannelsApplied(); };
  dialog.Execute(tab, slot);
}

void TfrmDigital::ChannelsApplied() {
  DecodeInterpreters();
  LayoutRows();
}
