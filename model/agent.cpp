/*
 * Builds the two direction tables that the header's inline move code reads, and holds the slower
 * paths it falls back on. One table turns a heading into a unit step, the other a sector into a
 * heading. Sensed levels become percentages only on demand.
 */
#include "agent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>

#include "numeric.h"

namespace torvella {

namespace detail {

TOffset ComputeHeadingStep(int degrees) {
  const double angle = DegreesToRadians(degrees);
  return {RoundHalfEven(std::cos(angle)), RoundHalfEven(std::sin(angle))};
}

// Entry 0 is heading -180. Heading 20 has cosine 0.94 and sine 0.34, so its entry is (1, 0).
const std::array<TOffset, kStepTableHigh - kStepTableLow + 1> gStepTable = [] {
  std::array<TOffset, kStepTableHigh - kStepTableLow + 1> t{};
  for (int h = kStepTableLow; h <= kStepTableHigh; ++h) t[static_cast<std::size_t>(h - kStepTableLow)] = ComputeHeadingStep(h);
  return t;
}();

}  // namespace detail

namespace {

// atan2 gives angles from -180 to 180, so (0, -1) comes out as -90, not 270; ChangeHeading
// normalises after adding its wiggle.
int ComputeOffsetHeading(TOffset o) {
  return RoundHalfEven(static_cast<long double>(std::atan2(static_cast<double>(o.dy), static_cast<double>(o.dx))) *
                       kRadToDeg);
}

}  // namespace

namespace detail {

const std::array<int, 8> gSectorHeading = [] {
  std::array<int, 8> t{};
  for (int sector = 0; sector < 8; ++sector) t[static_cast<std::size_t>(sector)] = ComputeOffsetHeading(kSectorOffsets[sector]);
  return t;
}();

}  // namespace detail

int OffsetHeading(TOffset o) {
  const int sector = SectorOfOffset(o);
  return sector >= 0 ? detail::gSectorHeading[static_cast<std::size_t>(sector)] : ComputeOffsetHeading(o);
}

double TAgent::Share(int j) const {
  return static_cast<double>(static_cast<long double>(chemical_[j]) / static_cast<long double>(sensedTotal_) * 100.0L);
}

// The wheel's running sums in order, the floating-point sum worked out
// where an integer sum ties with the target.
int TAgent::RouletteChoiceExactly(int r) const {
  const std::int64_t target = static_cast<std::int64_t>(r) * sensedTotal_;
  std::int64_t levels = 0;
  for (int j = 0; j < count_; ++j) {
    levels += chemical_[j];
    const std::int64_t scaled = 100 * levels;
    if (scaled > target) return j;
    // Levels 1, 1, 2 with r = 25 give a target of 100, which the first cell ties; its share of
    // exactly 25 reaches r, so cell 0 is chosen.
    if (scaled == target && RouletteSumReaches(j, r)) return j;
  }
  return count_ - 1;
}

bool TAgent::RouletteSumReaches(int j, int r) const {
  long double sum = 0.0L;
  // Each share is already rounded to 64 bits, so this sum can miss r where the integers tie.
  for (int k = 0; k <= j; ++k) sum += static_cast<long double>(Share(k));
  return sum >= static_cast<long double>(r);
}

std::vector<TOffset> TAgent::Offsets() const {
  std::vector<TOffset> v;
  for (int j = 0; j < count_; ++j) v.push_back(Offset(j));
  return v;
}

std::vector<double> TAgent::Shares() const {
  std::vector<double> v;
  for (int j = 0; j < count_; ++j) v.push_back(Share(j));
  return v;
}

void TAgent::Draw(TCanvas& canvas) const {
  canvas.SetPenWidth(1);
  canvas.SetPenColor(clGray);
  canvas.SetBrushColor(clRed);
  const int x = pixelX_, y = pixelY_, r = radius_;
  canvas.Ellipse(x - r, y - r, x + r, y + r);
  canvas.SetPenColor(clGreen);
  canvas.MoveTo(x, y);
  // Taken from the wiggled heading, so the line can differ from stepX_ and stepY_.
  const TOffset d = HeadingStep(heading_);
  canvas.LineTo(x + 6 * d.dx, y + 6 * d.dy);
}

}  // namespace torvella
