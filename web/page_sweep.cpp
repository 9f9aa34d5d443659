// Sweeps in the page: the engine's own plan and runs, driven from
// JavaScript (web/sweep.js), which hands the runs out to as many Web
// Workers as the machine has cores. Each worker reads the same sweep
// options (with the runner's parser, checks and messages), so that run k
// is the runner's run k, and runs the runs it is given one at a time,
// answering each with its results row as the runner writes it.
#include <emscripten/emscripten.h>

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/results.h"
#include "model/parameters.h"
#include "lab/sweep.h"
#include "sim/options.h"
#include "web/page_options.h"

using namespace torvella;

namespace {

using TJson = nlohmann::ordered_json;

struct TPageSweep {
  std::optional<sim::TRunOptions> Options;
  std::optional<lab::TSweepPlan> Plan;
  std::string Id;
  std::string Text;
};

TPageSweep sweep;

const char* Hand(const TJson& value) {
  sweep.Text = value.dump(-1, ' ', false, TJson::error_handler_t::replace);
  return sweep.Text.c_str();
}

const char* Refuse(const std::string& why) { return Hand(TJson{{"error", Printable(why)}}); }

}  // namespace

extern "C" {

// Plans the sweep that `pairs` describes: JSON [[name, value], ...], the
// runner's option names and values as a link or a script gives them (an
// option may come more than once: "sweep"). Returns JSON, {"error": "..."}
// with the runner's message, or the plan: its runs, its id, the results
// file's header and every axis with the text of its values.
EMSCRIPTEN_KEEPALIVE const char* tv_sweep_plan(const char* pairs) {
  sweep.Options.reset();
  sweep.Plan.reset();
  const TJson given = TJson::parse(pairs, nullptr, false);
  if (!given.is_array()) return Refuse("a sweep's options are a list of [name, value] pairs");
  std::vector<std::string> args;
  for (const auto& pair : given) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return Refuse("a sweep's options are a list of [name, value] pairs");
    const std::string name = pair[0].get<std::string>();
    // The world's, the run's and the sweep's options, never a file.
    if (!web::Takes(web::SweepOptions(), name))
      return Refuse("unknown sweep option '" + name + "'; a sweep here takes " +
                    web::NameList(web::SweepOptions(), false));
    args.push_back("--" + name + "=" + pair[1].get<std::string>());
  }
  auto parsed = sim::ParseRunOptions(args);
  if (auto* bad = std::get_if<sim::TUsageError>(&parsed)) return Refuse(bad->Message);
  auto& o = std::get<sim::TRunOptions>(parsed);
  if (!o.Sweep()) return Refuse("a sweep needs at least one axis (sweep=NAME=VALUES) or a number of runs (runs=N)");
  sweep.Plan.emplace(lab::MakePlan(*o.Sweep()));
  sweep.Options.emplace(std::move(o));
  sweep.Id = sweep.Plan->Id();
  TJson plan;
  plan["runs"] = sweep.Plan->RunCount();
  plan["combinations"] = sweep.Plan->CombinationCount();
  plan["id"] = sweep.Id;
  plan["header"] = lab::ResultsHeader();
  TJson axes = TJson::array();
  // Values for the plot's choices; a very long axis is not listed.
  constexpr long long kListed = 10000;
  for (const auto& a : sweep.Plan->Axes()) {
    TJson values = TJson::array();
    const TParameter& p = Parameter(a.Parameter);
    for (long long i = 0; i < a.Count() && i < kListed; ++i) values.push_back(ParameterText(p, a.Value(i)));
    axes.push_back({{"name", p.Option}, {"values", values}});
  }
  plan["axes"] = axes;
  return Hand(plan);
}

// Runs run k of the planned sweep and returns its results row (with its
// line end), as the runner's results file holds it.
EMSCRIPTEN_KEEPALIVE const char* tv_sweep_row(double k) {
  if (!sweep.Plan) return "";
  const lab::TRunParams run = sweep.Plan->Run(static_cast<long long>(k));
  lab::TRunSinks sinks;
  sinks.RecordEvery = sweep.Options->Run().RecordEvery;
  static const std::atomic<bool> kNever{false};
  const auto measured = lab::SimulateRun(run, sinks, kNever);
  sweep.Text = lab::ResultRow(run, sweep.Plan->RunCount(), sweep.Id, *measured);
  return sweep.Text.c_str();
}

}  // extern "C"
