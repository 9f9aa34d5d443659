#pragma once
#include <string>
#include <vector>

// The measures plot's arithmetic, free of any toolkit so that it can be
// checked against tables: which rows of the run the shared step axis shows
// and how zooming and panning move them, the value scale of each panel,
// its ticks, and how the panels share the plot's height.
namespace torvella {

// The rows of the series on the step axis (row 0 is the first step since
// the set-up), fractional while zooming. A window that shows the whole run
// grows with it; one that reaches the latest row slides on as the run
// grows, so that zoomed in on the end one watches the run go by.
struct TStepWindow {
  bool Whole = true;
  bool AtEnd = false;
  double From = 0, To = 0;  // meaningful unless Whole
};

// The rows a window shows of a series of `rows` rows: the pixel columns
// of the plot map linearly onto [From, To], To > From. The whole run is
// [0, rows - 1], and [0, 1] for fewer than two rows.
struct TRowRange {
  double From = 0, To = 1;
};
TRowRange ShownRows(const TStepWindow& window, long long rows);

// Fewer rows than this are never spread over the plot's width.
inline constexpr double kFewestShownRows = 10;

// The window magnified by 1 / factor about a row, which stays where it is
// on screen; at most to the whole run, at least kFewestShownRows.
TStepWindow ZoomWindow(const TStepWindow& window, long long rows, double anchor, double factor);
// The window moved by a number of rows (negative: to the start), stopping
// at either end of the run.
TStepWindow PanWindow(const TStepWindow& window, long long rows, double by);
// The window moved as little as needed to show the row.
TStepWindow FollowRow(const TStepWindow& window, long long rows, long long row);

// Where a row lands across a plot `width` pixels wide (0 at the left
// edge, width - 1 at the right), and the row shown at pixel x: the nearest,
// within the window and the series, or -1 for an empty series.
double RowToX(const TRowRange& range, double row, int width);
long long RowAtX(const TRowRange& range, double x, int width, long long rows);

// A value axis: linear, or logarithmic with its ends given as powers of
// ten (values below 1 are drawn at 1, as the measures are counts).
struct TValueScale {
  bool Log = false;
  double Low = 0, High = 1;
  // Where a value lies between the ends: 0 at Low, 1 at High.
  double Fraction(double value) const;
};
// The scale of a panel of its own: the measure's lowest to highest value
// with a little room at both ends, so that whatever the measure counts its
// variation fills the panel; a constant sits in the middle.
TValueScale FitScale(double lowest, double highest, bool log);
// The single axis every measure shares: from 0 (linear) or 1
// (logarithmic) to a round value at or above the highest.
TValueScale SharedScale(double highest, bool log);

struct TScaleTick {
  double Value = 0;
  std::string Label;
};
// Labelled values within the scale, at most maxTicks of them (and at least
// two where the scale allows): round linear steps, or on a logarithmic
// scale powers of ten, or 1, 2 and 5 times them where fewer than two
// powers fit, or round linear steps where even those do not (every n-th
// where there are too many).
std::vector<TScaleTick> ScaleTicks(const TValueScale& scale, int maxTicks);

// The frames of `count` panels stacked in the rows top..bottom (both
// inclusive), each with `header` rows above it for its title and `gap`
// rows between one panel and the next title: equal heights, the rows left
// over going one each to the first panels, the last frame ending at bottom.
struct TPanelSpan {
  int Top = 0, Bottom = 0;
};
std::vector<TPanelSpan> SplitPanels(int top, int bottom, int count, int header, int gap);

// A round step (1, 2 or 5 times a power of ten) for about `count` steps
// over span.
double RoundStep(double span, int count);

}  // namespace torvella
