/*
 * Paints the small pictures of the logic window and shows one in a clickable field. LogicPicture
 * draws each TLogicPicture into a transparent square pixmap of side `size`, with a one-pixel pen
 * in the given 0x00BBGGRR colour. TPictureField keeps one picture, or none, and repaints only when
 * it changes. It draws the picture centred at the largest square that fits, in the colour 0x8C8C8C
 * when disabled, and hands clicks to its OnClick and OnRightClick callbacks.
 */
#include "logicwidgets.h"

#include "colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QPixmap LogicPicture(TLogicPicture picture, int size, uint32_t bgr) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor c = FromBGR(bgr);
  p.setPen(QPen(c, 1));
  // The rows and column every picture is built on: lo is the low level, hi the high level, m the
  // middle column. For size 16 these are lo 13, hi 2 and m 8.
  const int s = size, m = s / 2, lo = s - 3, hi = 2;
  // A step at the middle column from low to high (rising) or from high to low, with a two-stroke
  // arrow head at mid height. With d = 1 the strokes come up from below the head, so it points up;
  // with d = -1 it points down.
  auto edge = [&](bool rising) {
    QPolygon l;
    l << QPoint(1, rising ? lo : hi) << QPoint(m, rising ? lo : hi) << QPoint(m, rising ? hi : lo)
      << QPoint(s - 2, rising ? hi : lo);
    p.drawPolyline(l);
    // The arrow head on the edge.
    const int y = s / 2, d = rising ? 1 : -1;
    p.drawLine(m - 2, y + 2 * d, m, y);
    p.drawLine(m + 2, y + 2 * d, m, y);
  };
  using P = TLogicPicture;
  switch (picture) {
  case P::EdgeRising:
    edge(true);
    break;
  case P::EdgeFalling:
    edge(false);
    break;
  // Both levels on either side of two diagonals that cross between columns m - 2 and m + 2, so
  // neither direction is favoured.
  case P::EdgeEither:
    p.drawLine(1, lo, m - 2, lo);
    p.drawLine(m - 2, lo, m + 2, hi);
    p.drawLine(1, hi, m - 2, hi);
    p.drawLine(m - 2, hi, m + 2, lo);
    p.drawLine(m + 2, hi, s - 2, hi);
    p.drawLine(m + 2, lo, s - 2, lo);
    break;
  case P::EdgeNone:
    // EdgeNone ignores the requested colour and always draws a flat line in 0x8C8C8C.
    p.setPen(QPen(FromBGR(0x8C8C8C), 1));
    p.drawLine(1, m, s - 2, m);
    break;
  case P::EdgeInBus:
    // A frame from the high row down to the low row around a rising edge, marking that the edge
    // channel is a member of this bus.
    p.drawRect(1, hi, s - 3, lo - hi);
    edge(true);
    break;
  case P::PatternLow:
    // An immediately invoked lambda builds the bold font, with pixel size s - 3, without leaving a
    // named copy in scope.
    p.setFont([&] {
      QFont f = p.font();
      f.setPixelSize(s - 3);
      f.setBold(true);
      return f;
    }());
    p.drawText(QRect(0, 0, s, s), Qt::AlignCenter, QStringLiteral("0"));
    break;
  case P::PatternHigh:
  case P::PatternAny:
  case P::PatternSet: {
    QFont f = p.font();
    f.setPixelSize(s - 3);
    f.setBold(true);
    p.setFont(f);
    // The "X" of PatternAny is always drawn in 0x8C8C8C, whatever colour was asked for; "1" and
    // "P" use the requested colour.
    if (picture == P::PatternAny) p.setPen(FromBGR(0x8C8C8C));
    const char *text = picture == P::PatternHigh ? "1" : picture == P::PatternAny ? "X" : "P";
    p.drawText(QRect(0, 0, s, s), Qt::AlignCenter, QString::fromLatin1(text));
    break;
  }
  case P::Expand:
  case P::Collapse:
    // A square with a horizontal bar; Expand adds the vertical bar, turning the minus into a plus.
    p.drawRect(2, 2, s - 5, s - 5);
    p.drawLine(4, m, s - 5, m);
    if (picture == P::Expand) p.drawLine(m, 4, m, s - 5);
    break;
  case P::Analog: {
    QPainterPath path;
    path.moveTo(1, m);
    // Two cubic halves through the middle row. The first has control points above the pixmap's top
    // and the second below its bottom, so together they form one wave that reaches close to both
    // edges.
    path.cubicTo(s * 0.3, -s * 0.2, s * 0.45, -s * 0.2, m, m);
    path.cubicTo(s * 0.55, s * 1.2, s * 0.7, s * 1.2, s - 1, m);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPath(path);
    break;
  }
  case P::Channels:
    for (int i = 0; i < 3; ++i) {
      // Three stacked pulse shapes, each a low run, a rise at x 4, a high run to x 9 and a fall
      // back, spaced (s - 5) / 3 apart.
      const int y = 3 + i * (s - 5) / 3;
      p.drawLine(1, y + 3, 4, y + 3);
      p.drawLine(4, y + 3, 4, y);
      p.drawLine(4, y, 9, y);
      p.drawLine(9, y, 9, y + 3);
      p.drawLine(9, y + 3, s - 2, y + 3);
    }
    break;
  case P::Search:
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(QRectF(2, 2, s * 0.55, s * 0.55));
    p.setPen(QPen(c, 2));
    p.drawLine(QPointF(s * 0.55, s * 0.55), QPointF(s - 2, s - 2));
    break;
  case P::TextDisplay:
    p.drawRect(1, 1, s - 3, s - 3);
    for (int y = 4; y < s - 3; y += 3)
      p.drawLine(3, y, s - 4, y);
    break;
  }
  return pm;
}

TPictureField::TPictureField(QWidget *parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
}

void TPictureField::SetPicture(TLogicPicture picture) {
  // Setting the picture already shown skips the repaint. The fHas test lets the first SetPicture
  // paint even when it matches the default fPicture.
  if (fHas && fPicture == picture) return;
  fPicture = picture;
  fHas = true;
  update();
}

void TPictureField::ClearPicture() {
  fHas = false;
  update();
}

void TPictureField::paintEvent(QPaintEvent *) {
  if (!fHas) return;
  QPainter p(this);
  // The picture is square, so it is drawn at the smaller side and centred along the longer one.
  const int size = std::min(width(), height());
  p.drawPixmap((width() - size) / 2, (height() - size) / 2,
               LogicPicture(fPicture, size, isEnabled() ? 0x000000 : 0x8C8C8C));
}

void TPictureField::mousePressEvent(QMouseEvent *e) {
  // A right click acts on the press. A left click acts only on a release inside the field, so
  // pressing and then dragging off cancels it.
  if (e->button() == Qt::RightButton && OnRightClick) OnRightClick();
}

void TPictureField::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
    OnClick();
}
