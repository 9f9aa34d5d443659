#pragma once
#include <pybind11/pybind11.h>

namespace torvella::python {

// torvella.World: one world, stepped, read and painted from Python.
void DefineWorld(pybind11::module_& m);

}  // namespace torvella::python
