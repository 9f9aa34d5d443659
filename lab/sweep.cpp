#include "sweep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

#include "atomic_file.h"
#include "model/live_world.h"
#include "model/png_writer.h"
#include "provenance.h"
#include "results_target.h"
#include "run_meter.h"
#include "single_run.h"
#include "split.h"
#include "threads.h"

namespace torvella::lab {

namespace fs = std::filesystem;

namespace {

// How often the supervising thread looks for stop requests and reports progress.
constexpr auto kWatchEvery = std::chrono::milliseconds(100);

// A run done: who it was and what it measured, which make its row.
struct TDoneRun {
  TRunIdentity Identity;
  TRunMeasures Measures;
};
using TDoneRows = std::map<long long, TDoneRun>;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Whether flock keeps another process off a file. WebAssembly under Node.js
// has no file locks: there flock always succeeds.
#if defined(__EMSCRIPTEN__)
constexpr bool kFileLocks = false;
#else
constexpr bool kFileLocks = true;
#endif

// FILE.partial held under an exclusive lock, so that no two sweeps write
// rows for one results file at once. The lock goes with the file: a sweep
// that publishes its own file over FILE.partial locks that one first.
class TPartialLock {
  // Whether the open file fd is the one path names now.
  static bool IsAt(int fd, const std::string& path) {
    struct stat mine {}, there {};
    return ::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
  }

 public:
  TPartialLock() = default;
  TPartialLock(const TPartialLock&) = delete;
  TPartialLock& operator=(const TPartialLock&) = delete;
  ~TPartialLock() {
    if (fd_ < 0) return;
    // An empty file this sweep made only to lock goes again; one that
    // has since been replaced is someone's rows and stays.
    struct stat mine {};
    if (created_ && ::fstat(fd_, &mine) == 0 && mine.st_size == 0 && IsAt(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
  }

  // False with the reason when another sweep holds it. Without file locks
  // it only notes whether the file holds rows, for the checks a resume
  // makes; the sweep is refused before it writes (see RunSweep).
  bool Acquire(const std::string& path, std::string& why) {
    path_ = path;
    if (!kFileLocks) {
      struct stat st {};
      unlockedRows_ = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
      return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const bool existed = Exists(path);
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        why = std::string("cannot write '") + path + "': " + std::strerror(errno);
        return false;
      }
      created_ = !existed;
      int locked;
      while ((locked = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
      }
      if (locked != 0) {
        const int e = errno;
        ::close(fd_);
        fd_ = -1;
        why = e == EWOULDBLOCK ? "another sweep is writing '" + path +
                                     "'; wait for it to end, or give this sweep another results file"
                               : std::string("cannot lock '") + path + "': " + std::strerror(e);
        return false;
      }
      // The file may have been replaced or removed between the open and the
      // lock; only a lock on the file the name leads to counts.
      if (IsAt(fd_, path)) return true;
      ::close(fd_);
      fd_ = -1;
    }
    why = "cannot lock '" + path + "': it keeps being replaced";
    return false;
  }

  // Whether it held rows when the sweep started.
  bool HadRows() const {
    if (!kFileLocks) return unlockedRows_;
    struct stat st {};
    return fd_ >= 0 && !created_ && ::fstat(fd_, &st) == 0 && st.st_size > 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool unlockedRows_ = false;
};

// The rows of an earlier attempt at the same sweep (or shard), each checked
// to be exactly what this sweep would write for that run apart from what it
// measured.
std::optional<std::string> ReadEarlierRows(const TSweepRequest& o, const TSweepPlan& plan, const std::string& id,
                                           const std::string& from, const TNaming& names, TDoneRows& done) {
  auto read = ReadResults(from, /*dropCutTail=*/true, /*emptyIsOk=*/true);
  if (auto* why = std::get_if<std::string>(&read)) return *why;
  const std::string file = "'" + from + "'";
  for (const auto& row : std::get<std::vector<TResultRow>>(read)) {
    const TRunIdentity& was = row.Identity;
    const std::string run = "run " + std::to_string(was.Run);
    if (was.TotalRuns != plan.RunCount())
      return file + " is from a sweep of " + std::to_string(was.TotalRuns) + " runs, not " +
             std::to_string(plan.RunCount());
    if (was.SweepId != id)
      return file + " holds rows of another sweep (other set-up, steps, seed, " + names.Name(EInput::kSweep) +
             " or " + names.Name(EInput::kDesign) + " values: " +
             "sweep_id " + was.SweepId + ", not " + id + ")";
    if (was.Run % o.Shard.Count != o.Shard.Index)
      return file + " holds " + run + ", which is not in shard " + std::to_string(o.Shard.Index) + "/" +
             std::to_string(o.Shard.Count);
    // A row read back is the row of that run exactly when it says the same.
    if (was != RunIdentity(plan.Run(was.Run), plan.RunCount(), id))
      return file + " has a row for " + run + " with other parameters or seed than this sweep";
    if (!done.emplace(was.Run, TDoneRun{was, row.Measures}).second) return file + " holds " + run + " twice";
  }
  return std::nullopt;
}

// "run-000042": series and kept files sort in run order.
std::string RunName(long long run) {
  char name[32];
  std::snprintf(name, sizeof name, "run-%06lld", run);
  return name;
}

// Up to `size` bytes of the file at path from `offset` on (from its end
// when offset is negative); empty when it cannot be read.
std::string ReadPart(const std::string& path, long long offset, std::size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (offset < 0) offset = std::max<long long>(0, st.st_size + offset);
    text.resize(size);
    const ssize_t n = ::pread(fd, text.data(), size, offset);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  return text;
}

// The step and the marked count of one series row.
std::optional<std::pair<long long, long long>> StepAndMarked(const std::string& line) {
  const auto fields = Split(line, ',');
  if (fields.size() != std::size(kSeriesColumns)) return std::nullopt;
  const auto step = ParseWhole(fields[0], 0, kStepsRange.High);
  const auto marked = ParseWhole(fields[1], 0, kStepsRange.High);
  if (!step || !marked) return std::nullopt;
  return std::pair{*step, *marked};
}

// Whether `path` holds the series this sweep records for a run that
// measured `m`: its header, its first steps as far as they show the
// spacing (recordEvery) and its last row, the run's last step with its
// final marked count. The rows between are not read; a series file only
// appears whole.
bool SeriesAtHand(const std::string& path, const TRunMeasures& m, long long recordEvery) {
  const long long stepsRun = m.StepsRun, finalMarked = m.FinalMarked;
  constexpr std::size_t kPart = 4096;
  const std::string head = ReadPart(path, 0, kPart);
  const std::string header = TSeriesCsv::Header();
  if (head.compare(0, header.size(), header) != 0) return false;
  if (stepsRun == 0) return head == header;
  // The recorded steps: 0, recordEvery, 2 recordEvery, ... and the last.
  const auto lines = Split(head.substr(header.size()), '\n');
  const auto first = lines.empty() ? std::nullopt : StepAndMarked(lines[0]);
  if (!first || first->first != 0) return false;
  if (stepsRun > 1) {
    const auto second = lines.size() > 1 ? StepAndMarked(lines[1]) : std::nullopt;
    if (!second || second->first != std::min(recordEvery, stepsRun - 1)) return false;
  }
  std::string tail = ReadPart(path, -static_cast<long long>(kPart), kPart);
  if (tail.empty() || tail.back() != '\n') return false;
  tail.pop_back();
  const auto last = StepAndMarked(tail.substr(tail.rfind('\n') + 1));
  return last && last->first == stepsRun - 1 && last->second == finalMarked;
}

// Whether a run done before left, besides its row, all that this sweep
// leaves of a run: its series and, for a kept run, its end state. In the
// folders of the request they can be looked at; what a request takes as
// values went to the caller of the attempt that ran it.
bool LeftEverything(const TSweepRequest& o, long long run, const TRunMeasures& measured, bool kept) {
  if (!o.SeriesDir.empty()) {
    if (!SeriesAtHand((fs::path(o.SeriesDir) / (RunName(run) + ".csv")).string(), measured, o.Run.RecordEvery))
      return false;
  } else if (o.SeriesToReport) {
    return false;
  }
  if (!kept) return true;
  if (o.KeepDir.empty()) return false;
  const std::string base = (fs::path(o.KeepDir) / RunName(run)).string();
  for (const char* end : {".png", "-chemical.csv", "-agents.csv"})
    if (!Exists(base + end)) return false;
  return true;
}

// What one run leaves besides its row, for a request that takes it as
// values: its series rows and its end state.
struct TRunRecords {
  std::vector<TSeriesRow> Series;
  std::optional<TKeptState> Kept;
};

// Runs one world with its series going to DIR/run-000000.csv, or to
// `records` for a request that takes the series as values. A kept run
// (`keep`) also leaves its end state in the KeepDir, or in `records`.
std::optional<TRunMeasures> RunWithSeries(const TRunParams& p, const TSweepRequest& o, const TNaming& names,
                                          bool keep, const std::atomic<bool>& abandon, std::string& error,
                                          TRunRecords& records) {
  TRunSinks sinks;
  sinks.RecordEvery = o.Run.RecordEvery;
  if (keep && o.KeepDir.empty()) {
    sinks.AtEnd = [&](const TWorld& world, const TRasterPresentation& picture) {
      records.Kept = KeepState(world, picture);
    };
  } else if (keep) {
    sinks.AtEnd = [&](const TWorld& world, const TRasterPresentation& picture) {
      const std::string base = (fs::path(o.KeepDir) / RunName(p.Run)).string();
      std::ostringstream png, chemical, agents;
      WritePng(picture.ComposedPicture(), png);
      WriteChemical(world, chemical);
      WriteAgents(world, agents);
      for (const auto& [path, text] : {std::pair{base + ".png", png.str()}, std::pair{base + "-chemical.csv", chemical.str()},
                                       std::pair{base + "-agents.csv", agents.str()}}) {
        if (auto why = WriteWholeFile(path, text); why && error.empty()) error = *why;
      }
    };
  }
  if (o.SeriesDir.empty()) {
    if (o.SeriesToReport) sinks.SeriesRows = &records.Series;
    auto measured = SimulateRun(p, sinks, abandon);
    if (!error.empty()) return std::nullopt;
    return measured;
  }
  // The series appears only when the run is complete, so a series file
  // that exists is whole.
  TAtomicFile out((fs::path(o.SeriesDir) / (RunName(p.Run) + ".csv")).string());
  if (!out.Open()) {
    error = out.Error() + " (" + names.Name(EInput::kSeriesDir) + ")";
    return std::nullopt;
  }
  sinks.Series = &out.Stream();
  auto measured = SimulateRun(p, sinks, abandon);
  if (!measured || !error.empty()) return std::nullopt;  // the temporary goes with `out`
  if (!out.Commit()) {
    error = out.Error() + " (" + names.Name(EInput::kSeriesDir) + ")";
    return std::nullopt;
  }
  return measured;
}

// The world of a run, for a message that it did not fit.
std::string WorldOf(const TRunParams& p, const TNaming& names) {
  std::string given;
  for (const auto id : {EParameter::kWidth, EParameter::kHeight, EParameter::kCellSize, EParameter::kAgents})
    given += names.Parameter(Parameter(id)) + ", ";
  return "a world of " + std::to_string(p.Setup.Width) + " x " + std::to_string(p.Setup.Height) +
         " pixels in cells of " + std::to_string(p.Setup.CellSize) + " with " + std::to_string(p.Setup.AgentCount) +
         " agents (" + given + names.Name(EInput::kSweep) + ")";
}


// Says what ended the sweep, and why.
TOutcome Refuse(TReport& report, EFailure kind, const std::string& why) {
  report.Failed(kind);
  report.Problem(why);
  return TOutcome::Failed(kind, why);
}

}  // namespace

std::optional<TRunMeasures> SimulateRun(const TRunParams& p, const TRunSinks& sinks,
                                        const std::atomic<bool>& abandon) {
  const auto started = std::chrono::steady_clock::now();
  // The picture only for a run whose end is kept.
  TLiveWorld live(p.Setup, p.Controls, p.Seed, static_cast<bool>(sinks.AtEnd));
  TWorld& world = live.World();
  // The run reads the cells' levels only at its end.
  world.DecayLazily(true);
  TRunMeter meter(p, sinks.RecordEvery, sinks.Series, sinks.SeriesRows);
  for (long long s = 0; s < p.Steps; ++s) {
    if (abandon.load(std::memory_order_relaxed)) return std::nullopt;
    const int step = world.StepCount;
    if (meter.After(world, step, world.DoStep(p.Controls))) break;
  }
  TRunMeasures m = meter.Finish(world);
  world.SettleChemical();
  if (sinks.AtEnd) sinks.AtEnd(world, *live.Picture());
  m.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return m;
}

std::optional<TRunMeasures> SimulateRun(const TRunParams& run, std::ostream* series,
                                        const std::atomic<bool>& abandon) {
  TRunSinks sinks;
  sinks.Series = series;
  return SimulateRun(run, sinks, abandon);
}

TKeptState KeepState(const TWorld& world, const TRasterPresentation& picture) {
  TKeptState state;
  state.Cols = world.Cols;
  state.Rows = world.Rows;
  const TCellStore& store = world.CellStore;
  state.Chemical.reserve(static_cast<std::size_t>(world.Cols) * static_cast<std::size_t>(world.Rows));
  for (int row = 0; row < world.Rows; ++row)
    for (int column = 0; column < world.Cols; ++column)
      state.Chemical.push_back(store.Chemical[static_cast<std::size_t>(store.Index(column, row))]);
  state.Agents = world.Agents;
  state.Picture = picture.ComposedPicture();
  return state;
}

std::optional<std::string> CheckRunRules(const TRunRequest& o, const TNaming& names) {
  if (o.Steps > 0 && o.AverageFrom >= o.Steps)
    return names.Name(EInput::kAverageFrom) + " " + std::to_string(o.AverageFrom) +
           " leaves no step to average; it must be below " + names.Name(EInput::kSteps) + " " +
           std::to_string(o.Steps);
  return std::nullopt;
}

std::optional<std::string> CheckSweep(const TSweepRequest& o, const TNaming& names) {
  using E = EInput;
  const bool design = !o.Design.Parameters.empty() || !o.Design.Rows.empty();
  if (auto why = CheckRunRules(o.Run, names)) return why;
  if (!o.Run.Seed) return "a sweep needs " + names.Given(E::kSeed, "S") + ", so that it can be repeated";
  if (o.Resume && o.ResultsFile == "-")
    return names.Given(E::kResume, "") + " needs the " + names.Given(E::kResults, "FILE") + " to resume";
  if (design && !o.Axes.empty())
    return names.Name(E::kDesign) + " and " + names.Name(E::kSweep) +
           " cannot be combined; put every swept parameter in the design";
  if ((!o.KeepRuns.empty() && o.KeepDir.empty() && !o.KeptToReport) || (o.KeepRuns.empty() && !o.KeepDir.empty()))
    return names.Given(E::kKeepRuns, "LIST") + " and " + names.Given(E::kKeepDir, "DIR") + " go together";
  // A design counts as one axis whose values are its rows.
  const auto designRows = static_cast<long long>(o.Design.Rows.size());
  const auto count = design
                         ? TSweepPlan::CountRuns({{EParameter::kThreshold, {{0, 1, designRows, 0}}}}, o.Runs)
                         : TSweepPlan::CountRuns(o.Axes, o.Runs);
  if (!count)
    return "the sweep has more than " + std::to_string(TSweepPlan::kMaxRuns) + " runs (" + names.Name(E::kRuns) +
           " times the number of " +
           (design ? "rows of " + names.Name(E::kDesign) + ")" : "values of every " + names.Name(E::kSweep) + ")");
  for (const long long k : o.KeepRuns)
    if (k < 0 || k >= *count)
      return names.Name(E::kKeepRuns) + ": run " + std::to_string(k) + " is not in the sweep, whose runs are 0 to " +
             std::to_string(*count - 1);
  // Every world the sweep will build must be one the set-up accepts; the
  // swept set-up values are independent of each other, so checking each
  // against the fixed ones covers every combination.
  if (auto why = TWorld::CheckSetup(o.Run.Setup)) return why;
  TStepControls unused;
  const auto& designed = o.Design.Parameters;
  for (std::size_t row = 0; row < o.Design.Rows.size(); ++row) {
    TSetup s = o.Run.Setup;
    for (std::size_t i = 0; i < designed.size(); ++i) SetParameter(Parameter(designed[i]), o.Design.Rows[row][i], s, unused);
    if (auto why = TWorld::CheckSetup(s))
      return names.Name(E::kDesign) + ": row " + std::to_string(row + 1) + ": " + *why;
  }
  // The set-up limits only bound a value from above or below, so the two
  // ends of every list item stand for the values between them.
  for (const auto& axis : o.Axes) {
    const TParameter& kind = Parameter(axis.Parameter);
    if (!kind.SetupField && !kind.SetupFlag) continue;
    for (const auto& item : axis.Items) {
      for (const long long v : {item.From, item.From + (item.Count - 1) * item.Step}) {
        TSetup s = o.Run.Setup;
        SetParameter(kind, static_cast<int>(v), s, unused);
        if (auto why = TWorld::CheckSetup(s)) return names.Axis(kind) + ": " + *why;
      }
    }
  }
  return std::nullopt;
}

namespace {

// Everything the pool's threads share of a sweep.
struct TPoolWork {
  const TSweepRequest& Request;
  const TSweepPlan& Plan;
  const std::string& Id;
  const std::set<long long>& Keep;
  const std::vector<bool>& DoneBefore;  // by place in the shard; empty: none
  long long ShardRuns;
  long long AlreadyDone;
  bool Appending;  // a resume: each row goes straight to Out and Resumed
  std::ostream& Out;
  TResultsWriter& Writer;
  TDoneRows& Resumed;
};

// What the pool leaves: the runs finished (those done before included),
// the threads it ran, and why it ended early if it did.
struct TPoolOutcome {
  long long Finished = 0;
  unsigned Jobs = 0;
  std::string Failure;
  EFailure FailureKind = EFailure::kRun;
};

// Runs the shard's runs still to do on a pool of threads, one world per
// thread at a time, handing each row to the writer as its run completes;
// this thread watches for stop requests and reports progress meanwhile.
TPoolOutcome RunPool(const TPoolWork& w, TReport& report) {
  unsigned jobs = w.Request.Jobs > 0 ? static_cast<unsigned>(w.Request.Jobs) : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<long long>(jobs, w.ShardRuns - w.AlreadyDone));

  const auto stopAsked = [&report] { return report.StopRequests() > 0; };
  std::mutex lock;
  std::condition_variable changed;
  long long finished = w.AlreadyDone;
  unsigned working = jobs;
  std::string failure;         // why the sweep stopped early, if it did
  EFailure failureKind = EFailure::kRun;
  bool writeFailed = false;    // the results could not be written
  std::atomic<long long> next{0};
  std::atomic<bool> abandon{false};
  const auto fail = [&](const std::string& why, EFailure kind) {  // under the lock
    if (failure.empty()) {
      failure = why;
      failureKind = kind;
    }
    abandon = true;
  };

  const auto worker = [&] {
    TRunParams p;
    try {
      for (;;) {
        if (stopAsked() || abandon.load()) break;
        const long long i = next.fetch_add(1);
        if (i >= w.ShardRuns) break;
        if (!w.DoneBefore.empty() && w.DoneBefore[static_cast<std::size_t>(i)]) continue;
        p = w.Plan.Run(w.Request.Shard.Index + i * w.Request.Shard.Count);
        std::string error;
        TRunRecords records;
        auto measured = RunWithSeries(p, w.Request, report.Names(), w.Keep.count(p.Run) > 0, abandon, error, records);
        const TRunIdentity who = RunIdentity(p, w.Plan.RunCount(), w.Id);
        std::string row = measured ? ResultRow(who, *measured) : std::string();
        const std::lock_guard guard(lock);
        if (!error.empty()) fail(error, EFailure::kFile);
        if (!measured) break;
        if (w.Request.SeriesToReport && w.Request.SeriesDir.empty()) report.Series(p, records.Series);
        if (records.Kept) report.Kept(p, *records.Kept);
        report.Row(p, *measured);
        if (w.Appending) {
          w.Out << row << std::flush;
          w.Resumed.emplace(p.Run, TDoneRun{who, *measured});
        } else {
          w.Writer.Add(p.Run, std::move(row));
        }
        if (w.Writer.Failed() && !writeFailed) {
          writeFailed = true;
          fail("writing the results failed", EFailure::kFile);
        }
        ++finished;
        changed.notify_all();
      }
    } catch (const std::bad_alloc&) {
      const std::lock_guard guard(lock);
      fail("out of memory in run " + std::to_string(p.Run) + ": " + WorldOf(p, report.Names()) +
               " needs more than this machine gives",
           EFailure::kOutOfMemory);
    } catch (const std::exception& e) {
      const std::lock_guard guard(lock);
      fail("run " + std::to_string(p.Run) + " failed: " + e.what(), EFailure::kRun);
    }
    const std::lock_guard guard(lock);
    --working;
    changed.notify_all();
  };

  report.Begin(w.ShardRuns, "runs", 1, w.AlreadyDone);
  // Without a thread of its own (a WebAssembly build without threads, or
  // a system that gives not one) this thread runs every run itself,
  // looking for stop requests between runs rather than during them.
  const auto runHere = [&] {
    working = 1;
    worker();
  };
  std::vector<std::thread> pool;
  for (unsigned j = 0; j < jobs && kThreads; ++j) {
    try {
      pool.emplace_back(worker);
    } catch (const std::exception& e) {
      if (j == 0) {
        runHere();
        break;
      }
      // No more threads (or no memory for their stacks): the ones started
      // stop after their runs, and what they finished is kept.
      const std::lock_guard guard(lock);
      fail("cannot start thread " + std::to_string(j + 1) + " of " + std::to_string(jobs) + " (" +
               report.Names().Name(EInput::kJobs) + "): " + e.what(),
           EFailure::kRun);
      working -= jobs - j;
      break;
    }
  }
  if (!kThreads && jobs > 0) runHere();
  bool announced = false;
  {
    std::unique_lock guard(lock);
    while (working > 0) {
      changed.wait_for(guard, kWatchEvery);
      const int requests = report.StopRequests();
      // A first Ctrl-C lets the runs under way finish; what else asks to
      // stop will not wait long.
      const bool now = report.Urgent();
      if (requests > 0 && (!announced || (now && !abandon))) {
        report.Stopping(now);
        announced = true;
      }
      if (now) abandon = true;
      report.Progress(finished);
    }
  }
  for (auto& t : pool) t.join();
  report.Progress(finished);
  return {finished, jobs, failure, failureKind};
}

// Creates the folders the series and the kept runs go to; why not, when
// one cannot be.
std::optional<std::string> CreateDirectories(const TSweepRequest& o, const TNaming& names) {
  for (const auto& [dir, what] : {std::pair{o.SeriesDir, names.Name(EInput::kSeriesDir)},
                                  std::pair{o.KeepDir, names.Name(EInput::kKeepDir)}}) {
    if (dir.empty()) continue;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
      return std::string("cannot create the directory '") + dir + "' (" + what + ")" + (ec ? ": " + ec.message() : "");
    }
  }
  return std::nullopt;
}

// A complete sweep's results file and .meta.json, replaced together. A
// fresh sweep's file already holds its rows in run order; a resume's held
// them in the order they came, so the results file is written anew from
// `resumed` and the partial file removed. Why not, when they cannot be.
std::optional<std::string> CommitResults(const TSweepRequest& o, const TSweepPlan& plan, bool appending,
                                         TAtomicFile& file, TAtomicFile* meta, const std::string& partial,
                                         const TDoneRows& resumed, const std::string& provenance) {
  std::string why;
  if (meta) meta->Stream() << provenance;
  if (!appending) {
    std::vector<TAtomicFile*> files = {&file};
    if (meta) files.push_back(meta);
    if (CommitAll(files, why)) return std::nullopt;
  } else {
    TAtomicFile ordered(o.ResultsFile);
    if (ordered.Open()) {
      TResultsWriter rows(ordered.Stream(), o.Shard, plan.RunCount());
      rows.WriteHeader();
      for (const auto& [k, done] : resumed) rows.Add(k, ResultRow(done.Identity, done.Measures));
      std::vector<TAtomicFile*> files = {&ordered};
      if (meta) files.push_back(meta);
      CommitAll(files, why);
    } else {
      why = ordered.Error();
    }
    // Removed while still locked, so that no other sweep takes it on the way.
    if (why.empty() && !partial.empty()) ::unlink(partial.c_str());
    if (!file.Keep() && why.empty()) why = file.Error();
    if (why.empty()) return std::nullopt;
  }
  return why + (Exists(partial) ? "; the rows are kept in '" + partial + "'" : "");
}

// How many of the runs went to a stream that keeps no partial file.
std::string WrittenRuns(long long finished, long long shardRuns) {
  return "; " + std::to_string(finished) + " of " + std::to_string(shardRuns) + " runs were written";
}

// Keeps the rows of a sweep that did not complete in its partial file
// (none when no run finished) and says where they are and how to go on; a
// failure to keep them that writing caused becomes the `failure`.
std::string KeepPartial(const TSweepRequest& o, const TNaming& names, TAtomicFile& file, TAtomicFile* meta,
                        const std::string& partial, long long finished, long long shardRuns, std::string& failure) {
  if (meta) meta->Abort();
  bool ok = false;
  if (finished == 0 && !o.Resume) {
    file.Abort();  // nothing worth keeping
  } else {
    // Every row finished is in the published file.
    ok = file.Keep();
  }
  if (!ok && !file.Error().empty() && failure.find("writing") != std::string::npos) failure = file.Error();
  if (partial.empty()) return WrittenRuns(finished, shardRuns);  // a device or pipe took them as they came
  if (!Exists(partial)) return "; no run was completed";
  // After a failed write (a full disk) the file holds the rows written
  // before it, whole, and perhaps the start of one more: those are the
  // rows a resume finds there.
  std::string held = std::to_string(finished) + " of " + std::to_string(shardRuns) + " runs are";
  if (!ok) {
    const auto read = ReadResults(partial, /*dropCutTail=*/true, /*emptyIsOk=*/true);
    const auto* rows = std::get_if<std::vector<TResultRow>>(&read);
    held = rows ? std::to_string(rows->size()) + " of " + std::to_string(shardRuns) + " runs are"
                : "the rows written before the failure are";
  }
  return "; " + held + " in '" + partial + "' and the same command with " + names.Given(EInput::kResume, "") +
         " runs the rest";
}

}  // namespace

TSweepPlan MakePlan(const TSweepRequest& o) {
  const TRunRequest& r = o.Run;
  const std::uint32_t seed = r.Seed.value_or(0);
  TSweepPlan plan = o.Design.Rows.empty() ? TSweepPlan(r.Setup, r.Controls, o.Axes, o.Runs, seed, r.Steps)
                                          : TSweepPlan::FromDesign(r.Setup, r.Controls, o.Design, o.Runs, seed, r.Steps);
  plan.SetRunRules(r.AverageFrom, r.StopWhenFrozen);
  return plan;
}

TOutcome RunSweep(const TSweepRequest& o, TReport& report, std::ostream* results) {
  const TNaming& names = report.Names();
  const std::string asResults = " (" + names.Name(EInput::kResults) + ")";
  const TSweepPlan plan = MakePlan(o);
  const std::string id = plan.Id();
  const long long shardRuns = plan.ShardRunCount(o.Shard);
  const std::set<long long> keep(o.KeepRuns.begin(), o.KeepRuns.end());
  const TResultsTarget target = ResolveResults(o.ResultsFile, results != nullptr);
  const bool toStdout = target.ToStdout;
  const bool toFile = target.ToFile;
  const std::string& partial = target.Partial;
  const std::string& metaPath = target.Meta;

  // A stop request ends the sweep at a clean point, never halfway through
  // a row.
  const auto stopAsked = [&report] { return report.StopRequests() > 0; };
  TPartialLock partialLock;
  if (!partial.empty()) {
    std::string why;
    if (!partialLock.Acquire(partial, why)) {
      return Refuse(report, EFailure::kFile, why + asResults);
    }
  }

  // A resume starts from what the last attempt left: its partial file if it
  // was stopped, else the results file itself.
  TDoneRows earlier;
  std::string resumedFrom;
  if (o.Resume && target.Stream) {
    // What went to a device or pipe cannot be read back.
    return Refuse(report, EFailure::kResumeRefused,
                  names.Name(EInput::kResume) + ": '" + o.ResultsFile +
                      "' is a device or a pipe, which keeps no rows to resume from; give the results file of the "
                      "stopped sweep");
  }
  if (o.Resume) {
    resumedFrom = partialLock.HadRows() ? partial : Exists(o.ResultsFile) ? o.ResultsFile : "";
    if (!resumedFrom.empty()) {
      if (auto why = ReadEarlierRows(o, plan, id, resumedFrom, names, earlier))
        return Refuse(report, EFailure::kResumeRefused, names.Name(EInput::kResume) + ": " + *why);
    }
    // A run done before counts as done only with everything an unbroken
    // sweep leaves of it; the others run again.
    long long again = 0;
    for (auto it = earlier.begin(); it != earlier.end();) {
      if (LeftEverything(o, it->first, it->second.Measures, keep.count(it->first) > 0)) {
        ++it;
      } else {
        it = earlier.erase(it);
        ++again;
      }
    }
    if (again > 0)
      report.Line("sweep: running " + std::to_string(again) + (again == 1 ? " run" : " runs") +
                  " done before again: " + (again == 1 ? "its series or end state is" : "their series or end states are") +
                  " not at hand");
    for (const auto& [k, done] : earlier) report.EarlierRow(done.Identity, done.Measures);
    if (resumedFrom == o.ResultsFile && static_cast<long long>(earlier.size()) == shardRuns) {
      report.Line("sweep: nothing to run; all " + std::to_string(shardRuns) + " runs are in '" + o.ResultsFile + "'");
      return {};
    }
  }
  const auto alreadyDone = static_cast<long long>(earlier.size());
  // Without file locks nothing would keep a second sweep off the rows; a
  // refusal of what was given comes first, as it does with them.
  if (!partial.empty() && !kFileLocks)
    return Refuse(report, EFailure::kFile,
                  "cannot lock '" + partial + "': this build has no file locks to keep a second sweep off these " +
                      "rows; send them to standard output ('-'), or run the sweep with the native torvella-sim" +
                      asResults);

  // The rows go to a new file beside the results file, shown at once as
  // FILE.partial, so that even a kill -9 leaves them for --resume. A fresh
  // sweep writes them there in run order and the file becomes the results
  // file when every run is in. A resume first writes the rows it starts
  // from, then adds each new row as its run completes; when all are in, the
  // results file is written anew in run order. The results file and its
  // .meta.json are replaced together.
  std::optional<TAtomicFile> file;
  std::optional<TAtomicFile> meta;
  if (toFile) {
    file.emplace(o.ResultsFile);
    if (!metaPath.empty()) meta.emplace(metaPath);
    if (!file->Open(stopAsked) || (meta && !meta->Open(stopAsked))) {
      return Refuse(report, EFailure::kFile, (file->Error().empty() ? meta->Error() : file->Error()) + asResults);
    }
    // The lock moves with the rows to the file published below.
    (void)file->TryLock();
  }
  std::ostream& out = results ? *results : toStdout ? std::cout : file->Stream();
  TResultsWriter writer(out, o.Shard, plan.RunCount());
  writer.WriteHeader();
  // A resume's rows, kept to write the results file in run order at the end.
  TDoneRows resumed;
  const bool appending = toFile && o.Resume;
  if (appending) {
    for (const auto& [k, done] : earlier) out << ResultRow(done.Identity, done.Measures);
    resumed = std::move(earlier);
    earlier.clear();
  }
  if (file && (!file->Sync() || !file->Publish(partial))) {
    return Refuse(report, EFailure::kFile, file->Error() + asResults);
  }
  if (writer.Failed()) {
    return Refuse(report, EFailure::kFile, std::string("writing the results to ") + (toStdout ? "standard output" : "their stream") + " failed");
  }
  if (auto why = CreateDirectories(o, names)) return Refuse(report, EFailure::kFile, *why);
  // The shard's runs done before, by their place in the shard.
  std::vector<bool> doneBefore(alreadyDone > 0 ? static_cast<std::size_t>(shardRuns) : 0, false);
  for (const auto& [k, done] : appending ? resumed : earlier)
    doneBefore[static_cast<std::size_t>((k - o.Shard.Index) / o.Shard.Count)] = true;
  for (const auto& [k, done] : earlier) writer.Add(k, ResultRow(done.Identity, done.Measures));
  earlier.clear();

  const auto started = std::chrono::steady_clock::now();
  const TPoolOutcome pool =
      RunPool({o, plan, id, keep, doneBefore, shardRuns, alreadyDone, appending, out, writer, resumed}, report);
  const long long finished = pool.Finished;
  const unsigned jobs = pool.Jobs;
  std::string failure = pool.Failure;
  const EFailure failureKind = pool.FailureKind;

  const bool complete = finished == shardRuns && failure.empty();
  const bool interrupted = !complete && failure.empty();  // only a stop request ends a sweep otherwise
  report.End(complete);
  if (!complete) writer.WriteHeld();

  if (!toFile) {
    out.flush();
    if (!out) {
      return Refuse(report, EFailure::kFile, std::string("writing the results to ") + (toStdout ? "standard output" : "their stream") + " failed");
    }
  } else if (complete) {
    const std::string provenance = ProvenanceJson({o.Run.Origin, &plan, &o.Run, &o, {}});
    if (auto why = CommitResults(o, plan, appending, *file, meta ? &*meta : nullptr, partial, resumed, provenance)) {
      return Refuse(report, EFailure::kFile, *why);
    }
  }
  // What is left where, for the message of a sweep that did not complete.
  const std::string kept = !complete && toFile ? KeepPartial(o, names, *file, meta ? &*meta : nullptr, partial,
                                                             finished, shardRuns, failure)
                                               : std::string();
  if (!failure.empty()) return Refuse(report, failureKind, failure + kept);
  if (interrupted) {
    const std::string line = "stopped by " + report.StopName() + (!toFile ? WrittenRuns(finished, shardRuns) : kept);
    report.Problem(line);
    return TOutcome::Stopped(report.StopSignal(), line);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long long ran = finished - alreadyDone;
  char rate[96];
  std::snprintf(rate, sizeof rate, "%.2f s, %.2f runs/s", seconds, seconds > 0 ? static_cast<double>(ran) / seconds : 0.0);
  report.Line("sweep: " + std::to_string(ran) + " runs (" + std::to_string(alreadyDone) + " done before) with " +
              std::to_string(jobs) + " jobs in " + rate);
  return {};
}

}  // namespace torvella::lab
