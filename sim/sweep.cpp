/*
 * Carries out the runs of a plan on a pool of threads and gathers their rows in one results
 * stream. RunSweep takes the shard's runs, leaves out those a resumed file already holds, and lets
 * workers claim the rest one by one. A worker simulates without the lock and takes it to hand its
 * row to the TResultsWriter, which restores run order. Meanwhile the calling thread watches for
 * signals, redraws the progress and may raise the abandon flag, which SimulateRun tests before
 * each step. After the join the file is closed and, on a resume, renamed over the old one.
 */
#include "sweep.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <sstream>
#include <vector>

#include "model/png_writer.h"
#include "progress.h"
#include "provenance.h"
#include "run_meter.h"
#include "single_run.h"
#include "stop_signals.h"

namespace torvella::sim {

namespace fs = std::filesystem;

namespace {

// How often the supervising thread looks at signals and redraws the bar.
constexpr auto kWatchEvery = std::chrono::milliseconds(100);

using TDoneRows = std::map<long long, std::string>;

// The rows of an earlier attempt at the same sweep (or shard), each checked
// to be exactly what this sweep would write for that run apart from what it
// measured. A file that does not exist holds no rows.
std::optional<std::string> ReadEarlierRows(const TRunOptions& o, const TSweepPlan& plan, TDoneRows& done) {
  // So --resume also works for a first attempt: with no file yet, every run is pending.
  if (!fs::exists(o.ResultsFile)) return std::nullopt;
  auto read = ReadResults(o.ResultsFile, /*dropCutTail=*/true, /*emptyIsOk=*/true);
  if (auto* why = std::get_if<std::string>(&read)) return *why;
  const std::string file = "'" + o.ResultsFile + "'";
  for (const auto& row : std::get<std::vector<TResultRow>>(read)) {
    const std::string run = "run " + std::to_string(row.Run);
    if (row.TotalRuns != plan.RunCount())
      return file + " is from a sweep of " + std::to_string(row.TotalRuns) + " runs, not " +
             std::to_string(plan.RunCount());
    if (row.Run % o.Shard.Count != o.Shard.Index)
      return file + " holds " + run + ", which is not in shard " + std::to_string(o.Shard.Index) + "/" +
             std::to_string(o.Shard.Count);
    // The closing comma makes the last field match whole; without it seed 12 would also match a
    // row with seed 123. ReadResults has checked that Run is below TotalRuns, which equals the
    // plan's count here, so Run is a valid index.
    const std::string identity = RunIdentity(plan.Run(row.Run), plan.RunCount()) + ",";
    if (row.Line.compare(0, identity.size(), identity) != 0)
      return file + " has a row for " + run + " with other parameters or seed than this sweep";
    // ReadResults strips the line break and TResultsWriter adds none, so it is put back here.
    if (!done.emplace(row.Run, row.Line + "\n").second) return file + " holds " + run + " twice";
  }
  return std::nullopt;
}

// "run-000042": series and kept files sort in run order.
std::string RunName(long long run) {
  char name[32];
  std::snprintf(name, sizeof name, "run-%06lld", run);
  return name;
}

// Runs one world with its series going to DIR/run-000000.csv. The series
// is written under a temporary name and renamed when the run is complete,
// so a series file that exists is always whole. A run in `keep` also
// leaves its end state in keepDir.
std::optional<TRunMeasures> RunWithSeries(const TRunParams& p, const TRunOptions& o, bool keep,
                                          const std::atomic<bool>& abandon, std::string& error) {
  TRunSinks sinks;
  sinks.RecordEvery = o.RecordEvery;
  if (keep) {
    // Capturing by reference is sound because SimulateRun calls this before it returns, while p, o
    // and error are still alive.
    sinks.AtEnd = [&](const TWorld& world, const TRasterPresentation& picture) {
      const std::string base = (fs::path(o.KeepDir) / RunName(p.Run)).string();
      std::ostringstream png, chemical, agents;
      WritePng(picture.ComposedPicture(), png);
      WriteChemical(world, chemical);
      WriteAgents(world, agents);
      for (const auto& [path, text] : {std::pair{base + ".png", png.str()}, std::pair{base + "-chemical.csv", chemical.str()},
                                       std::pair{base + "-agents.csv", agents.str()}}) {
        // A failed file does not keep the others from being tried, but only the first reason is
        // kept.
        if (auto why = WriteWholeFile(path, text); why && error.empty()) error = *why;
      }
    };
  }
  if (o.SeriesDir.empty()) {
    auto measured = SimulateRun(p, sinks, abandon);
    // A run whose end state could not be saved counts as failed and gets no row, so a resume will
    // do it again.
    if (!error.empty()) return std::nullopt;
    return measured;
  }
  const fs::path final = fs::path(o.SeriesDir) / (RunName(p.Run) + ".csv");
  const fs::path partial = fs::path(final).concat(".part");
  std::ofstream out(partial);
  if (!out) {
    error = "cannot write '" + partial.string() + "'";
    return std::nullopt;
  }
  sinks.Series = &out;
  auto measured = SimulateRun(p, sinks, abandon);
  // Closing flushes what is still buffered, so a full disk shows in the state of out before the
  // rename is decided.
  out.close();
  std::error_code ec;
  if (measured && out && error.empty()) fs::rename(partial, final, ec);
  // Reached for a failed write and for an abandoned run alike. Only the former sets error, and
  // that is how the worker tells a failure from a stop. The message is composed before remove
  // overwrites ec.
  if (!measured || !out || ec || !error.empty()) {
    if (measured && error.empty()) error = "writing '" + final.string() + "' failed";
    fs::remove(partial, ec);
    return std::nullopt;
  }
  return measured;
}

std::string SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal " + std::to_string(signal);
}

}  // namespace

std::optional<TRunMeasures> SimulateRun(const TRunParams& p, const TRunSinks& sinks,
                                        const std::atomic<bool>& abandon) {
  const auto started = std::chrono::steady_clock::now();
  TWorld world(TSeedSource::FixedSeed(p.Seed));
  std::unique_ptr<TRasterPresentation> picture;
  // The picture is attached before InitWorld, so that the world has it from its initial state on.
  // Without AtEnd no picture is made at all.
  if (sinks.AtEnd) {
    picture = std::make_unique<TRasterPresentation>(p.Setup.Width, p.Setup.Height);
    world.SetPresentation(picture.get());
  }
  world.InitWorld(p.Setup);
  TRunMeter meter(p, sinks.RecordEvery, sinks.Series);
  for (long long s = 0; s < p.Steps; ++s) {
    // Tested before each step, so an abandoned run ends within about one step. Relaxed order is
    // enough because the flag announces no other data.
    if (abandon.load(std::memory_order_relaxed)) return std::nullopt;
    // Read in a statement of its own: C++ does not fix the order in which call arguments are
    // evaluated, so beside DoStep it could be the count before or after the step.
    const int step = world.StepCount;
    if (meter.After(world, step, world.DoStep(p.Controls))) break;
  }
  TRunMeasures m = meter.Finish(world);
  if (sinks.AtEnd) sinks.AtEnd(world, *picture);
  // Taken after AtEnd, so the time includes writing the kept files. It varies from one execution
  // to the next even when every other column agrees.
  m.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return m;
}

std::optional<TRunMeasures> SimulateRun(const TRunParams& run, std::ostream* series,
                                        const std::atomic<bool>& abandon) {
  TRunSinks sinks;
  sinks.Series = series;
  return SimulateRun(run, sinks, abandon);
}

TSweepPlan MakePlan(const TRunOptions& o) {
  const std::uint32_t seed = o.Seed.value_or(0);
  // A design that has rows takes precedence; the axes are then not looked at.
  TSweepPlan plan = o.Design.Rows.empty() ? TSweepPlan(o.Setup, o.Controls, o.Axes, o.Runs, seed, o.Steps)
                                          : TSweepPlan::FromDesign(o.Setup, o.Controls, o.Design, o.Runs, seed, o.Steps);
  plan.SetRunRules(o.AverageFrom, o.StopWhenFrozen);
  return plan;
}

std::vector<std::string> SingleRunArguments(const TRunParams& p) {
  std::vector<std::string> a = {"--seed",      std::to_string(p.Seed),
                                "--steps",     std::to_string(p.Steps),
                                "--threshold", std::to_string(p.Controls.AngleThreshold),
                                "--wiggle",    std::to_string(p.Controls.Wiggle),
                                "--selection", AxisValueText("selection", p.Controls.SelectionMode),
                                "--agents",    std::to_string(p.Setup.AgentCount),
                                "--cell-size", std::to_string(p.Setup.CellSize),
                                "--centres",   AxisValueText("centres", p.Setup.TenCentres ? 1 : 0),
                                "--width",     std::to_string(p.Setup.Width),
                                "--height",    std::to_string(p.Setup.Height)};
  // Both of these options are left out when 0, so the command line shows them only where they have
  // an effect.
  if (p.AverageFrom > 0) a.insert(a.end(), {"--average-from", std::to_string(p.AverageFrom)});
  if (p.StopWhenFrozen > 0) a.insert(a.end(), {"--stop-when-frozen", std::to_string(p.StopWhenFrozen)});
  return a;
}

int RunSweep(const TRunOptions& o, std::ostream& err, const TSweepSink& sink) {
  const TSweepPlan plan = MakePlan(o);
  // In increasing order, as TResultsWriter requires.
  const std::vector<long long> runs = plan.ShardRuns(o.Shard);
  const std::set<long long> keep(o.KeepRuns.begin(), o.KeepRuns.end());

  TDoneRows earlier;
  // Checked before any directory or file is created, so a refused resume leaves the disk as it
  // was.
  if (o.Resume) {
    if (auto why = ReadEarlierRows(o, plan, earlier)) {
      err << "torvella-sim: --resume: " << *why << '\n';
      return 2;
    }
  }
  std::vector<long long> pending;
  for (const long long k : runs)
    if (!earlier.count(k)) pending.push_back(k);

  for (const auto& [dir, what] : {std::pair{o.SeriesDir, "series"}, std::pair{o.KeepDir, "keep"}}) {
    if (dir.empty()) continue;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
      err << "torvella-sim: cannot create the " << what << " directory '" << dir << "'\n";
      return 1;
    }
  }
  if (auto why = sink.Results ? std::nullopt : WriteProvenance(o.ResultsFile, {o.CommandLine, &plan, &o, {}})) {
    err << "torvella-sim: " << *why << '\n';
    return 1;
  }
  // From here on a signal stops the sweep at a clean point instead of
  // killing the process halfway through a row.
  const TStopSignals signals;
  // A resumed file is rebuilt beside the old one and replaces it only at
  // the end, so the rows it already held survive anything that happens
  // meanwhile.
  const bool toStdout = !sink.Results && o.ResultsFile == "-";
  const bool toFile = !sink.Results && !toStdout;
  const std::string writePath = o.Resume ? o.ResultsFile + ".resume" : o.ResultsFile;
  std::ofstream file;
  if (toFile) {
    file.open(writePath, std::ios::out | std::ios::trunc);
    if (!file) {
      err << "torvella-sim: cannot write '" << writePath << "'\n";
      return 1;
    }
  }
  // A stream given by the caller wins over the options; otherwise "-" means standard output, and
  // anything else is a file.
  std::ostream& out = sink.Results ? *sink.Results : toStdout ? std::cout : file;
  TResultsWriter writer(out, runs);
  writer.WriteHeader();
  const auto alreadyDone = static_cast<long long>(earlier.size());
  // Earlier rows go through the same ordering as new ones. With rows 0, 1 and 3 present, 0 and 1
  // are written now and 3 waits until run 2 is done.
  for (auto& [k, row] : earlier) writer.Add(k, std::move(row));

  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  unsigned jobs = o.Jobs > 0 ? static_cast<unsigned>(o.Jobs) : std::max(1u, std::thread::hardware_concurrency());
  // No more threads than runs. With nothing pending this gives 0: no thread starts, the watch loop
  // ends at once and the file is simply written again from the earlier rows.
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, pending.size()));

  // Guards writer, finished, working and failure while the pool runs. The atomics next and abandon
  // are used without it.
  std::mutex lock;
  std::condition_variable changed;
  long long finished = alreadyDone;
  unsigned working = jobs;
  std::string failure;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> abandon{false};

  const auto worker = [&] {
    for (;;) {
      // Looked at before a run is claimed, so after a stop request a worker finishes the run it
      // has but starts no other.
      if (TStopSignals::Requests() > 0 || abandon.load()) break;
      // Hands each index to exactly one worker. The counter may pass the end by one per worker,
      // which the next line catches.
      const std::size_t i = next.fetch_add(1);
      if (i >= pending.size()) break;
      const TRunParams p = plan.Run(pending[i]);
      std::string error;
      auto measured = RunWithSeries(p, o, keep.count(p.Run) > 0, abandon, error);
      // Taken only after the simulation, so workers wait for each other just while recording a
      // result.
      const std::lock_guard guard(lock);
      // The first failure is the one reported. Raising abandon ends the other runs too, and those
      // come back without an error of their own.
      if (!error.empty() && failure.empty()) {
        failure = error;
        abandon = true;
      }
      if (!measured) break;
      writer.Add(p.Run, ResultRow(p, plan.RunCount(), *measured));
      ++finished;
      changed.notify_all();
    }
    const std::lock_guard guard(lock);
    // Each way out of the loop leads here. The watching thread waits for this count to reach 0, so
    // a worker that left without it would keep the sweep waiting forever.
    --working;
    changed.notify_all();
  };

  const auto started = std::chrono::steady_clock::now();
  TProgress progress(static_cast<long long>(runs.size()), "runs", 1, alreadyDone, sink.Progress);
  std::vector<std::thread> pool;
  for (unsigned j = 0; j < jobs; ++j) pool.emplace_back(worker);
  bool announced = false;
  {
    std::unique_lock guard(lock);
    while (working > 0) {
      // Releases the lock while waiting. The timeout is needed because a signal handler does not
      // notify the condition; without it a signal would go unnoticed until a run finished.
      changed.wait_for(guard, kWatchEvery);
      const int requests = TStopSignals::Requests();
      // SIGTERM comes from a scheduler or a shutdown that will not wait
      // long; Ctrl-C lets the runs under way finish unless pressed twice.
      const bool now = requests >= 2 || TStopSignals::LastSignal() == SIGTERM;
      // Speaks once for the first request and once more if it becomes urgent. After one Ctrl-C,
      // announced is set; a second makes now true while abandon is still false, so the other
      // message follows, and setting abandon below keeps it from repeating.
      if (requests > 0 && (!announced || (now && !abandon))) {
        progress.Break();
        err << "torvella-sim: " << SignalName(TStopSignals::LastSignal())
            << (now ? ": abandoning the runs under way\n"
                    : ": finishing the runs under way (Ctrl-C again abandons them)\n");
        announced = true;
      }
      if (now) abandon = true;
      progress.Update(finished);
    }
  }
  // With the workers gone, the shared variables can be read below without the lock.
  for (auto& t : pool) t.join();
  // A signal that came after the last run finished stopped nothing.
  const bool interrupted = TStopSignals::Requests() > 0 && finished < static_cast<long long>(runs.size());
  const bool stopped = interrupted || !failure.empty();
  // Only a stopped sweep can have gaps. Rows beyond them are written all the same, so that a
  // resume need not repeat those runs.
  if (stopped) writer.WriteHeld();
  else progress.Finish();

  bool written = !writer.Failed();
  if (toFile) {
    file.close();
    // The last buffered bytes may fail only on closing, so this has to be known before the new
    // file replaces the old one.
    written = written && !file.fail();
    std::error_code ec;
    // Done before the exits for a failure or an interruption, so the rows finished by a stopped
    // resume also reach the results file.
    if (written && o.Resume) fs::rename(writePath, o.ResultsFile, ec);
    if (ec) {
      err << "torvella-sim: cannot replace '" << o.ResultsFile << "': " << ec.message() << '\n';
      return 1;
    }
  }
  if (!written) {
    err << "torvella-sim: writing " << (toFile ? "'" + writePath + "'" : toStdout ? "standard output" : "the results")
        << " failed\n";
    return 1;
  }
  if (!failure.empty()) {
    err << "torvella-sim: " << failure << '\n';
    return 1;
  }
  const std::string where = toFile ? "'" + o.ResultsFile + "'" : std::string("the results");
  if (interrupted) {
    err << "torvella-sim: stopped by " << SignalName(TStopSignals::LastSignal()) << "; " << finished << " of "
        << runs.size() << " runs are in " << where << (toFile ? "; --resume runs the rest" : "") << '\n';
    // The shell's convention for a process ended by a signal: SIGINT, number 2, gives 130.
    return 128 + TStopSignals::LastSignal();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Stops and failures have returned above, so all pending runs were carried out.
  const auto ran = static_cast<long long>(pending.size());
  char rate[96];
  std::snprintf(rate, sizeof rate, "%.2f s, %.2f runs/s", seconds, seconds > 0 ? static_cast<double>(ran) / seconds : 0.0);
  err << "sweep: " << ran << " runs (" << alreadyDone << " done before) with " << jobs << " jobs in " << rate
      << '\n';
  return 0;
}

}  // namespace torvella::sim
