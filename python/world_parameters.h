#pragma once
// The world's parameters in the order World() takes them, shared by the
// module and the build's writer of its type stub, so both list the same
// names with the same defaults.
#include <string>
#include <vector>

#include "model/parameters.h"

namespace torvella::python {

// The world's parameters in the order of World()'s arguments after the
// seed: the set-up's, then the step controls', each in the table's order.
const std::vector<const torvella::TParameter*>& WorldParameters();
// The value a parameter has when it is not given.
int DefaultValue(const torvella::TParameter& p);

}  // namespace torvella::python
