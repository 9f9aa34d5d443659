#include "arguments.h"

#include <cctype>
#include <functional>
#include <variant>

namespace torvella::python {

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// The Python name of an option, or nothing for one the module never sets.
std::string PythonName(const std::string& option, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (const auto& [from, to] : renames)
    if (option == from) return to;
  if (option.rfind("--", 0) == 0)
    if (const torvella::TParameter* p = FindParameter(std::string_view(option).substr(2))) return p->Column;
  for (const auto& [from, to] : kOptionNames)
    if (option == from) return to;
  return {};
}

// The value as an index (int, numpy integer), TypeError naming the
// argument for anything else (a bool too, though Python counts it an int).
py::object Index(const char* name, py::handle value) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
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

const std::vector<const torvella::TParameter*>& WorldParameters() {
  static const std::vector<const torvella::TParameter*> parameters = [] {
    std::vector<const torvella::TParameter*> v;
    for (const auto& p : Parameters())
      if (p.SetupField || p.SetupFlag) v.push_back(&p);
    for (const auto& p : Parameters())
      if (p.ControlsField) v.push_back(&p);
    return v;
  }();
  return parameters;
}

py::object ParameterDefault(const torvella::TParameter& p) {
  const int value = ParameterValue(p, TSetup{}, TStepControls{});
  if (!p.Words.empty()) return py::str(ParameterText(p, value));
  return py::int_(value);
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
  if (p.Low == kUnbounded) return what + ", at most " + std::to_string(p.High) + (p.HelpNote ? p.HelpNote : "");
  return what + ", " + std::to_string(p.Low) + " to " + std::to_string(p.High);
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

std::string PythonMessage(std::string m, const std::vector<std::pair<std::string, std::string>>& renames) {
  // "--sweep NAME=VALUES: why" and "--sweep NAME: why" name the keyword
  // whose values were refused.
  const std::string sweep = "--sweep ";
  if (m.rfind(sweep, 0) == 0) {
    const auto colon = m.find(": ");
    if (colon != std::string::npos) {
      const std::string axis = m.substr(sweep.size(), m.find_first_of("=:", sweep.size()) - sweep.size());
      m = "--" + axis + m.substr(colon);
    }
  }
  // Every option name, and the sweep names spelt with a hyphen.
  std::string out;
  for (std::size_t i = 0; i < m.size();) {
    if (m.compare(i, 2, "--") == 0) {
      std::size_t end = i + 2;
      while (end < m.size() && (std::islower(static_cast<unsigned char>(m[end])) || m[end] == '-')) ++end;
      const std::string option = m.substr(i, end - i);
      if (option == "--sweep") {
        out += "swept parameter";
        i = end;
        continue;
      }
      if (const std::string name = PythonName(option, renames); !name.empty()) {
        i = end;
        // "--seed S": the letter stands for the value the option takes.
        if (m.compare(i, 2, " S") == 0 && (i + 2 == m.size() || m[i + 2] == ',')) {
          out += "a " + name + " (not None)";
          i += 2;
        } else {
          out += name;
        }
        continue;
      }
    }
    // A parameter's own name where it differs from Python's (cell-size).
    bool renamed = false;
    for (const auto& p : Parameters()) {
      const std::string_view option = p.Option;
      if (option != p.Column && m.compare(i, option.size(), option) == 0) {
        out += p.Column;
        i += option.size();
        renamed = true;
        break;
      }
    }
    if (!renamed) out += m[i++];
  }
  return out;
}

sim::TRunOptions ParseOrRaise(const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& renames) {
  auto parsed = sim::ParseRunOptions(args);
  if (auto* refused = std::get_if<sim::TUsageError>(&parsed)) throw py::value_error(PythonMessage(refused->Message, renames));
  return std::get<sim::TRunOptions>(std::move(parsed));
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
