#pragma once
// Python values as the runner's command line: every check is the runner's
// own, and its messages come back with the option names turned into the
// Python names of the same arguments, so a bad argument reads the same in
// both apart from the name.
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/options.h"

namespace torvella::python {

namespace py = pybind11;

// A parameter of a world as Python names it and as the runner's option
// does; Word: a str (selection, centres), else a whole number.
struct TParameter {
  const char* Python;
  const char* Option;
  bool Word;
};
// The world's parameters in the order of the constructor's arguments.
inline constexpr TParameter kWorldParameters[] = {
    {"agents", "--agents", false},       {"cell_size", "--cell-size", false}, {"centres", "--centres", true},
    {"width", "--width", false},         {"height", "--height", false},       {"threshold", "--threshold", false},
    {"wiggle", "--wiggle", false},       {"selection", "--selection", true},
};

// Every runner option the module sets and the Python argument that sets
// it; the one place where the two spellings meet.
inline constexpr std::pair<const char*, const char*> kOptionNames[] = {
    {"--agents", "agents"},
    {"--cell-size", "cell_size"},
    {"--centres", "centres"},
    {"--width", "width"},
    {"--height", "height"},
    {"--threshold", "threshold"},
    {"--wiggle", "wiggle"},
    {"--selection", "selection"},
    {"--seed", "seed"},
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
// `renames` first, for an argument a function names otherwise (n for
// --steps in World.step).
std::string PythonMessage(std::string message,
                          const std::vector<std::pair<std::string, std::string>>& renames = {});

// The runner's parsing of a command line; ValueError with its message in
// Python names (see PythonMessage) when it refuses.
sim::TRunOptions ParseOrRaise(const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& renames = {});

// TypeError for keywords a function does not take, listing those it does.
void RefuseUnknownKeywords(const char* function, const py::kwargs& given, const std::vector<std::string>& accepted);

}  // namespace torvella::python
