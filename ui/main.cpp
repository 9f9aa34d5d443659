#include <QApplication>

#include "app_setup.h"
#include "cell_form.h"

int main(int argc, char** argv) {
  PrepareEventLoop();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvella"));
  ApplyDesignStyle();
  ApplyWindowIcon();
  TForm1 form;
  form.show();
  // Closing the window stops the timer; the form, and with it the world,
  // is destroyed when main returns.
  return app.exec();
}
