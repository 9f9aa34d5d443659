#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas.h"
#include "random.h"

namespace torvella {

// A neighbour cell as an offset from an agent's cell.
struct TOffset {
  int dx = 0;
  int dy = 0;
  friend bool operator==(const TOffset&, const TOffset&) = default;
};

// The eight neighbours, numbered by direction in the order of increasing
// angle (clockwise on screen, y down): 45, 90, ..., 315 and 0 degrees.
inline constexpr TOffset kSectorOffsets[8] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};

// The sector of a neighbour offset, or -1 for (0, 0) and non-neighbours.
inline constexpr int SectorOfOffset(TOffset o) {
  constexpr int kTable[9] = {4, 5, 6, 3, -1, 7, 2, 1, 0};  // [(dy + 1) * 3 + dx + 1]
  if (o.dx < -1 || o.dx > 1 || o.dy < -1 || o.dy > 1) return -1;
  return kTable[(o.dy + 1) * 3 + o.dx + 1];
}

inline constexpr int kRouletteWheel = 1;
inline constexpr int kHillClimbing = 2;

// One walker, in one 64-byte line: the move loop reads and writes every
// agent at every step, and at a hundred thousand agents and more the step
// is bound by the lines it brings in. The fields come in the order the
// loop uses them (place and heading for the sensing, the sensing record,
// the step chosen, then the drawing point), each in the narrowest type
// that holds every value the world gives it: cells and pixels fit 32 bits,
// a heading (0..360 after every turn) and a radius 16, a step and a kind 8.
class alignas(64) TAgent {
 public:
  int GridX() const { return gridX_; }
  int GridY() const { return gridY_; }
  int Kind() const { return kind_; }
  int PixelX() const { return pixelX_; }
  int PixelY() const { return pixelY_; }
  int Radius() const { return radius_; }
  int Heading() const { return heading_; }
  int StepX() const { return stepX_; }
  int StepY() const { return stepY_; }
  // Sum of Chemical over the cells of the last sensing.
  int SensedTotal() const { return sensedTotal_; }

  void SetGridX(int v) { gridX_ = v; }
  void SetGridY(int v) { gridY_ = v; }
  // 0 or 1 in a world; a kind is stored in 8 bits.
  void SetKind(int v) { kind_ = static_cast<std::int8_t>(v); }
  void SetPixelX(int v) { pixelX_ = v; }
  void SetPixelY(int v) { pixelY_ = v; }
  // Radius and heading are stored in 16 bits (-32768..32767).
  void SetRadius(int v) { radius_ = static_cast<std::int16_t>(v); }
  void SetHeading(int v) { heading_ = static_cast<std::int16_t>(v); }
  // -1, 0 or 1.
  void SetStepX(int v) { stepX_ = static_cast<std::int8_t>(v); }
  void SetStepY(int v) { stepY_ = static_cast<std::int8_t>(v); }

  // The last sensing: the cells sensed, in order, and each one's share of
  // SensedTotal in percent. A share is Chemical / SensedTotal * 100 worked
  // in extended precision and stored as a 64-bit real; it is derived on
  // demand from the sensed levels, which gives the same value bit for bit
  // as storing it and keeps the step from dividing for every cell.
  int OffsetCount() const { return count_; }
  TOffset Offset(int j) const { return kSectorOffsets[Sector(j)]; }
  int Sector(int j) const { return static_cast<int>((sectors_ >> (3 * j)) & 7u); }
  int SensedChemical(int j) const { return chemical_[j]; }
  double Share(int j) const;
  std::vector<TOffset> Offsets() const;
  std::vector<double> Shares() const;

  // Rebuilding the sensing record one cell at a time.
  void ClearSensing() {
    count_ = 0;
    sensedTotal_ = 0;
  }
  // offset must be one of the eight neighbours.
  void AddSensed(TOffset offset, int chemical) {
    const unsigned shift = 3u * count_;
    sectors_ = (sectors_ & ~(7u << shift)) | static_cast<std::uint32_t>(SectorOfOffset(offset)) << shift;
    chemical_[count_] = chemical;
    ++count_;
    sensedTotal_ += chemical;
  }
  // The world's sensing, which senses a run of sectors going round from
  // the first: the run's sectors in one write, then each level, then the
  // count and the total once at the end.
  void StartSensingAt(int firstSector) { sectors_ = kSectorRuns[firstSector]; }
  void PutSensed(int j, int chemical) { chemical_[j] = chemical; }
  void FinishSensing(int count, int total) {
    count_ = static_cast<std::uint8_t>(count);
    sensedTotal_ = total;
  }

  // Chooses the next step and heading from the last sensing: a random walk
  // when SensedTotal is 3 or less, else a roulette wheel (selectionMode 1)
  // or hill climbing (2) over the sensed cells, then a random wiggle.
  // Inline, below: the move loop calls it for every agent at every step.
  inline void ChangeHeading(int angleThreshold, int wiggle, int selectionMode, TRandom& random);

  // Red disc with a grey rim in a 2*Radius box and a green line of 6 pixels
  // along each axis the heading moves on.
  void Draw(TCanvas& canvas) const;

 private:
  // The eight sectors going round from each first one, three bits each.
  static constexpr std::array<std::uint32_t, 8> kSectorRuns = [] {
    std::array<std::uint32_t, 8> runs{};
    for (unsigned s = 0; s < 8; ++s) {
      for (unsigned j = 0; j < 8; ++j) runs[s] |= ((s + j) & 7u) << (3 * j);
    }
    return runs;
  }();

  int RouletteChoice(int r) const;
  template <int kPlaces>
  int RouletteChoiceIn(int r) const;
  int RouletteChoiceExactly(int r) const;
  bool RouletteSumReaches(int j, int r) const;

  std::int32_t gridX_ = 0;
  std::int32_t gridY_ = 0;
  std::int16_t heading_ = 0;
  std::int8_t stepX_ = 0;
  std::int8_t stepY_ = 0;
  std::int32_t sensedTotal_ = 0;
  std::int32_t chemical_[8] = {};
  std::uint32_t sectors_ = 0;  // entry j's sector in bits 3j..3j+2
  std::int32_t pixelX_ = 0;
  std::int32_t pixelY_ = 0;
  std::int16_t radius_ = 0;
  std::int8_t kind_ = 0;
  std::uint8_t count_ = 0;
};
static_assert(sizeof(TAgent) == 64, "an agent fills one cache line");

namespace detail {

// Headings a random walk can reach before normalisation lie in -180..540;
// the table holds the exact formula's results for them. Built at start-up,
// before any world exists.
inline constexpr int kStepTableLow = -180;
inline constexpr int kStepTableHigh = 540;
extern const std::array<TOffset, kStepTableHigh - kStepTableLow + 1> gStepTable;
// OffsetHeading of each sector's offset.
extern const std::array<int, 8> gSectorHeading;
TOffset ComputeHeadingStep(int degrees);

}  // namespace detail

// The unit step (cos, sin of the heading, each rounded to -1, 0 or 1) that
// both the random walk and the heading line use; headings are taken in
// whole degrees with the program's degree factor.
inline TOffset HeadingStep(int degrees) {
  if (degrees >= detail::kStepTableLow && degrees <= detail::kStepTableHigh) {
    return detail::gStepTable[static_cast<std::size_t>(degrees - detail::kStepTableLow)];
  }
  return detail::ComputeHeadingStep(degrees);
}

// round(atan2(dy, dx) * degrees-per-radian) for an offset.
int OffsetHeading(TOffset offset);

// Brings a heading into 0..360 by one pass: below 0 gains 360, then above
// 360 loses 360.
inline int NormalizeHeading(int h) {
  // Written with the sign bit so that no branch is compiled: half the turns
  // go below 0, at random.
  h += (h >> 31) & 360;
  h -= 360 * (h > 360);
  return h;
}

// The wheel adds the shares in extended precision and stops at the first
// running sum that reaches r. The exact sum differs from 100 * level sum /
// SensedTotal by far less than 1 / SensedTotal, so comparing the integers
// 100 * level sum and r * SensedTotal decides every step alike, except
// where they are equal: only then is the floating-point sum worked out
// (RouletteChoiceExactly).
//
// Without a negative level the running sums only grow, so the first one
// past the target comes right after those below it: counting them picks
// the cell. Four or eight places are worked whatever the number of cells
// sensed, those past it adding nothing and counting for nothing, and with
// masks rather than conditions, so that neither the count nor the levels
// steer a branch.
template <int kPlaces>
inline int TAgent::RouletteChoiceIn(int r) const {
  const std::int64_t target = static_cast<std::int64_t>(r) * sensedTotal_;
  std::int64_t levels = 0;
  std::int64_t scaled[kPlaces];  // 100 times each running sum
  int below = 0;
  std::int32_t negative = 0;
#pragma GCC unroll 8
  for (int j = 0; j < kPlaces; ++j) {
    const std::int32_t in = (j - count_) >> 31;  // all ones for a cell sensed
    const std::int32_t c = chemical_[j] & in;
    levels += c;
    scaled[j] = 100 * levels;
    below += in & static_cast<std::int32_t>(scaled[j] < target);
    negative |= c;
  }
  // Growing sums: the first one not below the target is the one after
  // those below it.
  if (negative >= 0) {
    if (below == count_) return count_ - 1;
    if (scaled[below] > target) return below;
  }
  return RouletteChoiceExactly(r);
}

// A narrow threshold senses at most three cells, and then the first four
// places are all there is to work.
inline int TAgent::RouletteChoice(int r) const {
  return count_ <= 4 ? RouletteChoiceIn<4>(r) : RouletteChoiceIn<8>(r);
}

inline void TAgent::ChangeHeading(int angleThreshold, int wiggle, int selectionMode, TRandom& random) {
  if (sensedTotal_ <= 3) {
    const int turn = random.Random(angleThreshold + 1);
    const int sign = random.Random(2) * 2 - 1;
    const int h = heading_ + turn * sign;
    // The step comes from the heading before it is normalised.
    const TOffset step = HeadingStep(h);
    stepX_ = static_cast<std::int8_t>(step.dx);
    stepY_ = static_cast<std::int8_t>(step.dy);
    heading_ = static_cast<std::int16_t>(NormalizeHeading(h));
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

  const int sector = Sector(chosen);
  stepX_ = static_cast<std::int8_t>(kSectorOffsets[sector].dx);
  stepY_ = static_cast<std::int8_t>(kSectorOffsets[sector].dy);
  const int w = random.Random(wiggle + 1);
  const int sign = random.Random(2) * 2 - 1;
  heading_ = static_cast<std::int16_t>(
      NormalizeHeading(detail::gSectorHeading[static_cast<std::size_t>(sector)] + w * sign));
}

}  // namespace torvella
