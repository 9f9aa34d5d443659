#pragma once
// What sweep() and merge() hand back, shaped from the values the engine
// gave: pandas frames with the types pandas gives the runner's files, and
// dicts. Nothing here reads or writes text the engine wrote.
#include <pybind11/pybind11.h>

#include <map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lab/results.h"
#include "lab/series_row.h"
#include "lab/sweep.h"

namespace torvella::python {

namespace py = pybind11;

// Rows' values as the results table: a column per results column, int64
// for whole numbers, float64 for decimals and str for the words and the
// sweep id.
py::object ResultsFrame(const std::vector<std::vector<lab::TResultValue>>& rows);
// Every run's series as one table in run order, the run first: the rows of
// the runner's --series-dir files, int64 as pandas reads them.
py::object SeriesFrame(const std::map<long long, std::vector<lab::TSeriesRow>>& series);
// The kept end states, {run: {"picture", "chemical", "agents"}} in run
// order: the pixels of RUN.png, the values of RUN-chemical.csv and the
// table of RUN-agents.csv, as the runner's --keep-dir files hold them.
py::dict KeptStates(const std::map<long long, lab::TKeptState>& kept);
// A record (a .meta.json's document) as the dict json.load gives for it.
py::object DocumentObject(const nlohmann::ordered_json& document);

}  // namespace torvella::python
