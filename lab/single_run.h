#pragma once
#include <ostream>

#include "model/world.h"
#include "report.h"
#include "request.h"

namespace torvella::lab {

// The columns of the agents' file, in order (Python's tables take their
// names).
inline constexpr const char* kAgentColumns[] = {"index", "grid_x", "grid_y", "kind", "heading", "step_x", "step_y"};

// The final state of a world as the runner writes it.
void WriteAgents(const TWorld& world, std::ostream& out);
void WriteChemical(const TWorld& world, std::ostream& out);

// Runs one world as the request says. Returns what it came to: done,
// failed (a file could not be written) or stopped by a stop request.
// Progress, messages and stop requests go through `report`; a failure's or
// a stop's line is said there too.
TOutcome RunSingle(const TRunRequest& request, TReport& report);

}  // namespace torvella::lab
