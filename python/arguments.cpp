#include "arguments.h"

#include <cctype>
#include <variant>

namespace torvella::python {

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// The Python name of an option, or nothing for one the module never sets.
std::string PythonName(const std::string& option, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (const auto& [from, to] : renames)
    if (option == from) return to;
  for (const auto& [from, to] : kOptionNames)
    if (option == from) return to;
  return {};
}

}  // namespace

std::string WholeText(const char* name, py::handle value) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be a whole number (int), not " + TypeName(value));
  }
  const auto whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!whole) throw py::error_already_set();
  return py::str(whole);
}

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
    if (m.compare(i, 9, "cell-size") == 0) {
      out += "cell_size";
      i += 9;
      continue;
    }
    out += m[i++];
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
