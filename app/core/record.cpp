/*
 * Carries out the TVELK operations. The settings generation is counted under ConfigMutex and
 * StatusText is guarded by StatusMutex, since workers and windows reach both. Channel presence and
 * buffer sizes come from the library's clock and config queries, and DefaultChConfig builds fresh
 * channel-configuration words from DigitalChannelCount.
 */
#include "record.h"

#include "../platform/autoevent.h"
#include "ui.h"

#include <QLockFile>

#include <algorithm>
#include <cstring>

// Stays null until start-up points it at the record.
TVELK *VELK = nullptr;

// Only the first probe gets a caption; the other two keep an empty caption and a divider of 1.
TVELK::TVELK() {
  std::strcpy(Probes[0].Caption, "1:1");
  Probes[0].Divider = 1.0f;
}

TVELK::~TVELK() = default;

uint64_t TVELK::SettingsChanged() {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(ConfigMutex);
    // The count goes up under the mutex so that a worker copying it together with the settings
    // sees a matching pair. ConfigApplied is cleared afterwards, outside the lock.
    generation = ++SettingsGeneration;
  }
  ConfigApplied = 0;
  return generation;
}

void TVELK::SetStatus(const char *text) {
  std::lock_guard<std::mutex> lock(StatusMutex);
  // Null writes an empty text. Longer texts are cut to 99 characters, and the last byte is always
  // the terminator.
  std::strncpy(StatusText, text ? text : "", kStatusTextSize - 1);
  StatusText[kStatusTextSize - 1] = 0;
}

void TVELK::SetStatus(const QString &text) {
  SetStatus(text.toLatin1().constData());
}

QString TVELK::Status() const {
  std::lock_guard<std::mutex> lock(StatusMutex);
  return QString::fromLatin1(StatusText);
}

int32_t TVELK::LibraryError() {
  if (!Lib.GetLastError) return 0;
  char text[103] = {};
  int32_t code = Lib.GetLastError(text);
  SetStatus(text);
  return code;
}

void TVELK::AllocateBuffers() {
  // Calls GetClockItems and GetConfigItems without a null check, so the library must be loaded
  // first.
  int32_t clocks = Lib.GetClockItems(0x100);
  DeviceFeatures = static_cast<uint32_t>(Lib.GetConfigItems(0x100));
  HasChannelB = false;
  DigitalChannelCount = 0;
  // Over every clock: channel B exists if any clock has it, and the logic channel count is the
  // largest any clock gives, capped at kMaxChannels.
  for (int32_t i = 0; i < clocks; ++i) {
    if (Lib.GetClockItems(0x400 + i) != 0) HasChannelB = true;
    DigitalChannelCount = std::max(DigitalChannelCount, Lib.GetClockItems(0x800 + i));
  }
  DigitalChannelCount = std::min(DigitalChannelCount, kMaxChannels);
  if (HasAnalog()) {
    SamplesA.assign(BufferCapacity, 0.0f);
    RefSamplesA.clear();
    if (HasChannelB) {
      SamplesB.assign(BufferCapacity, 0.0f);
      RefSamplesB.clear();
    }
  }
  if (HasDigital()) DigitalSamples[0].assign(BufferCapacity, 0u);
  // The capture buffers match the shown ones in length (0 where a part is absent), so swapping
  // them keeps every size.
  CaptureA.assign(SamplesA.size(), 0.0f);
  CaptureB.assign(SamplesB.size(), 0.0f);
  CaptureD.assign(DigitalSamples[0].size(), 0u);
}

bool TVELK::ClockAffectsChannelB(int32_t oldClock, int32_t newClock) const {
  // True when exactly one of the two clocks has channel B.
  return (Lib.GetClockItems(0x400 + oldClock) != 0) != (Lib.GetClockItems(0x400 + newClock) != 0);
}

bool TVELK::ClockAffectsDigitalChannels(int32_t oldClock, int32_t newClock) const {
  return Lib.GetClockItems(0x800 + oldClock) != Lib.GetClockItems(0x800 + newClock);
}

bool TVELK::ConfirmClockLoss() const {
  return !Ui || Ui->AskOkCancel(QStringLiteral("Selection of this sampling frequency will reduce "
                                               "count of available channels\nand may change or "
                                               "disable some of options.\n\nPress OK to continue."),
                                QStringLiteral("Warning"), TMessageIcon::Warning);
}

// Example with DigitalChannelCount 16: n = 3 gives 0x1403 (a channel), n = 20 gives 0x1014
// (absent), and n from 32 to 39 gives 0 (empty).
uint32_t TVELK::DefaultChConfig(int n) const {
  if (n < DigitalChannelCount) return kChChannel + static_cast<uint32_t>(n);
  if (n < kMaxChannels) return kChAbsent + static_cast<uint32_t>(n);
  return 0;
}
