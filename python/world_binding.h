#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include "model/raster.h"

namespace torvella::python {

// torvella.World: one world, stepped, read and painted from Python.
void DefineWorld(pybind11::module_& m);

// A picture as a (height, width, 3) uint8 array of its RGB pixels: what
// Pillow reads from the runner's PNG of it.
pybind11::array_t<std::uint8_t> RgbArray(const TRasterImage& image);

}  // namespace torvella::python
