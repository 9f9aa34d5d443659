#pragma once
#include <QMargins>
#include <QSize>

class QWidget;

// Holds a top-level window to an outer size, frame and title bar included,
// as the window system reports them. A window manager frames a window some
// time after it is shown and reports its frame only then, moving or
// resizing the window when it does; without a window manager there is no
// frame and the client area is the whole window. On a screen smaller than
// the size the window takes what there is; a size the user chose is left
// alone.
//
// The window passes on its show, resize and move events.
class TOuterFit {
 public:
  TOuterFit(QWidget* window, QSize outer) : window_(window), outer_(outer) {}

  void Shown();
  void ResizedOrMoved();

 private:
  // The outer size the window aims for on its screen.
  QSize Target() const;
  void Fit();

  QWidget* window_;
  QSize outer_;
  bool fitted_ = false;
  bool shownOnce_ = false;
  QMargins fittedMargins_;
  QSize fittedSize_;
};
