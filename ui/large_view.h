#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <optional>

#include "drawing_panel.h"
#include "model/raster.h"

class QCheckBox;

namespace torvella {
class TRasterPresentation;
}

// Where the whole picture sits in a view: scaled by a whole factor (at
// least 1), so that every pixel of the picture is a square of screen
// pixels, and centred.
struct TLargeViewGeometry {
  int Factor = 1;
  QRect Target;  // the scaled picture in view coordinates

  static TLargeViewGeometry Fit(QSize picture, QSize view);
  // The picture's pixel under a view position, or none outside the picture.
  std::optional<QPoint> PixelAt(QPoint viewPosition) const;
};

// A resizable window of its own with the whole picture, all of the layers
// (the panel shows their top-left 400 x 400), as large as whole factors
// allow. Painting works through it as on the panel, at the cell under the
// pointer; a switch hides the agents, so that the trails of a crowded
// world can be seen.
class TLargeView : public QWidget {
  Q_OBJECT

 public:
  explicit TLargeView(const torvella::TRasterPresentation* layers, QWidget* parent = nullptr);

  QCheckBox* ShowAgents = nullptr;
  QWidget* Picture() const { return picture_; }
  TLargeViewGeometry Geometry() const;
  // Asks for the picture to be drawn again after the running handler.
  void Refresh();

 signals:
  // Picture pixels; x, y of -1 when the pointer is off the picture.
  void MouseDown(TMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(TMouseButton button, int x, int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintPicture();
  const torvella::TRasterPresentation* layers_;
  QWidget* picture_ = nullptr;
  torvella::TRasterImage composed_;
};
