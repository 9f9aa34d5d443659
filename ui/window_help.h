#pragma once
#include <QString>
#include <cstdint>

class QWidget;

// The window's help: a tooltip on every control saying what it does, the
// About box and the command line's help in a box of its own.

// Gives every control under page its tooltip, found by the control's
// object name; returns the names of controls under page left without one.
QStringList ApplyToolTips(QWidget* page);

// The About box's text: the version, the seed on screen and the build.
QString AboutText(std::uint32_t seed);
void ShowAbout(QWidget* parent, std::uint32_t seed);

// The text of torvella --help in a box of fixed-width text.
void ShowCommandLineHelp(QWidget* parent);
