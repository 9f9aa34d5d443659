#pragma once
#include <QString>

class QWidget;

// Text that must fit the design's fixed sizes whatever fonts are
// installed.

// Check boxes and radio buttons under root whose caption would be clipped
// in their design width get their font made smaller, a pixel at a time,
// until it fits (not below 7 pixels). With a narrow face installed nothing
// changes.
void FitCaptions(QWidget* root);

// A message for a box of sensible width: any run of more than maxRun
// characters without a blank is shortened in its middle ("abc…xyz"), so
// that a long entry echoed in it cannot push the box off the screen.
QString ShortenLongRuns(const QString& message, int maxRun = 48);
