#pragma once
// Python values as the engine's typed request: the world's parameters are
// checked with the table of model/parameters, the sweep's other numbers
// with the engine's ranges, and the engine's own checks speak through
// PythonNaming, so a bad argument reads as the runner's refusal of the
// same value, in Python's names.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lab/naming.h"
#include "lab/request.h"
#include "model/parameters.h"
#include "world_parameters.h"

namespace torvella::python {

namespace py = pybind11;

// A parameter's value as Python writes it: an int, or the word for it.
py::object ParameterObject(const torvella::TParameter& p, int value);
// What a parameter is by default, as Python writes it.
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

// A whole number in one of the engine's ranges (steps, runs, jobs, ...);
// ValueError saying what it takes, as the runner says it.
long long WholeIn(const char* name, py::handle value, const lab::TWholeRange& range);

// Python's names for what the engine's messages name: the keyword
// arguments of sweep() ("seed", "cell_size", "keep_runs").
const lab::TNaming& PythonNaming();

// The whole number a Python value holds (TypeError as WholeText), or
// nothing for one beyond a long long, which is out of every range.
std::optional<long long> WholeValue(const char* name, py::handle value);

// A Python whole number (an int, or anything with __index__ such as a
// numpy integer, but not a bool) in decimal, as the runner reads it;
// TypeError naming the argument for anything else.
std::string WholeText(const char* name, py::handle value);
// Whether the value is numpy's bool, which (like Python's) passes for a
// whole number. Only a value of a numpy already imported can be one.
bool IsNumpyBool(py::handle value);
// A Python str; TypeError naming the argument for anything else.
std::string WordText(const char* name, py::handle value);

// TypeError for keywords a function does not take, listing those it does.
void RefuseUnknownKeywords(const char* function, const py::kwargs& given, const std::vector<std::string>& accepted);

}  // namespace torvella::python
