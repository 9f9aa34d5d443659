// The window's painting with the mouse: on the drawing panel, and through
// the large view, into the live world, which notes every cell painted.
#include "cell_form.h"

using namespace torvella;

void TForm1::ZeichenPanelMouseDown(TMouseButton Button, int, int) {
  if (!live_) return;
  if (Button == mbRight) live_->World().RightDown = true;
  if (Button == mbLeft) live_->World().LeftDown = true;
}

void TForm1::ZeichenPanelMouseMove(int X, int Y) {
  if (!live_ || !live_->Paint(X, Y)) return;
  ShowDrawing();
}

void TForm1::ZeichenPanelMouseUp(TMouseButton, int, int) {
  if (!live_) return;
  live_->World().LeftDown = false;
  live_->World().RightDown = false;
}

void TForm1::LargeViewMouseMove(int X, int Y) {
  // The view knows the picture's pixel under the pointer; the cell it lies
  // in is the one painted (the panel paints the cell whose corner is
  // nearest, which a magnified view would show as off by half a cell).
  if (!live_ || X < 0 || Y < 0) return;
  const int cell = live_->World().CellSize;
  if (live_->Paint(X / cell * cell, Y / cell * cell)) ShowDrawing();
}
