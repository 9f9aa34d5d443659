#include "arguments.h"

#include <variant>

namespace torvella::python {

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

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

sim::TRunOptions ParseOrRaise(const std::vector<std::string>& args) {
  auto parsed = sim::ParseRunOptions(args);
  if (auto* refused = std::get_if<sim::TUsageError>(&parsed)) throw py::value_error(refused->Message);
  return std::get<sim::TRunOptions>(std::move(parsed));
}

}  // namespace torvella::python
