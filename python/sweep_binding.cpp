#include "sweep_binding.h"

#include <csignal>
#include <mutex>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "arguments.h"
#include "sim/sweep.h"
#include "sim/sweep_plan.h"

namespace torvella::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The runner's messages: kept for an exception and, when progress is
// shown, also written at once to Python's standard error, which a notebook
// shows (the bar itself, drawn only on a terminal, goes to the terminal).
// Only the thread that runs the sweep writes them.
class TMessages : public std::streambuf {
 public:
  explicit TMessages(bool show) : show_(show) {}
  std::string Text() const { return text_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<std::size_t>(n));
    if (show_) {
      const py::gil_scoped_acquire gil;
      try {
        const py::object err = py::module_::import("sys").attr("stderr");
        if (!err.is_none()) {
          err.attr("write")(std::string(s, static_cast<std::size_t>(n)));
          err.attr("flush")();
        }
      } catch (const py::error_already_set&) {
        // A broken standard error loses the message, not the sweep.
      }
    }
    return n;
  }

 private:
  bool show_;
  std::string text_;
};

// The last line of the runner's messages without its name.
std::string LastMessage(const std::string& text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  line = line.substr(line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1);
  const std::string name = "torvella-sim: ";
  return line.rfind(name, 0) == 0 ? line.substr(name.size()) : line;
}

// What a sweep takes beyond a world's parameters: how its runs measure and
// when they stop. Single values only.
constexpr TParameter kRunParameters[] = {
    {"average_from", "--average-from", false},
    {"stop_when_frozen", "--stop-when-frozen", false},
};

// The runner takes Ctrl-C and SIGTERM over while it sweeps, and only one
// sweep at a time may.
std::mutex gOneSweep;

// One keyword argument of sweep(): a list (or any iterable but a str) is
// an axis, a single value sets the parameter for every run.
void AddParameter(const TParameter& p, py::handle value, std::vector<std::string>& args) {
  const auto text = [&](py::handle v) { return p.Word ? WordText(p.Python, v) : WholeText(p.Python, v); };
  const std::string axis = std::string(p.Option).substr(2);
  if (py::isinstance<py::str>(value) || PyIndex_Check(value.ptr()) || PyBool_Check(value.ptr()) ||
      !py::hasattr(value, "__iter__")) {
    args.insert(args.end(), {p.Option, text(value)});
    return;
  }
  std::string values;
  for (py::handle item : value) {
    const std::string v = text(item);
    // One item is one value: a comma inside it would smuggle in more.
    if (v.find(',') != std::string::npos) {
      throw py::value_error(std::string(p.Python) + ": '" + v + "' is not one value; give each value as an item");
    }
    values += (values.empty() ? "" : ",") + v;
  }
  args.insert(args.end(), {"--sweep", axis + "=" + values});
}

py::object Sweep(py::handle seed, py::handle steps, py::handle runs, py::handle jobs, bool progress,
                 const py::kwargs& axes) {
  std::vector<std::string> args;
  if (!seed.is_none()) args.insert(args.end(), {"--seed", WholeText("seed", seed)});
  args.insert(args.end(), {"--steps", WholeText("steps", steps), "--runs", WholeText("runs", runs)});
  if (!jobs.is_none()) args.insert(args.end(), {"--jobs", WholeText("jobs", jobs)});
  for (const auto& [key, value] : axes) {
    const std::string name = py::str(key);
    const TParameter* parameter = nullptr;
    std::string names;
    for (const std::span<const TParameter> table :
         {std::span<const TParameter>(kWorldParameters), std::span<const TParameter>(kRunParameters)}) {
      for (const TParameter& p : table) {
        if (name == p.Python) parameter = &p;
        names += std::string(names.empty() ? "" : ", ") + p.Python;
      }
    }
    if (!parameter) {
      throw py::type_error("sweep() got an unexpected keyword argument '" + name + "'; it takes " + names);
    }
    AddParameter(*parameter, value, args);
  }
  const sim::TRunOptions options = ParseOrRaise(args);
  // A Ctrl-C that came before the runner takes the signal over.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();

  std::ostringstream rows;
  TMessages messages(progress);
  std::ostream err(&messages);
  int status = 0;
  {
    const py::gil_scoped_release nogil;
    const std::lock_guard one(gOneSweep);
    status = sim::RunSweep(options, err, {&rows, progress});
  }
  if (status > 128) {
    // Stopped by a signal at a clean point: pass the signal on to whoever
    // handled it before (Python turns Ctrl-C into KeyboardInterrupt); if
    // that does not raise, the complete rows are the result.
    std::raise(status - 128);
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  } else if (status != 0) {
    // A world too large for memory stops the sweep cleanly; the runner
    // says so first.
    const std::string why = LastMessage(messages.Text());
    if (why.rfind("out of memory", 0) == 0) {
      PyErr_SetString(PyExc_MemoryError, why.c_str());
      throw py::error_already_set();
    }
    throw std::runtime_error(why);
  }
  const py::object table = py::module_::import("io").attr("StringIO")(rows.str());
  return py::module_::import("pandas").attr("read_csv")(table);
}

}  // namespace

void DefineSweep(py::module_& m) {
  m.def("sweep", &Sweep, "seed"_a, "steps"_a, "runs"_a = 1, "jobs"_a = py::none(), "progress"_a = true,
        R"(Runs a sweep as `torvella-sim --sweep ...` does and returns its results as a pandas DataFrame.

sweep(seed, steps, runs=1, jobs=None, progress=True, **parameters)

Each parameter (threshold, wiggle, agents, cell_size, selection, centres)
given as a list, range or array is swept over its values, in the order the
parameters are given, the last varying fastest; given as a single value
(and width, height) it holds for every run. average_from and
stop_when_frozen are the runner's --average-from and --stop-when-frozen. Every combination runs `runs`
times; run k is seeded with seed + k.

The worlds run on `jobs` threads (default: one per core) with the
interpreter free meanwhile. The table has the rows and columns of the
runner's results file for the same sweep: the same values, wall seconds
aside. With progress, the runner's progress bar and summary go to standard
error. Ctrl-C lets the runs under way finish and raises KeyboardInterrupt.

Example: sweep(1, 2000, runs=3, threshold=range(0, 181, 45),
               selection=["roulette", "hill"]))");
}

}  // namespace torvella::python
