// Tooltips of the whole program as its windows give them: light yellow
// (0x80FFFF) and gone after five seconds. One event filter on the application
// shows every widget's tooltip this way, so the texts a window sets at each
// refresh (the readouts' hints) are the ones shown.
#pragma once

#include <QObject>

class THintHandler : public QObject {
public:
  static constexpr uint32_t kColor = 0x80FFFF; // 0x00BBGGRR
  static constexpr int kShowMs = 5000;
  // Sets the tooltip colours and starts filtering the application's events.
  explicit THintHandler(QObject *parent = nullptr);
  ~THintHandler() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
