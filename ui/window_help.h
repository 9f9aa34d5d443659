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

// The HTML manual's front page for the program in programDir: the one
// installed beside it (PREFIX/bin -> PREFIX/share/doc/torvella/html) first,
// else the one scripts/docs.sh built in the build tree (build/ui ->
// build/docs/html); empty when neither is there.
QString FindManual(const QString& programDir);
// The places FindManual looks, in its order, for a message that it found
// none.
QStringList ManualPlaces(const QString& programDir);
// Opens the manual in the desktop's browser, or says where it was looked
// for and how to build it.
void OpenManual(QWidget* parent);
