#pragma once
#include <pybind11/pybind11.h>

namespace torvella::python {

// torvella.sweep: the runner's sweep, returned as a pandas DataFrame.
void DefineSweep(pybind11::module_& m);

}  // namespace torvella::python
