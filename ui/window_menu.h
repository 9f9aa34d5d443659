#pragma once
#include <QObject>

class QAction;
class QMenu;
class QWidget;

// The window's context menu, opened by the right button (or the menu key)
// on its free area, the chart or any control without a menu of its own:
// what the window offers beyond its designed controls. The drawing panel
// keeps its right button for erasing and opens no menu.
class TWindowMenu : public QObject {
  Q_OBJECT

 public:
  TWindowMenu(QWidget* form, QWidget* page);

  QMenu* Menu = nullptr;
  QAction* NewSeed = nullptr;
  QAction* CopyCommand = nullptr;
  QAction* LargeView = nullptr;
  QAction* Measures = nullptr;
  QAction* Record = nullptr;  // "Record video..." or, while recording, "Stop recording"
  QAction* Manual = nullptr;           // the HTML manual in a browser
  QAction* CommandLineHelp = nullptr;  // F1
  QAction* About = nullptr;
  QAction* Quit = nullptr;             // Ctrl+Q
};
