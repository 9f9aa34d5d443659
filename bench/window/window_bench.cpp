// Runs the real window, timer and all, for a fixed wall time per world and
// reports the steps and the painted frames of the drawing panel per second,
// at the designed pace (one step per 1 ms tick) and flat out.
//
//   window_bench [seconds per world, default 5] [world 1..7, default all]
//
// Uses the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ui/app_setup.h"
#include "ui/cell_form.h"
#include "ui/rchart.h"
#include "ui/speed_control.h"

namespace {

struct TCase {
  const char* Name;
  const char* CellSize;
  const char* Agents;
  bool FlatOut;
  double TargetSteps;  // steps per second the window must reach
  bool Measures = false;  // with the measures view open, surveying every step
};

constexpr TCase kCases[] = {
    {"defaults (cell size 4, 100 agents)", "4", "100", false, 900},
    {"cell size 1, 1000 agents", "1", "1000", false, 900},
    {"cell size 1, 20000 agents", "1", "20000", false, 200},
    {"flat out: defaults", "4", "100", true, 30000},
    {"flat out: cell size 1, 100000 agents", "1", "100000", true, 200},
    {"flat out: defaults, measures view open", "4", "100", true, 30000, true},
    {"flat out: cell size 1, 100000, measures", "1", "100000", true, 200, true},
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareEventLoop();
  QApplication app(argc, argv);
  ApplyDesignStyle();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "window_bench: the time per world must be a positive number of seconds\n");
    return 2;
  }
  // cpu ms/step: the process's processor time per step, window work
  // included; it tells what the steps cost when the machine is busy and
  // the timer's ticks come late.
  std::printf("%-40s %9s %9s %9s %13s %7s\n", "world", "steps/s", "frames/s", "chart/s", "cpu ms/step", "target");
  const int only = argc > 2 ? std::atoi(argv[2]) : 0;
  bool allMet = true;
  int number = 0;
  for (const TCase& c : kCases) {
    if (++number != only && only != 0) continue;
    TForm1 form;
    form.Edit_size->setText(QString::fromLatin1(c.CellSize));
    form.Edit_anzAg->setText(QString::fromLatin1(c.Agents));
    form.B_setup->click();
    if (c.FlatOut) form.Speed->SetSpeed(torvella::kFlatOut);
    form.show();
    if (c.Measures) form.OpenMeasuresView();
    RunFor(300);  // window up, first frames painted
    const int steps0 = form.World().StepCount;
    const int frames0 = form.ZeichenPanel->PaintCount();
    const int charts0 = form.RChart1->RenderCount();
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    RunFor(static_cast<int>(seconds * 1000));
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double steps = (form.World().StepCount - steps0) / elapsed;
    const double frames = (form.ZeichenPanel->PaintCount() - frames0) / elapsed;
    const double charts = (form.RChart1->RenderCount() - charts0) / elapsed;
    const int stepsDone = form.World().StepCount - steps0;
    const double cpuPerStep = stepsDone > 0 ? (CpuSeconds() - cpu0) * 1000 / stepsDone : 0;
    const bool met = steps >= c.TargetSteps;
    allMet = allMet && met;
    std::printf("%-40s %9.0f %9.0f %9.0f %13.3f %7.0f%s\n", c.Name, steps, frames, charts, cpuPerStep, c.TargetSteps,
                met ? "" : " MISSED");
    std::fflush(stdout);
  }
  return allMet ? 0 : 1;
}
