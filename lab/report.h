#pragma once
// How the engine talks to the program that drives it. The engine prints
// nothing and handles no signal: the program shows progress and messages
// its own way (a bar on a terminal, a Python callback) and turns whatever
// asks it to stop (a signal, KeyboardInterrupt) into stop requests that the
// engine polls at its clean points.
#include <string>
#include <string_view>
#include <vector>

#include "naming.h"

namespace torvella::lab {

struct TRunParams;
struct TRunMeasures;
struct TSeriesRow;
struct TKeptState;

// What kind of failure ended the work. The message says it to a person;
// the kind lets a program answer each its own way (Python raises
// MemoryError, ValueError or RuntimeError) without reading the message.
enum class EFailure {
  kFile,           // a file or directory could not be written, created or locked
  kResumeRefused,  // the file to resume from holds rows this sweep would not write
  kOutOfMemory,    // a run's world did not fit in memory
  kRun,            // a run failed otherwise, or no thread could be started
};

class TReport {
 public:
  virtual ~TReport() = default;

  // Work of `total` units ("steps", "runs") begins, alreadyDone of them
  // finished before (a resumed sweep); Progress is then called with the
  // units done so far, from the thread that began the work, at least every
  // checkEvery units, and End when the work is complete or given up.
  virtual void Begin(long long /*total*/, const std::string& /*unit*/, long long /*checkEvery*/,
                     long long /*alreadyDone*/) {}
  virtual void Progress(long long /*done*/) {}
  virtual void End(bool /*complete*/) {}

  // One line that the program says in its own name: a failure, or why
  // work stopped.
  virtual void Problem(std::string_view /*line*/) {}
  // When a failure ends the work: its kind, just before the Problem line
  // that says why.
  virtual void Failed(EFailure /*kind*/) {}
  // A run of a sweep finished: what it was run with and what it measured,
  // as values, for a program that keeps the rows itself rather than read
  // the results text back. Called from the sweep's threads, one call at a
  // time, in the order the runs finish; only for the runs this sweep ran
  // (not those a resume found done).
  virtual void Row(const TRunParams& /*run*/, const TRunMeasures& /*measures*/) {}
  // A row that a resume found done, as the file it resumes from holds it
  // (without its line end): with Row's, every row of the sweep. Called
  // before the first run starts.
  virtual void EarlierRow(long long /*run*/, std::string_view /*line*/) {}
  // What a finished run recorded besides its row, for a request that asks
  // for it as values rather than files (TRunRequest::SeriesToReport,
  // KeptToReport): its series rows, and the end state of a kept run (which
  // the callee may move from). Called just before that run's Row, under
  // the same rule: one call at a time.
  virtual void Series(const TRunParams& /*run*/, const std::vector<TSeriesRow>& /*rows*/) {}
  virtual void Kept(const TRunParams& /*run*/, TKeptState& /*state*/) {}
  // One line that is said as it is: what was done.
  virtual void Line(std::string_view /*line*/) {}
  // How the messages name what the program was given: by the runner's
  // options unless the program names them otherwise.
  virtual const TNaming& Names() const { return RunnerNaming(); }

  // How many times a stop was asked for: the first lets the work under way
  // finish cleanly; Urgent() abandons it.
  virtual int StopRequests() const { return 0; }
  virtual bool Urgent() const { return StopRequests() >= 2; }
  // What asked to stop, by signal number (0: nothing) and name: a status
  // of 128 + the number tells the caller how the work ended.
  virtual int StopSignal() const { return 0; }
  virtual std::string StopName() const { return "a stop request"; }
};

}  // namespace torvella::lab
