#include "world.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "numeric.h"

namespace torvella {

namespace {

// Sectors in the order of increasing angle: 45, 90, ..., 315, 0 degrees.
constexpr std::array<TOffset, 8> kSectorOffsets = {
    {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}}};

// A rounded bound in 0..360 to its sector: 0-45 is the first, 46-90 the
// second, ..., 316-360 the eighth.
int SectorOfRounded(int degrees) {
  if (degrees < 0 || degrees > 360) degrees = ((degrees % 360) + 360) % 360;
  return std::max(1, (degrees + 44) / 45) - 1;
}

int BoundSector(double bound) {
  TWorld::NormalizeAngle(bound);
  return SectorOfRounded(RoundHalfEven(bound));
}

TSenseWindow ComputeSenseWindow(int heading, int threshold) {
  const int start = BoundSector(static_cast<double>(heading - threshold) - 22.5);
  const int end = BoundSector(static_cast<double>(heading + threshold) - 22.5);
  return {start, ((end - start) % 8 + 8) % 8 + 1};
}

constexpr int kMaxThreshold = 180;
constexpr int kMaxHeading = 360;

// Every (heading, threshold) a step meets, worked out once with the exact
// rule.
struct TSenseTable {
  std::array<std::uint8_t, (kMaxThreshold + 1) * (kMaxHeading + 1)> start{};
  std::array<std::uint8_t, (kMaxThreshold + 1) * (kMaxHeading + 1)> count{};
  TSenseTable() {
    for (int t = 0; t <= kMaxThreshold; ++t) {
      for (int h = 0; h <= kMaxHeading; ++h) {
        const TSenseWindow w = ComputeSenseWindow(h, t);
        start[t * (kMaxHeading + 1) + h] = static_cast<std::uint8_t>(w.Start);
        count[t * (kMaxHeading + 1) + h] = static_cast<std::uint8_t>(w.Count);
      }
    }
  }
};

const TSenseTable& SenseTable() {
  static const TSenseTable table;
  return table;
}

}  // namespace

TSenseWindow SenseWindow(int heading, int threshold) {
  if (heading < 0 || heading > kMaxHeading || threshold < 0 || threshold > kMaxThreshold) {
    return ComputeSenseWindow(heading, threshold);
  }
  const auto& t = SenseTable();
  const int k = threshold * (kMaxHeading + 1) + heading;
  return {t.start[k], t.count[k]};
}

TOffset SectorOffset(int sector) { return kSectorOffsets[static_cast<std::size_t>(sector) & 7]; }

TWorld::TWorld(TSeedSource seed) : Generator(seed) {}

std::optional<std::string> TWorld::CheckSetup(const TSetup& s) {
  if (s.CellSize < kMinCellSize || s.CellSize > kMaxCellSize) {
    return "the cell size must be " + std::to_string(kMinCellSize) + " to " + std::to_string(kMaxCellSize) +
           ", not " + std::to_string(s.CellSize);
  }
  if (s.AgentCount > kMaxAgents) {
    return "at most " + std::to_string(kMaxAgents) + " agents fit in memory, not " + std::to_string(s.AgentCount);
  }
  if (s.Width < 1 || s.Height < 1 || s.Width > kMaxDrawingSize || s.Height > kMaxDrawingSize) {
    return "the drawing size must be 1 to " + std::to_string(kMaxDrawingSize) + " pixels each way";
  }
  if (RoundHalfEven(static_cast<double>(s.Width) / s.CellSize) < 1 ||
      RoundHalfEven(static_cast<double>(s.Height) / s.CellSize) < 1) {
    return "the drawing size gives no whole cell at cell size " + std::to_string(s.CellSize);
  }
  return std::nullopt;
}

void TWorld::InitWorld(const TSetup& setup) {
  if (held_) throw TWorldError("a world is already held; release it first");
  if (auto why = CheckSetup(setup)) throw TWorldError(*why);

  CellSize = setup.CellSize;
  HalfCell = RoundHalfEven(static_cast<double>(CellSize) / 2.0);
  Cols = RoundHalfEven(static_cast<double>(setup.Width) / CellSize);
  Rows = RoundHalfEven(static_cast<double>(setup.Height) / CellSize);
  Agents.clear();
  CellStore.Resize(Cols, Rows);
  held_ = true;
  if (presentation_) presentation_->CreateLayers();
  CreateCells();
  InitChemicalField(setup.TenCentres);
  CreateAgents(setup.AgentCount);
  if (presentation_) presentation_->EnablePanel();
  StepCount = 0;
  LeftDown = false;
  RightDown = false;
  if (presentation_) presentation_->ResetChart(StepCount);
}

void TWorld::FreeWorld() {
  StepCount = 0;
  Agents.clear();
  Agents.shrink_to_fit();
  if (held_ && presentation_) presentation_->ReleaseLayers();
  CellStore.Clear();
  held_ = false;
}

void TWorld::CreateCells() {
  for (int row = 0; row < Rows; ++row) {
    for (int column = 0; column < Cols; ++column) {
      Cells[column][row].Create(column * CellSize + HalfCell, row * CellSize + HalfCell, HalfCell, 0);
    }
  }
}

void TWorld::InitChemicalField(bool tenCentres) {
  LastMarked = 0.0;
  Generator.Randomize();
  auto drawCell = [this](TCell cell) {
    if (presentation_) presentation_->DrawCell(cell);
  };
  if (tenCentres) {
    std::array<std::pair<int, int>, 10> centres{};
    for (auto& c : centres) {
      c.first = Generator.Random(Cols);
      c.second = Generator.Random(Rows);
    }
    for (int row = 0; row < Rows; ++row) {
      for (int column = 0; column < Cols; ++column) {
        TCell cell = Cells[column][row];
        cell.SetChemical(kBaseChemical);
        cell.SetIsCenter(false);
        drawCell(cell);
      }
    }
    for (const auto& [column, row] : centres) {
      TCell cell = Cells[column][row];
      cell.SetIsCenter(true);
      drawCell(cell);
    }
  } else {
    for (int row = 0; row < Rows; ++row) {
      for (int column = 0; column < Cols; ++column) {
        TCell cell = Cells[column][row];
        cell.SetChemical(kBaseChemical);
        drawCell(cell);
      }
    }
    TCell centre = Cells[RoundHalfEven(Cols / 2.0)][RoundHalfEven(Rows / 2.0)];
    centre.SetIsCenter(true);
    drawCell(centre);
  }
  if (presentation_) presentation_->ClearChart();
}

void TWorld::CreateAgents(int count) {
  if (count > 0) Agents.assign(static_cast<std::size_t>(count), TAgent{});
  PlaceAgents();
}

void TWorld::PlaceAgents() {
  Generator.Randomize();
  for (TAgent& a : Agents) {
    a.GridX = Generator.Random(Cols);
    a.GridY = Generator.Random(Rows);
    a.PixelX = a.GridX * CellSize + HalfCell;
    a.PixelY = a.GridY * CellSize + HalfCell;
    a.Radius = 2;
    a.Kind = Generator.Random(2);
    a.Heading = Generator.Random(360);
    if (presentation_) presentation_->DrawAgent(a);
  }
}

int TWorld::DoStep(const TStepControls& controls) {
  if (!held_) return 0;
  const int marked = DecayCells();
  MoveAgents(controls);
  ++StepCount;
  if (presentation_) presentation_->ShowStepCount(StepCount);
  return marked;
}

int TWorld::DecayCells() {
  if (presentation_) presentation_->WipeAgentLayer();
  const int count = presentation_ ? DecayAndDraw() : DecayWithoutDrawing();
  if (presentation_) presentation_->PlotMarked(StepCount, count, LastMarked);
  LastMarked = count;
  if (presentation_) {
    for (const TAgent& a : Agents) presentation_->DrawAgent(a);
  }
  return count;
}

// Without a picture the pass is branch-free and the compiler vectorises it;
// the cap stands where the redraw would apply it.
int TWorld::DecayWithoutDrawing() {
  std::int32_t* chem = CellStore.Chemical.data();
  const std::size_t n = CellStore.Chemical.size();
  int count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t c = chem[i];
    const std::int32_t marked = c > kBaseChemical;
    const std::int32_t lowered = c - marked;
    chem[i] = lowered > kChemicalCap ? kChemicalCap : lowered;
    count += marked;
  }
  return count;
}

// With a picture, every lowered cell is drawn right after its decrement, in
// row-major order (later squares cover earlier ones where they overlap).
// Blocks of cells at the base level are skipped after a cheap test.
int TWorld::DecayAndDraw() {
  std::int32_t* chem = CellStore.Chemical.data();
  const std::size_t n = CellStore.Chemical.size();
  constexpr std::size_t kBlock = 16;
  int count = 0;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    std::int32_t any = 0;
    for (std::size_t i = start; i < end; ++i) any |= chem[i] > kBaseChemical;
    if (!any) continue;
    for (std::size_t i = start; i < end; ++i) {
      if (chem[i] <= kBaseChemical) continue;
      --chem[i];
      ++count;
      if (chem[i] > kChemicalCap) chem[i] = kChemicalCap;
      TCell cell(CellStore, static_cast<int>(i));
      presentation_->DrawCell(cell);
    }
  }
  return count;
}

void TWorld::MoveAgents(const TStepControls& controls) {
  const int threshold = controls.AngleThreshold;
  const int wiggle = controls.Wiggle;
  const int mode = controls.SelectionMode;
  std::int32_t* chem = CellStore.Chemical.data();
  std::int32_t* state = CellStore.State.data();
  const int n = static_cast<int>(Agents.size());
  for (int i = 0; i < n; ++i) {
    SenseNeighbours(i, threshold);
    TAgent& a = Agents[static_cast<std::size_t>(i)];
    a.ChangeHeading(threshold, wiggle, mode, Generator);
    int tx = a.GridX + a.StepX;
    int ty = a.GridY + a.StepY;
    WrapCell(tx, ty);
    chem[CellStore.Index(a.GridX, a.GridY)] += kDeposit;
    a.GridX = tx;
    a.GridY = ty;
    a.PixelX = tx * CellSize + HalfCell;
    a.PixelY = ty * CellSize + HalfCell;
    state[CellStore.Index(tx, ty)] = a.Kind;
  }
}

void TWorld::SenseNeighbours(int agentIndex, int angleThreshold) {
  TAgent& a = Agents[static_cast<std::size_t>(agentIndex)];
  const TSenseWindow w = SenseWindow(a.Heading, angleThreshold);
  const std::int32_t* chem = CellStore.Chemical.data();
  a.ClearSensing();
  const bool interior = a.GridX > 0 && a.GridX < Cols - 1 && a.GridY > 0 && a.GridY < Rows - 1;
  for (int k = 0; k < w.Count; ++k) {
    const TOffset o = kSectorOffsets[static_cast<std::size_t>((w.Start + k) & 7)];
    int x = a.GridX + o.dx;
    int y = a.GridY + o.dy;
    if (!interior) WrapCell(x, y);
    a.AddSensed(o, chem[CellStore.Index(x, y)]);
  }
}

void TWorld::WrapCell(int& column, int& row) const {
  if (column < 0) {
    column += Cols;
  } else if (column > Cols - 1) {
    column -= Cols;
  }
  if (row < 0) {
    row += Rows;
  } else if (row > Rows - 1) {
    row -= Rows;
  }
}

void TWorld::NormalizeAngle(double& angle) {
  if (angle < 0) angle += 360;
  if (angle > 360) angle -= 360;
}

std::optional<std::pair<int, int>> TWorld::CellUnderPointer(int x, int y) const {
  if (!held_) return std::nullopt;
  const int column = RoundHalfEven(static_cast<double>(x) / CellSize);
  const int row = RoundHalfEven(static_cast<double>(y) / CellSize);
  if (column < 0 || column >= Cols || row < 0 || row >= Rows) return std::nullopt;
  return std::make_pair(column, row);
}

void TWorld::PaintCell(int x, int y) {
  const auto at = CellUnderPointer(x, y);
  if (!at) return;
  TCell cell = Cells[at->first][at->second];
  if (LeftDown) {
    cell.SetChemical(kChemicalCap);
  } else if (RightDown) {
    cell.SetChemical(kBaseChemical);
    if (presentation_) presentation_->DrawCell(cell);
  }
}

}  // namespace torvella
