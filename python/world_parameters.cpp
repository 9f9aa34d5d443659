/*
 * Picks parameters out of the model's table in two passes, and finds a default by reading the
 * parameter from a freshly made set-up and controls.
 */
#include "world_parameters.h"

namespace torvella::python {

const std::vector<const torvella::TParameter*>& WorldParameters() {
  static const std::vector<const torvella::TParameter*> parameters = [] {
    // Holds addresses of table entries, so Parameters() must return storage that outlives this
    // list.
    std::vector<const torvella::TParameter*> v;
    for (const auto& p : Parameters())
      if (p.SetupField || p.SetupFlag) v.push_back(&p);
    for (const auto& p : Parameters())
      if (p.ControlsField) v.push_back(&p);
    return v;
  }();
  return parameters;
}

int DefaultValue(const torvella::TParameter& p) { return ParameterValue(p, TSetup{}, TStepControls{}); }

}  // namespace torvella::python
