// The page's world: one TWorld with its raster presentation, driven from
// JavaScript (web/worker.js) through the plain C functions below. Nothing
// of the model is restated here; the page only calls it. Every step is
// measured as it is run (page_measures.cpp), for the chart and the series.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/parameters.h"
#include "model/png_writer.h"
#include "model/raster_presentation.h"
#include "model/world.h"
#include "sim/options.h"
#include "web/page_measures.h"

using namespace torvella;

namespace {

struct TPage {
  TSetup Setup;
  std::uint32_t Seed = 0;
  TStepControls Controls;
  std::unique_ptr<TWorld> World;
  std::unique_ptr<TRasterPresentation> Picture;
  bool Painted = false;
  bool ControlsChanged = false;
  int LastMarked = 0;
  // Buffers handed to JavaScript; valid until the next call that fills them.
  std::vector<std::uint8_t> Rgba;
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

}  // namespace

extern "C" {

// Why a set-up would be refused ("" when it can be built): the set-up's own
// check, the one the runner and the window apply.
EMSCRIPTEN_KEEPALIVE const char* tv_check_setup(int cellSize, int agents, int tenCentres, int width, int height) {
  TSetup s{cellSize, agents, tenCentres != 0, width, height};
  if (auto why = TWorld::CheckSetup(s)) return Hand(*why);
  return Hand("");
}

// Builds a new world from a seed; returns 0, or 1 when the set-up is refused
// (see tv_check_setup; the world held stays).
EMSCRIPTEN_KEEPALIVE int tv_new_world(int cellSize, int agents, int tenCentres, int width, int height,
                                      std::uint32_t seed) {
  TSetup s{cellSize, agents, tenCentres != 0, width, height};
  if (TWorld::CheckSetup(s)) return 1;
  page.World.reset();
  page.Picture.reset();
  page.Setup = s;
  page.Seed = seed;
  page.Painted = false;
  page.ControlsChanged = false;
  page.LastMarked = 0;
  page.World = std::make_unique<TWorld>(TSeedSource::FixedSeed(seed));
  page.Picture = std::make_unique<TRasterPresentation>(width, height);
  page.World->SetPresentation(page.Picture.get());
  page.World->InitWorld(s);
  page.Composed = TRasterImage(width, height);
  web::ResetMeasures();
  return 0;
}

// The step controls from the next step on.
EMSCRIPTEN_KEEPALIVE void tv_set_controls(int threshold, int wiggle, int hill) {
  TStepControls c{threshold, wiggle, hill ? kHillClimbing : kRouletteWheel};
  if (c.AngleThreshold == page.Controls.AngleThreshold && c.Wiggle == page.Controls.Wiggle &&
      c.SelectionMode == page.Controls.SelectionMode)
    return;
  page.Controls = c;
  // Before the first step nothing has used the old ones.
  if (page.World && page.World->StepCount > 0) page.ControlsChanged = true;
}

// Runs n steps, or fewer once the measures of every step have filled
// their room (tv_measures_full); returns the marked count of the last one.
EMSCRIPTEN_KEEPALIVE int tv_steps(int n) {
  if (!page.World) return 0;
  for (int i = 0; i < n && !web::MeasuresFull(); ++i) {
    page.LastMarked = page.World->DoStep(page.Controls);
    web::RecordMeasures(*page.World, page.LastMarked);
  }
  return page.LastMarked;
}

EMSCRIPTEN_KEEPALIVE int tv_step_count() { return page.World ? page.World->StepCount : 0; }
EMSCRIPTEN_KEEPALIVE int tv_last_marked() { return page.LastMarked; }
EMSCRIPTEN_KEEPALIVE int tv_painted() { return page.Painted ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int tv_controls_changed() { return page.ControlsChanged ? 1 : 0; }

// Mouse painting: the window's button flags and PaintCell. button 0 is the
// primary (adds chemical), 2 the secondary (rubs out); a release of any
// button ends painting.
EMSCRIPTEN_KEEPALIVE void tv_pointer_down(int button) {
  if (!page.World) return;
  if (button == 0) page.World->LeftDown = true;
  if (button == 2) page.World->RightDown = true;
}
EMSCRIPTEN_KEEPALIVE void tv_pointer_up() {
  if (!page.World) return;
  page.World->LeftDown = false;
  page.World->RightDown = false;
}
// Returns 1 when a cell was painted.
EMSCRIPTEN_KEEPALIVE int tv_pointer_move(int x, int y) {
  TWorld* w = page.World.get();
  if (!w || !(w->LeftDown || w->RightDown) || !w->CellUnderPointer(x, y)) return 0;
  w->PaintCell(x, y);
  page.Painted = true;
  return 1;
}

// The composed picture as RGBA bytes (what an ImageData takes), the whole
// drawing: the same pixels the runner's --png holds.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tv_picture_rgba() {
  if (!page.Picture) return nullptr;
  const int w = page.Setup.Width, h = page.Setup.Height;
  page.Picture->RenderPicture(page.Composed, {0, 0, w, h});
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
  if (!page.Picture) return nullptr;
  std::ostringstream out;
  if (!WritePng(page.Picture->ComposedPicture(), out)) return nullptr;
  Hand(out.str());
  return page.Text.data();
}
EMSCRIPTEN_KEEPALIVE int tv_text_length() { return static_cast<int>(page.Text.size()); }

// A shared link's parameters, one "name=value" a line, checked with the
// runner's own option parser, names, ranges and messages. Only the options
// that describe a world are taken. Returns JSON: {"error": "..."} or the
// values.
EMSCRIPTEN_KEEPALIVE const char* tv_parse_link(const char* text) {
  static const char* const kNames[] = {"seed",  "steps",  "agents",    "cell-size", "centres",
                                       "width", "height", "threshold", "wiggle",    "selection"};
  std::vector<std::string> args;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    const std::string name = line.substr(0, eq);
    bool known = false;
    for (const char* n : kNames) known = known || name == n;
    if (!known)
      return HandError("unknown link parameter '" + name + "'; a link takes seed, steps, agents, cell-size, " +
                       "centres, width, height, threshold, wiggle and selection");
    if (eq == std::string::npos) return HandError("--" + name + " needs a value");
    args.push_back("--" + line);
  }
  auto parsed = sim::ParseRunOptions(args);
  if (auto* bad = std::get_if<sim::TUsageError>(&parsed)) return HandError(bad->Message);
  const auto& o = std::get<sim::TRunOptions>(parsed);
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

}  // extern "C"
