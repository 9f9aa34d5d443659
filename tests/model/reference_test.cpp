// The world's step is tuned for speed (tables, an integer roulette wheel,
// skipped blocks of base-level cells, batched redraws). This test runs it
// beside a plain, literal step written from the rules alone and requires
// the same cells and agents after every step, lowering the marked cells at
// every pass or lazily.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "model/numeric.h"
#include "model/raster_presentation.h"
#include "model/world.h"

namespace torvella {
namespace {

struct TPlainAgent {
  int x, y, kind, heading, stepX, stepY;
};

class TPlainWorld {
 public:
  TPlainWorld(const TWorld& w, std::uint32_t generatorState) : cols_(w.Cols), rows_(w.Rows) {
    chem_ = w.CellStore.Chemical;
    state_ = w.CellStore.State;
    for (const TAgent& a : w.Agents) agents_.push_back({a.GridX(), a.GridY(), a.Kind(), a.Heading(), a.StepX(), a.StepY()});
    seed_ = generatorState;
  }

  int Step(const TStepControls& c) {
    int marked = 0;
    for (int y = 0; y < rows_; ++y) {
      for (int x = 0; x < cols_; ++x) {
        int& v = chem_[static_cast<std::size_t>(y * cols_ + x)];
        if (v > 1) {
          --v;
          ++marked;
          if (v > 255) v = 255;
        }
      }
    }
    for (TPlainAgent& a : agents_) Move(a, c);
    return marked;
  }

  std::vector<int> chem_, state_;
  std::vector<TPlainAgent> agents_;
  std::uint32_t seed_;

 private:
  int Random(int n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<int>((static_cast<std::uint64_t>(seed_) * static_cast<std::uint32_t>(n)) >> 32);
  }
  static int Sector(double bound) {
    if (bound < 0) bound += 360;
    if (bound > 360) bound -= 360;
    const int v = static_cast<int>(std::nearbyint(bound));
    const int limits[] = {45, 90, 135, 180, 225, 270, 315, 360};
    for (int s = 0; s < 8; ++s) {
      if (v <= limits[s]) return s;
    }
    return 7;
  }
  void Wrap(int& x, int& y) const {
    if (x < 0) x += cols_;
    else if (x > cols_ - 1) x -= cols_;
    if (y < 0) y += rows_;
    else if (y > rows_ - 1) y -= rows_;
  }
  void Move(TPlainAgent& a, const TStepControls& c) {
    static const int dxs[] = {1, 0, -1, -1, -1, 0, 1, 1}, dys[] = {1, 1, 1, 0, -1, -1, -1, 0};
    const int start = Sector((a.heading - c.AngleThreshold) - 22.5);
    const int end = Sector((a.heading + c.AngleThreshold) - 22.5);
    std::vector<int> sectors, levels;
    for (int s = start;; s = (s + 1) % 8) {
      sectors.push_back(s);
      if (s == end) break;
    }
    int total = 0;
    for (int s : sectors) {
      int x = a.x + dxs[s], y = a.y + dys[s];
      Wrap(x, y);
      levels.push_back(chem_[static_cast<std::size_t>(y * cols_ + x)]);
      total += levels.back();
    }
    std::vector<double> shares;
    for (int v : levels) shares.push_back(static_cast<double>(static_cast<long double>(v) / total * 100));

    if (total <= 3) {
      const int t = Random(c.AngleThreshold + 1);
      const int sign = Random(2) * 2 - 1;
      const int h = a.heading + t * sign;
      const double angle = static_cast<double>(h * 0.017453292522222223L);
      a.stepX = static_cast<int>(std::nearbyint(std::cos(angle)));
      a.stepY = static_cast<int>(std::nearbyint(std::sin(angle)));
      a.heading = h;
    } else {
      std::size_t chosen = 0;
      if (c.SelectionMode == kRouletteWheel) {
        const long double r = Random(100);
        long double sum = 0;
        for (chosen = 0; chosen < shares.size(); ++chosen) {
          sum += shares[chosen];
          if (sum >= r) break;
        }
      } else {
        double best = 0;
        for (std::size_t j = 0; j < shares.size(); ++j) {
          if (shares[j] > best) {
            best = shares[j];
            chosen = j;
          }
        }
      }
      a.stepX = dxs[sectors[chosen]];
      a.stepY = dys[sectors[chosen]];
      a.heading = static_cast<int>(std::nearbyint(std::atan2(a.stepY, a.stepX) * 57.29577950560105L));
      const int w = Random(c.Wiggle + 1);
      const int sign = Random(2) * 2 - 1;
      a.heading += w * sign;
    }
    if (a.heading < 0) a.heading += 360;
    if (a.heading > 360) a.heading -= 360;
    int tx = a.x + a.stepX, ty = a.y + a.stepY;
    Wrap(tx, ty);
    chem_[static_cast<std::size_t>(a.y * cols_ + a.x)] += 20;
    a.x = tx;
    a.y = ty;
    state_[static_cast<std::size_t>(ty * cols_ + tx)] = a.kind;
  }

  int cols_, rows_;
};

// The picture, counting at every pass the cells the pass lowers as it
// learns them: all of them handed over after the pass or, while it still
// waits to paint what it was handed, the cells marked since, handed over
// before the pass. Every cell the pass lowers must then have been handed
// over since the picture was last taken, or the count is -1.
class TCountingPicture : public TRasterPresentation {
 public:
  using TRasterPresentation::TRasterPresentation;
  void DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks, bool shadesLeft) override {
    store_ = &store;
    handed_.resize(blocks, 0);
    int n = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      n += std::popcount(lowered[b]);
      handed_[b] |= lowered[b];
    }
    Lowered.push_back(n);
    TRasterPresentation::DrawLoweredCells(store, lowered, blocks, shadesLeft);
  }
  void NoteLoweredCells(const std::int32_t* cells, std::size_t count) override {
    for (std::size_t k = 0; k < count; ++k) handed_[static_cast<std::size_t>(cells[k]) / 64] |= std::uint64_t{1} << (cells[k] % 64);
    int n = 0;
    bool all = true;
    for (std::size_t b = 0; b < handed_.size(); ++b) {
      n += std::popcount(store_->Marked[b]);
      all = all && !(store_->Marked[b] & ~handed_[b]);
    }
    Lowered.push_back(all ? n : -1);
    TRasterPresentation::NoteLoweredCells(cells, count);
  }
  TRasterImage Picture() {
    std::fill(handed_.begin(), handed_.end(), 0);
    return ComposedPicture();
  }
  std::vector<int> Lowered;

 private:
  TCellStore* store_ = nullptr;
  std::vector<std::uint64_t> handed_;  // since the picture was last taken
};

struct TScenario {
  const char* name;
  int cellSize, agents, threshold, wiggle, mode;
  bool drawing;
  // Whether the world lowers lazily when asked to: not with many agents
  // beside the cells, nor with a picture that paints the lowered cells at
  // once (squares that overlap are painted in order).
  bool lazily;
};

TEST(Reference, TunedStepMatchesThePlainStep) {
  const TScenario scenarios[] = {
      {"default", 4, 100, 25, 0, kRouletteWheel, false, true},
      {"default with a picture", 4, 100, 25, 0, kRouletteWheel, true, true},
      {"wide roulette", 3, 500, 100, 30, kRouletteWheel, true, false},
      {"hill", 5, 300, 60, 10, kHillClimbing, false, false},
      {"crowd on a small torus", 10, 2000, 45, 180, kRouletteWheel, true, false},
      {"all round", 8, 200, 157, 5, kHillClimbing, false, false},
      {"no threshold", 2, 400, 0, 0, kRouletteWheel, false, true},
      {"hill, few agents, a picture", 1, 300, 60, 10, kHillClimbing, true, true},
  };
  // Each scenario with the machine's fastest paths, then with the portable
  // twins of the vector paths only, then lowering lazily, and lowering
  // lazily with the stored values brought back to the levels every seven
  // passes: all match the plain step, and their pictures match each other.
  for (const auto& sc : scenarios) {
    std::vector<TRasterImage> fastPictures;
    for (const int way : {0, 1, 2, 3}) {
      std::vector<TRasterImage> pictures;
      const bool portable = way == 1, lazy = way >= 2, settling = way == 3;
      SCOPED_TRACE(std::string(sc.name) + (portable   ? ", portable paths"
                                           : settling ? ", lowering lazily, settling often"
                                           : lazy     ? ", lowering lazily"
                                                      : ""));
      UsePortablePathsOnly(portable);
      TWorld world(TSeedSource::FixedSeed(2024));
      TCountingPicture picture(404, 404);
      if (sc.drawing) world.SetPresentation(&picture);
      TSetup setup;
      setup.CellSize = sc.cellSize;
      setup.AgentCount = sc.agents;
      world.InitWorld(setup);
      world.DecayLazily(lazy);
      if (settling) world.SettleLazilyLoweredEvery(7);
      // Paint a few strong cells, as the mouse would, so the cap is met.
      for (int k = 0; k < 40; ++k) world.Cells[(k * 7) % world.Cols][(k * 3) % world.Rows].SetChemical(255);

      TPlainWorld plain(world, world.Generator.State());
      const TStepControls controls{sc.threshold, sc.wiggle, sc.mode};
      std::vector<int> passMarked;
      for (int step = 0; step < 300; ++step) {
        if (step % 50 == 25) {
          // Now and then a few cells set as the mouse would: back to the
          // base level, or far above the cap; the levels settled first,
          // and the picture taken from them before the next pass.
          world.SettleChemical();
          pictures.push_back(picture.Picture());
          for (int k = 0; k < 10; ++k) {
            const int x = (k * 11 + step) % world.Cols, y = (k * 5) % world.Rows;
            const int v = k % 2 ? 1 : 300 + k;
            world.Cells[x][y].SetChemical(v);
            plain.chem_[static_cast<std::size_t>(y * world.Cols + x)] = v;
          }
        }
        passMarked.push_back(world.DoStep(controls));
        ASSERT_EQ(passMarked.back(), plain.Step(controls)) << "step " << step;
        ASSERT_EQ(world.LowersLazily(), lazy && sc.lazily) << "step " << step;
        std::vector<int> levels(plain.chem_.size());
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = world.CellStore.Level(static_cast<int>(i));
        ASSERT_EQ(levels, plain.chem_) << "step " << step;
        // The marked set and the total the store keeps beside the cells.
        std::vector<std::uint64_t> marked(world.CellStore.Marked.size(), 0);
        long long total = 0;
        for (std::size_t i = 0; i < plain.chem_.size(); ++i) {
          marked[i / 64] |= std::uint64_t{plain.chem_[i] > 1} << (i % 64);
          total += plain.chem_[i];
        }
        ASSERT_EQ(world.CellStore.Marked, marked) << "step " << step;
        ASSERT_EQ(world.CellStore.TotalChemical, total) << "step " << step;
        for (std::size_t i = 0; i < world.Agents.size(); ++i) {
          const TAgent& a = world.Agents[i];
          const TPlainAgent& p = plain.agents_[i];
          ASSERT_EQ((std::vector<int>{a.GridX(), a.GridY(), a.Heading(), a.StepX(), a.StepY()}),
                    (std::vector<int>{p.x, p.y, p.heading, p.stepX, p.stepY}))
              << "agent " << i << " step " << step;
        }
      }
      EXPECT_EQ(world.CellStore.State, plain.state_);
      EXPECT_EQ(world.Generator.State(), plain.seed_);
      // The last picture is taken from the lazily lowered cells as they are.
      pictures.push_back(picture.Picture());
      // Every pass hands the picture the cells marked as it found them.
      if (sc.drawing) {
        EXPECT_EQ(picture.Lowered, passMarked);
      }
      if (way == 0) {
        fastPictures = pictures;
      } else {
        ASSERT_EQ(pictures.size(), fastPictures.size());
        for (std::size_t k = 0; k < pictures.size(); ++k) {
          EXPECT_EQ(pictures[k].Pixels(), fastPictures[k].Pixels()) << "picture " << k;
        }
      }
      world.SettleChemical();
      EXPECT_EQ(world.CellStore.Chemical, plain.chem_);
    }
  }
  UsePortablePathsOnly(false);
}

}  // namespace
}  // namespace torvella
