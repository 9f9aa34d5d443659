#include "sweep_binding.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "lab/merge.h"
#include "lab/provenance.h"
#include "lab/results.h"
#include "lab/sweep.h"
#include "lab/sweep_plan.h"
#include "sim/merge_command.h"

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
// for the bar, and the stop requests that Ctrl-C in the interpreter made.
class TSweepReport : public lab::TReport {
 public:
  std::atomic<int> Stop{0};
  std::atomic<long long> Finished{0};
  std::string Text() const {
    const std::lock_guard guard(lock_);
    return text_;
  }

  // What ended the sweep, when a failure did; read once the sweep's thread
  // has ended.
  std::optional<lab::EFailure> Failure;

  void Progress(long long done) override { Finished.store(done); }
  void Failed(lab::EFailure kind) override { Failure = kind; }
  void Row(const lab::TRunParams& run, const lab::TRunMeasures& measures) override {
    const std::lock_guard guard(lock_);
    rows_.emplace_back(run, measures);
  }
  // The runs finished so far, as values, in the order they finished.
  std::vector<std::pair<lab::TRunParams, lab::TRunMeasures>> Rows() const {
    const std::lock_guard guard(lock_);
    return rows_;
  }
  void Problem(std::string_view line) override { Add("torvella-sim: " + Printable(line)); }
  void Line(std::string_view line) override { Add(Printable(line)); }
  int StopRequests() const override { return Stop.load(); }
  int StopSignal() const override { return SIGINT; }
  std::string StopName() const override { return "SIGINT"; }

 private:
  void Add(const std::string& line) {
    const std::lock_guard guard(lock_);
    text_ += line + '\n';
  }
  mutable std::mutex lock_;
  std::string text_;
  std::vector<std::pair<lab::TRunParams, lab::TRunMeasures>> rows_;
};

// Where the results text goes when the rows come as values: nowhere.
class TDiscard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The rows as the results table, in run order: a column per results
// column, int64 for whole numbers, float64 for decimals and str for the
// words and the sweep id, the types pandas gives the results file.
py::object RowsTable(std::vector<std::pair<lab::TRunParams, lab::TRunMeasures>> rows, long long totalRuns,
                     const std::string& sweepId) {
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.Run < b.first.Run; });
  std::vector<std::vector<lab::TResultValue>> values;
  values.reserve(rows.size());
  for (const auto& [run, measures] : rows) values.push_back(lab::ResultValues(run, totalRuns, sweepId, measures));
  const auto n = static_cast<py::ssize_t>(values.size());
  const py::module_ np = py::module_::import("numpy");
  py::dict table;
  const auto& columns = lab::ResultColumns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    switch (columns[c].Kind) {
      case lab::TColumnKind::kCount:
      case lab::TColumnKind::kInteger: {
        py::array_t<std::int64_t> column(n);
        for (py::ssize_t r = 0; r < n; ++r) column.mutable_data()[r] = std::get<long long>(values[r][c]);
        table[columns[c].Name] = column;
        break;
      }
      case lab::TColumnKind::kDecimal: {
        py::array_t<double> column(n);
        for (py::ssize_t r = 0; r < n; ++r) column.mutable_data()[r] = std::get<double>(values[r][c]);
        table[columns[c].Name] = column;
        break;
      }
      case lab::TColumnKind::kWord:
      case lab::TColumnKind::kId: {
        py::list column;
        for (py::ssize_t r = 0; r < n; ++r) column.append(py::str(std::get<std::string>(values[r][c])));
        table[columns[c].Name] = np.attr("array")(column, "dtype"_a = "object");
        break;
      }
    }
  }
  return py::module_::import("pandas").attr("DataFrame")(table);
}

// The last line of the runner's messages without its name.
std::string LastMessage(const std::string& text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  line = line.substr(line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1);
  const std::string name = "torvella-sim: ";
  return line.rfind(name, 0) == 0 ? line.substr(name.size()) : line;
}

// A keyword of sweep() that becomes a runner option, and whether it takes
// a word (a str) rather than a whole number.
struct TKeyword {
  std::string Python;
  std::string Option;
  bool Word;
};

// The keywords of sweep() that are given per run: the world's parameters
// (from their table), then how the runs measure and when they stop.
const std::vector<TKeyword>& RunKeywords() {
  static const std::vector<TKeyword> keywords = [] {
    std::vector<TKeyword> k;
    for (const torvella::TParameter* p : WorldParameters())
      k.push_back({p->Column, "--" + std::string(p->Option), !p->Words.empty()});
    k.push_back({"average_from", "--average-from", false});
    k.push_back({"stop_when_frozen", "--stop-when-frozen", false});
    return k;
  }();
  return keywords;
}

// A list, array, range or other iterable (but not a str, nor a numpy
// scalar or 0-d array) is an axis; anything else one value.
bool IsAxis(py::handle value) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || !py::hasattr(value, "__iter__")) return false;
  if (py::hasattr(value, "ndim") && value.attr("ndim").cast<long long>() == 0) return false;
  return true;
}

// The runner's comma list for the values of an axis (or --keep-runs): a
// range with a positive step as one FROM:TO:STEP item, whatever its
// length; other values one by one, at most kMaxListed of them.
std::string ListText(const char* name, py::handle value, bool word) {
  if (PyRange_Check(value.ptr())) {
    const py::object step = value.attr("step");
    if (PyObject_IsTrue(value.ptr()) == 0) return "";
    if (step.cast<py::int_>() > py::int_(0)) {
      return WholeText(name, value.attr("start")) + ":" + WholeText(name, value[py::int_(-1)]) + ":" +
             WholeText(name, step);
    }
  }
  std::string values;
  long long count = 0;
  for (py::handle item : value) {
    CountListed(name, count);
    const std::string v = word ? WordText(name, item) : WholeText(name, item);
    // One item is one value: a comma inside it would smuggle in more.
    if (v.find(',') != std::string::npos) {
      throw py::value_error(std::string(name) + ": '" + v + "' is not one value; give each value as an item");
    }
    values += (values.empty() ? "" : ",") + v;
  }
  return values;
}

// A range as the runner's messages quote it ('0:99:1') and as Python
// writes it (range(0, 100)), so that a refusal shows what was given.
using TSpellings = std::vector<std::pair<std::string, std::string>>;

// One keyword argument of sweep(): an axis, or a value for every run.
void AddParameter(const TKeyword& p, py::handle value, std::vector<std::string>& args, TSpellings& spellings) {
  const char* name = p.Python.c_str();
  if (!IsAxis(value)) {
    args.insert(args.end(), {p.Option, p.Word ? WordText(name, value) : WholeText(name, value)});
    return;
  }
  const std::string list = ListText(name, value, p.Word);
  if (PyRange_Check(value.ptr())) spellings.emplace_back("'" + list + "'", py::repr(value).cast<std::string>());
  args.insert(args.end(), {"--sweep", p.Option.substr(2) + "=" + list});
}

// A directory of the system's for the files the runner writes on the way
// (series, kept runs, a design given as a table); removed afterwards.
class TScratch {
 public:
  std::string Path() {
    if (dir_.is_none()) dir_ = py::module_::import("tempfile").attr("TemporaryDirectory")("prefix"_a = "torvella-");
    return dir_.attr("name").cast<std::string>();
  }
  std::string Join(const std::string& name) { return Path() + "/" + name; }
  ~TScratch() {
    if (dir_.is_none()) return;
    try {
      dir_.attr("cleanup")();
    } catch (const py::error_already_set&) {
      // Left for the system to clear; the sweep's result stands.
    }
  }

 private:
  py::object dir_ = py::none();
};

py::object ReadCsv(py::handle source) { return py::module_::import("pandas").attr("read_csv")(source); }
py::object ReadCsvText(const std::string& text) {
  return ReadCsv(py::module_::import("io").attr("StringIO")(text));
}

// Every run's series from DIR/run-000000.csv, ... as one table with the
// run first.
py::object ReadSeries(const std::string& dir) {
  const py::module_ os = py::module_::import("os");
  py::list names = py::module_::import("builtins").attr("sorted")(os.attr("listdir")(dir));
  py::list tables;
  for (const py::handle name : names) {
    const std::string file = name.cast<std::string>();
    if (file.rfind("run-", 0) != 0 || file.size() < 8 || file.substr(file.size() - 4) != ".csv") continue;
    py::object t = ReadCsv(py::str(dir + "/" + file));
    t.attr("insert")(0, "run", std::stoll(file.substr(4, file.size() - 8)));
    tables.append(t);
  }
  const py::module_ pandas = py::module_::import("pandas");
  if (tables.empty()) {
    py::list columns;
    columns.append("run");
    for (const char* c : {"step", "marked", "trails", "largest_trail", "agents_on_trails", "total_chemical"})
      columns.append(c);
    return pandas.attr("DataFrame")("columns"_a = columns, "dtype"_a = "int64");
  }
  return pandas.attr("concat")(tables, "ignore_index"_a = true);
}

// The kept end states: {run: {"picture", "chemical", "agents"}}.
py::dict ReadKept(const std::string& dir, const std::vector<long long>& runs) {
  const py::module_ np = py::module_::import("numpy");
  py::object image = py::none();
  try {
    image = py::module_::import("PIL.Image");
  } catch (const py::error_already_set&) {
    // Without Pillow the picture stays the PNG file's bytes.
  }
  py::dict kept;
  for (const long long run : runs) {
    char name[32];
    std::snprintf(name, sizeof name, "run-%06lld", run);
    const std::string base = dir + "/" + name;
    py::object picture;
    if (image.is_none()) {
      picture = py::module_::import("pathlib").attr("Path")(base + ".png").attr("read_bytes")();
    } else {
      py::object png = image.attr("open")(base + ".png");
      picture = np.attr("asarray")(png.attr("convert")("RGB"));
      png.attr("close")();
    }
    kept[py::int_(run)] = py::dict(
        "picture"_a = picture,
        "chemical"_a = np.attr("loadtxt")(base + "-chemical.csv", "delimiter"_a = ",", "dtype"_a = "int32", "ndmin"_a = 2),
        "agents"_a = ReadCsv(py::str(base + "-agents.csv")));
  }
  return kept;
}

// Shows or reports the runs done: a callable gets (done, total); True
// shows a bar (tqdm where installed, else a plain line on standard error).
class TProgressReport {
 public:
  TProgressReport(py::object progress, long long total) : total_(total) {
    if (PyCallable_Check(progress.ptr())) {
      callback_ = progress;
    } else if (progress.cast<bool>()) {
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
    if (!bar_.is_none()) bar_.attr("update")(done - std::max(done_, 0LL));
    if (line_) {
      const py::object err = py::module_::import("sys").attr("stderr");
      err.attr("write")("\rsweep: " + std::to_string(done) + " of " + std::to_string(total_) + " runs");
      err.attr("flush")();
    }
    done_ = done;
  }
  void Close() {
    if (!bar_.is_none()) bar_.attr("close")();
    if (line_ && done_ >= 0) py::module_::import("sys").attr("stderr").attr("write")("\n");
    bar_ = py::none();
    line_ = false;
  }

 private:
  long long total_;
  long long done_ = -1;
  py::object callback_ = py::none();
  py::object bar_ = py::none();
  bool line_ = false;
};

const char* const kSweepArguments[] = {"seed",   "steps", "runs",  "jobs",    "progress", "record_every",
                                       "design", "keep_runs", "shard", "results", "resume", "client"};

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

// The sweep split into one shard per worker of a Dask cluster; the shards'
// rows, joined in run order, are the rows of the same sweep run here.
py::object ClusterSweep(py::handle client, py::dict arguments, long long total) {
  const py::dict workers = client.attr("scheduler_info")()["workers"];
  long long threads = 0;
  for (const auto& [address, info] : workers) {
    const long long n = info["nthreads"].cast<long long>();
    threads = threads == 0 ? n : std::min(threads, n);
  }
  const long long shards = std::max<long long>(1, std::min<long long>(static_cast<long long>(py::len(workers)), total));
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

py::object Sweep(py::handle seed, py::handle steps, py::handle runs, py::handle jobs, py::object progress,
                 py::handle recordEvery, py::handle design, py::handle keepRuns, py::handle shard, py::handle results,
                 bool resume, py::handle client, const py::kwargs& axes) {
  TScratch scratch;
  std::vector<std::string> args;
  if (!seed.is_none()) args.insert(args.end(), {"--seed", WholeText("seed", seed)});
  args.insert(args.end(), {"--steps", WholeText("steps", steps), "--runs", WholeText("runs", runs)});
  if (!jobs.is_none()) args.insert(args.end(), {"--jobs", WholeText("jobs", jobs)});
  std::vector<std::string> accepted(std::begin(kSweepArguments), std::end(kSweepArguments));
  for (const TKeyword& k : RunKeywords()) accepted.push_back(k.Python);
  RefuseUnknownKeywords("sweep()", axes, accepted);
  TSpellings spellings;
  // For a cluster each value is read once, here, into what can travel.
  py::dict given;
  for (const auto& [key, value] : axes) {
    given[key] = client.is_none() ? py::reinterpret_borrow<py::object>(value)
                                  : Portable(py::str(key).cast<std::string>().c_str(), value);
  }
  for (const auto& [key, value] : given) {
    const std::string name = py::str(key);
    for (const TKeyword& k : RunKeywords())
      if (name == k.Python) AddParameter(k, value, args, spellings);
  }
  std::string seriesDir, keepDir;
  if (!recordEvery.is_none()) {
    seriesDir = scratch.Join("series");
    args.insert(args.end(), {"--record-every", WholeText("record_every", recordEvery), "--series-dir", seriesDir});
  }
  if (!design.is_none()) {
    std::string path;
    if (py::isinstance<py::str>(design) || py::hasattr(design, "__fspath__")) {
      path = py::module_::import("os").attr("fspath")(design).cast<std::string>();
    } else if (py::hasattr(design, "to_csv")) {
      path = scratch.Join("design.csv");
      design.attr("to_csv")(path, "index"_a = false);
    } else {
      throw py::type_error("design must be a pandas DataFrame or the path of a CSV file, not " +
                           std::string(py::str(py::type::handle_of(design).attr("__name__"))));
    }
    args.insert(args.end(), {"--design", path});
  }
  if (!keepRuns.is_none()) {
    keepDir = scratch.Join("kept");
    const std::string list = IsAxis(keepRuns) ? ListText("keep_runs", keepRuns, false) : WholeText("keep_runs", keepRuns);
    args.insert(args.end(), {"--keep-runs", list, "--keep-dir", keepDir});
  }
  if (!shard.is_none()) {
    if (!py::isinstance<py::tuple>(shard) || py::len(shard) != 2) {
      throw py::type_error("shard must be a tuple (i, n): shard i of n, 0 <= i < n");
    }
    args.insert(args.end(), {"--shard", WholeText("shard", shard[py::int_(0)]) + "/" + WholeText("shard", shard[py::int_(1)])});
  }
  std::string resultsFile;
  if (!results.is_none()) {
    resultsFile = py::module_::import("os").attr("fspath")(results).cast<std::string>();
    args.insert(args.end(), {"--results", resultsFile});
  }
  if (resume) args.push_back("--resume");
  if (resume && resultsFile.empty()) throw py::value_error("resume=True needs results=FILE, the file to resume");
  const sim::TRunOptions options = [&] {
    try {
      return ParseOrRaise(args);
    } catch (const py::value_error& refused) {
      std::string message = refused.what();
      for (const auto& [runner, python] : spellings) {
        if (const auto at = message.find(runner); at != std::string::npos) message.replace(at, runner.size(), python);
      }
      throw py::value_error(message);
    }
  }();
  const lab::TSweepPlan plan = lab::MakePlan(options);
  const long long total = plan.ShardRunCount(options.Shard);
  const py::object provenance =
      py::module_::import("json").attr("loads")(lab::ProvenanceJson({args, &plan, &options, {}}));
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  if (!client.is_none()) {
    if (!recordEvery.is_none() || !keepRuns.is_none() || !shard.is_none() || !results.is_none() || resume) {
      throw py::value_error("client: a sweep on a cluster returns its results only; record_every, keep_runs, shard, "
                            "results and resume are for a sweep run here");
    }
    py::dict arguments("seed"_a = seed, "steps"_a = steps, "runs"_a = runs, "jobs"_a = jobs, "progress"_a = false,
                       "design"_a = design);
    for (const auto& [key, value] : given) arguments[key] = value;
    py::object table = ClusterSweep(client, arguments, total);
    table.attr("attrs").attr("update")(provenance);
    return table;
  }

  // The sweep runs on a thread of its own while this one waits with the
  // interpreter free and looks for Ctrl-C (only the main thread sees it):
  // a KeyboardInterrupt, or whatever else a handler raises, stops the
  // sweep after the runs under way, and a second one abandons them. A
  // signal that is ignored, or a handler that raises nothing, changes
  // nothing: the sweep runs to its end.
  if (!PyCallable_Check(progress.ptr()) && !PyBool_Check(progress.ptr())) {
    throw py::type_error("progress must be True, False or a callable (done, total)");
  }
  const bool show = progress.is(py::bool_(true));
  // Without a results file the rows come through the report, as values.
  TDiscard nowhere;
  std::ostream rows(&nowhere);
  TSweepReport messages;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  int status = 0;
  std::exception_ptr failure;
  std::optional<py::error_already_set> raised;
  TProgressReport report(progress, total);
  std::thread runner;
  {
    const py::gil_scoped_release nogil;
    runner = std::thread([&] {
      try {
        status = lab::RunSweep(options, messages, resultsFile.empty() ? &rows : nullptr);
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
      if (!raised) raised.emplace(std::move(e));
      messages.Stop.fetch_add(1);
    }
    if (over) break;
  }
  {
    const py::gil_scoped_release nogil;
    runner.join();
  }
  report.Close();
  if (show && !messages.Text().empty()) {
    const py::object stderr_ = py::module_::import("sys").attr("stderr");
    if (!stderr_.is_none()) stderr_.attr("write")(messages.Text());
  }
  if (failure) std::rethrow_exception(failure);

  const auto exists = [](const std::string& file) {
    return py::module_::import("os").attr("path").attr("exists")(file).cast<bool>();
  };
  // The rows: from the stream, or from the results file (its .partial
  // first after a stop).
  const auto table = [&](bool stopped) -> py::object {
    if (resultsFile.empty()) return RowsTable(messages.Rows(), plan.RunCount(), plan.Id());
    for (const std::string& file : stopped ? std::vector{resultsFile + ".partial"} : std::vector{resultsFile}) {
      if (exists(file)) return ReadCsv(py::str(file));
    }
    return ReadCsvText(lab::ResultsHeader() + "\n");
  };
  if (raised && (status == 0 || status > 128)) {
    // Stopped, or ended just as it was asked to stop: the exception
    // carries the rows finished, as `partial`.
    py::object partial = table(status > 128);
    partial.attr("attrs").attr("update")(provenance);
    try {
      raised->value().attr("partial") = partial;
    } catch (const py::error_already_set&) {
      // An exception that takes no attributes goes on without the rows.
    }
    throw *raised;
  }
  if (raised) throw *raised;
  if (status != 0) {
    // The exception by the kind of failure, the message as the runner says it.
    const std::string why = PythonMessage(LastMessage(messages.Text()));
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
  py::object result = table(false);
  result.attr("attrs").attr("update")(provenance);
  if (seriesDir.empty() && keepDir.empty()) return result;
  py::list parts;
  parts.append(result);
  if (!seriesDir.empty()) parts.append(ReadSeries(seriesDir));
  if (!keepDir.empty()) {
    std::vector<long long> kept;
    for (const long long k : options.KeepRuns)
      if (k % options.Shard.Count == options.Shard.Index) kept.push_back(k);
    parts.append(ReadKept(keepDir, kept));
  }
  return py::tuple(parts);
}

py::object Merge(const py::args& files, py::handle out) {
  std::vector<std::string> args;
  std::string outFile;
  if (!out.is_none()) {
    outFile = py::module_::import("os").attr("fspath")(out).cast<std::string>();
    args.insert(args.end(), {"--out", outFile});
  }
  if (files.empty()) throw py::type_error("merge() needs the results files of the shards");
  for (const py::handle f : files) args.push_back(py::module_::import("os").attr("fspath")(f).cast<std::string>());
  std::ostringstream merged, messages;
  int status = 0;
  {
    const py::gil_scoped_release nogil;
    status = sim::RunMerge(args, merged, messages);
  }
  if (status != 0) throw py::value_error(PythonMessage(LastMessage(messages.str()), {{"--out", "out"}}));
  return outFile.empty() ? ReadCsvText(merged.str()) : ReadCsv(py::str(outFile));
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
    Run only the runs missing from `results` (or its .partial file).
client : dask.distributed.Client, optional
    Run the sweep as one shard per worker of the cluster and join the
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
TypeError, ValueError
    A bad argument, with the runner's message in Python names.)";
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
