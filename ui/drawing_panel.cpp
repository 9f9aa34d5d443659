/*
 * Shows the world's two layers inside a sunken frame and reports the mouse in the picture's
 * coordinates. Invalidate shifts a changed rectangle by the frame's width and schedules a repaint;
 * paintEvent composes just that part into a buffer and draws it. Mouse events take the opposite
 * shift before they are emitted as signals.
 */
#include "drawing_panel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "model/raster_presentation.h"

QPoint PanelToClient(QPoint widgetPosition) {
  return widgetPosition - QPoint(TDrawingPanel::kEdge, TDrawingPanel::kEdge);
}

namespace {

// On false, out is left untouched, so callers must return without reading it.
bool TranslateButton(Qt::MouseButton button, TMouseButton& out) {
  switch (button) {
    case Qt::LeftButton:
      out = mbLeft;
      return true;
    case Qt::RightButton:
      out = mbRight;
      return true;
    case Qt::MiddleButton:
      out = mbMiddle;
      return true;
    default:
      return false;
  }
}

QPoint ClientPosition(const QMouseEvent* event) { return PanelToClient(event->position().toPoint()); }

}  // namespace

TDrawingPanel::TDrawingPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setLineWidth(kEdge);
  // Every pixel is painted by paintEvent; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // When the panel grows, only the newly exposed part is repainted.
  setAttribute(Qt::WA_StaticContents);
  // Moves reach the panel with no button held too, as the handlers expect.
  setMouseTracking(true);
  // Keeps a right click from opening the parent's context menu; it arrives as an ordinary press
  // and release.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void TDrawingPanel::SetLayers(const torvella::TRasterPresentation* layers) {
  layers_ = layers;
  update();
}

void TDrawingPanel::Invalidate(torvella::TRect a) {
  if (a.Empty()) return;
  // Right and Bottom are exclusive: Left 10 and Right 12 cover two columns, starting at widget x
  // 10 + kEdge.
  const QRect r = QRect(a.Left + kEdge, a.Top + kEdge, a.Right - a.Left, a.Bottom - a.Top) & contentsRect();
  if (!r.isEmpty()) update(r);
}

void TDrawingPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect client = contentsRect();
  const QRect area = event->rect() & client;
  if (!area.isEmpty()) {
    if (layers_ && layers_->HasLayers()) {
      const auto& cells = layers_->CellLayer();
      if (composed_.Width() != cells.Width() || composed_.Height() != cells.Height()) {
        composed_.Reset(cells.Width(), cells.Height());
        // The image wraps composed_'s pixels without copying them, so it has to be made again
        // whenever Reset changes the buffer.
        composedView_ = QImage(reinterpret_cast<uchar*>(composed_.Row(0)), composed_.Width(), composed_.Height(),
                               composed_.Width() * 4, QImage::Format_RGB32);
      }
      const QRect layerArea = area.translated(-kEdge, -kEdge);
      // QRect's right() and bottom() name the last pixel inside, hence the + 1: a 5-pixel area at
      // 0 has right() 4 and becomes 0 to 5.
      const torvella::TRect r = composed_.Clip(
          {layerArea.left(), layerArea.top(), layerArea.right() + 1, layerArea.bottom() + 1});
      torvella::Compose(cells, layers_->AgentLayer(), composed_, r);
      // Where the panel reaches beyond the layers, white must be painted here, since Qt does not
      // clear an opaque widget.
      if (!composedView_.rect().contains(layerArea)) painter.fillRect(area, Qt::white);
      painter.drawImage(area.topLeft(), composedView_, layerArea);
    } else {
      painter.fillRect(area, Qt::white);
    }
    ++paintCount_;
  }
  // Repaints asked for by Invalidate stay inside the contents and skip the frame.
  if (!client.contains(event->rect())) drawFrame(&painter);
}

void TDrawingPanel::mousePressEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!TranslateButton(event->button(), button)) return;
  const QPoint p = ClientPosition(event);
  emit MouseDown(button, p.x(), p.y());
}

void TDrawingPanel::mouseMoveEvent(QMouseEvent* event) {
  // The point may lie outside the picture: on the frame's left or top edge it is negative, and a
  // drag can leave the panel.
  const QPoint p = ClientPosition(event);
  emit MouseMove(p.x(), p.y());
}

void TDrawingPanel::mouseReleaseEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!TranslateButton(event->button(), button)) return;
  const QPoint p = ClientPosition(event);
  emit MouseUp(button, p.x(), p.y());
}
