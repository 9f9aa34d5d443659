#include "single_run.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <optional>

#include "model/png_writer.h"
#include "model/raster_presentation.h"
#include "frames.h"
#include "outputs.h"
#include "provenance.h"
#include "results.h"
#include "run_meter.h"
#include "video.h"

namespace torvella::lab {

namespace fs = std::filesystem;

void WriteAgents(const TWorld& world, std::ostream& out) {
  out << "index,grid_x,grid_y,kind,heading,step_x,step_y\n";
  for (std::size_t i = 0; i < world.Agents.size(); ++i) {
    const TAgent& a = world.Agents[i];
    out << i << ',' << a.GridX << ',' << a.GridY << ',' << a.Kind << ',' << a.Heading << ',' << a.StepX << ','
        << a.StepY << '\n';
  }
}

void WriteChemical(const TWorld& world, std::ostream& out) {
  std::string line;
  for (int row = 0; row < world.Rows; ++row) {
    line.clear();
    for (int column = 0; column < world.Cols; ++column) {
      if (column) line += ',';
      line += std::to_string(world.CellStore.Chemical[static_cast<std::size_t>(world.CellStore.Index(column, row))]);
    }
    line += '\n';
    out << line;
  }
}

int RunSingle(const TRunRequest& o, TReport& report) {
  // A stop request ends the run at the next step; the files it was to
  // replace are then left as they were (the temporaries go with `outputs`).
  const auto stopAsked = [&report] { return report.StopRequests() > 0; };
  TOutputs outputs(stopAsked);
  std::ostream* csv = nullptr;
  std::ostream* agentsOut = nullptr;
  std::ostream* chemicalOut = nullptr;
  std::ostream* pngOut = nullptr;
  std::ostream* trailsOut = nullptr;
  std::ostream* summaryOut = nullptr;
  std::ostream* tracksOut = nullptr;
  std::ostream* metaOut = nullptr;
  const auto open = [&](const std::string& name, std::ostream*& target) {
    if (name.empty()) return true;
    target = outputs.Open(name);
    return target != nullptr;
  };
  if (!open(o.CsvFile, csv) || !open(o.AgentsFile, agentsOut) || !open(o.ChemicalFile, chemicalOut) ||
      !open(o.PngFile, pngOut) || !open(o.TrailsFile, trailsOut) || !open(o.SummaryFile, summaryOut) ||
      !open(o.TracksFile, tracksOut) || !open(ProvenancePath(o.SummaryFile), metaOut)) {
    outputs.Discard();
    // A stop while waiting for a pipe's reader.
    if (stopAsked()) {
      report.Problem("stopped by " + report.StopName() +
                     " before the first step; no output file was written or changed");
      return 128 + report.StopSignal();
    }
    report.Problem(outputs.Error());
    return 1;
  }
  std::unique_ptr<TFrameWriter> frames;
  if (!o.FramesDir.empty()) {
    frames = std::make_unique<TFrameWriter>(o.FramesDir, o.FrameEvery);
    if (!frames->Prepare()) {
      report.Problem(frames->Error());
      outputs.Discard();
      return 1;
    }
    // Frames of an earlier recording would run on into this video.
    if (!o.VideoFile.empty() && fs::exists(fs::path(o.FramesDir) / "frame-000000.png")) {
      report.Problem("'" + o.FramesDir + "' already holds frames; remove them or give --video another name");
      outputs.Discard();
      return 1;
    }
  }

  TWorld world(o.Seed ? TSeedSource::FixedSeed(*o.Seed) : TSeedSource::Clock());
  // Pictures cost time; draw only when one is asked for.
  std::unique_ptr<TRasterPresentation> picture;
  if (pngOut || frames) {
    picture = std::make_unique<TRasterPresentation>(o.Setup.Width, o.Setup.Height);
    world.SetPresentation(picture.get());
  }
  world.InitWorld(o.Setup);

  TRunParams run;
  run.Setup = o.Setup;
  run.Controls = o.Controls;
  run.Seed = o.Seed.value_or(0);
  run.Steps = o.Steps;
  run.AverageFrom = o.AverageFrom;
  run.StopWhenFrozen = o.StopWhenFrozen;
  TRunMeter meter(run, o.RecordEvery, csv);

  if (tracksOut) *tracksOut << "step,index,grid_x,grid_y,heading\n";
  long long trackedAt = -1;
  std::string trackRows;
  const auto track = [&](long long stepsDone) {
    if (!tracksOut || trackedAt == stepsDone) return;
    trackedAt = stepsDone;
    trackRows.clear();
    const std::string step = std::to_string(stepsDone) + ',';
    for (std::size_t i = 0; i < world.Agents.size(); ++i) {
      const TAgent& a = world.Agents[i];
      trackRows += step + std::to_string(i) + ',' + std::to_string(a.GridX) + ',' + std::to_string(a.GridY) + ',' +
                   std::to_string(a.Heading) + '\n';
    }
    *tracksOut << trackRows;
  };
  const auto frame = [&](long long stepsDone) {
    if (!frames || frames->After(stepsDone, *picture)) return true;
    report.Problem(frames->Error());
    return false;
  };
  if (!frame(0)) return 1;
  track(0);
  report.Begin(o.Steps, "steps", 64, 0);
  const auto started = std::chrono::steady_clock::now();
  for (long long s = 0; s < o.Steps; ++s) {
    if (stopAsked()) {
      report.End(false);
      outputs.Discard();
      report.Problem("stopped by " + report.StopName() + " after " + std::to_string(s) + " of " +
                     std::to_string(o.Steps) + " steps; no output file was written or changed" +
                     (frames && frames->Written() > 0 ? " (the frames so far were)" : ""));
      return 128 + report.StopSignal();
    }
    const int step = world.StepCount;
    const bool frozen = meter.After(world, step, world.DoStep(o.Controls));
    if (!frame(s + 1)) return 1;
    if ((s + 1) % o.TracksEvery == 0) track(s + 1);
    report.Progress(s + 1);
    if (frozen) break;
  }
  report.End(true);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  TRunMeasures measures = meter.Finish(world);
  measures.WallSeconds = seconds;
  track(measures.StepsRun);

  if (agentsOut) WriteAgents(world, *agentsOut);
  if (chemicalOut) WriteChemical(world, *chemicalOut);
  if (pngOut) WritePng(picture->ComposedPicture(), *pngOut);
  if (trailsOut) WriteTrails(meter.FinalTrails(), *trailsOut);
  // A single run is a sweep of one run; its row and .meta.json say which.
  TSweepPlan alone(o.Setup, o.Controls, {}, 1, run.Seed, o.Steps);
  alone.SetRunRules(o.AverageFrom, o.StopWhenFrozen);
  if (summaryOut) *summaryOut << ResultsHeader() << '\n' << ResultRow(run, 1, alone.Id(), measures);
  // The row and what describes it are replaced together.
  if (metaOut) *metaOut << ProvenanceJson({o.CommandLine, &alone, &o, {}, o.Command});
  if (stopAsked()) {
    outputs.Discard();
    report.Problem("stopped while writing; no output file was written or changed");
    return 128 + report.StopSignal();
  }
  if (!outputs.Close()) {
    report.Problem(outputs.Error());
    return 1;
  }

  if (!o.VideoFile.empty()) {
    const TVideoResult video = EncodeVideo(o.VideoFile, frames->Written());
    if (!video.Made) {
      report.Problem(video.Line);
      return 1;
    }
    report.Line(video.Line);
  }

  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f", seconds > 0 ? static_cast<double>(measures.StepsRun) / seconds : 0.0);
  std::string done = "steps " + std::to_string(measures.StepsRun) + ", final marked count " +
                     std::to_string(measures.FinalMarked) + ", " + rate + " steps/s";
  if (measures.StepsRun < o.Steps)
    done += " (frozen: unchanged since step " + std::to_string(measures.LastChangeStep) + ")";
  report.Line(done);
  return 0;
}

}  // namespace torvella::lab
