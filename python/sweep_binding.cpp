#include "sweep_binding.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "arguments.h"
#include "sweep_frames.h"
#include "lab/design.h"
#include "lab/merge.h"
#include "lab/outputs.h"
#include "lab/provenance.h"
#include "lab/request.h"
#include "lab/results.h"
#include "lab/sweep.h"
#include "lab/single_run.h"
#include "lab/sweep_plan.h"
#include "world_binding.h"

namespace torvella::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// How often a waiting sweep looks for Ctrl-C and reports its progress.
constexpr auto kWatchEvery = std::chrono::milliseconds(100);

// Values given one by one, beyond which an axis is refused before it is
// read whole; a range() of any length is taken as one item.
constexpr long long kMaxListed = 1'000'000;

// Counts one more value given one by one, refusing the one beyond kMaxListed.
void CountListed(const char* name, long long& count) {
  if (++count > kMaxListed) {
    throw py::value_error(std::string(name) + ": more than " + std::to_string(kMaxListed) +
                          " values given one by one; a range() of any length is taken whole");
  }
}

// The engine's report for a sweep on a thread of its own: its messages
// kept as text (shown once the bar has ended its line), the runs finished
// for the bar, the rows, series and kept end states as values, and the
// stop requests that Ctrl-C in the interpreter made. Its messages name
// what sweep() was given by Python's names. The rows are the ones the
// sweep computed (and those a resume found done), whatever became of the
// results file: it may be a pipe, a device, or replaced by now.
class TSweepReport : public lab::TReport {
 public:
  // The sweep of totalRuns runs whose id is sweepId, for its rows' values.
  TSweepReport(long long totalRuns, std::string sweepId) : totalRuns_(totalRuns), sweepId_(std::move(sweepId)) {}

  std::atomic<int> Stop{0};
  std::atomic<long long> Finished{0};
  std::string Text() const {
    const std::lock_guard guard(lock_);
    return text_;
  }
  // The last line said in the program's name: why the sweep failed.
  std::string LastProblem() const {
    const std::lock_guard guard(lock_);
    return problem_;
  }

  // What ended the sweep, when a failure did; read once the sweep's thread
  // has ended.
  std::optional<lab::EFailure> Failure;

  void Progress(long long done) override { Finished.store(done); }
  void Failed(lab::EFailure kind) override { Failure = kind; }
  void Row(const lab::TRunParams& run, const lab::TRunMeasures& measures) override {
    auto values = lab::ResultValues(run, totalRuns_, sweepId_, measures);
    const std::lock_guard guard(lock_);
    rows_[run.Run] = std::move(values);
  }
  void EarlierRow(const lab::TRunIdentity& run, const lab::TRunMeasures& measures) override {
    auto values = lab::ResultValues(run, measures);
    const std::lock_guard guard(lock_);
    rows_[run.Run] = std::move(values);
  }
  void Series(const lab::TRunParams& run, const std::vector<lab::TSeriesRow>& rows) override {
    const std::lock_guard guard(lock_);
    series_[run.Run] = rows;
  }
  void Kept(const lab::TRunParams& run, lab::TKeptState& state) override {
    const std::lock_guard guard(lock_);
    kept_[run.Run] = std::move(state);
  }
  // The rows of the runs finished so far, in run order.
  std::vector<std::vector<lab::TResultValue>> Rows() const {
    const std::lock_guard guard(lock_);
    std::vector<std::vector<lab::TResultValue>> rows;
    rows.reserve(rows_.size());
    for (const auto& [run, values] : rows_) rows.push_back(values);
    return rows;
  }
  // Read once the sweep's thread has ended, by run.
  const std::map<long long, std::vector<lab::TSeriesRow>>& SeriesRows() const { return series_; }
  const std::map<long long, lab::TKeptState>& KeptStates() const { return kept_; }

  void Problem(std::string_view line) override {
    const std::lock_guard guard(lock_);
    problem_ = Printable(line);
    text_ += "torvella-sim: " + Printable(line) + '\n';
  }
  void Line(std::string_view line) override {
    const std::lock_guard guard(lock_);
    text_ += Printable(line) + '\n';
  }
  int StopRequests() const override { return Stop.load(); }
  int StopSignal() const override { return SIGINT; }
  std::string StopName() const override { return "SIGINT"; }
  void Stopping(bool abandoning) override {
    Problem(StopName() + (abandoning ? ": abandoning the runs under way"
                                     : ": finishing the runs under way (a second interrupt abandons them)"));
  }
  const lab::TNaming& Names() const override { return PythonNaming(); }

 private:
  const long long totalRuns_;
  const std::string sweepId_;
  mutable std::mutex lock_;
  std::string text_;
  std::string problem_;
  std::map<long long, std::vector<lab::TResultValue>> rows_;
  std::map<long long, std::vector<lab::TSeriesRow>> series_;
  std::map<long long, lab::TKeptState> kept_;
};

// Where the results text goes when the rows come as values: nowhere.
class TDiscard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string Repr(py::handle value) { return py::repr(value).cast<std::string>(); }
// A path given as str, bytes or os.PathLike; ValueError for one holding a
// NUL, which the system would take as its end and so open another file.
std::string FsPath(const char* name, py::handle value) {
  const std::string path = py::module_::import("os").attr("fspath")(value).cast<std::string>();
  if (path.find('\0') != std::string::npos)
    throw py::value_error(std::string(name) + ": a path cannot hold a NUL character ('" + Printable(path) + "')");
  return path;
}

// A list, array, range or other iterable (but not a str, nor a numpy
// scalar or 0-d array) is an axis; anything else one value.
bool IsAxis(py::handle value) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || !py::hasattr(value, "__iter__")) return false;
  if (py::hasattr(value, "ndim") && value.attr("ndim").cast<long long>() == 0) return false;
  return true;
}

// Values listed in a call's record, beyond which a list is told by its
// length; the plan in the provenance lists the axis itself.
constexpr long long kRecordedValues = 1000;

// Values given one by one: counted as each comes (refused past
// kMaxListed, before the value is read) and spelt for the call's record,
// "[0, 90, 180]", or "<5000 values>" past kRecordedValues.
class TListed {
 public:
  explicit TListed(const char* name) : name_(name) {}
  void Count() { CountListed(name_, count_); }
  // The value just counted, as the record spells it.
  void Add(const std::string& text) {
    if (count_ <= kRecordedValues) listed_ += (listed_.empty() ? "" : ", ") + text;
  }
  std::string Spelled() const {
    return count_ <= kRecordedValues ? "[" + listed_ + "]" : "<" + std::to_string(count_) + " values>";
  }

 private:
  const char* name_;
  long long count_ = 0;
  std::string listed_;
};

// The axis a keyword's values make, checked as --sweep checks the same
// values and refused in the keyword's name. A range with a positive step
// is one item, whatever its length; anything else is read item by item,
// at most kMaxListed of them. `spelled` gets the values as Python writes
// them, for the call's record.
lab::TSweepAxis AxisFromPython(const TParameter& p, py::handle value, std::string& spelled) {
  const char* name = p.Column;
  const auto refuse = [&](const std::string& why) { throw py::value_error(std::string(name) + ": " + why); };
  if (!p.Sweepable) refuse(lab::UnknownAxis(name, PythonNaming()));
  lab::TAxisBuilder axis(p, PythonNaming().SweepName(p));
  bool whole = false;
  if (PyRange_Check(value.ptr()) && p.Words.empty() && value.attr("step").cast<py::int_>() > py::int_(0)) {
    spelled = Repr(value);
    whole = true;
    if (py::len(value) > 0) {
      const auto from = WholeValue(name, value.attr("start"));
      const auto to = WholeValue(name, value[py::int_(-1)]);
      const auto step = WholeValue(name, value.attr("step"));
      // A range beyond a long long is read value by value; its first
      // value is out of every range anyway.
      if (from && to && step) {
        if (auto why = axis.AddRange(*from, *to, *step, spelled)) refuse(*why);
      } else {
        whole = false;
      }
    }
  }
  if (!whole) {
    TListed listed(name);
    for (py::handle item : value) {
      listed.Count();
      std::string text;
      if (!p.Words.empty()) {
        const std::string word = WordText(name, item);
        if (auto why = axis.AddWord(word)) refuse(*why);
        text = Repr(py::str(word));
      } else {
        const auto v = WholeValue(name, item);
        text = v ? std::to_string(*v) : WholeText(name, item);
        if (auto why = axis.Add(v.value_or(LLONG_MAX), text)) refuse(*why);
      }
      listed.Add(text);
    }
    spelled = listed.Spelled();
  }
  auto made = axis.Finish();
  if (auto* why = std::get_if<std::string>(&made)) refuse(*why);
  return std::get<lab::TSweepAxis>(std::move(made));
}

// A design given as a DataFrame, read with the design reader's checks of
// its column names and of every value's text as the CSV file would hold it.
lab::TDesign DesignFromTable(py::handle table) {
  const lab::TNaming& names = PythonNaming();
  lab::TDesign design;
  py::list columns = py::list(table.attr("columns"));
  for (const py::handle column : columns) {
    if (auto why = lab::AddDesignColumn(design, py::str(column).cast<std::string>(), names))
      throw py::value_error("design: the columns name " + Printable(*why));
  }
  const long long rows = static_cast<long long>(py::len(table));
  if (rows == 0) throw py::value_error("design: the table has no rows");
  if (rows > lab::kMaxDesignRows)
    throw py::value_error("design: the table has more than " + std::to_string(lab::kMaxDesignRows) + " rows");
  design.Rows.assign(static_cast<std::size_t>(rows), std::vector<int>(design.Parameters.size()));
  for (std::size_t c = 0; c < design.Parameters.size(); ++c) {
    const TParameter& kind = Parameter(design.Parameters[c]);
    const py::list values = table.attr("iloc")[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                                              py::int_(c))]
                                .attr("tolist")();
    for (long long r = 0; r < rows; ++r) {
      const py::handle cell = values[static_cast<std::size_t>(r)];
      // A whole number the parameter takes is its value as it stands;
      // anything else is read as the design file's text would be, which
      // also words the refusal.
      if (kind.Words.empty() && PyLong_Check(cell.ptr()) && !PyBool_Check(cell.ptr())) {
        if (const auto v = WholeValue(kind.Column, cell); v && InRange(kind, *v)) {
          design.Rows[static_cast<std::size_t>(r)][c] = static_cast<int>(*v);
          continue;
        }
      }
      auto value = lab::DesignValue(kind, py::str(cell).cast<std::string>(), names);
      if (auto* why = std::get_if<std::string>(&value)) {
        throw py::value_error("design: row " + std::to_string(r + 1) + ", " + names.SweepName(kind) + ": " +
                              Printable(*why));
      }
      design.Rows[static_cast<std::size_t>(r)][c] = std::get<int>(value);
    }
  }
  return design;
}

// The runs of keep_runs: an int, a range (whose values past the largest
// sweep are not listed: the first of them is refused as outside the sweep)
// or other iterable of ints, at most kMaxListed given one by one.
std::vector<long long> KeptRunsFromPython(py::handle value, std::string& spelled) {
  const char* name = "keep_runs";
  std::vector<long long> runs;
  const auto run = [&](py::handle item) { return WholeValue(name, item).value_or(LLONG_MAX); };
  if (!IsAxis(value)) {
    runs.push_back(run(value));
    spelled = std::to_string(runs.back());
    return runs;
  }
  spelled = Repr(value);
  if (PyRange_Check(value.ptr()) && value.attr("step").cast<py::int_>() > py::int_(0)) {
    if (py::len(value) == 0) return runs;
    const long long from = run(value.attr("start")), to = run(value[py::int_(-1)]), step = run(value.attr("step"));
    for (long long k = from; k <= to; k += step) {
      runs.push_back(k);
      if (k >= lab::TSweepPlan::kMaxRuns || to - k < step) break;
    }
    return runs;
  }
  TListed listed(name);
  for (py::handle item : value) {
    listed.Count();
    runs.push_back(run(item));
    listed.Add(std::to_string(runs.back()));
  }
  spelled = listed.Spelled();
  return runs;
}

// The progress of a sweep: a callable's, or a bar (tqdm's, else a plain
// line) on standard error. The bar and the line only show progress: when
// standard error is closed (sys.stderr is None) or a write to it fails,
// they go nowhere and the sweep goes on. A callable's error stops it.
class TProgressReport {
 public:
  TProgressReport(py::object progress, long long total) : total_(total) {
    if (PyCallable_Check(progress.ptr())) {
      callback_ = progress;
    } else if (progress.cast<bool>() && !Stderr().is_none()) {
      try {
        bar_ = py::module_::import("tqdm.auto").attr("tqdm")("total"_a = total, "unit"_a = "run", "desc"_a = "sweep");
      } catch (const py::error_already_set&) {
        line_ = true;
      }
    }
  }
  void Report(long long done) {
    if (done == done_) return;
    if (!callback_.is_none()) callback_(done, total_);
    Show([&] {
      if (!bar_.is_none()) bar_.attr("update")(done - std::max(done_, 0LL));
      if (line_) {
        const py::object err = Stderr();
        err.attr("write")("\rsweep: " + std::to_string(done) + " of " + std::to_string(total_) + " runs");
        err.attr("flush")();
      }
    });
    done_ = done;
  }
  void Close() {
    Show([&] {
      if (!bar_.is_none()) bar_.attr("close")();
      if (line_ && done_ >= 0) Stderr().attr("write")("\n");
    });
    bar_ = py::none();
    line_ = false;
  }
  // The sweep's messages, shown as its progress is.
  void Say(const std::string& text) {
    Show([&] {
      const py::object err = Stderr();
      if (!err.is_none()) err.attr("write")(text);
    });
  }

 private:
  static py::object Stderr() { return py::module_::import("sys").attr("stderr"); }
  // Shows progress; an error in showing it (but not Ctrl-C, nor any
  // other BaseException) ends the showing, not the sweep.
  template <class F>
  void Show(F show) {
    try {
      show();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      bar_ = py::none();
      line_ = false;
    }
  }

  long long total_;
  long long done_ = -1;
  py::object callback_ = py::none();
  py::object bar_ = py::none();
  bool line_ = false;
};

// An axis as a value that can travel to another process: a range or a
// single value as it is, other iterables as a list (at most kMaxListed).
py::object Portable(const char* name, py::handle value) {
  if (!IsAxis(value) || PyRange_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
  py::list items;
  long long count = 0;
  for (py::handle item : value) {
    CountListed(name, count);
    items.append(item);
  }
  return items;
}

// Shards a Dask cluster's sweep is cut into for each worker: a few, so
// that a worker that finishes early takes another shard. Runs of a shard
// are every n-th run, and with an even n the runs of one shard may share
// a costlier value of the axis that varies fastest; one shard a worker
// would leave the others waiting for the slowest.
constexpr long long kShardsPerWorker = 4;

// The sweep split into shards for the workers of a Dask cluster; the
// shards' rows, joined in run order, are the rows of the same sweep run
// here.
py::object ClusterSweep(py::handle client, py::dict arguments, long long total) {
  const py::dict workers = client.attr("scheduler_info")()["workers"];
  long long threads = 0;
  for (const auto& [address, info] : workers) {
    const long long n = info["nthreads"].cast<long long>();
    threads = threads == 0 ? n : std::min(threads, n);
  }
  const long long shards =
      std::max<long long>(1, std::min<long long>(kShardsPerWorker * static_cast<long long>(py::len(workers)), total));
  if (arguments["jobs"].is_none() && threads > 0) arguments["jobs"] = threads;
  const py::object shard = py::module_::import("torvella").attr("_sweep_shard");
  py::list futures;
  for (long long i = 0; i < shards; ++i) {
    py::dict one(arguments);
    one["shard"] = py::make_tuple(i, shards);
    futures.append(client.attr("submit")(shard, one, "pure"_a = false));
  }
  const py::object parts = client.attr("gather")(futures);
  return py::module_::import("pandas")
      .attr("concat")(parts)
      .attr("sort_values")("run")
      .attr("reset_index")("drop"_a = true);
}

// Who asked, for what a call writes beside its files: this module, with
// the interpreter's version, and the call.
lab::TOrigin PythonOrigin(const std::string& call) {
  lab::TOrigin origin;
  origin.Program = "torvella (Python " + py::module_::import("platform").attr("python_version")().cast<std::string>() + ")";
  origin.Command = call;
  return origin;
}

const char* const kSweepArguments[] = {"seed",   "steps", "runs",  "jobs",    "progress", "record_every",
                                       "design", "keep_runs", "shard", "results", "resume", "client"};

// The keywords of sweep() that hold a run's own settings besides the
// world's parameters, and the range each takes.
struct TRunRule {
  const char* Name;
  long long lab::TRunRequest::*Field;
};
constexpr TRunRule kRunRules[] = {{"average_from", &lab::TRunRequest::AverageFrom},
                                  {"stop_when_frozen", &lab::TRunRequest::StopWhenFrozen}};

// The engine's request for a sweep() call, every value checked as the
// runner checks the same value given as an option, and refused in
// Python's names.
struct TSweepCall {
  lab::TSweepRequest Request;
  std::string ResultsFile;  // empty: the rows come back as values only
  // For a cluster: the arguments of each shard's sweep() on a worker.
  py::dict ClusterArguments;
};

TSweepCall MakeRequest(py::handle seed, py::handle steps, py::handle runs, py::handle jobs, py::handle recordEvery,
                       py::handle design, py::handle keepRuns, py::handle shard, py::handle results, bool resume,
                       const py::dict& given) {
  TSweepCall call;
  lab::TSweepRequest& r = call.Request;
  lab::TRunRequest& each = r.Run;
  each.Origin = PythonOrigin("torvella.sweep");
  auto& record = each.Origin.Arguments;
  const auto note = [&](const char* name, const std::string& value) { record.push_back(std::string(name) + "=" + value); };
  const TParameter& seedParameter = Parameter(EParameter::kSeed);
  if (!seed.is_none()) {
    each.Seed = static_cast<std::uint32_t>(
        WholeInRange("seed", seed, seedParameter.Low, seedParameter.High, Accepts(seedParameter)));
  }
  note("seed", Repr(seed));
  each.Steps = WholeIn("steps", steps, lab::kStepsRange);
  note("steps", std::to_string(each.Steps));
  r.Runs = WholeIn("runs", runs, lab::kRunsRange);
  note("runs", std::to_string(r.Runs));
  if (!jobs.is_none()) {
    r.Jobs = static_cast<int>(WholeIn("jobs", jobs, lab::kJobsRange));
    note("jobs", std::to_string(r.Jobs));
  }
  for (const auto& [key, value] : given) {
    const std::string name = py::str(key);
    bool known = false;
    for (const TRunRule& rule : kRunRules) {
      if (name != rule.Name) continue;
      known = true;
      // A run rule holds for every run; it is no axis.
      if (IsAxis(value)) throw py::value_error(name + ": " + lab::UnknownAxis(name, PythonNaming()));
      each.*rule.Field = WholeIn(rule.Name, value, lab::kStepsRange);
      note(rule.Name, std::to_string(each.*rule.Field));
    }
    if (known) continue;
    const TParameter& p = *FindParameter(name, true);
    if (IsAxis(value)) {
      std::string spelled;
      r.Axes.push_back(AxisFromPython(p, value, spelled));
      note(p.Column, spelled);
    } else {
      SetParameter(p, ParameterFromPython(p, value), each.Setup, each.Controls);
      note(p.Column, Repr(value));
    }
  }
  if (!recordEvery.is_none()) {
    each.RecordEvery = WholeIn("record_every", recordEvery, lab::kSpacingRange);
    r.SeriesToReport = true;
    note("record_every", std::to_string(each.RecordEvery));
  }
  if (!design.is_none()) {
    if (py::isinstance<py::str>(design) || py::hasattr(design, "__fspath__")) {
      r.DesignFile = FsPath("design", design);
      auto read = lab::ReadDesign(r.DesignFile, PythonNaming());
      if (auto* why = std::get_if<std::string>(&read)) throw py::value_error("design: " + Printable(*why));
      r.Design = std::move(std::get<lab::TDesign>(read));
      note("design", Repr(py::str(r.DesignFile)));
    } else if (py::hasattr(design, "columns") && py::hasattr(design, "iloc")) {
      r.Design = DesignFromTable(design);
      note("design", "<DataFrame of " + std::to_string(r.Design.Rows.size()) + " rows>");
    } else {
      throw py::type_error("design must be a pandas DataFrame or the path of a CSV file, not " +
                           std::string(py::str(py::type::handle_of(design).attr("__name__"))));
    }
  }
  if (!keepRuns.is_none()) {
    std::string spelled;
    r.KeepRuns = KeptRunsFromPython(keepRuns, spelled);
    r.KeptToReport = true;
    note("keep_runs", spelled);
  }
  if (!shard.is_none()) {
    if (!py::isinstance<py::tuple>(shard) || py::len(shard) != 2) {
      throw py::type_error("shard must be a tuple (i, n): shard i of n, 0 <= i < n");
    }
    const auto index = WholeValue("shard", shard[py::int_(0)]);
    const auto count = WholeValue("shard", shard[py::int_(1)]);
    if (!index || !count || !lab::TShard::Valid(*index, *count)) {
      throw py::value_error(RefusedValue("shard", Repr(shard), "(i, n), a shard count n of 1 or more and an index i "
                                                               "from 0 to n-1"));
    }
    r.Shard = {*index, *count};
    note("shard", Repr(shard));
  }
  if (!results.is_none()) {
    call.ResultsFile = FsPath("results", results);
    if (call.ResultsFile.empty()) throw py::value_error(RefusedValue("results", "", "a file name"));
    r.ResultsFile = call.ResultsFile;
    note("results", Repr(py::str(call.ResultsFile)));
  }
  r.Resume = resume;
  if (resume) note("resume", "True");
  if (auto why = lab::CheckSweep(r, PythonNaming())) throw py::value_error(*why);
  // The results file must not be the design file it was made from.
  if (auto why = lab::CheckInputPaths(r, PythonNaming())) throw py::value_error(*why);
  return call;
}

// sweep()'s keywords read into the engine's request, each value once:
// for a cluster, into what can travel to its workers.
TSweepCall SweepCall(py::handle seed, py::handle steps, py::handle runs, py::handle jobs, py::handle recordEvery,
                     py::handle design, py::handle keepRuns, py::handle shard, py::handle results, bool resume,
                     py::handle client, const py::kwargs& axes) {
  std::vector<std::string> accepted(std::begin(kSweepArguments), std::end(kSweepArguments));
  for (const TParameter* p : WorldParameters()) accepted.push_back(p->Column);
  for (const TRunRule& rule : kRunRules) accepted.push_back(rule.Name);
  RefuseUnknownKeywords("sweep()", axes, accepted);
  py::dict given;
  for (const auto& [key, value] : axes) {
    given[key] = client.is_none() ? py::reinterpret_borrow<py::object>(value)
                                  : Portable(py::str(key).cast<std::string>().c_str(), value);
  }
  TSweepCall call = MakeRequest(seed, steps, runs, jobs, recordEvery, design, keepRuns, shard, results, resume, given);
  if (!client.is_none()) {
    if (!recordEvery.is_none() || !keepRuns.is_none() || !shard.is_none() || !results.is_none() || resume) {
      throw py::value_error("client: a sweep on a cluster returns its results only; record_every, keep_runs, shard, "
                            "results and resume are for a sweep run here");
    }
    // Each shard is a sweep() of the same arguments on a worker.
    call.ClusterArguments = py::dict("seed"_a = seed, "steps"_a = steps, "runs"_a = runs, "jobs"_a = jobs,
                                     "progress"_a = false, "design"_a = design);
    for (const auto& [key, value] : given) call.ClusterArguments[key] = value;
  }
  return call;
}

// What a sweep run here left: the report that gathered its rows, series
// and kept states as values, how the engine said it ended, and what Python raised
// meanwhile (Ctrl-C, or an error of the progress callable).
struct TLocalRun {
  std::unique_ptr<TSweepReport> Report;
  lab::TOutcome Outcome;
  std::optional<py::error_already_set> Raised;
};

// Runs the sweep here, on a thread of its own, while this one waits with
// the interpreter free, shows the progress and looks for Ctrl-C (only the
// main thread sees it): a KeyboardInterrupt, or whatever else a handler
// raises, stops the sweep after the runs under way, and a second one
// abandons them. A signal that is ignored, or a handler that raises
// nothing, changes nothing: the sweep runs to its end.
TLocalRun RunHere(const TSweepCall& call, const lab::TSweepPlan& plan, long long total, const py::object& progress) {
  if (!PyCallable_Check(progress.ptr()) && !PyBool_Check(progress.ptr())) {
    throw py::type_error("progress must be True, False or a callable (done, total)");
  }
  const bool show = progress.is(py::bool_(true));
  // Without a results file the rows come through the report, as values.
  TDiscard nowhere;
  std::ostream rows(&nowhere);
  TLocalRun run;
  run.Report = std::make_unique<TSweepReport>(plan.RunCount(), plan.Id());
  TSweepReport& messages = *run.Report;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  TProgressReport report(progress, total);
  std::thread runner;
  {
    const py::gil_scoped_release nogil;
    runner = std::thread([&] {
      try {
        run.Outcome = lab::RunSweep(call.Request, messages, call.ResultsFile.empty() ? &rows : nullptr);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard guard(lock);
      done = true;
      ended.notify_all();
    });
  }
  for (;;) {
    bool over = false;
    {
      const py::gil_scoped_release nogil;
      std::unique_lock guard(lock);
      over = ended.wait_for(guard, kWatchEvery, [&] { return done; });
    }
    try {
      report.Report(messages.Finished.load());
      if (!over && PyErr_CheckSignals() != 0) throw py::error_already_set();
    } catch (py::error_already_set& e) {
      if (!run.Raised) run.Raised.emplace(std::move(e));
      messages.Stop.fetch_add(1);
    }
    if (over) break;
  }
  {
    const py::gil_scoped_release nogil;
    runner.join();
  }
  report.Close();
  if (show && !messages.Text().empty()) report.Say(messages.Text());
  if (failure) std::rethrow_exception(failure);
  return run;
}

// The results table as the report kept its rows (never read back from the
// results file, which may be a pipe or a device), the record in attrs.
py::object ResultsWithRecord(const TSweepReport& report, const py::object& provenance) {
  py::object table = ResultsFrame(report.Rows());
  table.attr("attrs").attr("update")(provenance);
  return table;
}

// Raises what ended a sweep that did not finish: what Python raised, with
// the rows finished as its `partial` when the sweep stopped for it, or the
// engine's failure as the exception of its kind, in Python's names.
void RaiseUnfinished(TLocalRun& run, const py::object& provenance) {
  const TSweepReport& messages = *run.Report;
  if (run.Raised && (run.Outcome.Done() || run.Outcome.Kind == lab::EOutcome::kStopped)) {
    // Stopped, or ended just as it was asked to stop.
    const py::object partial = ResultsWithRecord(messages, provenance);
    try {
      run.Raised->value().attr("partial") = partial;
    } catch (const py::error_already_set&) {
      // An exception that takes no attributes goes on without the rows.
    }
    throw *run.Raised;
  }
  if (run.Raised) throw *run.Raised;
  if (run.Outcome.Done()) return;
  const std::string why = messages.LastProblem();
  switch (messages.Failure.value_or(lab::EFailure::kRun)) {
    case lab::EFailure::kOutOfMemory:
      PyErr_SetString(PyExc_MemoryError, why.c_str());
      throw py::error_already_set();
    case lab::EFailure::kResumeRefused:
      throw py::value_error(why);
    case lab::EFailure::kFile:
    case lab::EFailure::kRun:
      break;
  }
  throw std::runtime_error(why);
}

// What sweep() returns for a finished sweep: the results table, then the
// series and the kept end states where they were asked for.
py::object SweepFrames(const TSweepReport& report, const lab::TSweepRequest& request, const py::object& provenance) {
  py::object result = ResultsWithRecord(report, provenance);
  if (!request.SeriesToReport && !request.KeptToReport) return result;
  py::list parts;
  parts.append(result);
  if (request.SeriesToReport) parts.append(SeriesFrame(report.SeriesRows()));
  if (request.KeptToReport) parts.append(KeptStates(report.KeptStates()));
  return py::tuple(parts);
}

py::object Sweep(py::handle seed, py::handle steps, py::handle runs, py::handle jobs, py::object progress,
                 py::handle recordEvery, py::handle design, py::handle keepRuns, py::handle shard, py::handle results,
                 bool resume, py::handle client, const py::kwargs& axes) {
  const TSweepCall call =
      SweepCall(seed, steps, runs, jobs, recordEvery, design, keepRuns, shard, results, resume, client, axes);
  const lab::TSweepPlan plan = lab::MakePlan(call.Request);
  const long long total = plan.ShardRunCount(call.Request.Shard);
  const py::object provenance =
      DocumentObject(lab::ProvenanceDocument({call.Request.Run.Origin, &plan, &call.Request.Run, &call.Request, {}}));
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  if (!client.is_none()) {
    py::object table = ClusterSweep(client, call.ClusterArguments, total);
    table.attr("attrs").attr("update")(provenance);
    return table;
  }
  TLocalRun run = RunHere(call, plan, total, progress);
  RaiseUnfinished(run, provenance);
  return SweepFrames(*run.Report, call.Request, provenance);
}

py::object Merge(const py::args& files, py::handle out) {
  if (files.empty()) throw py::type_error("merge() needs the results files of the shards");
  std::vector<std::string> inputs, command;
  for (const py::handle f : files) {
    inputs.push_back(FsPath("files", f));
    command.push_back(Repr(py::str(inputs.back())));
  }
  std::string outFile;
  if (!out.is_none()) {
    outFile = FsPath("out", out);
    if (outFile.empty()) throw py::value_error(RefusedValue("out", outFile, "a file name"));
    command.push_back("out=" + Repr(py::str(outFile)));
  }
  lab::TOrigin origin = PythonOrigin("torvella.merge");
  origin.Arguments = command;
  std::optional<std::string> refused;
  std::string merged;
  std::vector<std::vector<lab::TResultValue>> rows;
  {
    const py::gil_scoped_release nogil;
    std::vector<lab::TResultsText> texts;
    for (const auto& path : inputs) {
      std::string text;
      if ((refused = lab::ReadResultsText(path, text))) break;
      texts.push_back({path, std::move(text)});
    }
    if (!refused) refused = lab::MergeResults(texts, merged, &rows);
    if (!refused && !outFile.empty()) refused = lab::WriteMerged(outFile, merged, origin, inputs);
  }
  if (refused) throw py::value_error(Printable(*refused));
  return ResultsFrame(rows);
}

}  // namespace

void DefineSweep(py::module_& m) {
  // Which parameters can be swept and which hold for every run, from the
  // parameters' table.
  std::string swept, fixed;
  for (const torvella::TParameter* p : WorldParameters())
    (p->Sweepable ? swept : fixed) += ((p->Sweepable ? swept : fixed).empty() ? "" : ", ") + std::string(p->Column);
  const std::string doc = R"(sweep(seed, steps, runs=1, jobs=None, *, progress=True, record_every=None, design=None, keep_runs=None, shard=None, results=None, resume=False, client=None, average_from=0, stop_when_frozen=0, **parameters)
--

Runs a sweep as ``torvella-sim --sweep ...`` does.

Parameters
----------
seed : int
    Run k is seeded with seed + k (mod 2**32).
steps : int
    Steps of every run.
runs : int, default 1
    Repetitions of every combination.
jobs : int or None
    Worlds run at once; None: one per core. The interpreter stays free.
progress : bool or callable, default True
    True shows a bar (tqdm where installed, else a plain line on standard
    error) and the runner's summary; a callable gets (done, total).
record_every : int or None
    Record every run's measures every K steps (the first and last step
    always) and return them as a second table.
design : pandas.DataFrame, str or path, optional
    A design table (a column per swept parameter, a row per combination),
    as the runner's --design; row k is seeded with seed + k.
keep_runs : iterable of int, optional
    Runs whose end state (picture, chemical, agents) is returned.
shard : (int, int), optional
    (i, n): only the runs whose index modulo n is i; see merge().
results : str or path, optional
    Also write the runner's results file and its .meta.json there.
resume : bool, default False
    Run only the runs missing from `results` (or its .partial file); with
    record_every or keep_runs the runs done before run again too, for
    their series and end states.
client : dask.distributed.Client, optional
    Run the sweep as shards (four per worker) on the cluster and join the
    shards' rows: the same table as the sweep run here. Results only (no
    record_every, keep_runs, shard, results or resume); jobs defaults to
    the workers' threads.
average_from, stop_when_frozen : int, default 0
    The runner's --average-from and --stop-when-frozen.
**parameters
    )" + swept + R"( given as a list, range, numpy array or other
    iterable are swept over (the last given varying fastest); a single
    value (and )" + fixed + R"() holds for every run.

Returns
-------
pandas.DataFrame or tuple
    The runner's results table, its .meta.json in ``attrs``; with
    record_every, then the series (run, step, marked, trails,
    largest_trail, agents_on_trails, total_chemical); with keep_runs, then
    {run: {"picture", "chemical", "agents"}}.

Raises
------
KeyboardInterrupt
    Ctrl-C: the runs under way finish first (a second Ctrl-C abandons
    them); the exception's ``partial`` holds the rows finished.
TypeError
    An argument of a wrong type, or an unknown keyword.
ValueError
    A bad value, with the runner's message in Python names.)";
  m.def("sweep", &Sweep, doc.c_str(), "seed"_a, "steps"_a, "runs"_a = 1, "jobs"_a = py::none(), py::kw_only(),
        "progress"_a = true, "record_every"_a = py::none(), "design"_a = py::none(), "keep_runs"_a = py::none(),
        "shard"_a = py::none(), "results"_a = py::none(), "resume"_a = false, "client"_a = py::none());
  // A function of Python's, which a Dask client can send to its workers by
  // name (a function of pybind11's it cannot pickle).
  py::exec("def _sweep_shard(arguments):\n    return sweep(**arguments)\n", m.attr("__dict__"));
  m.def("merge", &Merge, "out"_a = py::none(), R"(merge(*files, out=None)
--

Joins the results files of the shards of one sweep, ordered by run, as
``torvella-sim merge`` does.

Parameters
----------
*files : str or path
    The shards' results files.
out : str or path, optional
    Also write the joined file there (with its .meta.json).

Returns
-------
pandas.DataFrame
    The joined table.

Raises
------
ValueError
    Files of different sweeps, or not every run exactly once.)");
}

}  // namespace torvella::python
