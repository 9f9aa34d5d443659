/*
 * Sizes, empties and initialises the per-field cell arrays, keeping the marked bits and running
 * totals in step with the chemical levels.
 */
#include "cell.h"

namespace torvella {

void TCellStore::Resize(int cols, int rows) {
  Cols = cols;
  Rows = rows;
  const auto n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  for (auto* field : {&Chemical, &Shade, &State, &PositionX, &PositionY, &Size, &FillColor}) {
    field->assign(n, 0);
  }
  IsCenter.assign(n, 0);
  // Rounded up to whole words: 65 cells need 2. All levels are 0, below the base level, so no bit
  // is set.
  Marked.assign((n + kBlockCells - 1) / kBlockCells, 0);
  Deposited.assign(Marked.size(), 0);
  DepositsSincePass.clear();
  TotalChemical = 0;
  AboveCapTotal = 0;
  LazyPasses = 0;
}

void TCellStore::Clear() {
  Cols = Rows = 0;
  for (auto* field : {&Chemical, &Shade, &State, &PositionX, &PositionY, &Size, &FillColor}) {
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory back.
    field->clear();
    field->shrink_to_fit();
  }
  IsCenter.clear();
  IsCenter.shrink_to_fit();
  Marked.clear();
  Marked.shrink_to_fit();
  Deposited.clear();
  Deposited.shrink_to_fit();
  DepositsSincePass.clear();
  DepositsSincePass.shrink_to_fit();
  TotalChemical = 0;
  AboveCapTotal = 0;
  LazyPasses = 0;
}

void TCell::Create(int positionX, int positionY, int size, int fillColor) {
  SetPositionX(positionX);
  SetPositionY(positionY);
  SetSize(size);
  SetFillColor(fillColor);
  SetIsCenter(false);
  SetShade(0);
  // Goes through the store, so a reused cell's old level leaves the totals and its mark.
  SetChemical(0);
  SetState(0);
}


}  // namespace torvella
