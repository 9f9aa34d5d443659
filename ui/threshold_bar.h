#pragma once
#include <QScrollBar>

// A horizontal scroll bar used as a value control (the threshold bars and
// the speed bar). A plain scroll bar inverts its key controls so that Down
// scrolls content down; here the keys move the value the way they point:
// Right and Up raise it, Left and Down lower it, Page Up and Page Down by a
// page step, Home and End to the ends. The wheel keeps the scroll bar's
// behaviour.
class TThresholdBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit TThresholdBar(QWidget* parent = nullptr) : QScrollBar(Qt::Horizontal, parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
