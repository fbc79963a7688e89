// What the capture setup dialog's two source files share: the colours of its
// edits, the texts of its value lists and small helpers.
#pragma once

#include "colors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QString>

#include <cstdint>

namespace setup_parts {

inline constexpr uint32_t kEmptyEdit = 0xE1FFFF;
inline constexpr uint32_t kDelayEdit = 13750783;
inline constexpr uint32_t kSkipEdit = 0xFFD1D1;
inline constexpr uint32_t kCounterOn = 0xD1FFD1;

inline const char *const kThresholds[] = {"0.8V", "1.0V", "1.2V", "1.5V", "1.8V", "2.2V"};
inline const char *const kClockSources[] = {"INTERNAL", "EXT (GEN)", "EXT (STB)"};
inline const char *const kClockSourceItems[] = {"Internal", "External (Generator)",
                                                "External (Strobe type)"};
inline const char *const kConds[] = {"EDGE", "PATTERN", "EDGE AND PATTERN", "EDGE OR PATTERN"};
inline const char *const kCondItems[] = {"Edge", "Pattern", "Edge And Pattern", "Edge Or Pattern"};
// Edge types 0 rising, 1 falling, 2 either, 3 none; pattern 0 low, 1 high, 2 don't care.
inline const char *const kEdgeMarks[] = {"\u2191", "\u2193", "\u2195", "-"};
inline const char *const kPatternMarks[] = {"0", "1", "X"};

inline void SetEditColor(QLineEdit *e, uint32_t bgr) {
  QPalette p = e->palette();
  p.setColor(QPalette::Base, FromBGR(bgr));
  e->setPalette(p);
}

inline void SetComboColor(QComboBox *c, uint32_t bgr) {
  QPalette p = c->palette();
  p.setColor(QPalette::Base, FromBGR(bgr));
  p.setColor(QPalette::Button, FromBGR(bgr));
  c->setPalette(p);
}

inline bool EmptyOrZero(const QString &text) {
  bool ok = false;
  return text.isEmpty() || (text.toDouble(&ok) == 0 && ok);
}

} // namespace setup_parts
