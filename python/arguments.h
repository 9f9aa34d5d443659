#pragma once
// Python values as the runner's command line: every check and every message
// is the runner's own, so a bad argument reads the same in both.
#include <pybind11/pybind11.h>

#include <string>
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

// A Python whole number (an int, or anything with __index__ such as a
// numpy integer, but not a bool) in decimal, as the runner reads it;
// TypeError naming the argument for anything else.
std::string WholeText(const char* name, py::handle value);
// A Python str; TypeError naming the argument for anything else.
std::string WordText(const char* name, py::handle value);

// The runner's parsing of a command line; ValueError with its message (the
// line it would print, without its name) when it refuses.
sim::TRunOptions ParseOrRaise(const std::vector<std::string>& args);

}  // namespace torvella::python
