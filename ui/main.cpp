#include <QApplication>
#include <QStyleFactory>

#include "cell_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Torvella"));
  // The classic look the layout was designed for: group captions sit in the
  // frame line, so the controls at the top of a group box clear it.
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(classic);
  TForm1 form;
  form.show();
  // Closing the window stops the timer; the form, and with it the world,
  // is destroyed when main returns.
  return app.exec();
}
