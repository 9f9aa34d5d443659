// Runs the real window, timer and all, for a fixed wall time per world and
// reports the steps and the painted frames of the drawing panel per second,
// at the designed pace (one step per 1 ms tick) and flat out. Flat out, the
// runner beside it does the same world from the same seed with --png, and
// again with --png and --csv, since the window also surveys the trails at
// every step: the processor time per step of each, and the window's steps
// per processor second as a share of the runner's; last, the runner's
// steps a second with --png by the clock, and the window's as a share of
// them.
//
//   window_bench [seconds per world, default 5] [world 1..7, default all]
//
// Uses the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "ui/app_setup.h"
#include "ui/cell_form.h"
#include "ui/drawing_panel.h"
#include "ui/rchart.h"
#include "ui/seed_entry.h"
#include "ui/speed_control.h"

namespace {

struct TCase {
  const char* Name;
  const char* CellSize;
  const char* Agents;
  bool FlatOut;
  double TargetSteps;  // steps per second the window must reach
  bool Measures = false;  // with the measures view open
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

constexpr const char* kSeed = "7";

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// A whole run of the runner: its processor seconds and its seconds by the
// clock, negative when it failed.
struct TRunnerTime {
  double Cpu = -1, Clock = -1;
};

// The runner's whole run of `steps` steps, writing `outputs`.
TRunnerTime RunRunner(const TCase& c, long long steps, const QStringList& outputs) {
  QStringList args = QStringList{"--seed", kSeed, "--cell-size", c.CellSize, "--agents", c.Agents, "--steps",
                                 QString::number(steps)} +
                     outputs;
  QProcess sim;
  const double before = ChildCpuSeconds();
  QElapsedTimer clock;
  clock.start();
  sim.start(QStringLiteral(TORVELLA_SIM_PATH), args);
  if (!sim.waitForFinished(600000) || sim.exitCode() != 0) return {};
  return {ChildCpuSeconds() - before, clock.nsecsElapsed() / 1e9};
}

// The runner's time per step: a run of `steps` less a run of one step,
// which takes away the set-up and the process's start. Processor
// milliseconds a step, and steps a second by the clock.
struct TRunnerPace {
  double CpuMsPerStep = -1, ClockStepsPerSecond = -1;
};

TRunnerPace RunnerPace(const TCase& c, long long steps, const QStringList& outputs) {
  steps = std::max(steps, 20LL);
  const TRunnerTime whole = RunRunner(c, steps, outputs), setup = RunRunner(c, 1, outputs);
  if (whole.Cpu < 0 || setup.Cpu < 0) return {};
  const double clock = whole.Clock - setup.Clock;
  return {(whole.Cpu - setup.Cpu) * 1000 / static_cast<double>(steps - 1),
          clock > 0 ? static_cast<double>(steps - 1) / clock : -1};
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// A control of the window by the name its design gives it.
template <class T>
T* Find(const TForm1& form, const char* name) {
  T* found = form.findChild<T*>(QString::fromLatin1(name));
  if (!found) {
    std::fprintf(stderr, "window_bench: the window has no control %s\n", name);
    std::exit(2);
  }
  return found;
}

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
  // --png steps/s: the runner's by the clock, and the window's share of it.
  std::printf("%-40s %9s %9s %9s %13s %7s %13s %9s %13s %9s %13s %9s\n", "world", "steps/s", "frames/s", "chart/s",
              "cpu ms/step", "target", "--png ms/st", "share", "+csv ms/st", "share", "--png steps/s", "share");
  const int only = argc > 2 ? std::atoi(argv[2]) : 0;
  bool allMet = true;
  int number = 0;
  for (const TCase& c : kCases) {
    if (++number != only && only != 0) continue;
    TForm1 form;
    Find<QLineEdit>(form, "Edit_size")->setText(QString::fromLatin1(c.CellSize));
    Find<QLineEdit>(form, "Edit_anzAg")->setText(QString::fromLatin1(c.Agents));
    Find<QLineEdit>(form, "Edit_seed")->setText(QString::fromLatin1(kSeed));
    Find<QPushButton>(form, "B_setup")->click();
    if (c.FlatOut) Find<TSpeedControl>(form, "Speed")->SetSpeed(torvella::kFlatOut);
    form.show();
    if (c.Measures) form.OpenMeasuresView();
    RunFor(300);  // window up, first frames painted
    const int steps0 = form.World().StepCount;
    const int frames0 = Find<TDrawingPanel>(form, "ZeichenPanel")->PaintCount();
    const int charts0 = Find<TRChart>(form, "RChart1")->RenderCount();
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    RunFor(static_cast<int>(seconds * 1000));
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const double steps = (form.World().StepCount - steps0) / elapsed;
    const double frames = (Find<TDrawingPanel>(form, "ZeichenPanel")->PaintCount() - frames0) / elapsed;
    const double charts = (Find<TRChart>(form, "RChart1")->RenderCount() - charts0) / elapsed;
    const int stepsDone = form.World().StepCount - steps0;
    const double cpuPerStep = stepsDone > 0 ? (CpuSeconds() - cpu0) * 1000 / stepsDone : 0;
    const bool met = steps >= c.TargetSteps;
    allMet = allMet && met;
    std::printf("%-40s %9.0f %9.0f %9.0f %13.4f %7.0f", c.Name, steps, frames, charts, cpuPerStep, c.TargetSteps);
    std::pair<double, double> clockShare{-1, -1};  // the runner's --png steps a second by the clock, and the share
    if (c.FlatOut) {
      // As many steps as the window did, whose processor time the runner's
      // is set against.
      // Each output a file of its own (the runner refuses two outputs to
      // one path), in a folder that goes with the run.
      const QTemporaryDir dir;
      const QString png = dir.filePath("world.png"), csv = dir.filePath("series.csv");
      bool first = true;
      for (const QStringList& outputs : {QStringList{"--png", png}, QStringList{"--png", png, "--csv", csv}}) {
        const TRunnerPace runner = RunnerPace(c, form.World().StepCount, outputs);
        if (runner.CpuMsPerStep > 0) std::printf(" %13.4f %9.2f", runner.CpuMsPerStep, runner.CpuMsPerStep / cpuPerStep);
        // The window's pace against the runner's with a picture alone, by
        // the clock: on a machine whose second core is free, the measures
        // the window records beside its steps should cost it no time.
        if (first && runner.ClockStepsPerSecond > 0) {
          clockShare = {runner.ClockStepsPerSecond, steps / runner.ClockStepsPerSecond};
        }
        first = false;
      }
      if (clockShare.first > 0) std::printf(" %13.0f %9.2f", clockShare.first, clockShare.second);
    }
    std::printf("%s\n", met ? "" : " MISSED");
    std::fflush(stdout);
  }
  return allMet ? 0 : 1;
}
