#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "model/parameters.h"

namespace torvella::sim {

using torvella::Printable;  // model/parameters.h

// Prints "torvella-sim: <message>" as one line, made printable.
void Say(std::ostream& err, std::string_view message, std::string_view prefix = "torvella-sim: ");

}  // namespace torvella::sim
