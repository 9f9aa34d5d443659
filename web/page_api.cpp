// The page's world: one TWorld with its raster presentation, driven from
// JavaScript (web/worker.js) through the plain C functions below. Nothing
// of the model is restated here; the page only calls it. Every step is
// measured as it is run (page_measures.cpp), for the chart and the series.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "cli/world_arguments.h"
#include "model/live_world.h"
#include "model/memory_need.h"
#include "model/parameters.h"
#include "model/png_writer.h"
#include "model/raster_presentation.h"
#include "model/world.h"
#include "sim/options.h"
#include "web/page_measures.h"
#include "web/page_options.h"

using namespace torvella;

namespace {

struct TPage {
  // The controls the page shows, which the next world starts with too.
  TStepControls Controls;
  // The world with its picture, and what was painted and changed on it.
  std::unique_ptr<TLiveWorld> Live;
  int LastMarked = 0;
  // Whether this world measures its steps. The worker that shows the world
  // does not: a second worker replays it and measures every step there
  // (measures_worker.js), so that the survey of the trails, which costs
  // more than the step itself on a large grid, never holds up the run.
  bool Measured = true;
  // Buffers handed to JavaScript; valid until the next call that fills them.
  std::vector<std::uint8_t> Rgba;
  std::vector<std::int32_t> Numbers;
  TRasterImage Composed;
  std::string Text;
};

TPage page;

const char* Hand(std::string text) {
  page.Text = std::move(text);
  return page.Text.c_str();
}

// Members keep the order they are set in.
using TJson = nlohmann::ordered_json;

// The page reads this with JSON.parse. What reaches here came from
// JavaScript as UTF-8; a byte that is not would show as U+FFFD rather than
// make the text unreadable.
const char* HandJson(const TJson& value) { return Hand(value.dump(-1, ' ', false, TJson::error_handler_t::replace)); }

// A refusal as the runner would print it: a control character in what the
// link gave shows as \xNN.
const char* HandError(const std::string& message) {
  TJson error;
  error["error"] = Printable(message);
  return HandJson(error);
}

// Besides the world and its picture, the page keeps two more pictures'
// worth of pixels (the composed picture and the RGBA copy handed to the
// page for each frame) and the measures of every step, which may grow to
// their room.
std::uint64_t PageNeed(const TSetup& s) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(s.Width) * static_cast<std::uint64_t>(s.Height);
  return MemoryNeed(s, /*picture=*/true) + 8 * pixels + web::MeasuresMostMemory();
}

}  // namespace

extern "C" {

// Why a set-up would be refused ("" when it can be built): the set-up's own
// check, the one the runner and the window apply, then whether the world
// fits in the page's memory (the world held is let go before the new one
// is built, so the whole cap counts). Building a world that does not fit
// would end the page's WebAssembly where it stands.
EMSCRIPTEN_KEEPALIVE const char* tv_check_setup(int cellSize, int agents, int tenCentres, int width, int height) {
  TSetup s{cellSize, agents, tenCentres != 0, width, height};
  if (auto why = TWorld::CheckSetup(s)) return Hand(*why);
  const std::uint64_t need = PageNeed(s);
  const std::uint64_t cap = emscripten_get_heap_max();
  if (need > cap)
    return Hand(MemoryNeedLine(s, need) + ", more than the " + MemoryText(cap) +
                " a page can hold: make it smaller (fewer pixels, larger cells or fewer agents), " +
                "or run it with torvella-sim");
  return Hand("");
}

// Builds a new world from a seed; returns 0, or 1 when the set-up is refused
// (see tv_check_setup; the world held stays).
EMSCRIPTEN_KEEPALIVE int tv_new_world(int cellSize, int agents, int tenCentres, int width, int height,
                                      std::uint32_t seed) {
  TSetup s{cellSize, agents, tenCentres != 0, width, height};
  if (TWorld::CheckSetup(s)) return 1;
  page.Live.reset();
  page.LastMarked = 0;
  page.Live = std::make_unique<TLiveWorld>(s, page.Controls, seed, /*pictures=*/true);
  // As in the window and the runner: the page reads the cells' levels only
  // through its picture (which works them out), the world's Level and its
  // marked set and totals, all exact at every step, and the world settles
  // itself before it is painted; so the decay may lower the cells lazily
  // where that costs less (few agents on a large grid).
  page.Live->World().DecayLazily(true);
  page.Composed = TRasterImage(width, height);
  web::ResetMeasures();
  return 0;
}

// The step controls from the next step on.
EMSCRIPTEN_KEEPALIVE void tv_set_controls(int threshold, int wiggle, int hill) {
  TStepControls c{threshold, wiggle, hill ? kHillClimbing : kRouletteWheel};
  page.Controls = c;
  if (page.Live) page.Live->SetControls(c);
}

// Runs n steps, or, measured, fewer once the measures of every step have
// filled their room (tv_measures_full); returns the marked count of the
// last one.
EMSCRIPTEN_KEEPALIVE int tv_steps(int n) {
  if (!page.Live) return 0;
  if (!page.Measured) {
    for (int i = 0; i < n; ++i) page.LastMarked = page.Live->Step();
    return page.LastMarked;
  }
  for (int i = 0; i < n && !web::MeasuresFull(); ++i) {
    page.LastMarked = page.Live->Step();
    web::RecordMeasures(page.Live->World(), page.LastMarked);
  }
  return page.LastMarked;
}

// Whether the steps are measured (they are unless told otherwise).
EMSCRIPTEN_KEEPALIVE void tv_measure_steps(int on) { page.Measured = on != 0; }

// The world without its picture, for the worker that only measures it:
// the picture changes nothing the world computes, and drawing it would
// cost that worker time.
EMSCRIPTEN_KEEPALIVE void tv_drop_picture() {
  if (page.Live) page.Live->World().SetPresentation(nullptr);
}

EMSCRIPTEN_KEEPALIVE int tv_step_count() { return page.Live ? page.Live->World().StepCount : 0; }
EMSCRIPTEN_KEEPALIVE int tv_last_marked() { return page.LastMarked; }
EMSCRIPTEN_KEEPALIVE int tv_painted() { return page.Live && page.Live->Journal().Painted() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int tv_controls_changed() {
  return page.Live && page.Live->Journal().ControlsChangedWhileRunning() ? 1 : 0;
}

// Mouse painting: the window's button flags and PaintCell. button 0 is the
// primary (adds chemical), 2 the secondary (rubs out); a release of any
// button ends painting.
EMSCRIPTEN_KEEPALIVE void tv_pointer_down(int button) {
  if (!page.Live) return;
  if (button == 0) page.Live->World().LeftDown = true;
  if (button == 2) page.Live->World().RightDown = true;
}
EMSCRIPTEN_KEEPALIVE void tv_pointer_up() {
  if (!page.Live) return;
  page.Live->World().LeftDown = false;
  page.Live->World().RightDown = false;
}
// Returns 1 when a cell was painted.
EMSCRIPTEN_KEEPALIVE int tv_pointer_move(int x, int y) {
  return page.Live && page.Live->Paint(x, y) ? 1 : 0;
}

// The composed picture as RGBA bytes (what an ImageData takes), the whole
// drawing: the same pixels the runner's --png holds.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tv_picture_rgba() {
  if (!page.Live) return nullptr;
  const int w = page.Live->Setup().Width, h = page.Live->Setup().Height;
  page.Live->Picture()->RenderPicture(page.Composed, {0, 0, w, h});
  page.Rgba.resize(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* out = page.Rgba.data();
  for (const std::uint32_t p : page.Composed.Pixels()) {
    *out++ = static_cast<std::uint8_t>(p >> 16);
    *out++ = static_cast<std::uint8_t>(p >> 8);
    *out++ = static_cast<std::uint8_t>(p);
    *out++ = 255;
  }
  return page.Rgba.data();
}

// The picture as the runner's PNG; its length comes from tv_text_length.
EMSCRIPTEN_KEEPALIVE const char* tv_png() {
  if (!page.Live) return nullptr;
  std::ostringstream out;
  if (!WritePng(page.Live->Picture()->ComposedPicture(), out)) return nullptr;
  Hand(out.str());
  return page.Text.data();
}
EMSCRIPTEN_KEEPALIVE int tv_text_length() { return static_cast<int>(page.Text.size()); }

// A shared link's parameters as the query of a link (name=value pairs
// joined by '&', form-encoded, as URLSearchParams writes them), checked
// with the runner's own option parser, names, ranges and messages. Each
// value is taken whole, whatever it holds (a line break included). Only the
// options that describe a world are taken, and the agents only from 0 up:
// the page's entry shows the number the world has. Returns JSON:
// {"error": "..."} or the values.
EMSCRIPTEN_KEEPALIVE const char* tv_parse_link(const char* text) {
  const auto decoded = [](std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] == '+') {
        out += ' ';
      } else if (part[i] == '%' && i + 2 < part.size() && std::isxdigit(static_cast<unsigned char>(part[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(part[i + 2]))) {
        out += static_cast<char>(std::stoi(std::string(part.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += part[i];
      }
    }
    return out;
  };
  std::vector<std::string> args;
  std::string agents;
  const std::string_view query(text);
  for (std::size_t at = 0; at < query.size();) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(at, end - at);
    at = end + 1;
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string name = decoded(pair.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string() : decoded(pair.substr(eq + 1));
    if (!web::Takes(web::LinkOptions(), name))
      return HandError("unknown link parameter '" + name + "'; a link takes " + web::NameList(web::LinkOptions(), true));
    if (name == Parameter(EParameter::kAgents).Option) agents = value;
    args.push_back("--" + name + "=" + value);
  }
  auto parsed = sim::ParseRunOptions(args);
  if (auto* bad = std::get_if<sim::TUsageError>(&parsed)) return HandError(bad->Message);
  const auto& o = std::get<sim::TRunOptions>(parsed).Run();
  if (o.Setup.AgentCount < 0)
    return HandError(RefusedValue(cli::OptionName(Parameter(EParameter::kAgents)), agents,
                                  WholeNumberFrom(0, kMaxAgents) + " here, where the entry shows the agents the world has"));
  TJson values;
  values["seed"] = o.Seed ? TJson(*o.Seed) : TJson(nullptr);
  values["steps"] = o.Steps;
  values["agents"] = o.Setup.AgentCount;
  values["cellSize"] = o.Setup.CellSize;
  values["tenCentres"] = o.Setup.TenCentres;
  values["width"] = o.Setup.Width;
  values["height"] = o.Setup.Height;
  values["threshold"] = o.Controls.AngleThreshold;
  values["wiggle"] = o.Controls.Wiggle;
  values["hill"] = o.Controls.SelectionMode == kHillClimbing;
  return HandJson(values);
}

// The world's state for the scripting API (torvella.mjs), each read into
// one buffer of 32-bit integers valid until the next read.

// The grid's size in cells.
EMSCRIPTEN_KEEPALIVE int tv_columns() { return page.Live ? page.Live->World().Cols : 0; }
EMSCRIPTEN_KEEPALIVE int tv_rows() { return page.Live ? page.Live->World().Rows : 0; }

// Every cell's chemical level, row by row (columns * rows values).
EMSCRIPTEN_KEEPALIVE const std::int32_t* tv_chemical() {
  page.Numbers.clear();
  if (!page.Live) return page.Numbers.data();
  const TCellStore& cells = page.Live->World().CellStore;
  const int n = page.Live->World().Cols * page.Live->World().Rows;
  page.Numbers.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) page.Numbers[static_cast<std::size_t>(i)] = cells.Level(i);
  return page.Numbers.data();
}

EMSCRIPTEN_KEEPALIVE int tv_agent_count() {
  return page.Live ? static_cast<int>(page.Live->World().Agents.size()) : 0;
}

// Every agent as three numbers: its cell's column and row and its heading
// in degrees.
EMSCRIPTEN_KEEPALIVE const std::int32_t* tv_agents() {
  page.Numbers.clear();
  if (!page.Live) return page.Numbers.data();
  page.Numbers.reserve(page.Live->World().Agents.size() * 3);
  for (const TAgent& a : page.Live->World().Agents) {
    page.Numbers.push_back(a.GridX());
    page.Numbers.push_back(a.GridY());
    page.Numbers.push_back(a.Heading());
  }
  return page.Numbers.data();
}

// The neighbour cells an agent heading `heading` degrees senses at an angle
// threshold, in the order it reads them, as JSON [[dx, dy], ...] (y down,
// as on screen). The model's own window, for the page's explanation.
EMSCRIPTEN_KEEPALIVE const char* tv_sensed(int heading, int threshold) {
  const TSenseWindow w = SenseWindow(heading, threshold);
  TJson cells = TJson::array();
  for (int j = 0; j < w.Count; ++j) {
    const TOffset o = kSectorOffsets[(w.Start + j) % 8];
    cells.push_back({o.dx, o.dy});
  }
  return HandJson(cells);
}

// A world, run to a step, as a link's query: the runner's options and
// values (name=value joined by '&'), the ones the window copies as the
// command that rebuilds it, so that a link opens the runner's world.
EMSCRIPTEN_KEEPALIVE const char* tv_link(std::uint32_t seed, int steps, int cellSize, int agents, int tenCentres,
                                         int width, int height, int threshold, int wiggle, int hill) {
  lab::TRunParams run;
  run.Seed = seed;
  run.Steps = steps;
  run.Setup.CellSize = cellSize;
  run.Setup.AgentCount = agents;
  run.Setup.TenCentres = tenCentres != 0;
  run.Setup.Width = width;
  run.Setup.Height = height;
  run.Controls = {threshold, wiggle, hill ? kHillClimbing : kRouletteWheel};
  const std::vector<std::string> a = cli::RunnerArguments(run);
  std::string query;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2)
    query += (query.empty() ? "" : "&") + a[i].substr(a[i].find_first_not_of('-')) + "=" + a[i + 1];
  return Hand(query);
}

// The world's parameters as every face names them: option, what it is,
// what it accepts, its range (whole numbers from low to high) and its
// default, for the page's help texts and its controls' ranges.
EMSCRIPTEN_KEEPALIVE const char* tv_parameters() {
  TJson list = TJson::array();
  for (const TParameter& p : Parameters()) {
    TJson j;
    j["option"] = p.Option;
    j["what"] = p.What;
    j["accepts"] = Accepts(p);
    if (p.Words.empty() && p.Low != kUnbounded) {
      j["low"] = p.Low;
      j["high"] = p.High;
    }
    if (p.Words.empty()) j["range"] = ParameterRange(p);
    if (p.Id != EParameter::kSeed) j["default"] = ParameterText(p, ParameterValue(p, TSetup{}, TStepControls{}));
    list.push_back(j);
  }
  return HandJson(list);
}

}  // extern "C"
