#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/world.h"

// What it takes to build the world on screen again with the headless
// runner, and what of it the runner cannot repeat.
struct TWorldRecord {
  std::uint32_t Seed = 0;
  torvella::TSetup Setup;
  torvella::TStepControls Controls;  // those every step ran with
  int Steps = 0;
  bool Painted = false;           // cells were painted with the mouse
  bool ControlsChanged = false;   // a bar or the selection rule moved during the run
};

// The picture's name as the window offers it when saving.
QString PictureFileName(std::uint32_t seed, int step);

// The runner's arguments: every world option, the steps and --png with
// the picture's name.
QStringList RunnerArguments(const TWorldRecord& world);

// The command as text for a shell, "torvella-sim ...", after a comment
// line for each thing of the world the command does not repeat.
QString RunnerCommand(const TWorldRecord& world);
