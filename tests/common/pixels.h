// Pixels of the display controls as the tests read them: a 0x00BBGGRR colour
// of the controls as the QRgb an image holds.
#pragma once

#include "analogdata.h" // Bgr

#include <QColor>

inline QRgb ToRgb(uint32_t bgr) {
  return Bgr(bgr).rgb();
}
