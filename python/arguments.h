#pragma once
// Python values as the engine's typed request: the world's parameters are
// checked with the table of model/parameters, whose messages name them as
// Python does; the sweep's other arguments still go through the runner's
// command line, whose messages come back with the option names turned into
// the Python names of the same arguments, so a bad argument reads the same
// in both apart from the name.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/parameters.h"
#include "sim/options.h"

namespace torvella::python {

namespace py = pybind11;

// The world's parameters in the order of World()'s arguments after the
// seed: the set-up's, then the step controls', each in the table's order.
const std::vector<const torvella::TParameter*>& WorldParameters();
// What a parameter is by default, as Python writes it: an int or a str.
py::object ParameterDefault(const torvella::TParameter& p);
// "agents=100, cell_size=4, centres='ten', ...": the parameters with their
// defaults, for a signature line.
std::string ParameterSignature();
// "Cell side in pixels, 1 to 10": what the parameter is and takes.
std::string ParameterWhat(const torvella::TParameter& p);
// The numpydoc lines that describe the parameters.
std::string ParameterDocs();

// The value of a parameter given in Python, checked with the table:
// TypeError for a value of the wrong type (WholeText, WordText), ValueError
// "NAME: 'TEXT' is not accepted; it takes ..." for one out of its range.
int ParameterFromPython(const torvella::TParameter& p, py::handle value);
// A whole number from low to high; ValueError saying it takes `accepts`.
long long WholeInRange(const char* name, py::handle value, long long low, long long high, const std::string& accepts);

// Every runner option the module sets that is no world parameter, and the
// Python argument that sets it; the parameters are named by the table.
inline constexpr std::pair<const char*, const char*> kOptionNames[] = {
    {"--steps", "steps"},
    {"--runs", "runs"},
    {"--jobs", "jobs"},
    {"--average-from", "average_from"},
    {"--stop-when-frozen", "stop_when_frozen"},
    {"--record-every", "record_every"},
    {"--design", "design"},
    {"--keep-runs", "keep_runs"},
    {"--shard", "shard"},
    {"--results", "results"},
    {"--resume", "resume"},
};

// A Python whole number (an int, or anything with __index__ such as a
// numpy integer, but not a bool) in decimal, as the runner reads it;
// TypeError naming the argument for anything else.
std::string WholeText(const char* name, py::handle value);
// A Python str; TypeError naming the argument for anything else.
std::string WordText(const char* name, py::handle value);

// A runner message with its option names replaced by the Python names;
// `renames` first, for an argument a function names otherwise.
std::string PythonMessage(std::string message,
                          const std::vector<std::pair<std::string, std::string>>& renames = {});

// The runner's parsing of a command line; ValueError with its message in
// Python names (see PythonMessage) when it refuses.
sim::TRunOptions ParseOrRaise(const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& renames = {});

// TypeError for keywords a function does not take, listing those it does.
void RefuseUnknownKeywords(const char* function, const py::kwargs& given, const std::vector<std::string>& accepted);

}  // namespace torvella::python
