// The page's measures: every step of the world since its set-up, recorded
// here where it steps, and the chart of them worked out for the page to
// draw.
//
// The series is the window's (TMeasuresSeries): one survey of the trails a
// step, the runner's, with the rows kept compact (a few bytes each) for the
// CSV and the cursor, and an envelope of at most a few thousand blocks for
// drawing, so that a frame costs the same at any length of run. The chart's
// arithmetic (which steps are shown, zooming and panning, the value scales
// and their ticks, the panels' heights) is the window's too; the page only
// turns what this hands over into pixels.
#include "page_measures.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/series_csv.h"
#include "model/measures_scale.h"
#include "lab/measures_series.h"

namespace torvella::web {

namespace {

using TJson = nlohmann::ordered_json;
constexpr int kCount = TMeasuresSeries::kCount;
// Up to this many rows shown are read row by row; beyond, the envelope's
// blocks, each of a few rows by then, far finer than the pixel columns.
// Lower than the window's: every frame gathers, in the worker's turn with
// the steps.
constexpr long long kExactRows = 1 << 14;
constexpr int kValueTickRoom = 26;  // pixels of a panel per labelled value
constexpr int kStepTickRoom = 90;   // pixels of the step axis per labelled step
constexpr double kWheelZoom = 0.8;  // the width kept by one notch of the wheel
constexpr double kKeyZoom = 0.5;    // by + (and its inverse by -)
constexpr int kKeyPages = 10;       // Page Up / Page Down move a tenth of the steps shown
// The most bytes of rows kept (some 70 million steps at about five each).
// Their vector doubles as it grows: at this size its room is 512 MiB, and
// it never asks for the further gigabyte a doubling would take, which the
// worker's 2 GB (or a phone) may not have; an allocation that fails ends
// the worker.
constexpr std::size_t kMostBytes = std::size_t{384} << 20;

// One pixel column of the plot: whether rows land in it, where it is
// drawn, and the lowest, highest, first and last value of each measure
// over those rows. Handed to JavaScript as kColumnDoubles doubles.
constexpr int kColumnDoubles = 2 + 4 * kCount;

// How the page lays the chart out, in its pixels.
struct TLayout {
  int Width = 300;             // of the plot area, shared by every panel
  int Top = 0, Bottom = 200;   // rows the panels (or the one area) fill
  int Header = 16, Gap = 6;    // above each panel for its title, between panels
  std::array<bool, kCount> Shown{true, true, true, true, true};
  bool Log = false, OneAxis = false;
};

struct TChart {
  TMeasuresSeries Series;
  TLayout Layout;
  TStepWindow Window;
  std::optional<long long> Cursor;
  std::vector<double> Columns;
  std::string Text;
  std::string Csv;
};

TChart& Chart() {
  static TChart chart;
  return chart;
}

long long Rows() { return Chart().Series.Size(); }
TRowRange Shown() { return ShownRows(Chart().Window, Rows()); }

void SetCursor(std::optional<long long> row) {
  if (row && (*row < 0 || *row >= Rows())) row.reset();
  Chart().Cursor = row;
}

// The window's gathering of rows into pixel columns: a row, or block of
// rows, goes to every column it covers; one just outside the steps shown
// goes to a spare column at either side, for the line coming in.
void Gather(const TRowRange& range, int width) {
  TChart& c = Chart();
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 0)) + 2;
  c.Columns.assign(columns * kColumnDoubles, 0.0);
  if (Rows() == 0 || width < 1) return;
  const auto first = static_cast<long long>(std::floor(range.From)), last = static_cast<long long>(std::ceil(range.To));
  c.Series.ForEachRun(first, last, kExactRows, [&](long long from, long long to, const TMeasuresSeries::TBlock& b) {
    const double x0 = RowToX(range, static_cast<double>(from), width);
    const double x1 = RowToX(range, static_cast<double>(to), width);
    const int c0 = static_cast<int>(std::clamp(std::lround(x0), -1L, static_cast<long>(width)));
    const int c1 = static_cast<int>(std::clamp(std::lround(x1), -1L, static_cast<long>(width)));
    for (int col = c0; col <= c1; ++col) {
      double* d = &c.Columns[static_cast<std::size_t>(col + 1) * kColumnDoubles];
      double* low = d + 2;
      double* high = low + kCount;
      double* firstValue = high + kCount;
      double* lastValue = firstValue + kCount;
      if (d[0] == 0) {
        d[0] = 1;
        d[1] = col == c0 && (col < 0 || col >= width) ? x0 : col;
        for (int m = 0; m < kCount; ++m) {
          low[m] = static_cast<double>(b.Low[m]);
          high[m] = static_cast<double>(b.High[m]);
          firstValue[m] = static_cast<double>(b.First[m]);
          lastValue[m] = static_cast<double>(b.Last[m]);
        }
        continue;
      }
      for (int m = 0; m < kCount; ++m) {
        low[m] = std::min(low[m], static_cast<double>(b.Low[m]));
        high[m] = std::max(high[m], static_cast<double>(b.High[m]));
        lastValue[m] = static_cast<double>(b.Last[m]);
      }
    }
  });
}

TJson ScaleJson(const TValueScale& s, int ticks) {
  TJson j;
  j["log"] = s.Log;
  j["low"] = s.Low;
  j["high"] = s.High;
  TJson list = TJson::array();
  for (const auto& t : ScaleTicks(s, ticks)) list.push_back({t.Value, t.Label});
  j["ticks"] = list;
  return j;
}

TJson RowJson(long long row) {
  const TChart& c = Chart();
  const TMeasuresSeries::TRow values = c.Series.Row(row);
  TJson j;
  j["row"] = row;
  j["step"] = c.Series.FirstStep() + row;
  j["values"] = TJson(std::vector<std::int64_t>(values.begin(), values.end()));
  return j;
}

}  // namespace

void ResetMeasures() {
  TChart& c = Chart();
  c.Series.Reset(0);
  c.Window = {};
  c.Cursor.reset();
}

void RecordMeasures(const TWorld& world, int marked) { Chart().Series.Add(marked, world); }

bool MeasuresFull() { return Chart().Series.Bytes() >= kMostBytes; }

// The rows' vector at kMostBytes, doubled as it grew.
std::size_t MeasuresMostMemory() { return std::bit_ceil(kMostBytes); }

}  // namespace torvella::web

using namespace torvella;
using namespace torvella::web;

extern "C" {

// The chart's layout in the page's pixels: the plot area's width, the rows
// its panels fill, the room above each panel and between two, which
// measures are shown (bit m for measure m), on a logarithmic scale, on one
// axis rather than a panel each.
EMSCRIPTEN_KEEPALIVE void tv_chart_layout(int width, int top, int bottom, int header, int gap, int shown, int log,
                                          int oneAxis) {
  TLayout& l = Chart().Layout;
  l.Width = std::max(1, width);
  l.Top = top;
  l.Bottom = std::max(top + 1, bottom);
  l.Header = header;
  l.Gap = gap;
  for (int m = 0; m < kCount; ++m) l.Shown[static_cast<std::size_t>(m)] = ((shown >> m) & 1) != 0;
  l.Log = log != 0;
  l.OneAxis = oneAxis != 0;
}

// The cursor at pixel x of the plot area, or none for x < 0.
EMSCRIPTEN_KEEPALIVE void tv_chart_point(double x) {
  if (x < 0 || Rows() == 0) {
    SetCursor(std::nullopt);
    return;
  }
  SetCursor(RowAtX(Shown(), x, Chart().Layout.Width, Rows()));
}

// The steps shown moved by a drag of dx pixels (to the right: earlier steps).
EMSCRIPTEN_KEEPALIVE void tv_chart_drag(double dx) {
  TChart& c = Chart();
  const TRowRange r = Shown();
  if (c.Layout.Width > 1) c.Window = PanWindow(c.Window, Rows(), -dx * (r.To - r.From) / (c.Layout.Width - 1));
}

// Zoom about pixel x of the plot area by wheel notches (up: in).
EMSCRIPTEN_KEEPALIVE void tv_chart_wheel(double x, double notches) {
  TChart& c = Chart();
  const TRowRange r = Shown();
  x = std::clamp(x, 0.0, static_cast<double>(c.Layout.Width - 1));
  const double anchor = r.From + x / std::max(1, c.Layout.Width - 1) * (r.To - r.From);
  c.Window = ZoomWindow(c.Window, Rows(), anchor, std::pow(kWheelZoom, notches));
}

// The last n steps, sliding on as the run grows; the whole run when n
// covers it.
EMSCRIPTEN_KEEPALIVE void tv_chart_last(double n) {
  TChart& c = Chart();
  const double last = std::max(1.0, static_cast<double>(Rows() - 1));
  const double width = std::max(std::min(kFewestShownRows, last), n - 1);
  if (!(width < last)) {
    c.Window = {};
    return;
  }
  c.Window.Whole = false;
  c.Window.AtEnd = true;
  c.Window.From = last - width;
  c.Window.To = last;
}

// The keys of the chart: 0 Left, 1 Right, 2 Page Up, 3 Page Down, 4 Home,
// 5 End (the cursor, starting at the last step shown), 6 + and 7 - (zoom
// about the cursor or the middle), 8 the whole run.
EMSCRIPTEN_KEEPALIVE void tv_chart_key(int key) {
  TChart& c = Chart();
  const long long rows = Rows();
  const TRowRange r = Shown();
  const double centre = c.Cursor ? static_cast<double>(*c.Cursor) : (r.From + r.To) / 2;
  const long long at = c.Cursor ? *c.Cursor : std::min(rows - 1, static_cast<long long>(std::floor(r.To)));
  const long long page = std::max(1LL, std::llround((r.To - r.From) / kKeyPages));
  long long to = 0;
  switch (key) {
    case 0: to = c.Cursor ? at - 1 : at; break;
    case 1: to = c.Cursor ? at + 1 : at; break;
    case 2: to = at - page; break;
    case 3: to = at + page; break;
    case 4: to = 0; break;
    case 5: to = rows - 1; break;
    case 6: c.Window = ZoomWindow(c.Window, rows, centre, kKeyZoom); return;
    case 7: c.Window = ZoomWindow(c.Window, rows, centre, 1 / kKeyZoom); return;
    case 8: c.Window = {}; return;
    default: return;
  }
  if (rows == 0) return;
  const long long row = std::clamp(to, 0LL, rows - 1);
  c.Window = FollowRow(c.Window, rows, row);
  SetCursor(row);
}

// The chart as it stands, as JSON: the rows and the first step, the rows
// shown, the step axis' ticks, each measure's area (null when not shown)
// with its value scale and ticks, the cursor's step and values, and the
// last step's. The pixel columns come from tv_chart_columns.
EMSCRIPTEN_KEEPALIVE const char* tv_chart_view() {
  TChart& c = Chart();
  const TLayout& l = c.Layout;
  const long long rows = Rows();
  const TRowRange range = Shown();
  Gather(range, l.Width);

  // The lowest and highest value of each measure over the columns shown.
  std::array<double, kCount> lowest{}, highest{};
  bool any = false;
  const std::size_t columns = c.Columns.size() / kColumnDoubles;
  for (std::size_t col = 1; col + 1 < columns; ++col) {
    const double* d = &c.Columns[col * kColumnDoubles];
    if (d[0] == 0) continue;
    for (int m = 0; m < kCount; ++m) {
      lowest[m] = any ? std::min(lowest[m], d[2 + m]) : d[2 + m];
      highest[m] = any ? std::max(highest[m], d[2 + kCount + m]) : d[2 + kCount + m];
    }
    any = true;
  }

  TJson j;
  j["titles"] = TMeasuresSeries::kTitles;
  j["units"] = TMeasuresSeries::kUnits;
  j["rows"] = rows;
  j["firstStep"] = c.Series.FirstStep();
  j["from"] = range.From;
  j["to"] = range.To;
  const double first = static_cast<double>(c.Series.FirstStep());
  const double from = first + range.From, to = first + range.To;
  const double st = std::max(1.0, RoundStep(to - from, std::max(2, l.Width / kStepTickRoom)));
  TJson steps = TJson::array();
  for (double s = std::ceil(from / st) * st; s <= to + 1e-9; s += st) steps.push_back(std::llround(s));
  j["stepTicks"] = steps;

  std::vector<int> shown;
  for (int m = 0; m < kCount; ++m)
    if (l.Shown[static_cast<std::size_t>(m)]) shown.push_back(m);
  TJson areas = TJson::array();
  for (int m = 0; m < kCount; ++m) areas.push_back(nullptr);
  const bool one = l.OneAxis || shown.empty();
  if (one) {
    double top = 0;
    for (int m : shown)
      if (any) top = std::max(top, highest[m]);
    const TValueScale s = SharedScale(top, l.Log);
    const TJson scale = ScaleJson(s, std::max(2, std::min(6, (l.Bottom - l.Top + 1) / kValueTickRoom)));
    j["shared"] = {{"top", l.Top}, {"bottom", l.Bottom}, {"scale", scale}};
    for (int m : shown) areas[m] = {{"top", l.Top}, {"bottom", l.Bottom}, {"scale", scale}};
  } else {
    const auto spans = SplitPanels(l.Top, l.Bottom, static_cast<int>(shown.size()), l.Header, l.Gap);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const int m = shown[i];
      const TValueScale s = any ? FitScale(lowest[m], highest[m], l.Log) : FitScale(0, 0, l.Log);
      const int height = spans[i].Bottom - spans[i].Top + 1;
      areas[m] = {{"top", spans[i].Top}, {"bottom", spans[i].Bottom}, {"scale", ScaleJson(s, height / kValueTickRoom)}};
    }
  }
  j["areas"] = areas;
  j["cursor"] = c.Cursor && *c.Cursor < rows ? RowJson(*c.Cursor) : TJson(nullptr);
  j["last"] = rows > 0 ? RowJson(rows - 1) : TJson(nullptr);
  c.Text = j.dump();
  return c.Text.c_str();
}

// The pixel columns of the last tv_chart_view: (width + 2) columns of
// kColumnDoubles doubles (has rows, x, then per measure the lowest,
// highest, first and last values), the first and last column spare.
EMSCRIPTEN_KEEPALIVE const double* tv_chart_columns(int* count) {
  *count = static_cast<int>(Chart().Columns.size());
  return Chart().Columns.data();
}

EMSCRIPTEN_KEEPALIVE int tv_measures_full() { return MeasuresFull() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE double tv_measures_rows() { return static_cast<double>(Rows()); }

// Rows [from, from + count) as the runner's --csv writes them, the header
// first when from is 0: a long run's series is handed over a part at a
// time, as the whole of it could take more text than the worker has room.
// The length comes from tv_measures_csv_length.
EMSCRIPTEN_KEEPALIVE const char* tv_measures_csv_part(double from, double count) {
  TChart& c = Chart();
  std::ostringstream out;
  lab::TSeriesCsv csv(out);
  const auto first = static_cast<long long>(from);
  c.Series.ForEachRun(first, first + static_cast<long long>(count) - 1, std::numeric_limits<long long>::max(),
                      [&](long long row, long long, const TMeasuresSeries::TBlock& b) {
                        const TMeasuresSeries::TRow& r = b.First;
                        csv.Add(c.Series.FirstStep() + row, static_cast<int>(r[0]), r[1], r[2], r[3], r[4]);
                      });
  c.Csv = out.str();
  if (first > 0) c.Csv.erase(0, lab::TSeriesCsv::Header().size());
  return c.Csv.c_str();
}
EMSCRIPTEN_KEEPALIVE int tv_measures_csv_length() { return static_cast<int>(Chart().Csv.size()); }

// Rows [from, from + count) of the measures, each as its kCount values in
// the series' column order, for the scripting API; valid until the next
// call.
EMSCRIPTEN_KEEPALIVE const double* tv_measures_values(double from, double count) {
  TChart& c = Chart();
  static std::vector<double> values;
  values.clear();
  const auto first = static_cast<long long>(from);
  c.Series.ForEachRun(first, first + static_cast<long long>(count) - 1, std::numeric_limits<long long>::max(),
                      [&](long long, long long, const TMeasuresSeries::TBlock& b) {
                        for (const std::int64_t v : b.First) values.push_back(static_cast<double>(v));
                      });
  return values.data();
}

}  // extern "C"
