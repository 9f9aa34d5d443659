#pragma once
#include <QFrame>
#include <QImage>
#include <QPoint>

#include "model/raster.h"

namespace torvella {
class TRasterPresentation;
}

// The mouse buttons as the painting handlers tell them apart.
enum TMouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// A pointer position on the panel widget in the coordinates of its client
// area (and of the layers): the sunken edge shifts them by its width.
QPoint PanelToClient(QPoint widgetPosition);

// ZeichenPanel: a sunken 2-pixel edge round the two drawing layers. The
// layers are the simulation's raster buffers, drawn outside any paint; a
// paint only composes the part of them it is asked for, the agent layer's
// white being see-through, and copies it to the screen. The layers take no
// mouse input: presses, moves and releases are the panel's own and are
// passed on in client coordinates.
class TDrawingPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kEdge = 2;

  explicit TDrawingPanel(QWidget* parent = nullptr);

  // The layers to show, or none (the panel then shows white).
  void SetLayers(const torvella::TRasterPresentation* layers);
  // Asks for a repaint of a changed layer area after the running handler.
  void Invalidate(torvella::TRect layerArea);
  // How many paints have copied layers to the screen.
  int PaintCount() const { return paintCount_; }

 signals:
  void MouseDown(TMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(TMouseButton button, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const torvella::TRasterPresentation* layers_ = nullptr;
  torvella::TRasterImage composed_;
  QImage composedView_;  // shares composed_'s pixels
  int paintCount_ = 0;
};
