#pragma once
#include <QString>

class QLineEdit;
class QWidget;

// Text that must fit the design's fixed sizes whatever fonts are
// installed.

// Check boxes and radio buttons under root whose caption would be clipped
// in their design width get their font made smaller, a pixel at a time,
// until it fits (not below 7 pixels). With a narrow face installed nothing
// changes.
void FitCaptions(QWidget* root);

// Makes an entry show its whole text: when the text is wider than the
// entry, its font gets smaller until it fits (not below 6 pixels), so that
// 1000000 is not shown as 000000; it grows back as the text gets shorter.
void FitEntryText(QLineEdit* entry);
// Keeps an entry fitted whenever its text changes.
void KeepEntryFitted(QLineEdit* entry);

// A message for a box of sensible width: any run of more than maxRun
// characters without a blank is shortened in its middle ("abc…xyz"), so
// that a long entry echoed in it cannot push the box off the screen.
QString ShortenLongRuns(const QString& message, int maxRun = 48);
