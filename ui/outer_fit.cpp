/*
 * Brings a window to an outer size by taking the frame margins off it: Shown and ResizedOrMoved
 * queue Fit for after the current event, and Fit resizes only when the margins differ from those
 * last fitted.
 */
#include "outer_fit.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void TOuterFit::Shown() {
  if (!shownOnce_) {
    shownOnce_ = true;
    const QSize outer = Target();
    if (outer != outer_) window_->resize(outer);
  }
  QTimer::singleShot(0, window_, [this] { Fit(); });
}

void TOuterFit::ResizedOrMoved() {
  // The frame may have come with this event: fit once the event is done.
  if (window_->isVisible() && window_->windowHandle() && window_->windowHandle()->frameMargins() != fittedMargins_)
    QTimer::singleShot(0, window_, [this] { Fit(); });
}

QSize TOuterFit::Target() const {
  QSize outer = outer_;
  if (const QScreen* s = window_->screen()) outer = outer.boundedTo(s->availableGeometry().size());
  return outer;
}

void TOuterFit::Fit() {
  const QWindow* handle = window_->windowHandle();
  if (!handle) return;
  const QMargins m = handle->frameMargins();
  if (m == fittedMargins_) return;
  // A size other than the one last set here came from elsewhere, such as the user, and is kept.
  if (fitted_ && window_->size() != fittedSize_) return;
  const QSize outer = Target();
  fittedMargins_ = m;
  fitted_ = true;
  fittedSize_ = QSize(outer.width() - m.left() - m.right(), outer.height() - m.top() - m.bottom());
  window_->resize(fittedSize_);
}
