#include "arguments.h"

#include <cctype>
#include <functional>

namespace torvella::python {

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// The value as an index (int, numpy integer), TypeError naming the
// argument for anything else (a bool too, Python's or numpy's, though both
// pass for an int).
py::object Index(const char* name, py::handle value) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()) || IsNumpyBool(value)) {
    throw py::type_error(std::string(name) + " must be a whole number (int), not " + TypeName(value));
  }
  auto whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!whole) throw py::error_already_set();
  return whole;
}

std::string Capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

bool IsNumpyBool(py::handle value) {
  const auto numpy = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("numpy").ptr()));
  if (!numpy) {
    PyErr_Clear();
    return false;
  }
  const py::object type = py::getattr(numpy, "bool_", py::none());
  return !type.is_none() && py::isinstance(value, type);
}

py::object ParameterObject(const torvella::TParameter& p, int value) {
  if (!p.Words.empty()) return py::str(ParameterText(p, value));
  return py::int_(value);
}

py::object ParameterDefault(const torvella::TParameter& p) {
  return ParameterObject(p, DefaultValue(p));
}

std::string ParameterSignature() {
  std::string line;
  for (const torvella::TParameter* p : WorldParameters()) {
    if (!line.empty()) line += ", ";
    line += std::string(p->Column) + "=" + py::repr(ParameterDefault(*p)).cast<std::string>();
  }
  return line;
}

std::string ParameterWhat(const torvella::TParameter& p) {
  std::string what = Capitalised(p.What);
  if (!p.Words.empty()) return what;
  return what + ", " + ParameterRange(p);
}

std::string ParameterDocs() {
  std::string docs;
  for (const torvella::TParameter* p : WorldParameters()) {
    std::string type = "int", what = ParameterWhat(*p);
    if (!p->Words.empty()) {
      type.clear();
      for (const auto& w : p->Words) type += (type.empty() ? "{\"" : ", \"") + std::string(w.Text) + "\"";
      type += "}";
    }
    if (p->ControlsField) what += "; may be changed between steps";
    const std::string fallback = p->Words.empty() ? py::str(ParameterDefault(*p)).cast<std::string>()
                                                  : "\"" + py::str(ParameterDefault(*p)).cast<std::string>() + "\"";
    docs += std::string(p->Column) + " : " + type + ", default " + fallback + "\n    " + what + ".\n";
  }
  return docs;
}

namespace {

// The whole number a Python value holds (TypeError for another type), and
// whether it passes `taken`; ValueError saying what the argument takes,
// with the number as Python writes it, when it does not. A number beyond
// a long long is out of every range.
long long Whole(const char* name, py::handle value, const std::function<bool(long long)>& taken,
                const std::string& accepts) {
  const py::object whole = Index(name, value);
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || !taken(v)) throw py::value_error(RefusedValue(name, py::str(whole).cast<std::string>(), accepts));
  return v;
}

}  // namespace

long long WholeInRange(const char* name, py::handle value, long long low, long long high,
                       const std::string& accepts) {
  return Whole(name, value, [&](long long v) { return v >= low && v <= high; }, accepts);
}

int ParameterFromPython(const torvella::TParameter& p, py::handle value) {
  // The table's own check, as the runner's option and a sweep's axis use.
  if (p.Words.empty())
    return static_cast<int>(Whole(p.Column, value, [&](long long v) { return InRange(p, v); }, Accepts(p)));
  const std::string word = WordText(p.Column, value);
  for (const auto& w : p.Words)
    if (word == w.Text) return w.Value;
  throw py::value_error(RefusedValue(p.Column, word, Accepts(p)));
}

std::string WholeText(const char* name, py::handle value) { return py::str(Index(name, value)); }

std::string WordText(const char* name, py::handle value) {
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(name) + " must be a str, not " + TypeName(value));
  }
  return value.cast<std::string>();
}

long long WholeIn(const char* name, py::handle value, const lab::TWholeRange& range) {
  return WholeInRange(name, value, range.Low, range.High, range.Accepts());
}

std::optional<long long> WholeValue(const char* name, py::handle value) {
  const py::object whole = Index(name, value);
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0) return std::nullopt;
  return v;
}

namespace {

// The keyword of sweep() for each input; a message that asks for a value
// shows it set ("results=FILE"), and a seed as one that is not None.
class TPythonNaming : public lab::TNaming {
 public:
  std::string Name(lab::EInput input) const override {
    using E = lab::EInput;
    switch (input) {
      case E::kSeed: return "seed";
      case E::kSteps: return "steps";
      case E::kRuns: return "runs";
      case E::kJobs: return "jobs";
      case E::kResults: return "results";
      case E::kResume: return "resume";
      case E::kSweep: return "swept parameter";
      case E::kDesign: return "design";
      case E::kKeepRuns: return "keep_runs";
      // sweep() hands series and kept states over as values, never in a
      // directory of the caller's; these only name what the engine does.
      case E::kKeepDir: return "keep_dir";
      case E::kSeriesDir: return "series_dir";
      case E::kRecordEvery: return "record_every";
      case E::kAverageFrom: return "average_from";
      case E::kStopWhenFrozen: return "stop_when_frozen";
      case E::kShard: return "shard";
      // sweep() writes none of a single run's files.
      case E::kCsv: return "csv";
      case E::kAgentsOut: return "agents_out";
      case E::kChemicalOut: return "chemical_out";
      case E::kPng: return "png";
      case E::kFrames: return "frames";
      case E::kVideo: return "video";
      case E::kTrailsOut: return "trails_out";
      case E::kSummary: return "summary";
      case E::kTracks: return "tracks";
    }
    return {};
  }
  std::string Given(lab::EInput input, const std::string& metavar) const override {
    if (input == lab::EInput::kSeed) return "a seed (not None)";
    if (input == lab::EInput::kResume) return "resume=True";
    return metavar.empty() ? Name(input) : Name(input) + "=" + metavar;
  }
  std::string Parameter(const torvella::TParameter& p) const override { return p.Column; }
  std::string SweepName(const torvella::TParameter& p) const override { return p.Column; }
  std::string Axis(const torvella::TParameter& p) const override { return p.Column; }
};

}  // namespace

const lab::TNaming& PythonNaming() {
  static const TPythonNaming naming;
  return naming;
}

void RefuseUnknownKeywords(const char* function, const py::kwargs& given, const std::vector<std::string>& accepted) {
  for (const auto& [key, value] : given) {
    const std::string name = py::str(key);
    std::string names;
    bool known = false;
    for (const auto& a : accepted) {
      known = known || a == name;
      names += (names.empty() ? "" : ", ") + a;
    }
    if (!known) {
      throw py::type_error(std::string(function) + " got an unexpected keyword argument '" + name + "'; it takes " +
                           names);
    }
  }
}

}  // namespace torvella::python
