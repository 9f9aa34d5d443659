#pragma once
#include <QScrollBar>

// A horizontal scroll bar used as a value control (the threshold bars and
// the speed bar). A plain scroll bar inverts its key controls so that Down
// scrolls content down; here the keys move the value the way they point:
// Right and Up raise it, Left and Down lower it, Page Up and Page Down by
// the key page (the page step unless set), Home and End to the ends.
//
// The wheel moves the value only where it cannot mean the page: while the
// page the bar sits on scrolls (a small screen), the wheel scrolls the
// page unless the bar has the keyboard focus, so that turning the wheel to
// read further down never changes a setting on the way.
class TThresholdBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit TThresholdBar(QWidget* parent = nullptr) : QScrollBar(Qt::Horizontal, parent) {}

  // Positions Page Up and Page Down move by; 0 takes the page step.
  void SetKeyPageStep(int positions) { keyPageStep_ = positions; }
  int KeyPageStep() const { return keyPageStep_ > 0 ? keyPageStep_ : pageStep(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The scroll bar takes the wheel in event() itself, not in wheelEvent.
  bool event(QEvent* event) override;

 private:
  int keyPageStep_ = 0;
};
