/*
 * Draws a progress bar by rewriting one line of standard error. Update limits the drawing, first
 * by count and then by the clock, and Draw prints the line. shown_ tells Finish whether a bar ever
 * appeared, and lineOpen_ tells Break whether its line still needs an end.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace torvella::sim {

namespace {
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
}  // namespace

TProgress::TProgress(long long total, std::string unit, long long checkEvery, long long alreadyDone, bool show)
    : total_(total), unit_(std::move(unit)), checkEvery_(checkEvery > 0 ? checkEvery : 1),
      alreadyDone_(alreadyDone), terminal_(show && isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void TProgress::Update(long long done) {
  if (!terminal_ || done % checkEvery_ != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuietStart || now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  Draw(done);
}

void TProgress::Finish() {
  if (!shown_) return;
  Draw(total_);
  std::fputc('\n', stderr);
  lineOpen_ = false;
}

void TProgress::Break() {
  if (!lineOpen_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  lineOpen_ = false;
}

void TProgress::Draw(long long done) {
  shown_ = true;
  lineOpen_ = true;
  constexpr int kWidth = 30;
  const double part = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
  const int filled = static_cast<int>(part * kWidth);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Only this process's own work sets the pace: with 40 of 100 done beforehand and 60 done after
  // 10 s, fresh is 20 and 10 * 40 / 20 gives 20 s left.
  const long long fresh = done - alreadyDone_;
  const double left =
      fresh > 0 ? elapsed * static_cast<double>(total_ - done) / static_cast<double>(fresh) : 0.0;
  // The precision cuts the row of marks to filled, and the width pads it to 30.
  std::fprintf(stderr, "\r[%-*.*s] %lld/%lld %s, %.0f s left ", kWidth, filled,
               "##############################", done, total_, unit_.c_str(), left);
  std::fflush(stderr);
}

}  // namespace torvella::sim
