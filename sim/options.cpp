/*
 * Turns command-line arguments into a checked request for a single run or a sweep, and holds the
 * two usage texts. Parse does the central work: it fills one TSweepRequest through the setters of
 * OptionTable, notes which options were given, and decides only after the walk whether the result
 * is a sweep. A single run is then taken out of the sweep request's Run member, while a sweep is
 * kept whole. ParseRunOptions lets the options decide this; ParsePlanOptions insists on a sweep
 * and then checks the wanted run number against it.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "cli/arguments.h"
#include "cli/naming.h"
#include "model/parameters.h"
#include "lab/split.h"
#include "lab/sweep.h"
#include "lab/video.h"

namespace torvella::sim {

using namespace lab;
using cli::EArgumentKind;
using cli::HelpLine;

// Parameter lines come from HelpLine and so follow the parameter definitions. The other options
// are literal text, which has to be kept in step with OptionTable by hand.
std::string RunUsage() {
  return std::string(R"(Usage: torvella-sim [options]
  or:  torvella-sim plan [sweep options] --run K
  or:  torvella-sim merge [--out FILE] RESULTS...
Runs one world without a window and writes what it was asked for.

World set-up:
)") + HelpLine(Parameter(EParameter::kCellSize)) + "\n" + HelpLine(Parameter(EParameter::kAgents)) + "\n" +
         HelpLine(Parameter(EParameter::kCentres)) + "\n" + HelpLine(Parameter(EParameter::kWidth)) + "\n" +
         HelpLine(Parameter(EParameter::kHeight)) + "\nEvery step:\n" + HelpLine(Parameter(EParameter::kThreshold)) +
         "\n" + HelpLine(Parameter(EParameter::kWiggle)) + "\n" + HelpLine(Parameter(EParameter::kSelection)) +
         "\nRun:\n" + HelpLine(Parameter(EParameter::kSeed)) + "\n" + R"(  --steps N            number of steps, 0 or more (default 1000)
Output ("-" as FILE means standard output):
  --csv FILE           the series: step,marked,trails,largest_trail,agents_on_trails,
                       total_chemical, one row per step (see --record-every)
  --agents-out FILE    header index,grid_x,grid_y,kind,heading,step_x,step_y, one row per agent at the end
  --chemical-out FILE  the chemical of every cell at the end, a line per row
  --png FILE           the picture after the last step (cells with agents over them)
  --frames DIR         a picture every --every steps as DIR/frame-000000.png, ...
  --every K            steps between two frames, 1 or more (default 1)
  --video FILE         the frames made into a video by ffmpeg (FILE ending in .mp4, .webm
                       or .gif); the frames are kept in FILE.frames
  --trails-out FILE    header trail,cells,agents: every trail at the end, largest first
  --tracks FILE        header step,index,grid_x,grid_y,heading: every agent every
                       --tracks-every K steps (default 1), step 0 being the world as set up
  --summary FILE       the run's results row (the columns of a sweep's results); needs --seed
  --help               this text
  --version            the program's name and version
Measures (single runs and sweeps):
  --record-every K     a series row every K steps (default 1); the first and the
                       last step are always recorded
  --average-from STEP  mean_marked and max_marked over the steps from STEP on (default 0)
  --stop-when-frozen N
                       end a run once its marked count has not changed for N
                       steps (default 0: never); steps_run says where it ended

Sweep (many runs; needs --seed):
  --sweep NAME=VALUES  repeatable; NAME is threshold, wiggle, agents, cell-size,
                       selection or centres; VALUES a comma list of values
                       and FROM:TO:STEP ranges (both ends included), e.g.
                       --sweep threshold=0:180:15 --sweep selection=roulette,hill
                       A swept parameter overrides its single-run option.
  --runs R             repeat every combination R times (default 1)
  --results FILE       one CSV row per run (default: standard output)
  --series-dir DIR     each run's series as DIR/run-000000.csv, run-000001.csv, ...
  --design FILE        a CSV whose header names swept parameters (as --sweep does) and
                       whose rows are the runs' values, instead of --sweep
  --keep-runs LIST     runs whose end state (picture, chemical, agents) is kept in
  --keep-dir DIR       DIR; LIST as for --sweep, e.g. 0,5,10:20:2
  --jobs N             worlds run at once (default: one per core); a single run
                       records its series with a second thread where there is a
                       core to spare, and --jobs 1 keeps it to one
  --shard I/N          only the runs whose index modulo N is I
  --resume             run only the runs missing from the --results file
Runs are numbered from 0: every combination once (the axes in the order
given, the last varying fastest), then again for each further repetition.
Run k is seeded with S + k (mod 2^32). A design's rows are numbered like
combinations. Next to the --results FILE, FILE.meta.json says what made it.

plan prints the single-run command line that reruns run K of the sweep
exactly.

merge joins the results files of the shards of one sweep, ordered by run
index, into --out FILE (default: standard output).
)";
}

std::string PlanUsage() {
  return R"(Usage: torvella-sim plan [sweep options] --run K
Prints the single-run command line that reruns run K of the sweep (runs are
numbered from 0, as in the results file): the same world, steps and seed,
and so the same series, end state and measures. With --shard I/N, K must be
one of the shard's runs.
That run's --summary row equals the sweep's row K but for run and
total_runs, which count the runs of the sweep, sweep_id, which names the
sweep (a single run is a sweep of one run, with an id of its own), and
wall_seconds.
)";
}

namespace {

// What a sweep cannot be combined with or needs, given the options seen.
std::optional<std::string> CheckSweep(const TSweepRequest& o, const std::set<std::string>& given) {
  // The check asks which options were given and not what the request holds, because a value equal
  // to the default, such as --every 1, would leave no trace there. This first group's message
  // points to the sweep outputs to use instead.
  for (const char* single : {"--csv", "--agents-out", "--chemical-out", "--png"}) {
    if (given.count(single))
      return std::string(single) + " is for a single run; a sweep writes --results and --series-dir";
  }
  for (const char* single :
       {"--frames", "--every", "--video", "--trails-out", "--summary", "--tracks", "--tracks-every"}) {
    if (given.count(single)) return std::string(single) + " is for a single run, not a sweep";
  }
  // What the request itself must be, the same for every program that
  // makes one.
  return lab::CheckSweep(o, cli::RunnerNaming());
}

}  // namespace

namespace {

using TSetter = std::function<std::optional<std::string>(const std::string&)>;

// The runner's name of an input the engine knows too, as its messages say it.
std::string Option(EInput input) { return cli::RunnerNaming().Name(input); }

// --keep-runs: a comma list of run numbers and FROM:TO:STEP ranges (both
// ends included), each a run a sweep can have; nothing when it is no such
// list. A range is listed only as far as the largest sweep reaches: a run
// past the sweep is refused with the sweep's own runs, and one is enough.
std::optional<std::vector<long long>> ParseRunList(const std::string& text) {
  // Runs are listed in the order written and repeats are kept: "0,5,10:20:2" gives 0, 5, 10, 12,
  // 14, 16, 18, 20.
  std::vector<long long> runs;
  const auto number = [](const std::string& t) { return ParseWhole(t, kRunNumberRange.Low, kRunNumberRange.High); };
  for (const auto& item : Split(text, ',')) {
    const auto parts = Split(item, ':');
    if (parts.size() == 1) {
      const auto k = number(item);
      if (!k) return std::nullopt;
      runs.push_back(*k);
      continue;
    }
    // An item is either one number or exactly three parts, so "10:20" without a step is refused.
    if (parts.size() != 3) return std::nullopt;
    const auto from = number(parts[0]), to = number(parts[1]);
    const auto step = ParseWhole(parts[2], 1, kRunNumberRange.High);
    // The step is at least 1, so the loop below moves forward. A range that runs backwards is
    // refused, while equal ends give one run.
    if (!from || !to || !step || *from > *to) return std::nullopt;
    // The upper end is listed when the steps land on it: 10:14:2 gives 10, 12, 14, and 10:15:2
    // gives the same three.
    for (long long k = *from; k <= *to; k += *step) runs.push_back(k);
  }
  return runs;
}

// What each option does with its value: stores it in `o`, or says what the
// option takes ("!" first: a whole message of its own).
std::map<std::string, TSetter> OptionTable(TSweepRequest& sweep) {
  // The setters outlive this function and write straight into the caller's request, so that
  // request must stay in place for as long as the table is used. Their [&] captures may name only
  // o and sweep, which are references to the request; a true local captured that way would dangle
  // once the table is returned.
  TRunRequest& o = sweep.Run;
  auto whole = [](const TWholeRange& range, auto store) -> TSetter {
    // The copy capture takes the range and store themselves, because both parameters are gone by
    // the time the setter is called.
    return [=](const std::string& v) -> std::optional<std::string> {
      const auto n = ParseWhole(v, range.Low, range.High);
      if (!n) return range.Accepts();
      store(*n);
      return std::nullopt;
    };
  };
  auto dir = [](std::string& target) -> TSetter {
    return [&target](const std::string& v) -> std::optional<std::string> {
      // A directory cannot be standard output, so "-" is refused here, while the file setter below
      // lets it through for CheckSingleRun to count.
      if (v.empty() || v == "-") return std::string("a directory name");
      target = v;
      return std::nullopt;
    };
  };
  auto file = [](std::string& target) -> TSetter {
    return [&target](const std::string& v) -> std::optional<std::string> {
      if (v.empty()) return std::string("a file name or -");
      target = v;
      return std::nullopt;
    };
  };
  std::map<std::string, TSetter> table = {
      {Option(EInput::kSteps), whole(kStepsRange, [&](long long n) { o.Steps = n; })},
      {"--csv", file(o.CsvFile)},
      {"--agents-out", file(o.AgentsFile)},
      {"--chemical-out", file(o.ChemicalFile)},
      {"--png", file(o.PngFile)},
      {"--frames", dir(o.FramesDir)},
      {"--video",
       [&](const std::string& v) -> std::optional<std::string> {
         // A name for which VideoEncoderArguments has no answer is refused with the list of kinds
         // while parsing, before any step is run. What VideoNameProblem says is a whole message
         // already, hence the "!" that Parse strips.
         if (v == "-" || !VideoEncoderArguments(VideoFramesDir(v), v)) return std::string(kVideoKinds);
         if (auto why = VideoNameProblem(v)) return "!" + *why;
         o.VideoFile = v;
         return std::nullopt;
       }},
      {"--every", whole(kSpacingRange, [&](long long n) { o.FrameEvery = n; })},
      {"--trails-out", file(o.TrailsFile)},
      {"--summary", file(o.SummaryFile)},
      {"--tracks", file(o.TracksFile)},
      {"--tracks-every", whole(kSpacingRange, [&](long long n) { o.TracksEvery = n; })},
      {Option(EInput::kRecordEvery), whole(kSpacingRange, [&](long long n) { o.RecordEvery = n; })},
      {Option(EInput::kAverageFrom), whole(kStepsRange, [&](long long n) { o.AverageFrom = n; })},
      {Option(EInput::kStopWhenFrozen), whole(kStepsRange, [&](long long n) { o.StopWhenFrozen = n; })},
      {Option(EInput::kDesign),
       [&](const std::string& v) -> std::optional<std::string> {
         if (v.empty() || v == "-") return std::string("a file name");
         // The design is read during parsing, so a file that cannot be used is refused like any
         // other bad value. The name is stored only after the read succeeds, which keeps
         // DesignFile and Design about the same file, also when a later --design replaces an
         // earlier one.
         auto design = ReadDesign(v, cli::RunnerNaming());
         if (auto* why = std::get_if<std::string>(&design)) return "!" + *why;
         sweep.DesignFile = v;
         sweep.Design = std::move(std::get<TDesign>(design));
         return std::nullopt;
       }},
      {Option(EInput::kKeepRuns),
       [&](const std::string& v) -> std::optional<std::string> {
         auto runs = ParseRunList(v);
         if (!runs)
           return "a comma list of run numbers from " + RangeText(kRunNumberRange.Low, kRunNumberRange.High) +
                  " and FROM:TO:STEP ranges";
         sweep.KeepRuns = std::move(*runs);
         return std::nullopt;
       }},
      {Option(EInput::kKeepDir), dir(sweep.KeepDir)},
      {Option(EInput::kRuns), whole(kRunsRange, [&](long long n) { sweep.Runs = n; })},
      {Option(EInput::kResults), file(sweep.ResultsFile)},
      {Option(EInput::kSeriesDir), dir(sweep.SeriesDir)},
      {Option(EInput::kJobs), whole(kJobsRange,
                                     [&](long long n) {
                                       sweep.Jobs = static_cast<int>(n);
                                       // This is how --jobs reaches a single run: any count but 1
                                       // allows a thread beside the run for its series, and 1
                                       // forbids it.
                                       o.SeriesBeside = n != 1;
                                     })},
      {Option(EInput::kShard),
       [&](const std::string& v) -> std::optional<std::string> {
         const std::string accepts = "I/N, a shard count N of 1 or more and an index I from 0 to N-1";
         // The text is cut at the first slash: "2/4" gives index 2 and count 4. In "1/2/3" the
         // count would be "2/3", which is no whole number and is refused.
         const auto slash = v.find('/');
         if (slash == std::string::npos) return accepts;
         // The bounds are as wide as the type allows, so that ParseWhole judges only the form and
         // TShard::Valid alone decides which pairs are a shard.
         constexpr long long kAny = std::numeric_limits<long long>::max();
         const auto count = ParseWhole(v.substr(slash + 1), -kAny, kAny);
         const auto index = ParseWhole(v.substr(0, slash), -kAny, kAny);
         if (!count || !index || !TShard::Valid(*index, *count)) return accepts;
         sweep.Shard = {*index, *count};
         return std::nullopt;
       }},
  };
  // The model's parameters get their options from their own definitions, so a new one needs no
  // entry above. Each setter keeps a reference to p, which relies on Parameters() handing out
  // elements that live at least as long as the table.
  for (const TParameter& p : Parameters()) {
    table["--" + std::string(p.Option)] = [&o, &p](const std::string& v) -> std::optional<std::string> {
      const auto n = ParseParameter(p, v);
      if (!n) return Accepts(p);
      // The seed belongs to neither Setup nor Controls. It is stored on the request itself, where
      // CheckSingleRun can ask whether one was given.
      if (p.Id == EParameter::kSeed) o.Seed = static_cast<std::uint32_t>(*n);
      else SetParameter(p, static_cast<int>(*n), o.Setup, o.Controls);
      return std::nullopt;
    };
  }
  return table;
}

// What a single run's options cannot be, given together or alone; fills in
// the frames folder a video keeps its frames in.
std::optional<std::string> CheckSingleRun(TRunRequest& o, const std::set<std::string>& given) {
  if (given.count("--video") && given.count("--frames"))
    return "--video keeps its frames in '" + VideoFramesDir(o.VideoFile) + "'; give --frames or --video";
  // This has to follow the refusal above, or it would silently overwrite a folder given with
  // --frames.
  if (given.count("--video")) o.FramesDir = VideoFramesDir(o.VideoFile);
  if (given.count("--every") && !given.count("--frames") && !given.count("--video"))
    return "--every needs --frames DIR or --video FILE";
  if (given.count("--tracks-every") && !given.count("--tracks"))
    return "--tracks-every needs --tracks FILE";
  if (given.count("--summary") && !o.Seed)
    return "--summary needs --seed S, so that its row names a run that can be repeated";

  // Two outputs on standard output would run into each other, so the names equal to "-" are
  // counted: --csv - with --png - makes 2 and is refused. Options not given are empty and add
  // nothing. The frames folder and the video are left out because their setters refuse "-".
  int toStdout = 0;
  for (const std::string* f : {&o.CsvFile, &o.AgentsFile, &o.ChemicalFile, &o.PngFile, &o.TrailsFile,
                               &o.SummaryFile, &o.TracksFile})
    toStdout += *f == "-";
  if (toStdout > 1) return "only one output can go to standard output (-)";
  // No setter can make this check, since it concerns values that are only settled together at the
  // end of the line. The message therefore names all three options that shape the grid.
  if (auto why = TWorld::CheckSetup(o.Setup)) {
    using E = EParameter;
    return cli::OptionName(Parameter(E::kWidth)) + ", " + cli::OptionName(Parameter(E::kHeight)) + ", " +
           cli::OptionName(Parameter(E::kCellSize)) + ": " + *why;
  }
  return std::nullopt;
}

// plan's own option: the run whose command line it prints.
const std::string kPlanRun = "--run";

// The options that take no value.
std::vector<std::string> Flags() { return {"--help", "-h", "--version", Option(EInput::kResume)}; }

// `run`: plan's --run K is taken too, its text put there.
std::variant<TRunOptions, TUsageError> Parse(const std::vector<std::string>& args, bool sweep,
                                             std::optional<std::string>* run = nullptr) {
  TRunOptions options;
  // All options go into a sweep request, because the one that makes the command a sweep may come
  // last on the line.
  TSweepRequest o;
  std::map<std::string, TSetter> table = OptionTable(o);
  // Options that start a sweep. --jobs alone does not: a single run has one
  // world, and --jobs 1 only keeps its series to one thread.
  std::set<std::string> sweepOptions;
  // Each of these is enough to make the command a sweep. Whether the sweep is then complete is
  // left to CheckSweep.
  for (const EInput input : {EInput::kSweep, EInput::kRuns, EInput::kResults, EInput::kSeriesDir, EInput::kShard,
                             EInput::kResume, EInput::kDesign, EInput::kKeepRuns, EInput::kKeepDir}) {
    sweepOptions.insert(Option(input));
  }
  const std::string sweepOption = Option(EInput::kSweep), resumeOption = Option(EInput::kResume);
  std::set<std::string> given;

  const std::vector<std::string> flags = Flags();
  const auto kind = [&](const std::string& name) {
    // Flags are looked up first, since they have no entry in the table and would otherwise count
    // as unknown.
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) return EArgumentKind::kFlag;
    return table.count(name) || name == sweepOption || (run && name == kPlanRun) ? EArgumentKind::kValued
                                                                                  : EArgumentKind::kUnknown;
  };
  const auto take = [&](const std::string& name, const std::string* value) -> std::optional<std::string> {
    // A null value marks a flag. Only --resume is added to given, because it counts among the
    // sweep options; no later rule asks about the others.
    if (!value) {
      if (name == "--version") {
        options.Version = true;
      } else if (name == resumeOption) {
        o.Resume = true;
        given.insert(name);
      } else {
        // What remains of Flags() is --help and -h. A flag added there without a branch of its own
        // would be taken for a request for help.
        options.Help = true;
      }
      return std::nullopt;
    }
    // A later value of a runner's option replaces an earlier one (a
    // script's defaults can be overridden at the end of its line); plan's
    // --run names the one run to print, and a second one is a mistake.
    if (!given.insert(name).second && name == kPlanRun) return GivenTwice(name);
    if (name == sweepOption) {
      auto axis = ParseSweepAxis(*value, cli::RunnerNaming());
      if (auto* why = std::get_if<std::string>(&axis)) return sweepOption + " " + *value + ": " + *why;
      auto& a = std::get<TSweepAxis>(axis);
      // Unlike the options that a later value replaces, --sweep adds an axis each time. Two axes
      // over one parameter would give a run two values for it, so the second is refused.
      for (const auto& earlier : o.Axes)
        if (earlier.Parameter == a.Parameter) return GivenTwice(sweepOption + " " + Parameter(a.Parameter).Option);
      o.Axes.push_back(std::move(a));
      return std::nullopt;
    }
    if (name == kPlanRun) {
      *run = *value;
      return std::nullopt;
    }
    // The lookup cannot miss: kind calls a name valued only when the table has it or it is --sweep
    // or --run, and those two have returned above.
    if (auto accepts = table.at(name)(*value)) {
      // A reply that starts with "!" is a complete message and only gets the option's name in
      // front. Any other reply says what the option accepts and is combined with the refused
      // value.
      if (accepts->rfind('!', 0) == 0) return name + ": " + accepts->substr(1);
      return RefusedValue(name, *value, *accepts);
    }
    return std::nullopt;
  };
  if (auto why = cli::WalkArguments(args, kind, take)) return TUsageError{*why};
  // Asked for help, the rest need not make sense yet.
  if (options.Help) return options;

  // The flag may come in true, as it does for plan; otherwise one sweep option decides. --results
  // out.csv alone makes a sweep, while --jobs 4 alone stays a single run.
  for (const auto& g : given) sweep = sweep || sweepOptions.count(g) > 0;
  o.Run.Origin.Arguments = args;
  // Rules shared by single runs and sweeps are checked first, then those of the kind that was
  // settled on.
  if (auto why = CheckRunRules(o.Run, cli::RunnerNaming())) return TUsageError{*why};
  if (sweep) {
    if (auto why = CheckSweep(o, given)) return TUsageError{*why};
    // The table's setters still refer to o, so none of them may be called once it has been moved
    // from.
    options.Request = std::move(o);
    return options;
  }
  if (auto why = CheckSingleRun(o.Run, given)) return TUsageError{*why};
  options.Request = std::move(o.Run);
  return options;
}

}  // namespace

std::variant<TRunOptions, TUsageError> ParseRunOptions(const std::vector<std::string>& args) {
  return Parse(args, false);
}

std::vector<std::string> RunOptionNames() {
  // The table is built only for its keys and no setter is called, so an empty request is enough to
  // bind it to.
  TSweepRequest scratch;
  std::vector<std::string> names = Flags();
  for (const auto& entry : OptionTable(scratch)) names.push_back(entry.first);
  // Parse handles --sweep outside the table, so its name is added by hand. --run is left out
  // because ParseRunOptions does not take it.
  names.push_back(Option(EInput::kSweep));
  return names;
}

std::variant<TPlanRequest, TUsageError> ParsePlanOptions(const std::vector<std::string>& args) {
  std::optional<std::string> run;
  auto parsed = Parse(args, true, &run);
  if (auto* bad = std::get_if<TUsageError>(&parsed)) return *bad;
  TPlanRequest request{std::move(std::get<TRunOptions>(parsed)), 0};
  // With --help, Parse returns before it stores a request, so Sweep() would be null on the next
  // line. In the other cases Parse was told to make a sweep and the pointer is valid.
  if (request.Options.Help) return request;
  const TSweepRequest& o = *request.Options.Sweep();
  if (!run) return TUsageError{"plan needs --run K, the run whose command line to print"};
  // A design's rows take the place of the axes' combinations: 12 rows with --runs 3 make 36 runs,
  // numbered 0 to 35. Reading the result of CountRuns directly presumes that the checks in Parse
  // have refused a sweep that cannot be counted.
  const long long runs = o.Design.Rows.empty() ? *TSweepPlan::CountRuns(o.Axes, o.Runs)
                                               : static_cast<long long>(o.Design.Rows.size()) * o.Runs;
  // K is parsed only now because its upper bound depends on the whole sweep, which is why Parse
  // hands it back as text.
  const auto k = ParseWhole(*run, 0, runs - 1);
  if (!k)
    return TUsageError{"--run: '" + *run + "' is not accepted; the sweep's runs are 0 to " + std::to_string(runs - 1)};
  // The command line of a run the shard never runs would not rerun any
  // row of its results.
  if (*k % o.Shard.Count != o.Shard.Index) {
    // With --shard 1/4, run 7 leaves 3 and is refused here, while run 5 leaves 1 and passes.
    const std::string shard = std::to_string(o.Shard.Index) + "/" + std::to_string(o.Shard.Count);
    return TUsageError{"--run " + std::to_string(*k) + " is not in " + Option(EInput::kShard) + " " + shard +
                       ", whose runs are those whose index modulo " + std::to_string(o.Shard.Count) + " is " +
                       std::to_string(o.Shard.Index)};
  }
  request.Run = *k;
  return request;
}

}  // namespace torvella::sim
