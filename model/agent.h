#pragma once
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

// One walker. A plain record: the world's passes read and write its fields
// directly; the setters exist for callers that want the published names.
class TAgent {
 public:
  int GridX = 0;
  int GridY = 0;
  int Kind = 0;
  int PixelX = 0;
  int PixelY = 0;
  int Radius = 0;
  int Heading = 0;
  int StepX = 0;
  int StepY = 0;
  // Sum of Chemical over the cells of the last sensing.
  int SensedTotal = 0;

  void SetPixelX(int v) { PixelX = v; }
  void SetPixelY(int v) { PixelY = v; }
  void SetRadius(int v) { Radius = v; }
  void SetHeading(int v) { Heading = v; }
  void SetStepX(int v) { StepX = v; }
  void SetStepY(int v) { StepY = v; }

  // The last sensing: the cells sensed, in order, and each one's share of
  // SensedTotal in percent. A share is Chemical / SensedTotal * 100 worked
  // in extended precision and stored as a 64-bit real; it is derived on
  // demand from the sensed levels, which gives the same value bit for bit
  // as storing it and keeps the step from dividing for every cell.
  int OffsetCount() const { return count_; }
  TOffset Offset(int j) const { return kSectorOffsets[sector_[j]]; }
  int Sector(int j) const { return sector_[j]; }
  int SensedChemical(int j) const { return chemical_[j]; }
  double Share(int j) const;
  std::vector<TOffset> Offsets() const;
  std::vector<double> Shares() const;

  // Rebuilding the sensing record (the world's sensing does this).
  void ClearSensing() {
    count_ = 0;
    SensedTotal = 0;
  }
  // offset must be one of the eight neighbours.
  void AddSensed(TOffset offset, int chemical) {
    PutSensed(count_, SectorOfOffset(offset), chemical);
    ++count_;
    SensedTotal += chemical;
  }
  // The same in two parts, for the sensing loop: entry j, then the count
  // and the total once at the end.
  void PutSensed(int j, int sector, int chemical) {
    sector_[j] = static_cast<std::uint8_t>(sector);
    chemical_[j] = chemical;
  }
  void FinishSensing(int count, int total) {
    count_ = static_cast<std::uint8_t>(count);
    SensedTotal = total;
  }

  // Chooses the next step and heading from the last sensing: a random walk
  // when SensedTotal is 3 or less, else a roulette wheel (selectionMode 1)
  // or hill climbing (2) over the sensed cells, then a random wiggle.
  void ChangeHeading(int angleThreshold, int wiggle, int selectionMode, TRandom& random);

  // Red disc with a grey rim in a 2*Radius box and a green line of 6 pixels
  // along each axis the heading moves on.
  void Draw(TCanvas& canvas) const;

 private:
  int RouletteChoice(int r) const;
  bool RouletteSumReaches(int j, int r) const;

  std::int32_t chemical_[8] = {};
  std::uint8_t sector_[8] = {};
  std::uint8_t count_ = 0;
};

// The unit step (cos, sin of the heading, each rounded to -1, 0 or 1) that
// both the random walk and the heading line use; headings are taken in
// whole degrees with the program's degree factor.
TOffset HeadingStep(int degrees);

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

}  // namespace torvella
