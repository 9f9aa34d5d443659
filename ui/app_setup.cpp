/*
 * Sets process-wide Qt state in three separate calls: an environment variable for the event
 * dispatcher, then the style and window icon of the application.
 */
#include "app_setup.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QStyleFactory>

void PrepareEventLoop() {
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

void ApplyDesignStyle() {
  // An unknown style key yields null, and the current style then stays.
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(classic);
}

void ApplyWindowIcon() {
  // The icon's sizes are whatever the build rendered into the resource.
  QIcon icon;
  QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
  while (sizes.hasNext()) icon.addFile(sizes.next());
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.torvella.torvella"));
}
