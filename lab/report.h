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
#include "outcome.h"

namespace torvella::lab {

struct TRunParams;
struct TRunMeasures;
struct TRunIdentity;
struct TSeriesRow;
struct TKeptState;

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
  // A run that a resume found done, with what the file it resumes from
  // says it measured: with Row's, every row of the sweep. Called before
  // the first run starts.
  virtual void EarlierRow(const TRunIdentity& /*run*/, const TRunMeasures& /*measures*/) {}
  // What a finished run recorded besides its row, for a request that asks
  // for it as values rather than files (TRunRequest::SeriesToReport,
  // KeptToReport): its series rows, and the end state of a kept run (which
  // the callee may move from). Called just before that run's Row, under
  // the same rule: one call at a time.
  virtual void Series(const TRunParams& /*run*/, const std::vector<TSeriesRow>& /*rows*/) {}
  virtual void Kept(const TRunParams& /*run*/, TKeptState& /*state*/) {}
  // One line that is said as it is: what was done.
  virtual void Line(std::string_view /*line*/) {}
  // How the messages name what the program was given: the runner by its
  // options, Python by its keywords.
  virtual const TNaming& Names() const = 0;

  // How many times a stop was asked for: the first lets the work under way
  // finish cleanly; Urgent() abandons it.
  virtual int StopRequests() const { return 0; }
  virtual bool Urgent() const { return StopRequests() >= 2; }
  // A stop request arrived during a sweep: the runs under way finish, or
  // with `abandoning` they are given up. The program says so its own way.
  virtual void Stopping(bool /*abandoning*/) {}
  // What asked to stop, by signal number (0: nothing) and name: the
  // outcome of stopped work carries the number.
  virtual int StopSignal() const { return 0; }
  virtual std::string StopName() const { return "a stop request"; }
};

}  // namespace torvella::lab
