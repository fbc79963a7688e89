/*
 * Provides the oscilloscope's small widgets and icons. TFieldText paints a caption with an
 * optional fill, a bevel and a pressed look, and reports clicks through callbacks. ScopePicture
 * draws a toolbar icon as strokes in one colour onto a transparent square pixmap. ContrastColor
 * picks black or white text for a BGR background.
 */
#include "scopewidgets.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

uint32_t ContrastColor(uint32_t bgr) {
  // Averages the three BGR bytes. 0x808080 averages 128 and gets black, while 0x7F7F7F gets white.
  const uint32_t sum = (bgr & 0xFF) + ((bgr >> 8) & 0xFF) + ((bgr >> 16) & 0xFF);
  return sum / 3 >= 128 ? 0x000000 : 0xFFFFFF;
}

// --- TFieldText ---

TFieldText::TFieldText(const QString &caption, QWidget *parent)
    : QWidget(parent), fCaption(caption) {
  setCursor(Qt::PointingHandCursor);
}

void TFieldText::SetCaption(const QString &caption) {
  // An unchanged caption causes no repaint.
  if (caption == fCaption) return;
  fCaption = caption;
  update();
}

void TFieldText::SetColor(uint32_t bgr) {
  // Setting a fill colour also turns transparency off.
  fColor = bgr;
  fTransparent = false;
  update();
}

void TFieldText::SetTextColor(uint32_t bgr) {
  fTextColor = bgr;
  update();
}

void TFieldText::SetTransparent(bool on) {
  fTransparent = on;
  update();
}

void TFieldText::SetBold(bool on) {
  fBold = on;
  update();
}

void TFieldText::SetAlignment(Qt::Alignment a) {
  fAlignment = a;
  update();
}

void TFieldText::SetBevel(bool on) {
  fBevel = on;
  update();
}

void TFieldText::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect r = rect();
  if (!fTransparent) p.fillRect(r, FromBGR(fColor));
  // A pressed field draws the reversed bevel even when fBevel is off.
  if (fBevel || fPressed) {
    // Raised: light top-left, dark bottom-right; pressed: the reverse.
    const QColor light = FromBGR(kFrameLight), dark = FromBGR(kFrameDark);
    p.setPen(fPressed ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(fPressed ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }
  QFont f = font();
  f.setBold(fBold);
  f.setPixelSize(11);
  // The text gets 2 px of padding on each side and moves by (1,1) while the field is pressed.
  const QRect text = r.adjusted(2, 0, -2, 0).translated(fPressed ? 1 : 0, fPressed ? 1 : 0);
  // A caption wider than the field shrinks (down to 8 pixels) rather than
  // losing its ends: a 16-bit bus value in the narrow value column, a long
  // time in a status field.
  for (int size = 10; size >= 8 && QFontMetrics(f).horizontalAdvance(fCaption) > text.width();
       --size)
    f.setPixelSize(size);
  p.setFont(f);
  // A disabled field draws grey text whatever its own text colour.
  p.setPen(isEnabled() ? FromBGR(fTextColor) : QColor(0x80, 0x80, 0x80));
  p.drawText(text, static_cast<int>(fAlignment) | Qt::TextSingleLine, fCaption);
}

void TFieldText::mousePressEvent(QMouseEvent *e) {
  // A left press only shows the pressed look; the click fires on release. A right press fires
  // OnRightClick at once.
  if (e->button() == Qt::LeftButton) {
    fPressed = true;
    update();
  } else if (e->button() == Qt::RightButton && OnRightClick) {
    OnRightClick();
  }
}

void TFieldText::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || !fPressed) return;
  fPressed = false;
  update();
  // OnClick fires only when the button is released inside the field, so dragging out cancels the
  // click.
  if (rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

void TFieldText::mouseDoubleClickEvent(QMouseEvent *e) {
  // This override replaces the second press of a double click, so a double click gives one OnClick
  // and then OnDoubleClick.
  if (e->button() == Qt::LeftButton && OnDoubleClick) OnDoubleClick();
}

void TFieldText::changeEvent(QEvent *e) {
  if (e->type() == QEvent::EnabledChange) {
    // Clears a press that was in progress when the enabled state changes, so no sunken look stays
    // behind and no click follows.
    fPressed = false;
    update();
  }
  QWidget::changeEvent(e);
}

// --- Pictures ---

namespace {

// Draws a lens of radius 0.3·s at (0.4·s, 0.4·s) with a handle to the lower right, and the sign
// centred in the lens at 0.36·s px.
void Magnifier(QPainter &p, double s, const QString &sign) {
  const double r = s * 0.3;
  const QPointF c(s * 0.4, s * 0.4);
  p.drawEllipse(c, r, r);
  p.drawLine(QPointF(c.x() + r * 0.7, c.y() + r * 0.7), QPointF(s * 0.92, s * 0.92));
  QFont f;
  f.setPixelSize(static_cast<int>(s * 0.36));
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, sign);
}

void Arrows(QPainter &p, double s, bool horizontal, bool inward) {
  // A double arrow along the bottom (time) or the right edge (Y).
  const double a = s * 0.12;
  if (horizontal) {
    const double y = s * 0.9;
    p.drawLine(QPointF(s * 0.1, y), QPointF(s * 0.6, y));
    // Outward heads sit at 0.1·s and 0.6·s and point away from the line's middle. Inward heads sit
    // at 0.3·s and 0.4·s with d negated, so they point toward each other.
    const double l = inward ? s * 0.3 : s * 0.1, rr = inward ? s * 0.4 : s * 0.6;
    const double d = inward ? -a : a;
    p.drawLine(QPointF(l, y), QPointF(l + d, y - a));
    p.drawLine(QPointF(l, y), QPointF(l + d, y + a));
    p.drawLine(QPointF(rr, y), QPointF(rr - d, y - a));
    p.drawLine(QPointF(rr, y), QPointF(rr - d, y + a));
  } else {
    const double x = s * 0.9;
    p.drawLine(QPointF(x, s * 0.1), QPointF(x, s * 0.6));
    const double t = inward ? s * 0.3 : s * 0.1, b = inward ? s * 0.4 : s * 0.6;
    const double d = inward ? -a : a;
    p.drawLine(QPointF(x, t), QPointF(x - a, t + d));
    p.drawLine(QPointF(x, t), QPointF(x + a, t + d));
    p.drawLine(QPointF(x, b), QPointF(x - a, b - d));
    p.drawLine(QPointF(x, b), QPointF(x + a, b - d));
  }
}

void Text(QPainter &p, double s, const QString &text, double size = 0.5) {
  QFont f;
  // The font is at least 6 px, so tiny icons still get a legible glyph.
  f.setPixelSize(std::max(6, static_cast<int>(s * size)));
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, text);
}

} // namespace

QPixmap ScopePicture(TScopePicture picture, int size, uint32_t bgr) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = FromBGR(bgr);
  // The pen width is size/14 and at least 1, for example 2 for a 28 px icon.
  p.setPen(QPen(c, std::max(1.0, size / 14.0)));
  const double s = size;
  using P = TScopePicture;
  switch (picture) {
  case P::ZoomInX:
    Magnifier(p, s, "+");
    Arrows(p, s, true, false);
    break;
  case P::ZoomOutX:
    Magnifier(p, s, "-");
    Arrows(p, s, true, true);
    break;
  case P::ZoomInY:
    Magnifier(p, s, "+");
    Arrows(p, s, false, false);
    break;
  case P::ZoomOutY:
    Magnifier(p, s, "-");
    Arrows(p, s, false, true);
    break;
  case P::ZoomXY:
    Magnifier(p, s, "xy");
    break;
  case P::ZoomAll:
    Magnifier(p, s, "A");
    break;
  case P::ZoomPrev:
    Magnifier(p, s, "<");
    break;
  case P::Zoom11:
    Magnifier(p, s, "1");
    break;
  case P::Digital: {
    // A square wave.
    QPolygonF w;
    const double lo = s * 0.75, hi = s * 0.25;
    w << QPointF(s * 0.05, lo) << QPointF(s * 0.25, lo) << QPointF(s * 0.25, hi)
      << QPointF(s * 0.5, hi) << QPointF(s * 0.5, lo) << QPointF(s * 0.75, lo)
      << QPointF(s * 0.75, hi) << QPointF(s * 0.95, hi);
    p.drawPolyline(w);
    break;
  }
  case P::Config: {
    // A gear: a ring with teeth.
    const QPointF c0(s / 2, s / 2);
    // Eight teeth at 45° steps, each from radius 0.25·s out to 0.42·s.
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265 / 4;
      p.drawLine(QPointF(c0.x() + std::cos(a) * s * 0.25, c0.y() + std::sin(a) * s * 0.25),
                 QPointF(c0.x() + std::cos(a) * s * 0.42, c0.y() + std::sin(a) * s * 0.42));
    }
    p.drawEllipse(c0, s * 0.25, s * 0.25);
    p.drawEllipse(c0, s * 0.1, s * 0.1);
    break;
  }
  case P::File: {
    QPolygonF f;
    f << QPointF(s * 0.2, s * 0.1) << QPointF(s * 0.6, s * 0.1) << QPointF(s * 0.8, s * 0.3)
      << QPointF(s * 0.8, s * 0.9) << QPointF(s * 0.2, s * 0.9);
    p.drawPolygon(f);
    p.drawLine(QPointF(s * 0.6, s * 0.1), QPointF(s * 0.6, s * 0.3));
    p.drawLine(QPointF(s * 0.6, s * 0.3), QPointF(s * 0.8, s * 0.3));
    break;
  }
  case P::Print:
    p.drawRect(QRectF(s * 0.1, s * 0.4, s * 0.8, s * 0.35));
    p.drawRect(QRectF(s * 0.25, s * 0.1, s * 0.5, s * 0.3));
    p.drawRect(QRectF(s * 0.25, s * 0.65, s * 0.5, s * 0.25));
    break;
  case P::Help:
    Text(p, s, "?", 0.8);
    break;
  case P::XYPlot: {
    p.drawLine(QPointF(s * 0.1, s * 0.9), QPointF(s * 0.9, s * 0.9));
    p.drawLine(QPointF(s * 0.1, s * 0.9), QPointF(s * 0.1, s * 0.1));
    p.drawEllipse(QPointF(s * 0.55, s * 0.5), s * 0.3, s * 0.2);
    break;
  }
  case P::Multimeter:
    p.drawRoundedRect(QRectF(s * 0.15, s * 0.05, s * 0.7, s * 0.9), s * 0.1, s * 0.1);
    p.drawRect(QRectF(s * 0.25, s * 0.15, s * 0.5, s * 0.25));
    p.drawEllipse(QPointF(s * 0.5, s * 0.65), s * 0.15, s * 0.15);
    break;
  case P::MathOff:
    Text(p, s, "f", 0.7);
    break;
  case P::MathAPlusB:
    Text(p, s, "A+B", 0.38);
    break;
  case P::MathAMinusB:
    Text(p, s, "A-B", 0.38);
    break;
  case P::MathBMinusA:
    Text(p, s, "B-A", 0.38);
    break;
  case P::Setup: {
    for (int i = 0; i < 3; ++i) {
      const double y = s * (0.25 + 0.25 * i);
      p.drawLine(QPointF(s * 0.1, y), QPointF(s * 0.9, y));
      // (i·2) mod 3 gives 0, 2, 1, so the sliders sit at 0.3·s, 0.7·s and 0.5·s.
      const double x = s * (0.3 + 0.2 * ((i * 2) % 3));
      p.drawRect(QRectF(x - s * 0.06, y - s * 0.08, s * 0.12, s * 0.16));
    }
    break;
  }
  case P::FFT: {
    for (int i = 0; i < 6; ++i) {
      // The bar heights peak at i = 2, giving 0.4, 0.6, 0.8, 0.6, 0.4 and 0.2 times s.
      const double h = s * (0.8 - 0.6 * std::abs(i - 2) / 3.0);
      p.drawLine(QPointF(s * (0.15 + 0.14 * i), s * 0.9), QPointF(s * (0.15 + 0.14 * i), s - h));
    }
    break;
  }
  case P::EdgeRising:
  case P::EdgeFalling: {
    const bool rising = picture == P::EdgeRising;
    const double lo = s * 0.8, hi = s * 0.2, a = s * 0.15;
    p.drawLine(QPointF(s * 0.1, rising ? lo : hi), QPointF(s * 0.5, rising ? lo : hi));
    p.drawLine(QPointF(s * 0.5, lo), QPointF(s * 0.5, hi));
    p.drawLine(QPointF(s * 0.5, rising ? hi : lo), QPointF(s * 0.9, rising ? hi : lo));
    // The arrowhead sits on the vertical edge. For a rising edge the tip lies above its base
    // points, so it points up; for a falling edge the signs swap and it points down.
    const double tip = s * 0.5 + (rising ? -a : a) * 0.2;
    const double back = rising ? s * 0.5 + a : s * 0.5 - a;
    p.drawLine(QPointF(s * 0.5, tip), QPointF(s * 0.5 - a * 0.7, back));
    p.drawLine(QPointF(s * 0.5, tip), QPointF(s * 0.5 + a * 0.7, back));
    break;
  }
  }
  return pm;
}
