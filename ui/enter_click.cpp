/*
 * Turns an Enter or Return press on an enabled button into a click and consumes the key; other
 * events go on to the base class.
 */
#include "enter_click.h"

#include <QAbstractButton>
#include <QKeyEvent>

void TEnterClick::Install(QAbstractButton* button) { button->installEventFilter(new TEnterClick(button)); }

bool TEnterClick::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Holding the key repeats its press, which must not click again.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
      if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->isEnabled()) {
        button->click();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
