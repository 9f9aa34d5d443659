/*
 * Turns the runner's C++ results into Python objects: result rows and step series become pandas
 * DataFrames, kept states become a dict keyed by run, and a JSON document becomes plain dicts,
 * lists and scalars. The tables are built column by column as numpy arrays, gathered in a dict and
 * handed to one shared helper that calls pandas. Everything here creates Python objects, so the
 * caller must hold the GIL.
 */
#include "sweep_frames.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lab/series_csv.h"
#include "lab/single_run.h"
#include "world_binding.h"

namespace torvella::python {

using namespace pybind11::literals;

namespace {

// Importing pandas here defers its cost until a frame is built; a failed import surfaces as a
// Python exception. Column order follows the dict's insertion order.
py::object DataFrame(const py::dict& columns) { return py::module_::import("pandas").attr("DataFrame")(columns); }

}  // namespace

// Input is row-major, values[r][c], and each cell must hold the variant alternative its column's
// Kind implies, or std::get throws. With no rows, the frame still has every column with its dtype.
py::object ResultsFrame(const std::vector<std::vector<lab::TResultValue>>& values) {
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
        // The explicit object dtype keeps Python strings; numpy would otherwise pick a fixed-width
        // text type, or float64 for an empty list.
        table[columns[c].Name] = np.attr("array")(column, "dtype"_a = "object");
        break;
      }
    }
  }
  return DataFrame(table);
}

py::object SeriesFrame(const std::map<long long, std::vector<lab::TSeriesRow>>& series) {
  py::ssize_t n = 0;
  for (const auto& [run, rows] : series) n += static_cast<py::ssize_t>(rows.size());
  std::vector<py::array_t<std::int64_t>> columns;
  for (std::size_t c = 0; c < 1 + std::size(lab::kSeriesColumns); ++c) columns.emplace_back(n);
  std::vector<std::int64_t*> out;
  // These pointers address the numpy buffers, which stay put because no array is resized
  // afterwards.
  for (auto& c : columns) out.push_back(c.mutable_data());
  py::ssize_t i = 0;
  for (const auto& [run, rows] : series) {
    for (const lab::TSeriesRow& row : rows) {
      const lab::TStepMeasures& m = row.Measures;
      // The order must match the run column followed by kSeriesColumns: out[1] takes row.Step and
      // is later named kSeriesColumns[0].
      const std::int64_t values[] = {run, row.Step, m.Marked, m.Trails, m.Largest, m.AgentsOnTrails, m.TotalChemical};
      for (std::size_t c = 0; c < columns.size(); ++c) out[c][i] = values[c];
      ++i;
    }
  }
  py::dict table;
  table["run"] = columns[0];
  for (std::size_t c = 0; c < std::size(lab::kSeriesColumns); ++c) table[lab::kSeriesColumns[c]] = columns[c + 1];
  return DataFrame(table);
}

py::dict KeptStates(const std::map<long long, lab::TKeptState>& kept) {
  py::dict states;
  for (const auto& [run, state] : kept) {
    py::array_t<std::int32_t> chemical({static_cast<py::ssize_t>(state.Rows), static_cast<py::ssize_t>(state.Cols)});
    // The array is C-ordered, so element r * Cols + c lands at [r, c]; Chemical must hold exactly
    // Rows * Cols values to fill it without overrunning.
    std::copy(state.Chemical.begin(), state.Chemical.end(), chemical.mutable_data());
    const auto n = static_cast<py::ssize_t>(state.Agents.size());
    std::vector<py::array_t<std::int64_t>> columns;
    for (std::size_t c = 0; c < std::size(lab::kAgentColumns); ++c) columns.emplace_back(n);
    for (py::ssize_t i = 0; i < n; ++i) {
      const TAgent& a = state.Agents[static_cast<std::size_t>(i)];
      // Positions must line up with kAgentColumns; the first value is the agent's index in
      // state.Agents.
      const std::int64_t values[] = {i, a.GridX(), a.GridY(), a.Kind(), a.Heading(), a.StepX(), a.StepY()};
      for (std::size_t c = 0; c < columns.size(); ++c) columns[c].mutable_data()[i] = values[c];
    }
    py::dict agents;
    for (std::size_t c = 0; c < columns.size(); ++c) agents[lab::kAgentColumns[c]] = columns[c];
    states[py::int_(run)] = py::dict("picture"_a = RgbArray(state.Picture), "chemical"_a = chemical,
                                     "agents"_a = DataFrame(agents));
  }
  return states;
}

// Recurses through arrays and objects, keeping the document's key order in the resulting dicts.
py::object DocumentObject(const nlohmann::ordered_json& v) {
  using EType = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case EType::boolean: return py::bool_(v.get<bool>());
    case EType::number_integer: return py::int_(v.get<long long>());
    // Kept apart from the signed case so that values above the long long maximum, such as 2^63,
    // stay positive.
    case EType::number_unsigned: return py::int_(v.get<unsigned long long>());
    case EType::number_float: return py::float_(v.get<double>());
    case EType::string: return py::str(v.get_ref<const std::string&>());
    case EType::array: {
      py::list items;
      for (const auto& item : v) items.append(DocumentObject(item));
      return items;
    }
    case EType::object: {
      py::dict members;
      for (const auto& [key, value] : v.items()) members[py::str(key)] = DocumentObject(value);
      return members;
    }
    // JSON null arrives here and becomes None.
    default: return py::none();
  }
}

}  // namespace torvella::python
