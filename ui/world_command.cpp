/*
 * Turns a world's record into the runner's argument list and then into shell text, with the
 * picture's name built in one place for both the command and saving.
 */
#include "world_command.h"

#include "cli/world_arguments.h"

// Seed 7 at step 100 gives torvella-seed7-step100.png.
QString PictureFileName(std::uint32_t seed, int step) {
  return QStringLiteral("torvella-seed%1-step%2.png").arg(seed).arg(step);
}

QStringList RunnerArguments(const TWorldRecord& world) {
  torvella::lab::TRunParams run;
  run.Seed = world.Seed;
  run.Setup = world.Setup;
  run.Controls = world.Controls;
  run.Steps = world.Steps;
  QStringList args;
  for (const auto& a : torvella::cli::RunnerArguments(run)) args << QString::fromStdString(a);
  args << QStringLiteral("--png") << PictureFileName(world.Seed, world.Steps);
  return args;
}

QString RunnerCommand(const TWorldRecord& world) {
  QString text;
  // The notes start with # and end in a newline, so the shell skips them when the whole text is
  // pasted.
  if (world.Painted)
    text += QStringLiteral("# The world was painted with the mouse; painting is not part of this command.\n");
  if (world.ControlsChanged)
    text += QStringLiteral(
        "# A bar or the selection rule changed during the run; this command runs every step with the settings of "
        "the last one.\n");
  // Every argument is a number, a word or a file name of letters, digits
  // and dashes: none needs quoting.
  text += QStringLiteral("torvella-sim ") + RunnerArguments(world).join(QLatin1Char(' ')) + QLatin1Char('\n');
  return text;
}
