/*
 * Surveys the world after a step and keeps the result as one row of five integers, numbered only
 * by its position, so the steps added after a Reset must follow one another without a gap.
 */
#include "measures_series.h"

#include <sstream>

#include "lab/run_meter.h"
#include "lab/series_csv.h"

const std::array<const char*, TMeasuresSeries::kCount> TMeasuresSeries::kTitles = {
    "marked", "trails", "largest trail", "agents on trails", "total chemical"};

void TMeasuresSeries::Reset(long long firstStep) {
  firstStep_ = firstStep;
  rows_.clear();
}

void TMeasuresSeries::Add(int marked, const torvella::TWorld& world) {
  // The runner's own survey of the world as the step left it.
  torvella::lab::AgentCells(world, agentCells_);
  const auto& s = surveyor_.Survey(world.CellStore.Chemical, world.Cols, world.Rows, torvella::kBaseChemical,
                                   agentCells_);
  rows_.push_back({marked, static_cast<std::int64_t>(s.Trails.size()), s.Largest, s.AgentsOnTrails, s.TotalChemical});
}

std::string TMeasuresSeries::Csv() const {
  std::ostringstream out;
  torvella::lab::TSeriesCsv csv(out);
  long long step = firstStep_;
  // Row i belongs to step firstStep_ + i: after Reset(1) the third row is written as step 3.
  for (const TRow& r : rows_) csv.Add(step++, static_cast<int>(r[0]), r[1], r[2], r[3], r[4]);
  return out.str();
}
