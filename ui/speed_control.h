#pragma once
#include <QObject>

#include "speed_pace.h"

class QLabel;
class QWidget;
class TThresholdBar;

// The speed control in the free area under the wiggle bar: a caption with
// the setting ("speed : 1000/s"), a bar from slow (1 step a second) to flat
// out ("max"), and beside it the read-out of the steps a second the run
// reaches. Its widgets are the form's children, placed like the design's.
class TSpeedControl : public QObject {
  Q_OBJECT

 public:
  TSpeedControl(QWidget* form, int x, int y);

  QLabel* Caption = nullptr;   // "speed :"
  QLabel* Setting = nullptr;   // "1000/s" ... "max"
  TThresholdBar* Bar = nullptr;
  QLabel* ReadOut = nullptr;   // "998 steps/s", "stopped"

  torvella::TSpeed Speed() const { return speed_; }
  // Sets a speed (also one between the bar's positions) and moves the bar
  // to the position that shows it.
  void SetSpeed(const torvella::TSpeed& speed);
  void ShowRate(double stepsPerSecond);
  void ShowStopped();

 signals:
  void SpeedChanged(torvella::TSpeed speed);

 private:
  void BarMoved(int position);
  torvella::TSpeed speed_ = torvella::kDesignSpeed;
  bool settingBar_ = false;
};
