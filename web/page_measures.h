#pragma once
#include <cstddef>

#include "model/world.h"

// The measures of the page's world, recorded where it steps (see
// page_measures.cpp): page_api.cpp starts a new series with each world and
// hands over every step.
namespace torvella::web {

void ResetMeasures();
// After a step: the marked count it returned and the world it left.
void RecordMeasures(const TWorld& world, int marked);
// The series has no room for another step: the world is not to step on.
bool MeasuresFull();
// The most memory the series takes, full: what a world must leave room for.
std::size_t MeasuresMostMemory();

}  // namespace torvella::web
