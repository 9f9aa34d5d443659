#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas.h"

namespace torvella {

// The level every cell rests at; a cell above it is marked.
inline constexpr int kBaseChemical = 1;
// The decay pass lowers no cell below this cap's level.
inline constexpr int kChemicalCap = 255;

// How far a level lies above the cap's next level: what the decay pass
// takes from a cell beyond its one unit, as it lowers it to the cap.
inline constexpr long long AboveCap(std::int32_t v) { return v > kChemicalCap + 1 ? v - (kChemicalCap + 1) : 0; }

// The fields of all cells of a grid, one contiguous array per field, indexed
// row * Cols + column. The decay pass and the sensing read only Chemical,
// so keeping it apart keeps those loops dense.
//
// Beside the chemical the store keeps which cells are marked, one bit per
// cell in row-major order (cell i is bit i % 64 of Marked[i / 64], the bits
// past the last cell zero), and the chemical summed over all cells. Both
// are exact at all times, so the decay pass visits only the marked cells
// and a run's measures read the marked set and the total without a pass
// over the grid. Every write of Chemical goes through SetChemical, or keeps
// both itself as the decay pass and the deposit do. AboveCapTotal, the sum
// of AboveCap over all cells, lets the decay pass work out what it removes
// from its count alone.
struct TCellStore {
  static constexpr int kBlockShift = 6;
  static constexpr int kBlockCells = 1 << kBlockShift;
  // Where a cell lies in a bit set of the grid laid out as Marked is: the
  // word, and its bit in that word.
  static std::size_t BlockOf(std::size_t index) { return index >> kBlockShift; }
  static std::uint64_t BitOf(std::size_t index) { return std::uint64_t{1} << (index & (kBlockCells - 1)); }

  int Cols = 0;
  int Rows = 0;
  std::vector<std::int32_t> Chemical;
  std::vector<std::int32_t> Shade;
  std::vector<std::int32_t> State;
  std::vector<std::int32_t> PositionX;
  std::vector<std::int32_t> PositionY;
  std::vector<std::int32_t> Size;
  std::vector<std::int32_t> FillColor;
  std::vector<std::uint8_t> IsCenter;
  std::vector<std::uint64_t> Marked;
  // The cells an agent deposited on since the last decay pass, as bits like
  // Marked, kept only while the presentation works the lowered cells'
  // shades out late (TPresentation::CanWorkOutShades): the first deposit on a
  // cell saves its Shade, the one the pass left it, before the chemical
  // grows; a cell without a deposit shows 255 - Chemical. So whatever
  // changes Chemical between a pass and the next picture without drawing
  // the cell must save its Shade first, as TWorld does for deposits and
  // for paint.
  std::vector<std::uint64_t> Deposited;
  // The same while the world lowers lazily: every deposit since the last
  // pass, in order, with the cell's level before it, in place of the bits
  // and the saved Shade (the Shade the pass would have left a cell is 255
  // less the level before its first deposit). Only a picture taken before
  // the next pass reads them, so they are noted at no more than the cost of
  // a list.
  struct TDeposit {
    std::int32_t Cell, Level;
  };
  std::vector<TDeposit> DepositsSincePass;
  long long TotalChemical = 0;
  long long AboveCapTotal = 0;
  // While the world lowers its marked cells lazily (TWorld::DecayLazily),
  // Chemical holds a marked cell's level plus the passes made since, and
  // at most the base level plus those passes for the other cells; else 0,
  // and Chemical holds the levels.
  std::int32_t LazyPasses = 0;

  // The level a stored value stands for after `passes` lazy passes.
  static std::int32_t LevelOf(std::int32_t stored, std::int32_t passes) {
    return std::max(stored - passes, static_cast<std::int32_t>(kBaseChemical));
  }
  // A cell's level, however Chemical holds it.
  std::int32_t Level(int index) const {
    const std::int32_t stored = Chemical[static_cast<std::size_t>(index)];
    return LazyPasses ? LevelOf(stored, LazyPasses) : stored;
  }
  // The Shade the decay pass leaves a cell at `level`: 255 less the level,
  // the cap applied.
  static std::int32_t ShadeOf(std::int32_t level) {
    return kChemicalCap - std::min(level, static_cast<std::int32_t>(kChemicalCap));
  }

  // Only while Chemical holds the levels.
  void SetChemical(int index, std::int32_t v) {
    std::int32_t& c = Chemical[static_cast<std::size_t>(index)];
    TotalChemical += static_cast<long long>(v) - c;
    AboveCapTotal += AboveCap(v) - AboveCap(c);
    c = v;
    std::uint64_t& word = Marked[BlockOf(index)];
    const std::uint64_t bit = BitOf(index);
    word = v > kBaseChemical ? word | bit : word & ~bit;
  }
  bool IsMarked(int index) const {
    return (Marked[BlockOf(index)] & BitOf(index)) != 0;
  }

  void SetSize(int index, std::int32_t v) { Size[static_cast<std::size_t>(index)] = v; }

  void Resize(int cols, int rows);
  void Clear();
  int Index(int column, int row) const { return row * Cols + column; }
};

// The side in pixels of the square of a cell of Size r (r >= 0): a cell of
// Size 0, at cell size 1, is its one pixel.
inline constexpr int CellSquareSide(int r) { return r > 0 ? 2 * r : 1; }

// One grid cell: a light handle onto its entry in the store. Copies refer
// to the same cell.
class TCell {
 public:
  TCell(TCellStore& store, int index) : s_(&store), i_(index) {}

  // Stores the four values; IsCenter false, Shade, Chemical and State 0.
  void Create(int positionX, int positionY, int size, int fillColor);

  bool IsCenter() const { return s_->IsCenter[i_] != 0; }
  void SetIsCenter(bool v) { s_->IsCenter[i_] = v ? 1 : 0; }
  int Shade() const { return s_->Shade[i_]; }
  void SetShade(int v) { s_->Shade[i_] = v; }
  int Chemical() const { return s_->Chemical[i_]; }
  void SetChemical(int v) { s_->SetChemical(i_, v); }

  // The published properties: each setter stores the value unchanged.
  int PositionX() const { return s_->PositionX[i_]; }
  void SetPositionX(int v) { s_->PositionX[i_] = v; }
  int PositionY() const { return s_->PositionY[i_]; }
  void SetPositionY(int v) { s_->PositionY[i_] = v; }
  int Size() const { return s_->Size[i_]; }
  void SetSize(int v) { s_->SetSize(i_, v); }
  int FillColor() const { return s_->FillColor[i_]; }
  void SetFillColor(int v) { s_->FillColor[i_] = v; }
  int State() const { return s_->State[i_]; }
  void SetState(int v) { s_->State[i_] = v; }

  // Caps Chemical at 255, sets Shade = 255 - Chemical and paints the square
  // in that grey (a centre keeps a grey rim round a green inside). A cell of
  // Size 0 is painted as its one pixel in that grey, what the rim of a
  // larger square would be, so that the finest grid shows its trails.
  void Draw(TCanvas& canvas) { DrawOn(canvas); }
  // The same on a canvas of known type, so that the calls bind directly
  // where the pass draws thousands of cells per step.
  template <class Canvas>
  void DrawOn(Canvas& canvas) {
    canvas.SetPenWidth(0);
    if (Chemical() > 255) SetChemical(255);
    SetShade(255 - Chemical());
    canvas.SetPenColor(GreyLevel(Shade()));
    canvas.SetBrushColor(IsCenter() ? clGreen : GreyLevel(Shade()));
    const int x = PositionX(), y = PositionY(), r = Size();
    if (r == 0) {
      canvas.Rectangle(x, y, x + 1, y + 1);
    } else {
      canvas.Rectangle(x - r, y - r, x + r, y + r);
    }
  }

  int Index() const { return i_; }

 private:
  TCellStore* s_;
  int i_;
};

// Cells[column][row] access over a store.
class TCellGrid {
 public:
  class Column {
   public:
    Column(TCellStore& s, int column) : s_(&s), c_(column) {}
    TCell operator[](int row) const { return TCell(*s_, s_->Index(c_, row)); }

   private:
    TCellStore* s_;
    int c_;
  };

  explicit TCellGrid(TCellStore& s) : s_(&s) {}
  Column operator[](int column) const { return Column(*s_, column); }

 private:
  TCellStore* s_;
};

}  // namespace torvella
