#pragma once
#include <QObject>

class QAbstractButton;

// Enter and Return on a focused push button click it, as Space does.
// Outside dialogs Qt's push buttons take only Space.
class TEnterClick : public QObject {
  Q_OBJECT

 public:
  // Watches the button; the watcher is the button's child.
  static void Install(QAbstractButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
