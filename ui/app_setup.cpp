#include "app_setup.h"

#include <QApplication>
#include <QStyleFactory>

void PrepareEventLoop() {
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

void ApplyDesignStyle() {
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(classic);
}
