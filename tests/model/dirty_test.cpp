// The area a window repaints after a step holds every pixel the step
// changed: TakeDirty() brings the lazily drawn layers up to date before it
// answers.
#include <gtest/gtest.h>

#include "model/raster_presentation.h"
#include "model/world.h"

namespace torvella {
namespace {

class DirtyArea : public ::testing::TestWithParam<int> {};

TEST_P(DirtyArea, HoldsEveryPixelAStepChanged) {
  TSetup setup;
  setup.CellSize = GetParam();
  setup.AgentCount = 40;
  TRasterPresentation picture(setup.Width, setup.Height);
  TWorld world(TSeedSource::FixedSeed(11));
  world.SetPresentation(&picture);
  world.InitWorld(setup);
  TStepControls controls;
  controls.AngleThreshold = 60;
  TRasterImage before = picture.ComposedPicture();
  (void)picture.TakeDirty();
  int changed = 0;
  for (int step = 0; step < 30; ++step) {
    world.DoStep(controls);
    // Asked first, before any other reader has drawn what the step left.
    const TRect dirty = picture.TakeDirty();
    const TRasterImage after = picture.ComposedPicture();
    for (int y = 0; y < after.Height(); ++y) {
      for (int x = 0; x < after.Width(); ++x) {
        if (after.Row(y)[x] == before.Row(y)[x]) continue;
        ++changed;
        ASSERT_TRUE(x >= dirty.Left && x < dirty.Right && y >= dirty.Top && y < dirty.Bottom)
            << "step " << step << ": pixel (" << x << ", " << y << ") changed outside [" << dirty.Left << ", "
            << dirty.Right << ") x [" << dirty.Top << ", " << dirty.Bottom << ")";
      }
    }
    (void)picture.TakeDirty();
    before = after;
  }
  EXPECT_GT(changed, 1000);  // the agents moved and the trails grew
}

INSTANTIATE_TEST_SUITE_P(CellSizes, DirtyArea, ::testing::Values(1, 3, 4, 7, 10));

}  // namespace
}  // namespace torvella
