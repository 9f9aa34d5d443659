#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "model/png_writer.h"
#include "model/raster_presentation.h"
#include "model/world.h"

namespace torvella {
namespace {

// Renders an image as one character per pixel for readable expectations.
std::string Picture(const TRasterImage& im, TRect r, const std::map<TColor, char>& legend) {
  std::string s;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      const auto it = legend.find(im.ColorAt(x, y));
      s += it == legend.end() ? '?' : it->second;
    }
    s += '\n';
  }
  return s;
}

// A world's set-up by cell size, agents and drawing size.
TSetup SetupOf(int cellSize, int agents, int width, int height) {
  TSetup s;
  s.CellSize = cellSize;
  s.AgentCount = agents;
  s.Width = width;
  s.Height = height;
  return s;
}

TEST(RasterCanvas, RectangleHasARimRoundItsInside) {
  TRasterImage im(6, 5);
  TRasterCanvas c(im);
  c.SetPenColor(clBlack);
  c.SetBrushColor(clGreen);
  c.Rectangle(1, 1, 5, 5);
  EXPECT_EQ(Picture(im, {0, 0, 6, 5}, {{clWhite, '.'}, {clBlack, '#'}, {clGreen, 'g'}}),
            "......\n"
            ".####.\n"
            ".#gg#.\n"
            ".#gg#.\n"
            ".####.\n");
  TRasterImage empty(3, 3);
  TRasterCanvas e(empty);
  e.SetPenColor(clBlack);
  e.Rectangle(1, 1, 1, 1);  // a cell of size 0 leaves no mark
  e.Rectangle(2, 2, 1, 1);
  EXPECT_EQ(Picture(empty, {0, 0, 3, 3}, {{clWhite, '.'}}), "...\n...\n...\n");
}

TEST(RasterCanvas, AgentDiscLineAndClipping) {
  TRasterImage im(16, 12);
  TRasterCanvas c(im);
  TAgent a;
  a.SetPixelX(4);
  a.SetPixelY(4);
  a.SetRadius(2);
  a.SetHeading(45);
  a.Draw(c);
  EXPECT_EQ(Picture(im, {0, 0, 12, 12}, {{clWhite, '.'}, {clGray, 'o'}, {clRed, 'r'}, {clGreen, 'g'}}),
            "............\n"
            "............\n"
            "...oo.......\n"
            "..orro......\n"
            "..orgo......\n"  // the line starts at the centre, over the disc
            "...oog......\n"
            "......g.....\n"
            ".......g....\n"
            "........g...\n"
            ".........g..\n"
            "............\n"  // the end point (10, 10) is not painted
            "............\n");
  EXPECT_EQ(c.PenColor(), clGreen);
  EXPECT_EQ(c.BrushColor(), clRed);
  EXPECT_EQ(c.PenWidth(), 1);

  TAgent edge = a;
  edge.SetPixelX(0);
  edge.SetPixelY(11);
  edge.SetHeading(180);
  EXPECT_NO_FATAL_FAILURE(edge.Draw(c));  // the parts off the image are cut
  EXPECT_EQ(im.ColorAt(0, 11), clGreen);
}

TEST(RasterCanvas, HeadingLineEnds) {
  struct TCase {
    int heading, dx, dy;
  };
  for (const TCase& t : {TCase{29, 6, 0}, TCase{30, 6, 6}, TCase{59, 6, 6}, TCase{60, 0, 6}, TCase{150, -6, 0},
                         TCase{360, 6, 0}, TCase{240, 0, -6}, TCase{329, 6, -6}}) {
    TRasterImage im(40, 40);
    TRasterCanvas c(im);
    TAgent a;
    a.SetPixelX(20);
    a.SetPixelY(20);
    a.SetRadius(0);  // no disc: only the line
    a.SetHeading(t.heading);
    a.Draw(c);
    const int sx = t.dx > 0 ? 1 : t.dx < 0 ? -1 : 0, sy = t.dy > 0 ? 1 : t.dy < 0 ? -1 : 0;
    EXPECT_EQ(im.ColorAt(20 + 5 * sx, 20 + 5 * sy), clGreen) << t.heading;
    EXPECT_EQ(im.ColorAt(20 + t.dx, 20 + t.dy), clWhite) << t.heading;
  }
}

TEST(CellDrawing, GreyByChemicalCapAndCentre) {
  struct TCase {
    int chemical, after, shade;
    bool centre;
  };
  for (const TCase& t : {TCase{300, 255, 0, false}, TCase{255, 255, 0, false}, TCase{1, 1, 254, false},
                         TCase{128, 128, 127, false}, TCase{1, 1, 254, true}}) {
    TCellStore store;
    store.Resize(1, 1);
    TCell cell(store, 0);
    cell.Create(2, 2, 2, 0);
    cell.SetChemical(t.chemical);
    cell.SetIsCenter(t.centre);
    TRasterImage im(4, 4);
    TRasterCanvas c(im);
    cell.Draw(c);
    EXPECT_EQ(cell.Chemical(), t.after);
    EXPECT_EQ(cell.Shade(), t.shade);
    EXPECT_EQ(im.ColorAt(0, 0), GreyLevel(t.shade));
    EXPECT_EQ(im.ColorAt(1, 1), t.centre ? clGreen : GreyLevel(t.shade));
  }
}

// Cell squares per cell size: tiles for even sizes, one-pixel overlaps for
// 3 and 7 (the later cell covers), white gaps for 5 and 9, one pixel per
// cell for 1.
TEST(CellDrawing, SquaresPerCellSize) {
  for (int size = 1; size <= 10; ++size) {
    TWorld w(TSeedSource::FixedSeed(2));
    TRasterPresentation p(404, 404);
    w.SetPresentation(&p);
    TSetup s;
    s.CellSize = size;
    s.AgentCount = 0;
    s.TenCentres = false;
    w.InitWorld(s);
    w.Cells[0][0].SetChemical(101);  // grey 155 after the next pass
    w.DoStep({});
    const TRasterImage& im = p.CellLayer();
    const int side = std::max(2 * w.HalfCell, 1);
    SCOPED_TRACE(size);
    EXPECT_EQ(im.ColorAt(0, 0), GreyLevel(155));
    EXPECT_EQ(im.ColorAt(side - 1, 0), GreyLevel(155));
    // The next cell's first pixel: covered by cell (1, 0) drawn at set-up
    // for overlaps, white for gaps, cell (1, 0) otherwise.
    const TColor next = im.ColorAt(side, 0);
    if (size == 5 || size == 9) {
      EXPECT_EQ(next, clWhite);
    } else {
      EXPECT_EQ(next, GreyLevel(254));
    }
    if (size == 3 || size == 7) {
      // cell (0,0) was drawn again by the pass, over its neighbour's rim
      EXPECT_EQ(im.ColorAt(size, 0), GreyLevel(155));
    }
  }
}

// At cell size 1 every pixel of the cell layer is its cell, in the grey of
// the cell's Shade, whichever way the cell was last drawn: at set-up (the
// centre too: its one pixel is rim, not green), by the decay pass, by the
// right button; the left button shows after the next pass. Read after
// every step and read once give the same layer.
TEST(CellDrawing, CellSizeOneShowsEachCellAsItsPixel) {
  TSetup s;
  s.CellSize = 1;
  s.AgentCount = 200;
  s.Width = 150;
  s.Height = 110;
  TWorld w(TSeedSource::FixedSeed(9)), twin(TSeedSource::FixedSeed(9));
  TRasterPresentation p(s.Width, s.Height), q(s.Width, s.Height);
  w.SetPresentation(&p);
  twin.SetPresentation(&q);
  w.InitWorld(s);
  twin.InitWorld(s);
  const auto expectCellsShown = [](const TWorld& world, const TRasterImage& layer) {
    ASSERT_EQ(layer.Width(), world.Cols);
    ASSERT_EQ(layer.Height(), world.Rows);
    int trails = 0;
    for (int row = 0; row < world.Rows; ++row) {
      for (int column = 0; column < world.Cols; ++column) {
        const int shade = world.CellStore.Shade[static_cast<std::size_t>(world.CellStore.Index(column, row))];
        ASSERT_EQ(layer.ColorAt(column, row), GreyLevel(shade)) << column << "," << row;
        trails += shade < 254;
      }
    }
    EXPECT_TRUE(world.StepCount == 0 || trails > 0);
  };
  expectCellsShown(w, p.CellLayer());
  for (int i = 0; i < 60; ++i) {
    w.DoStep({});
    twin.DoStep({});
    p.TakeDirty();
  }
  w.LeftDown = twin.LeftDown = true;
  w.PaintCell(10, 10);
  twin.PaintCell(10, 10);
  w.LeftDown = twin.LeftDown = false;
  w.RightDown = twin.RightDown = true;
  w.PaintCell(20, 30);
  twin.PaintCell(20, 30);
  EXPECT_EQ(p.CellLayer().ColorAt(20, 30), GreyLevel(254));
  w.DoStep({});
  twin.DoStep({});
  EXPECT_EQ(p.CellLayer().ColorAt(10, 10), GreyLevel(1));
  expectCellsShown(w, p.CellLayer());
  EXPECT_EQ(p.CellLayer().Pixels(), q.CellLayer().Pixels());
}

TEST(Layers, ComposedPictureShowsAgentsOverCells) {
  TWorld w(TSeedSource::FixedSeed(4));
  TRasterPresentation p(404, 404);
  w.SetPresentation(&p);
  TSetup s;
  s.AgentCount = 30;
  w.InitWorld(s);
  EXPECT_TRUE(p.PanelEnabled());
  for (int i = 0; i < 50; ++i) w.DoStep({});
  EXPECT_EQ(p.ShownStepCount(), 50);

  const TRasterImage composed = p.ComposedPicture();
  int agentPixels = 0;
  for (int y = 0; y < 404; ++y) {
    for (int x = 0; x < 404; ++x) {
      const TColor ag = p.AgentLayer().ColorAt(x, y);
      const TColor expected = ag == clWhite ? p.CellLayer().ColorAt(x, y) : ag;
      ASSERT_EQ(composed.ColorAt(x, y), expected);
      agentPixels += ag != clWhite;
    }
  }
  EXPECT_GT(agentPixels, 30 * 10);
}

// After any step the agent layer must hold exactly the agents as they stood
// before that step's move, drawn on white, however the layer was wiped and
// painted: a twin world without pictures gives those positions. Few agents
// take the partial wipe, many the full one; large cells put many agents at
// the layer's edges, where their pictures are cut.
TEST(Layers, AgentLayerHoldsExactlyTheAgentsOfTheStep) {
  struct TCase {
    int cellSize, agents, steps;
  };
  for (const TCase& c : {TCase{4, 30, 50}, TCase{4, 6000, 1}, TCase{10, 500, 20}}) {
    SCOPED_TRACE(c.agents);
    TSetup s;
    s.CellSize = c.cellSize;
    s.AgentCount = c.agents;
    TWorld w(TSeedSource::FixedSeed(4));
    TRasterPresentation p(404, 404);
    w.SetPresentation(&p);
    w.InitWorld(s);
    TWorld twin(TSeedSource::FixedSeed(4));
    twin.InitWorld(s);
    for (int i = 0; i < c.steps; ++i) {
      w.DoStep({});
      twin.DoStep({});
    }
    w.DoStep({});
    TRasterImage redrawn(404, 404);
    TRasterCanvas rc(redrawn);
    for (const TAgent& a : twin.Agents) a.Draw(rc);
    EXPECT_EQ(p.AgentLayer().Pixels(), redrawn.Pixels());
  }
}

// Draws the agents at every step, as the world does for a presentation that
// does not draw them lazily.
class TEagerAgents : public TRasterPresentation {
 public:
  using TRasterPresentation::TRasterPresentation;
  bool DrawsAgentsLazily() const override { return false; }
};

// A picture must not depend on when, or how often, it is read. Three
// presentations of one trajectory: one with the agents drawn at every step
// and its picture read after every step (so every lowered cell is painted in
// its own step), one read every 7 steps, one only at the end. Every cell
// size, drawings whose last cells leave the layer, a full wipe of the agents
// and agents cut at the edges.
TEST(Layers, PicturesDoNotDependOnWhenTheyAreRead) {
  struct TCase {
    int cellSize, agents, width, height, steps;
  };
  for (const TCase& c : {TCase{1, 300, 120, 90, 40}, TCase{2, 200, 81, 64, 30}, TCase{3, 150, 404, 404, 30},
                         TCase{4, 100, 404, 404, 60}, TCase{4, 6000, 404, 404, 8}, TCase{5, 100, 203, 150, 30},
                         TCase{6, 100, 404, 404, 30}, TCase{7, 80, 404, 404, 30}, TCase{8, 60, 150, 150, 30},
                         TCase{9, 60, 301, 200, 30}, TCase{10, 500, 404, 404, 20}, TCase{4, 50, 38, 38, 30}}) {
    SCOPED_TRACE("cell size " + std::to_string(c.cellSize) + ", " + std::to_string(c.agents) + " agents");
    const TSetup s = SetupOf(c.cellSize, c.agents, c.width, c.height);
    TEagerAgents each(c.width, c.height);
    TRasterPresentation sometimes(c.width, c.height), once(c.width, c.height);
    TWorld a(TSeedSource::FixedSeed(11)), b(TSeedSource::FixedSeed(11)), d(TSeedSource::FixedSeed(11));
    a.SetPresentation(&each);
    b.SetPresentation(&sometimes);
    d.SetPresentation(&once);
    a.InitWorld(s);
    b.InitWorld(s);
    d.InitWorld(s);
    ASSERT_EQ(each.ComposedPicture().Pixels(), sometimes.ComposedPicture().Pixels());
    const TStepControls controls{40, 10, kRouletteWheel};
    for (int step = 1; step <= c.steps; ++step) {
      a.DoStep(controls);
      b.DoStep(controls);
      d.DoStep(controls);
      const TRasterImage every = each.ComposedPicture();
      if (step % 7 == 0 || step == c.steps) {
        ASSERT_EQ(every.Pixels(), sometimes.ComposedPicture().Pixels()) << "step " << step;
        EXPECT_EQ(each.AgentLayer().Pixels(), sometimes.AgentLayer().Pixels()) << "step " << step;
      }
    }
    EXPECT_EQ(each.ComposedPicture().Pixels(), once.ComposedPicture().Pixels());
    EXPECT_EQ(each.CellLayer().Pixels(), once.CellLayer().Pixels());
  }
}

// The pass sets every lowered cell's Shade itself, as for a presentation
// that paints the cells at once; the cells still wait for a picture.
class TShadesFromThePass : public TRasterPresentation {
 public:
  using TRasterPresentation::TRasterPresentation;
  bool CanWorkOutShades(const TCellStore&) override { return false; }
};

// Shades worked out when a picture is read must be those the pass would
// have set, however the chemical changed after it: agents depositing on
// cells lowered a step or many steps ago (and more than once on one cell),
// strokes of paint with either button between steps or between the pass and
// the move, and pictures read at those points too. One world with the
// shades from the pass, one read at the same moments, one read only at the
// end.
TEST(Layers, ShadesWorkedOutLateAreThoseOfThePass) {
  struct TCase {
    int cellSize, agents, width, height;
  };
  // Agents few beside the cells, as the world works shades out late only
  // then.
  for (const TCase& c : {TCase{1, 150, 90, 70}, TCase{2, 150, 404, 404}, TCase{4, 100, 404, 404},
                         TCase{4, 300, 404, 404}, TCase{5, 150, 404, 404}, TCase{10, 40, 404, 404}})
  for (const bool portable : {false, true}) {
    SCOPED_TRACE("cell size " + std::to_string(c.cellSize) + ", " + std::to_string(c.agents) + " agents" +
                 (portable ? ", portable paths" : ""));
    UsePortablePathsOnly(portable);
    const TSetup s = SetupOf(c.cellSize, c.agents, c.width, c.height);
    TShadesFromThePass pass(c.width, c.height);
    TRasterPresentation late(c.width, c.height), end(c.width, c.height);
    std::vector<std::unique_ptr<TWorld>> worlds;
    for (TPresentation* p : std::initializer_list<TPresentation*>{&pass, &late, &end}) {
      worlds.push_back(std::make_unique<TWorld>(TSeedSource::FixedSeed(3)));
      worlds.back()->SetPresentation(p);
      worlds.back()->InitWorld(s);
    }
    ASSERT_TRUE(late.CanWorkOutShades(worlds[1]->CellStore));
    std::mt19937 draw(7);
    const auto compare = [&](int step) {
      ASSERT_EQ(pass.CellLayer().Pixels(), late.CellLayer().Pixels()) << "step " << step;
    };
    const auto paint = [&] {
      const bool left = draw() % 2;
      const int x = static_cast<int>(draw() % static_cast<unsigned>(c.width));
      const int y = static_cast<int>(draw() % static_cast<unsigned>(c.height));
      for (auto& w : worlds) {
        w->LeftDown = left;
        w->RightDown = !left;
        for (int k = 0; k < 6; ++k) w->PaintCell(x + k * c.cellSize, y);
        w->LeftDown = w->RightDown = false;
      }
    };
    const TStepControls controls{60, 20, kRouletteWheel};
    // The late world has left shades to its picture: before it is read
    // they differ from the pass's.
    for (int k = 0; k < 3; ++k)
      for (auto& w : worlds) w->DoStep(controls);
    ASSERT_NE(worlds[0]->CellStore.Shade, worlds[1]->CellStore.Shade);
    for (int step = 1; step <= 120; ++step) {
      const unsigned what = draw() % 8;
      if (what == 0) {
        // Between the pass and the move.
        for (auto& w : worlds) w->DecayCells();
        if (draw() % 2) compare(step);
        paint();
        for (auto& w : worlds) w->MoveAgents(controls);
      } else {
        for (auto& w : worlds) w->DoStep(controls);
      }
      if (what == 1) paint();
      if (what <= 3) compare(step);
    }
    compare(-1);
    EXPECT_EQ(pass.CellLayer().Pixels(), end.CellLayer().Pixels());
  }
  UsePortablePathsOnly(false);
}

// Lowering lazily, the shade of a cell lowered by the pass and then left by
// agents is worked out from the levels the move noted: the picture must be
// the plain step's. Agents crowd onto trails, so that two of them often
// leave one cell in the same move, and only the first saw the level of the
// pass. Pictures are read after every step, before the next pass.
TEST(Layers, LoweringLazilyPaintsThePlainStepsPicture) {
  struct TCase {
    int cellSize, agents, threshold;
    int mode;
  };
  for (const TCase& c : {TCase{4, 300, 60, kHillClimbing}, TCase{2, 1200, 30, kRouletteWheel},
                         TCase{1, 4000, 90, kHillClimbing}}) {
    SCOPED_TRACE("cell size " + std::to_string(c.cellSize) + ", " + std::to_string(c.agents) + " agents");
    const TSetup s = SetupOf(c.cellSize, c.agents, 404, 404);
    TRasterPresentation plainPicture(404, 404), lazyPicture(404, 404);
    TWorld plain(TSeedSource::FixedSeed(21)), lazy(TSeedSource::FixedSeed(21));
    plain.SetPresentation(&plainPicture);
    lazy.SetPresentation(&lazyPicture);
    plain.InitWorld(s);
    lazy.InitWorld(s);
    lazy.DecayLazily(true);
    const TStepControls controls{c.threshold, 10, c.mode};
    long long shared = 0;  // agents that left a cell another agent left too
    for (int step = 1; step <= 200; ++step) {
      std::map<int, int> leaving;
      for (const TAgent& a : lazy.Agents) ++leaving[a.GridY() * lazy.Cols + a.GridX()];
      for (const auto& [cell, count] : leaving) shared += count > 1 ? count : 0;
      plain.DoStep(controls);
      lazy.DoStep(controls);
      ASSERT_TRUE(lazy.LowersLazily()) << "step " << step;
      ASSERT_EQ(plainPicture.ComposedPicture().Pixels(), lazyPicture.ComposedPicture().Pixels()) << "step " << step;
    }
    EXPECT_GT(shared, 0) << "no two agents left one cell; the case shows nothing";
  }
}

// The agents are drawn as they stood at the step's drawing point, between
// the decay pass and the move, whether the picture is read right there or
// after the move; editing the agents afterwards changes no picture. The old
// entry points act at once: a wipe whites the layer, DrawAgent paints over
// the agents of the step.
TEST(Layers, AgentsOfTheDrawingPointAndTheDirectCalls) {
  TSetup s;
  s.AgentCount = 40;
  TWorld w(TSeedSource::FixedSeed(5)), twin(TSeedSource::FixedSeed(5));
  TRasterPresentation p(404, 404), q(404, 404);
  w.SetPresentation(&p);
  twin.SetPresentation(&q);
  w.InitWorld(s);
  twin.InitWorld(s);
  const TRasterImage setUp = q.ComposedPicture();
  w.Agents[0].SetPixelX(w.Agents[0].PixelX() + 40);  // after the set-up's drawing point
  EXPECT_EQ(p.ComposedPicture().Pixels(), setUp.Pixels());
  w.Agents[0].SetPixelX(w.Agents[0].PixelX() - 40);
  for (int i = 0; i < 5; ++i) {
    w.DoStep({});
    twin.DoStep({});
  }
  w.DecayCells();
  const TRasterImage atDrawingPoint = p.ComposedPicture();
  w.MoveAgents({});
  twin.DoStep({});
  EXPECT_EQ(q.ComposedPicture().Pixels(), atDrawingPoint.Pixels());
  twin.Agents[3].SetHeading((twin.Agents[3].Heading() + 90) % 360);
  twin.Agents[4].SetPixelX(twin.Agents[4].PixelX() + 9);
  EXPECT_EQ(q.ComposedPicture().Pixels(), atDrawingPoint.Pixels());

  twin.DoStep({});
  q.WipeAgentLayer();
  EXPECT_EQ(q.AgentLayer().Pixels(), TRasterImage(404, 404).Pixels());
  twin.DoStep({});
  TRasterImage expected = q.AgentLayer();
  TAgent extra;
  extra.SetPixelX(200);
  extra.SetPixelY(200);
  extra.SetRadius(2);
  extra.SetHeading(90);
  q.DrawAgent(extra);
  TRasterCanvas canvas(expected);
  extra.Draw(canvas);
  EXPECT_EQ(q.AgentLayer().Pixels(), expected.Pixels());
}

TEST(Png, WritesAValidImageOfTheLayers) {
  TRasterImage im(3, 2);
  im.Set(1, 0, ToPixel(clRed));
  std::ostringstream out;
  ASSERT_TRUE(WritePng(im, out));
  const std::string png = out.str();
  ASSERT_EQ(png.substr(1, 3), "PNG");
  // Walk the chunks, checking every CRC and the pixel data.
  std::size_t at = 8;
  std::string idat;
  std::vector<std::string> types;
  while (at < png.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const std::size_t n = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    const std::string type = png.substr(at + 4, 4);
    const auto* body = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    const uLong crc = crc32(0L, body, static_cast<uInt>(n + 4));
    const auto* q = reinterpret_cast<const unsigned char*>(png.data() + at + 8 + n);
    EXPECT_EQ(crc, (uLong{q[0]} << 24) | (q[1] << 16) | (q[2] << 8) | q[3]) << type;
    if (type == "IDAT") idat += png.substr(at + 8, n);
    types.push_back(type);
    at += 12 + n;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  std::vector<unsigned char> raw(2 * (1 + 9));
  uLongf rawSize = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  EXPECT_EQ((std::vector<int>(raw.begin(), raw.begin() + 10)), (std::vector<int>{0, 255, 255, 255, 255, 0, 0, 255, 255, 255}));
}

}  // namespace
}  // namespace torvella
