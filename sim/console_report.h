#pragma once
#include <optional>
#include <ostream>

#include "lab/report.h"
#include "progress.h"
#include "stop_signals.h"

namespace torvella::sim {

// The engine's report on a terminal: a progress bar and one-line messages
// on standard error, and the signals that would end the process turned
// into stop requests for as long as the object lives (so it is made before
// the first temporary file exists).
class TConsoleReport : public lab::TReport {
 public:
  explicit TConsoleReport(std::ostream& err) : err_(err) {}

  void Begin(long long total, const std::string& unit, long long checkEvery, long long alreadyDone) override;
  void Progress(long long done) override;
  void End(bool complete) override;
  void Problem(std::string_view line) override;
  void Line(std::string_view line) override;
  int StopRequests() const override { return TStopSignals::Requests(); }
  bool Urgent() const override { return TStopSignals::Urgent(); }
  int StopSignal() const override { return TStopSignals::LastSignal(); }
  std::string StopName() const override { return TStopSignals::Name(TStopSignals::LastSignal()); }
  void Stopping(bool abandoning) override;
  const lab::TNaming& Names() const override;

 private:
  std::ostream& err_;
  const TStopSignals signals_;
  std::optional<TProgress> progress_;
};

}  // namespace torvella::sim
