#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "speed_pace.h"

class QTimer;
class QWidget;
class TSpeedControl;
class TStepTimer;

// What keeps the run going: each tick of the step timer runs one step at
// a set pace, or flat out a batch of steps that lasts what the frame
// budget allows before one frame is shown; and twice a second the speed
// control's read-out gets the rate the run reaches.
//
// The driver owns no world: it steps, asks whether a step is possible and
// shows a frame through the calls it is given.
class TRunDriver : public QObject {
  Q_OBJECT

 public:
  struct THooks {
    std::function<void()> Step;       // one step; may throw
    std::function<bool()> CanStep;    // whether there is a world to step
    std::function<void()> ShowFrame;  // brings the screen up to the last step
  };
  // window: whose screen's refresh rate sets the flat-out frame.
  TRunDriver(TStepTimer* timer, TSpeedControl* speed, QWidget* window, THooks hooks);

  // The timer's tick.
  void Tick();
  // While a flat-out batch runs, the screen is brought up to date only at
  // its end.
  bool Batching() const { return batching_; }
  // A step was done, whatever started it: counted for the rate.
  void CountStep() { ++totalSteps_; }
  long long TotalSteps() const { return totalSteps_; }
  // The speed control's setting, applied to the timer.
  void SetSpeed(const torvella::TSpeed& speed);

 private:
  void RunBatch();
  void UpdateRate();
  double Now() const { return clock_.nsecsElapsed() / 1e9; }

  TStepTimer* timer_;
  TSpeedControl* speed_;
  QWidget* window_;
  THooks hooks_;
  bool batching_ = false;
  long long totalSteps_ = 0;
  torvella::TFrameBudget budget_;
  torvella::TRateMeter rate_;
  QTimer* rateTimer_ = nullptr;
  QElapsedTimer clock_;
};
