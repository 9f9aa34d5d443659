#include "single_run.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <optional>

#include "model/live_world.h"
#include "model/png_writer.h"
#include "model/raster_presentation.h"
#include "frames.h"
#include "outputs.h"
#include "provenance.h"
#include "results_target.h"
#include "results.h"
#include "run_meter.h"
#include "video.h"

namespace torvella::lab {

namespace fs = std::filesystem;

void WriteAgents(const TWorld& world, std::ostream& out) {
  for (std::size_t c = 0; c < std::size(kAgentColumns); ++c) out << (c ? "," : "") << kAgentColumns[c];
  out << '\n';
  for (std::size_t i = 0; i < world.Agents.size(); ++i) {
    const TAgent& a = world.Agents[i];
    out << i << ',' << a.GridX() << ',' << a.GridY() << ',' << a.Kind() << ',' << a.Heading() << ',' << a.StepX() << ','
        << a.StepY() << '\n';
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

namespace {

// The files a single run writes besides frames and video, each opened at
// the start as a temporary beside its name, so that a name that cannot be
// written is refused before the first step; nullptr where none is asked.
struct TRunFiles {
  std::ostream* Csv = nullptr;
  std::ostream* Agents = nullptr;
  std::ostream* Chemical = nullptr;
  std::ostream* Png = nullptr;
  std::ostream* Trails = nullptr;
  std::ostream* Summary = nullptr;
  std::ostream* Tracks = nullptr;
  std::ostream* Meta = nullptr;

  // Opens every file the request names; false as soon as one cannot be.
  bool Open(TOutputs& outputs, const TRunRequest& o) {
    const auto open = [&](const std::string& name, std::ostream*& target) {
      if (name.empty()) return true;
      target = outputs.Open(name);
      return target != nullptr;
    };
    return open(o.CsvFile, Csv) && open(o.AgentsFile, Agents) && open(o.ChemicalFile, Chemical) &&
           open(o.PngFile, Png) && open(o.TrailsFile, Trails) && open(o.SummaryFile, Summary) &&
           open(o.TracksFile, Tracks) && open(ProvenancePath(o.SummaryFile), Meta);
  }
};

// Every agent's cell and heading at the steps asked for, a row each; a
// step is written once however often it is asked for.
class TTracks {
 public:
  explicit TTracks(std::ostream* out) : out_(out) {
    if (out_) *out_ << "step,index,grid_x,grid_y,heading\n";
  }
  void At(const TWorld& world, long long stepsDone) {
    if (!out_ || writtenAt_ == stepsDone) return;
    writtenAt_ = stepsDone;
    rows_.clear();
    const std::string step = std::to_string(stepsDone) + ',';
    for (std::size_t i = 0; i < world.Agents.size(); ++i) {
      const TAgent& a = world.Agents[i];
      rows_ += step + std::to_string(i) + ',' + std::to_string(a.GridX()) + ',' + std::to_string(a.GridY()) + ',' +
               std::to_string(a.Heading()) + '\n';
    }
    *out_ << rows_;
  }

 private:
  std::ostream* out_;
  long long writtenAt_ = -1;
  std::string rows_;
};

// What the run writes once it has ended: the end state, its trails, and its
// results row with the .meta.json that describes it (replaced together).
void WriteEnd(const TRunFiles& f, const TRunRequest& o, const TRunParams& run, const TWorld& world,
              const TRasterPresentation* picture, const TRunMeter& meter, const TRunMeasures& measures) {
  if (f.Agents) WriteAgents(world, *f.Agents);
  if (f.Chemical) WriteChemical(world, *f.Chemical);
  if (f.Png) WritePng(picture->ComposedPicture(), *f.Png);
  if (f.Trails) WriteTrails(meter.FinalTrails(), *f.Trails);
  // A single run is a sweep of one run; its row and .meta.json say which.
  TSweepPlan alone(o.Setup, o.Controls, {}, 1, run.Seed, o.Steps);
  alone.SetRunRules(o.AverageFrom, o.StopWhenFrozen);
  if (f.Summary) *f.Summary << ResultsHeader() << '\n' << ResultRow(run, 1, alone.Id(), measures);
  if (f.Meta) *f.Meta << ProvenanceJson({o.Origin, &alone, &o, nullptr, {}});
}

// "steps 1000, final marked count 812, 52000 steps/s", and why the run
// ended early when it froze.
std::string DoneLine(const TRunMeasures& measures, long long steps, double seconds) {
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.0f", seconds > 0 ? static_cast<double>(measures.StepsRun) / seconds : 0.0);
  std::string done = "steps " + std::to_string(measures.StepsRun) + ", final marked count " +
                     std::to_string(measures.FinalMarked) + ", " + rate + " steps/s";
  if (measures.StepsRun < steps)
    done += " (frozen: unchanged since step " + std::to_string(measures.LastChangeStep) + ")";
  return done;
}

// The frame writer a request asks for, ready to write, or nothing (and why
// in `error`) when its folder cannot be used.
std::unique_ptr<TFrameWriter> PrepareFrames(const TRunRequest& o, const TNaming& names, std::string& error) {
  auto frames = std::make_unique<TFrameWriter>(o.FramesDir, o.FrameEvery);
  if (!frames->Prepare()) {
    error = frames->Error();
    return nullptr;
  }
  // Frames of an earlier recording would run on into this video.
  if (!o.VideoFile.empty() && fs::exists(fs::path(o.FramesDir) / "frame-000000.png")) {
    error = "'" + o.FramesDir + "' already holds frames; remove them or give " + names.Name(EInput::kVideo) + " another name";
    return nullptr;
  }
  return frames;
}

}  // namespace

TOutcome RunSingle(const TRunRequest& o, TReport& report) {
  // Each way the run ends is said as a line on the report too.
  const auto failed = [&report](const std::string& why) {
    report.Problem(why);
    return TOutcome::Failed(EFailure::kFile, why);
  };
  const auto stopped = [&report](const std::string& why) {
    report.Problem(why);
    return TOutcome::Stopped(report.StopSignal(), why);
  };
  // A stop request ends the run at the next step; the files it was to
  // replace are then left as they were (the temporaries go with `outputs`).
  const auto stopAsked = [&report] { return report.StopRequests() > 0; };
  TOutputs outputs(stopAsked);
  // A file that cannot be opened ends the run before its first step; so
  // does a stop while waiting for a pipe's reader.
  const auto notOpened = [&](const std::string& error) {
    outputs.Discard();
    if (stopAsked())
      return stopped("stopped by " + report.StopName() + " before the first step; no output file was written or changed");
    return failed(error);
  };
  TRunFiles files;
  if (!files.Open(outputs, o)) return notOpened(outputs.Error());
  // The video's name is checked, and its temporary made, before its frames'
  // folder: making that folder must not make the video's own.
  std::unique_ptr<TVideoFile> video;
  if (!o.VideoFile.empty()) {
    video = std::make_unique<TVideoFile>(o.VideoFile);
    if (!video->Open(stopAsked)) return notOpened(video->Error());
  }
  std::unique_ptr<TFrameWriter> frames;
  if (!o.FramesDir.empty()) {
    std::string error;
    frames = PrepareFrames(o, report.Names(), error);
    if (!frames) {
      outputs.Discard();
      return failed(error);
    }
  }

  // Pictures cost time; draw only when one is asked for.
  TLiveWorld live(o.Setup, o.Controls, o.Seed ? *o.Seed : ClockSeed(), files.Png || frames);
  TWorld& world = live.World();
  TRasterPresentation* picture = live.Picture();
  // The run reads the cells' levels only at its end.
  world.DecayLazily(true);

  TRunParams run;
  run.Setup = o.Setup;
  run.Controls = o.Controls;
  run.Seed = o.Seed.value_or(0);
  run.Steps = o.Steps;
  run.AverageFrom = o.AverageFrom;
  run.StopWhenFrozen = o.StopWhenFrozen;
  TRunMeter meter(run, o.RecordEvery, files.Csv);
  // One world a run, and a second thread for its series unless asked not to.
  if (o.SeriesBeside) meter.GroupBeside();
  TTracks tracks(files.Tracks);
  const auto frame = [&](long long stepsDone) { return !frames || frames->After(stepsDone, *picture); };
  if (!frame(0)) return failed(frames->Error());
  tracks.At(world, 0);
  report.Begin(o.Steps, "steps", 64, 0);
  const auto started = std::chrono::steady_clock::now();
  for (long long s = 0; s < o.Steps; ++s) {
    if (stopAsked()) {
      report.End(false);
      outputs.Discard();
      return stopped("stopped by " + report.StopName() + " after " + std::to_string(s) + " of " +
                     std::to_string(o.Steps) + " steps; no output file was written or changed" +
                     (frames && frames->Written() > 0 ? " (the frames so far were)" : ""));
    }
    const int step = world.StepCount;
    const bool frozen = meter.After(world, step, world.DoStep(o.Controls));
    if (!frame(s + 1)) return failed(frames->Error());
    if ((s + 1) % o.TracksEvery == 0) tracks.At(world, s + 1);
    report.Progress(s + 1);
    if (frozen) break;
  }
  report.End(true);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  TRunMeasures measures = meter.Finish(world);
  measures.WallSeconds = seconds;
  tracks.At(world, measures.StepsRun);
  world.SettleChemical();
  WriteEnd(files, o, run, world, picture, meter, measures);
  if (stopAsked()) {
    outputs.Discard();
    return stopped("stopped while writing; no output file was written or changed");
  }
  // The video is made before any file is replaced, so that a stop while
  // ffmpeg runs leaves every file as it was.
  TVideoResult made;
  if (video) {
    made = video->Encode(frames->Written(), stopAsked);
    if (made.Outcome == EVideoOutcome::kStopped) {
      outputs.Discard();
      return stopped("stopped by " + report.StopName() +
                     " while ffmpeg was making the video; no output file was written or changed" +
                     video->FramesKept(frames->Written()));
    }
  }
  if (!outputs.Close()) return failed(outputs.Error());
  if (video) {
    if (made.Outcome == EVideoOutcome::kMade && !video->Commit())
      made = {EVideoOutcome::kNotMade, video->Error() + video->FramesKept(frames->Written())};
    if (made.Outcome != EVideoOutcome::kMade) return failed(made.Line);
    report.Line(made.Line);
  }
  report.Line(DoneLine(measures, o.Steps, seconds));
  return {};
}

}  // namespace torvella::lab
