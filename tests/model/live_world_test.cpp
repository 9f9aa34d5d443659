/*
 * Checks that a live world steps like a plain one of the same seed, and that its journal is enough
 * to rebuild it. Steps, control changes and strokes of paint go into the journal in the order they
 * happen. Replay feeds them to a second world made from the same set-up, seed and initial
 * controls, after which chemical, picture and journal length must match.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/live_world.h"

namespace torvella {
namespace {

using EKind = TJournalEvent::EKind;

TSetup SmallSetup() {
  TSetup s;
  s.Width = 120;
  s.Height = 80;
  s.CellSize = 2;
  s.AgentCount = 60;
  return s;
}

// Builds the same world again from another one's seed, set-up and first
// controls, and does what its journal says.
void Replay(const TWorldJournal& journal, TLiveWorld& into) {
  // Order matters: a stroke or a control change acts on the world as the earlier steps left it.
  // One kSteps event stands for e.Steps single steps.
  for (const TJournalEvent& e : journal.Events()) {
    switch (e.Kind) {
      case EKind::kSteps:
        for (long long i = 0; i < e.Steps; ++i) into.Step();
        break;
      case EKind::kControl: into.SetControl(e.Control, e.Value); break;
      case EKind::kPaint: into.PaintCell(e.Column, e.Row, e.Left); break;
    }
  }
}

TEST(LiveWorld, StepsAsAPlainWorldOfTheSameSeedDoes) {
  const TSetup setup = SmallSetup();
  TStepControls controls;
  controls.AngleThreshold = 60;
  TLiveWorld live(setup, controls, 7, /*pictures=*/true);
  TWorld plain(TSeedSource::FixedSeed(7));
  plain.InitWorld(setup);
  // Compares the result of each step, so a divergence is reported at the first step where it
  // shows.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(live.Step(), plain.DoStep(controls)) << "step " << i;
  EXPECT_EQ(live.World().CellStore.Chemical, plain.CellStore.Chemical);
  ASSERT_NE(live.Picture(), nullptr);
  EXPECT_EQ(live.Picture()->ComposedPicture().Width(), setup.Width);
  EXPECT_EQ(TLiveWorld(setup, controls, 7, /*pictures=*/false).Picture(), nullptr);
}

TEST(LiveWorld, JournalJoinsStepsAndSaysWhatMakesTheRunnersWorldAnother) {
  TLiveWorld live(SmallSetup(), TStepControls{}, 3, false);
  // A change before the first step is the world's own set-up.
  live.SetControls({40, 0, kRouletteWheel});
  EXPECT_FALSE(live.Journal().ControlsChangedWhileRunning());
  live.Step();
  live.Step();
  // The same controls again change nothing.
  live.SetControls({40, 0, kRouletteWheel});
  // One event is from the change before the first step; the two steps share the other.
  ASSERT_EQ(live.Journal().Events().size(), 2u);
  EXPECT_EQ(live.Journal().Events()[1].Steps, 2);
  EXPECT_FALSE(live.Journal().Painted());
  live.SetControls({40, 10, kHillClimbing});
  EXPECT_TRUE(live.Journal().ControlsChangedWhileRunning());
  // Two of the three controls differ from before, and each adds its own event: 2 + 2 = 4.
  EXPECT_EQ(live.Journal().Events().size(), 4u);
  // Off the grid nothing is painted or journalled.
  live.World().LeftDown = true;
  EXPECT_FALSE(live.Paint(-50, 4));
  EXPECT_TRUE(live.Paint(9, 4));
  const TJournalEvent& paint = live.Journal().Events().back();
  EXPECT_EQ(paint.Kind, EKind::kPaint);
  // Packs column and row into one number: with cells of 2, pixel (9, 4) lies in column 4, row 2.
  EXPECT_EQ(paint.Column * 10 + paint.Row, 4 * 10 + 2);
  EXPECT_TRUE(paint.Left);
  EXPECT_TRUE(live.Journal().Painted());
}

TEST(LiveWorld, ReplayingTheJournalBuildsTheVerySameWorld) {
  const TSetup setup = SmallSetup();
  TLiveWorld original(setup, TStepControls{}, 11, true);
  for (int i = 0; i < 25; ++i) original.Step();
  original.SetControl(EParameter::kThreshold, 90);
  original.PaintCell(5, 30, true);
  original.PaintCell(33, 7, true);
  // The same cell again with the other button, so the replay must keep both the order of strokes
  // and their button.
  original.PaintCell(33, 7, false);
  original.PaintCell(12, 3, true);
  for (int i = 0; i < 25; ++i) original.Step();
  original.SetControl(EParameter::kSelection, kHillClimbing);
  for (int i = 0; i < 25; ++i) original.Step();

  // Starts from the initial controls, not the current ones, because the later changes come out of
  // the journal.
  TLiveWorld copy(setup, original.InitialControls(), original.Seed(), true);
  Replay(original.Journal(), copy);
  EXPECT_EQ(copy.World().StepCount, 75);
  EXPECT_EQ(copy.World().CellStore.Chemical, original.World().CellStore.Chemical);
  EXPECT_EQ(copy.Picture()->ComposedPicture().Pixels(), original.Picture()->ComposedPicture().Pixels());
  // The copy keeps a journal of its own while replaying, and its single steps must join into the
  // same runs.
  EXPECT_EQ(copy.Journal().Events().size(), original.Journal().Events().size());
}

}  // namespace
}  // namespace torvella
