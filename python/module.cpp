// The Python module: the model's worlds and the runner's sweeps.
#include <pybind11/pybind11.h>

#include "model/version.h"
#include "sweep_binding.h"
#include "world_binding.h"

PYBIND11_MODULE(torvella, m) {
  // Every docstring starts with its own signature in the form that
  // inspect.signature reads; pybind11's would come first and hide it.
  pybind11::options options;
  options.disable_function_signatures();
  m.doc() =
      "Walkers that lay and follow a chemical trail on a toroidal grid: the model of the Torvella program "
      "and its runner torvella-sim, the same computation draw for draw.\n\n"
      "World(seed, ...) builds one world to step, read and paint; sweep(seed, steps, ...) runs many "
      "worlds on every core and returns the runner's results table.";
  m.attr("__version__") = torvella::kVersion;
  torvella::python::DefineWorld(m);
  torvella::python::DefineSweep(m);
}
