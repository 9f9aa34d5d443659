#include "threshold_bar.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

// The nearest scroll area holding the bar whose page can scroll at all.
QAbstractScrollArea* ScrollingArea(const QWidget* bar) {
  for (QWidget* w = bar->parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      if (area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0) return area;
    }
  }
  return nullptr;
}

}  // namespace

void TThresholdBar::keyPressEvent(QKeyEvent* event) {
  SliderAction action = SliderNoAction;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
      action = SliderSingleStepAdd;
      break;
    case Qt::Key_Left:
    case Qt::Key_Down:
      action = SliderSingleStepSub;
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Moved by the key page, which may differ from the page a click in
      // the trough moves by; setValue keeps it within the range.
      setValue(value() + (event->key() == Qt::Key_PageUp ? KeyPageStep() : -KeyPageStep()));
      event->accept();
      return;
    case Qt::Key_Home:
      action = SliderToMinimum;
      break;
    case Qt::Key_End:
      action = SliderToMaximum;
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  triggerAction(action);
  event->accept();
}

bool TThresholdBar::event(QEvent* event) {
  if (event->type() == QEvent::Wheel && !hasFocus()) {
    if (QAbstractScrollArea* area = ScrollingArea(this)) {
      // Handed to the page's viewport, which scrolls it; sent on directly,
      // as Qt passes a wheel event on to the parents only when it came
      // from the window system.
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const QPointF at = mapTo(area->viewport(), wheel->position().toPoint());
      QWheelEvent onPage(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                         wheel->pointingDevice());
      QCoreApplication::sendEvent(area->viewport(), &onPage);
      event->accept();
      return true;
    }
  }
  return QScrollBar::event(event);
}
