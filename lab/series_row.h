#pragma once

namespace torvella::lab {

// What a series row holds after a step besides its number: the marked count
// the step counted, the trails, the largest trail, the agents on marked
// cells and the chemical in all. The runner's --csv, the window's measures
// and Python's history all take their rows from here.
struct TStepMeasures {
  long long Marked = 0;
  long long Trails = 0;
  long long Largest = 0;
  long long AgentsOnTrails = 0;
  long long TotalChemical = 0;
};

// One recorded step of a run's series: the row of its CSV as values.
struct TSeriesRow {
  long long Step = 0;
  TStepMeasures Measures;
};

}  // namespace torvella::lab
