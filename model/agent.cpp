#include "agent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>

#include "numeric.h"

namespace torvella {

namespace {

TOffset ComputeHeadingStep(int degrees) {
  const double angle = DegreesToRadians(degrees);
  return {RoundHalfEven(std::cos(angle)), RoundHalfEven(std::sin(angle))};
}

// Headings a random walk can reach before normalisation lie in -180..540;
// the table holds the exact formula's results for them. Built at start-up,
// before any world exists.
constexpr int kStepTableLow = -180;
constexpr int kStepTableHigh = 540;

const auto gStepTable = [] {
  std::array<TOffset, kStepTableHigh - kStepTableLow + 1> t{};
  for (int h = kStepTableLow; h <= kStepTableHigh; ++h) t[h - kStepTableLow] = ComputeHeadingStep(h);
  return t;
}();

int ComputeOffsetHeading(TOffset o) {
  return RoundHalfEven(static_cast<long double>(std::atan2(static_cast<double>(o.dy), static_cast<double>(o.dx))) *
                       kRadToDeg);
}

const auto gSectorHeading = [] {
  std::array<int, 8> t{};
  for (int sector = 0; sector < 8; ++sector) t[static_cast<std::size_t>(sector)] = ComputeOffsetHeading(kSectorOffsets[sector]);
  return t;
}();

}  // namespace

TOffset HeadingStep(int degrees) {
  if (degrees >= kStepTableLow && degrees <= kStepTableHigh) return gStepTable[degrees - kStepTableLow];
  return ComputeHeadingStep(degrees);
}

int OffsetHeading(TOffset o) {
  const int sector = SectorOfOffset(o);
  return sector >= 0 ? gSectorHeading[static_cast<std::size_t>(sector)] : ComputeOffsetHeading(o);
}

double TAgent::Share(int j) const {
  return static_cast<double>(static_cast<long double>(chemical_[j]) / static_cast<long double>(SensedTotal) * 100.0L);
}

// The wheel adds the shares in extended precision and stops at the first
// running sum that reaches r. The exact sum differs from 100 * level sum /
// SensedTotal by far less than 1 / SensedTotal, so comparing the integers
// 100 * level sum and r * SensedTotal decides every step alike, except
// where they are equal: only then is the floating-point sum worked out.
int TAgent::RouletteChoice(int r) const {
  const std::int64_t target = static_cast<std::int64_t>(r) * SensedTotal;
  // Without a negative level the running sums only grow, so the first one
  // past the target comes right after those below it: counting them picks
  // the cell without a hard-to-foresee branch per cell. A sum equal to the
  // target needs the extended-precision check, in the loop below.
  std::int64_t levels = 0;
  std::int64_t firstReaching = INT64_MAX;  // the smallest sum not below the target
  int below = 0;
  bool negative = false;
  for (int j = 0; j < count_; ++j) {
    levels += chemical_[j];
    const std::int64_t scaled = 100 * levels;
    below += scaled < target;
    firstReaching = std::min(firstReaching, scaled < target ? INT64_MAX : scaled);
    negative |= chemical_[j] < 0;
  }
  if (!negative) {
    if (below == count_) return count_ - 1;
    if (firstReaching > target) return below;
  }
  levels = 0;
  for (int j = 0; j < count_; ++j) {
    levels += chemical_[j];
    const std::int64_t scaled = 100 * levels;
    if (scaled > target) return j;
    if (scaled == target && RouletteSumReaches(j, r)) return j;
  }
  return count_ - 1;
}

bool TAgent::RouletteSumReaches(int j, int r) const {
  long double sum = 0.0L;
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

void TAgent::ChangeHeading(int angleThreshold, int wiggle, int selectionMode, TRandom& random) {
  if (SensedTotal <= 3) {
    const int turn = random.Random(angleThreshold + 1);
    const int sign = random.Random(2) * 2 - 1;
    const int h = Heading + turn * sign;
    // The step comes from the heading before it is normalised.
    const TOffset step = HeadingStep(h);
    StepX = step.dx;
    StepY = step.dy;
    Heading = NormalizeHeading(h);
    return;
  }

  int chosen = 0;
  if (selectionMode == kRouletteWheel) {
    chosen = RouletteChoice(random.Random(100));
  } else {
    // The first strictly largest share. Shares are a strictly increasing
    // function of the sensed level (distinct 32-bit levels never meet in a
    // 64-bit share), so comparing the levels picks the same cell.
    int best = 0;
    for (int j = 0; j < count_; ++j) {
      if (chemical_[j] > best) {
        best = chemical_[j];
        chosen = j;
      }
    }
  }

  const int sector = sector_[chosen];
  StepX = kSectorOffsets[sector].dx;
  StepY = kSectorOffsets[sector].dy;
  Heading = gSectorHeading[sector];
  const int w = random.Random(wiggle + 1);
  const int sign = random.Random(2) * 2 - 1;
  Heading = NormalizeHeading(Heading + w * sign);
}

void TAgent::Draw(TCanvas& canvas) const {
  canvas.SetPenWidth(1);
  canvas.SetPenColor(clGray);
  canvas.SetBrushColor(clRed);
  canvas.Ellipse(PixelX - Radius, PixelY - Radius, PixelX + Radius, PixelY + Radius);
  canvas.SetPenColor(clGreen);
  canvas.MoveTo(PixelX, PixelY);
  const TOffset d = HeadingStep(Heading);
  canvas.LineTo(PixelX + 6 * d.dx, PixelY + 6 * d.dy);
}

}  // namespace torvella
