/*
 * Builds the context menu and its actions once and opens it where the page is right-clicked. The
 * actions are left unconnected here: the public pointers are there for the window to connect and
 * adjust them.
 */
#include "window_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

TWindowMenu::TWindowMenu(QWidget* form, QWidget* page) : QObject(form) {
  Menu = new QMenu(form);
  Menu->setObjectName(QStringLiteral("WindowMenu"));
  auto add = [this, form](const char* name, const QString& text, QKeySequence keys = {}) {
    auto* action = new QAction(text, form);
    action->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
      // Also without the menu open, wherever the keyboard is in the program.
      action->setShortcut(keys);
      // An action held only by a menu that is not shown may not get its shortcut, so it is also
      // added to the form.
      action->setShortcutContext(Qt::ApplicationShortcut);
      form->addAction(action);
    }
    Menu->addAction(action);
    return action;
  };
  NewSeed = add("A_newSeed", QStringLiteral("New seed for the next set-up"));
  CopyCommand = add("A_copyCommand", QStringLiteral("Copy command (torvella-sim) for this world"));
  Menu->addSeparator();
  LargeView = add("A_largeView", QStringLiteral("Large view..."));
  Measures = add("A_measures", QStringLiteral("Measures..."));
  Record = add("A_record", QStringLiteral("Record video..."));
  Menu->addSeparator();
  Manual = add("A_manual", QStringLiteral("Manual"));
  CommandLineHelp = add("A_commandLineHelp", QStringLiteral("Command-line help"), QKeySequence(Qt::Key_F1));
  About = add("A_about", QStringLiteral("About Torvella"));
  Menu->addSeparator();
  Quit = add("A_quit", QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

  // Qt emits customContextMenuRequested only under this policy. The position arrives in page
  // coordinates, while popup wants global ones and returns at once.
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this,
          [this, page](const QPoint& at) { Menu->popup(page->mapToGlobal(at)); });
}
