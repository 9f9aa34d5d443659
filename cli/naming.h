#pragma once
// The runner's names for what the engine's messages name: its options,
// as its --help lists them.
#include "lab/naming.h"

namespace torvella::cli {

// "--seed S", "--sweep cell-size", "--csv".
const lab::TNaming& RunnerNaming();

}  // namespace torvella::cli
