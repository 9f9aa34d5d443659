#pragma once
#include <QFont>

// The window's font: Tahoma at 10 pixels where it is installed, else the
// installed sans-serif whose widths come closest to it, so that the captions
// fit the controls' design sizes.
QFont DesignFont(int pixelSize = 10);
