// Small painted pieces of the logic window: the pictures of its rows (edge and
// pattern of the digital trigger, a bus's expand icon) and buttons, and a
// clickable picture field.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>

enum class TLogicPicture {
  EdgeRising,
  EdgeFalling,
  EdgeEither,
  EdgeNone,
  EdgeInBus, // a member of the bus is the edge channel
  PatternLow,
  PatternHigh,
  PatternAny,
  PatternSet, // a bus pattern is set
  Expand,
  Collapse,
  Analog,
  Channels,
  Search,
  TextDisplay
};
QPixmap LogicPicture(TLogicPicture picture, int size, uint32_t bgr = 0x000000);

// A picture that reacts to clicks (left button released over it, right pressed).
class TPictureField : public QWidget {
public:
  explicit TPictureField(QWidget *parent = nullptr);
  void SetPicture(TLogicPicture picture);
  TLogicPicture Picture() const { return fPicture; }
  bool HasPicture() const { return fHas; }
  void ClearPicture();
  std::function<void()> OnClick, OnRightClick;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  TLogicPicture fPicture = TLogicPicture::EdgeNone;
  bool fHas = false;
};
