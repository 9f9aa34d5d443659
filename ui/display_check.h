#pragma once
#include <QString>

// The window needs a display. Without one Qt's platform plugin fails
// inside the application object's constructor and aborts the process;
// these turn that into one line saying what is missing and how to start
// the window under a virtual display, and a plain non-zero exit.

// Why no window can be opened, found before Qt is asked: no platform was
// chosen in the environment and neither an X nor a Wayland display is
// named. Empty when a display may be there.
QString MissingDisplayReason();

// The line printed when there is no display, with the reason in it.
QString NoDisplayMessage(const QString& reason);

// Holds Qt's messages while the application object is built: should the
// platform fail there, the process prints only NoDisplayMessage and exits
// with kNoDisplayExit instead of aborting; once built, the held messages
// are passed on as they would have been.
class TDisplayGuard {
 public:
  static constexpr int kNoDisplayExit = 1;
  TDisplayGuard();
  ~TDisplayGuard();
  TDisplayGuard(const TDisplayGuard&) = delete;
  TDisplayGuard& operator=(const TDisplayGuard&) = delete;
};
