#pragma once
#include <ostream>

#include "model/world.h"
#include "options.h"

namespace torvella::sim {

// The final state of a world as the runner writes it.
void WriteAgents(const TWorld& world, std::ostream& out);
void WriteChemical(const TWorld& world, std::ostream& out);

// Runs one world as the options say. Returns the process exit status;
// messages go to err.
int RunSingle(const TRunOptions& options, std::ostream& err);

}  // namespace torvella::sim
