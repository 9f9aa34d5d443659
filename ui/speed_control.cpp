/*
 * Keeps the chosen speed, its caption and the bar's position in step. A change comes from code
 * through SetSpeed or from the user through BarMoved, and both end in SpeedChanged; the measured
 * rate goes to the read-out alone and leaves the setting as it is.
 */
#include "speed_control.h"

#include <QLabel>

#include "threshold_bar.h"

using namespace torvella;

namespace {

// The labels are placed by hand with no layout to size them, so longer text would be cut off
// without the adjustment.
void SetLabelText(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(x, y);
  label->adjustSize();
  return label;
}

}  // namespace

TSpeedControl::TSpeedControl(QWidget* form, int x, int y) : QObject(form) {
  Caption = MakeLabel(form, "Lbl_speedCaption", x + 2, y, QStringLiteral("speed :"));
  Setting = MakeLabel(form, "Lbl_speed", x + 90, y, QString());
  Bar = new TThresholdBar(form);
  Bar->setObjectName(QStringLiteral("SB_speed"));
  Bar->setGeometry(x, y + 19, 145, 17);
  Bar->setRange(0, kFlatOutPosition);
  Bar->setSingleStep(1);
  Bar->setPageStep(1);  // a click in the trough: the next level
  Bar->SetKeyPageStep(kPositionsPerDecade);
  Bar->setFocusPolicy(Qt::StrongFocus);
  ReadOut = MakeLabel(form, "Lbl_rate", x + 152, y + 21, QString());
  SetSpeed(kDesignSpeed);
  connect(Bar, &QScrollBar::valueChanged, this, &TSpeedControl::BarMoved);
}

void TSpeedControl::SetSpeed(const TSpeed& speed) {
  speed_ = speed;
  // setValue calls BarMoved at once when the position changes. Without this flag, a speed of 300
  // would move the bar to position 7 and come back as that level's 200.
  settingBar_ = true;
  Bar->setValue(PositionOfSpeed(speed));
  settingBar_ = false;
  SetLabelText(Setting, QString::fromStdString(SpeedCaption(speed)));
  emit SpeedChanged(speed_);
}

void TSpeedControl::BarMoved(int position) {
  if (settingBar_) return;
  speed_ = SpeedAtPosition(position);
  SetLabelText(Setting, QString::fromStdString(SpeedCaption(speed_)));
  emit SpeedChanged(speed_);
}

void TSpeedControl::ShowRate(double stepsPerSecond) {
  SetLabelText(ReadOut, QString::fromStdString(RateCaption(stepsPerSecond)));
}

void TSpeedControl::ShowStopped() { SetLabelText(ReadOut, QStringLiteral("stopped")); }
