/*
 * Turns the engine's calls into a progress bar and message lines on err_. Begin makes the bar;
 * until then Progress and End do nothing, while messages still come out. A message first breaks a
 * bar that exists.
 */
#include "console_report.h"

#include "cli/naming.h"
#include "cli/outcome.h"
#include "messages.h"

namespace torvella::sim {

void TConsoleReport::Begin(long long total, const std::string& unit, long long checkEvery, long long alreadyDone) {
  progress_.emplace(total, unit, checkEvery, alreadyDone);
}

void TConsoleReport::Progress(long long done) {
  if (progress_) progress_->Update(done);
}

void TConsoleReport::End(bool complete) {
  // The bar is not reset here, so a later message still calls Break on it.
  if (!progress_) return;
  if (complete) progress_->Finish();
  else progress_->Break();
}

void TConsoleReport::Problem(std::string_view line) {
  if (progress_) progress_->Break();
  Say(err_, line);
}

void TConsoleReport::Stopping(bool abandoning) { Problem(cli::StoppingLine(StopName(), abandoning)); }

const lab::TNaming& TConsoleReport::Names() const { return cli::RunnerNaming(); }

void TConsoleReport::Line(std::string_view line) {
  if (progress_) progress_->Break();
  Say(err_, line, "");
}

}  // namespace torvella::sim
