/*
 * Draws the layers' picture scaled and centred in a window, and turns mouse events on it into
 * picture pixels. The event filter on the child widget drives both: a paint goes to PaintPicture,
 * a mouse event through Geometry and PixelAt to a signal. Both derive the geometry anew from the
 * current layer and widget sizes, so a resize needs no bookkeeping and drawing and pointing agree.
 * The layers are borrowed and read at each paint, so they must stay valid while the window handles
 * events.
 */
#include "large_view.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "model/raster_presentation.h"

TLargeViewGeometry TLargeViewGeometry::Fit(QSize picture, QSize view) {
  TLargeViewGeometry g;
  if (picture.isEmpty()) return g;
  // The divisions round down: a 400 x 400 picture in an 808 x 900 view gives min(2, 2) = 2, so 800
  // x 800 at (4, 50). A view smaller than the picture gives 0, raised to 1; the offsets then turn
  // negative and the edges are cut off.
  g.Factor = std::max(1, std::min(view.width() / picture.width(), view.height() / picture.height()));
  const QSize scaled = picture * g.Factor;
  g.Target = QRect(QPoint((view.width() - scaled.width()) / 2, (view.height() - scaled.height()) / 2), scaled);
  return g;
}

// With Target's left at 4 and Factor 2, x of 4 and 5 both give column 0. The empty Target of a
// missing picture contains no point.
std::optional<QPoint> TLargeViewGeometry::PixelAt(QPoint p) const {
  if (!Target.contains(p)) return std::nullopt;
  return QPoint((p.x() - Target.left()) / Factor, (p.y() - Target.top()) / Factor);
}

TLargeView::TLargeView(const torvella::TRasterPresentation* layers, QWidget* parent)
    : QWidget(parent, Qt::Window), layers_(layers) {
  setObjectName(QStringLiteral("LargeView"));
  setWindowTitle(QStringLiteral("Torvella: large view"));
  picture_ = new QWidget(this);
  picture_->setObjectName(QStringLiteral("LargePicture"));
  // Qt then clears no background, so PaintPicture has to cover the whole widget, margins included.
  picture_->setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves are reported with no button held, too.
  picture_->setMouseTracking(true);
  picture_->setContextMenuPolicy(Qt::PreventContextMenu);
  picture_->setMinimumSize(200, 200);
  picture_->installEventFilter(this);
  picture_->setToolTip(QStringLiteral(
      "The whole picture, each of its pixels a square of the screen's. Drag with the left button to paint a strong "
      "trail on the cell under the pointer, with the right button to erase."));
  ShowAgents = new QCheckBox(QStringLiteral("show agents"), this);
  ShowAgents->setObjectName(QStringLiteral("CB_showAgents"));
  ShowAgents->setChecked(true);
  ShowAgents->setToolTip(QStringLiteral("Unticked: only the cells, to see the trails of a crowded world."));
  connect(ShowAgents, &QCheckBox::toggled, this, &TLargeView::Refresh);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(picture_, 1);
  layout->addWidget(ShowAgents);
  // Room for the picture twice over, as far as the screen allows.
  QSize size(2 * 404 + 8, 2 * 404 + 40);
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
  resize(size);
}

TLargeViewGeometry TLargeView::Geometry() const {
  const QSize size = layers_ && layers_->HasLayers()
                         ? QSize(layers_->CellLayer().Width(), layers_->CellLayer().Height())
                         : QSize();
  return TLargeViewGeometry::Fit(size, picture_->size());
}

void TLargeView::Refresh() {
  if (isVisible()) picture_->update();
}

void TLargeView::PaintPicture() {
  QPainter painter(picture_);
  const TLargeViewGeometry g = Geometry();
  if (!layers_ || !layers_->HasLayers() || g.Target.isEmpty()) {
    painter.fillRect(picture_->rect(), palette().window());
    return;
  }
  const torvella::TRasterImage& cells = layers_->CellLayer();
  const torvella::TRasterImage* shown = &cells;
  if (ShowAgents->isChecked()) {
    // The buffer is kept between paints and set up again only when the layers change size.
    if (composed_.Width() != cells.Width() || composed_.Height() != cells.Height())
      composed_.Reset(cells.Width(), cells.Height());
    torvella::Compose(cells, layers_->AgentLayer(), composed_, {0, 0, cells.Width(), cells.Height()});
    shown = &composed_;
  }
  // The image wraps the raster's pixels without copying them, so they must stay in place until
  // drawImage is done. Rows are taken to follow each other at 4 bytes a pixel.
  const QImage image(reinterpret_cast<const uchar*>(shown->Row(0)), shown->Width(), shown->Height(),
                     shown->Width() * 4, QImage::Format_RGB32);
  // Without smoothing a whole factor gives every pixel a sharp square.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(g.Target, image);
  const QRegion around = QRegion(picture_->rect()) - QRegion(g.Target);
  for (const QRect& r : around) painter.fillRect(r, palette().window());
}

bool TLargeView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != picture_) return QWidget::eventFilter(watched, event);
  auto pixel = [this](const QMouseEvent* e) {
    return Geometry().PixelAt(e->position().toPoint()).value_or(QPoint(-1, -1));
  };
  auto button = [](Qt::MouseButton b, TMouseButton& out) {
    if (b == Qt::LeftButton) out = mbLeft;
    else if (b == Qt::RightButton) out = mbRight;
    else if (b == Qt::MiddleButton) out = mbMiddle;
    else return false;
    return true;
  };
  switch (event->type()) {
    case QEvent::Paint:
      // Consumed, so the widget's own paint handler does not run after it.
      PaintPicture();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      TMouseButton b;
      // Other buttons are left to the widget, and b is not read unset.
      if (!button(e->button(), b)) return false;
      const QPoint p = pixel(e);
      if (event->type() == QEvent::MouseButtonPress) {
        // The press goes first, so that a listener knows the button when the move arrives.
        emit MouseDown(b, p.x(), p.y());
        emit MouseMove(p.x(), p.y());  // a click paints the cell it is on
      } else {
        emit MouseUp(b, p.x(), p.y());
      }
      return true;
    }
    case QEvent::MouseMove: {
      // A drag that leaves the picture keeps sending moves, with -1, -1.
      const QPoint p = pixel(static_cast<QMouseEvent*>(event));
      emit MouseMove(p.x(), p.y());
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}
