#include "measures_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const std::array<QColor, TMeasuresSeries::kCount> kColours = {QColor(200, 0, 0), QColor(0, 110, 0),
                                                              QColor(0, 0, 200), QColor(150, 0, 150),
                                                              QColor(190, 120, 0)};

// A round step for about `count` ticks over span.
double TickStep(double span, int count) {
  if (span <= 0) return 1;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * p) return m * p;
  return 10 * p;
}

}  // namespace

TMeasuresPlot::TMeasuresPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MeasuresPlot"));
  setMouseTracking(true);
  setMinimumSize(300, 200);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TMeasuresPlot::PlotArea() const {
  const QFontMetrics fm(font());
  const int left = fm.horizontalAdvance(QStringLiteral("10000000000")) + fm.height() + 8;
  return QRect(QPoint(left, 8), QPoint(width() - 12, height() - 2 * fm.height() - 12));
}

std::optional<long long> TMeasuresPlot::RowAt(int x) const {
  if (!series_ || series_->Size() == 0) return std::nullopt;
  const QRect a = PlotArea();
  if (x < a.left() || x > a.right() || a.width() < 2) return std::nullopt;
  const long long span = std::max(1LL, series_->Size() - 1);
  const long long row = std::llround(static_cast<double>(x - a.left()) / (a.width() - 1) * span);
  return std::clamp(row, 0LL, series_->Size() - 1);
}

double TMeasuresPlot::Y(double value, double top, const QRect& a) const {
  double f;
  if (Logarithmic) {
    f = std::log10(std::max(value, 1.0)) / std::max(std::log10(top), 1e-9);
  } else {
    f = value / top;
  }
  return a.bottom() - f * (a.height() - 1);
}

void TMeasuresPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QRect a = PlotArea();
  p.fillRect(a, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(a.adjusted(0, 0, -1, -1));
  const QFontMetrics fm(font());
  const long long size = series_ ? series_->Size() : 0;
  const long long first = series_ ? series_->FirstStep() : 0;
  const long long span = std::max(1LL, size - 1);

  // The top of the value axis: the largest value shown, a little above.
  double top = Logarithmic ? 10 : 1;
  if (size > 0)
    for (int m = 0; m < TMeasuresSeries::kCount; ++m)
      if (Shown[m]) top = std::max(top, static_cast<double>(series_->Highest()[m]));
  if (Logarithmic) {
    top = std::pow(10.0, std::ceil(std::log10(top)));
  } else {
    const double t = TickStep(top, 5);
    top = std::ceil(top * 1.02 / t) * t;
  }

  // Value ticks and labels.
  if (Logarithmic) {
    for (double v = 1; v <= top * 1.0001; v *= 10) {
      const int y = qRound(Y(v, top, a));
      p.drawLine(a.left() - 4, y, a.left(), y);
      const QString text = QString::number(v, 'g', 12);
      p.drawText(a.left() - 6 - fm.horizontalAdvance(text), y + fm.ascent() / 2, text);
    }
  } else {
    const double t = TickStep(top, 5);
    for (double v = 0; v <= top * 1.0001; v += t) {
      const int y = qRound(Y(v, top, a));
      p.drawLine(a.left() - 4, y, a.left(), y);
      const QString text = QString::number(v, 'f', 0);
      p.drawText(a.left() - 6 - fm.horizontalAdvance(text), y + fm.ascent() / 2, text);
    }
  }
  // Step ticks and labels.
  const double st = std::max(1.0, TickStep(static_cast<double>(span), 6));
  for (double s = std::ceil(first / st) * st; s <= first + span; s += st) {
    const int x = a.left() + qRound((s - first) / span * (a.width() - 1));
    p.drawLine(x, a.bottom(), x, a.bottom() + 4);
    const QString text = QString::number(static_cast<long long>(s));
    // Centred under its tick, but kept whole at the right edge, where a
    // run's last step often falls.
    const int w = fm.horizontalAdvance(text);
    p.drawText(std::min(x - w / 2, width() - w - 2), a.bottom() + 6 + fm.ascent(), text);
  }
  // Axis titles.
  const QString xTitle = QStringLiteral("step");
  p.drawText(a.center().x() - fm.horizontalAdvance(xTitle) / 2, height() - 4, xTitle);
  p.save();
  p.translate(fm.ascent() + 2, a.center().y());
  p.rotate(-90);
  const QString yTitle = Logarithmic ? QStringLiteral("value (logarithmic)") : QStringLiteral("value");
  p.drawText(-fm.horizontalAdvance(yTitle) / 2, 0, yTitle);
  p.restore();

  if (size == 0) return;
  // Each column of the plot shows the lowest and highest value of the
  // steps it covers, so that no step is lost however long the run. The
  // series' envelope gives them block by block: exact while a block is one
  // row, and otherwise blocks far shorter than a column, a block at a
  // column's edge counting for both columns.
  p.setClipRect(a);
  const int columns = a.width();
  const auto& blocks = series_->Blocks();
  const long long per = series_->BlockRows();
  for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
    if (!Shown[m]) continue;
    p.setPen(kColours[m]);
    QPointF last;
    bool hasLast = false;
    long long row = 0;
    for (int c = 0; c < columns && row < size; ++c) {
      const long long end =
          size == 1 ? 1 : std::min(size, static_cast<long long>(std::floor((c + 0.5) / (columns - 1) * span)) + 1);
      if (end <= row) continue;
      const std::size_t b0 = static_cast<std::size_t>(row / per), b1 = static_cast<std::size_t>((end - 1) / per);
      double lo = static_cast<double>(blocks[b0].Low[m]), hi = static_cast<double>(blocks[b0].High[m]);
      for (std::size_t k = b0 + 1; k <= b1; ++k) {
        lo = std::min(lo, static_cast<double>(blocks[k].Low[m]));
        hi = std::max(hi, static_cast<double>(blocks[k].High[m]));
      }
      const double x = a.left() + static_cast<double>(row) / span * (a.width() - 1);
      const double yLast = Y(static_cast<double>(blocks[b1].Last[m]), top, a);
      const double yFirst = Y(static_cast<double>(blocks[b0].First[m]), top, a);
      if (hasLast) p.drawLine(last, QPointF(x, yFirst));
      p.drawLine(QPointF(x, Y(lo, top, a)), QPointF(x, Y(hi, top, a)));
      last = QPointF(x, yLast);
      hasLast = true;
      row = end;
    }
  }
}

void TMeasuresPlot::mouseMoveEvent(QMouseEvent* event) { emit Pointed(RowAt(event->position().toPoint().x())); }

void TMeasuresPlot::leaveEvent(QEvent*) { emit Pointed(std::nullopt); }

TMeasuresView::TMeasuresView(const TMeasuresSeries* series, QWidget* parent)
    : QWidget(parent, Qt::Window), series_(series) {
  setObjectName(QStringLiteral("MeasuresView"));
  setWindowTitle(QStringLiteral("Torvella: measures"));
  auto* switches = new QHBoxLayout;
  for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
    auto* box = new QCheckBox(QString::fromLatin1(TMeasuresSeries::kTitles[m]), this);
    box->setObjectName(QStringLiteral("CB_measure%1").arg(m));
    box->setChecked(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, kColours[m]);
    box->setPalette(pal);
    box->setToolTip(QStringLiteral("Shows or hides the %1 of every step.")
                        .arg(QString::fromLatin1(TMeasuresSeries::kTitles[m])));
    connect(box, &QCheckBox::toggled, this, [this, m](bool on) {
      Plot->Shown[m] = on;
      Plot->update();
    });
    Switches[m] = box;
    switches->addWidget(box);
  }
  switches->addStretch();
  Logarithmic = new QCheckBox(QStringLiteral("logarithmic"), this);
  Logarithmic->setObjectName(QStringLiteral("CB_logarithmic"));
  Logarithmic->setToolTip(QStringLiteral("A logarithmic value axis, for measures of very different sizes."));
  connect(Logarithmic, &QCheckBox::toggled, this, [this](bool on) {
    Plot->Logarithmic = on;
    Plot->update();
  });
  switches->addWidget(Logarithmic);
  Export = new QPushButton(QStringLiteral("export..."), this);
  Export->setObjectName(QStringLiteral("B_exportMeasures"));
  Export->setToolTip(QStringLiteral("Saves every step's measures as torvella-sim --csv writes them."));
  connect(Export, &QPushButton::clicked, this, &TMeasuresView::ExportRequested);
  switches->addWidget(Export);

  Plot = new TMeasuresPlot(this);
  Plot->SetSeries(series);
  Plot->setToolTip(QStringLiteral("Every step since the set-up; the read-out below shows the step under "
                                  "the pointer."));
  ReadOut = new QLabel(this);
  ReadOut->setObjectName(QStringLiteral("Lbl_measuresReadOut"));
  ReadOut->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect(Plot, &TMeasuresPlot::Pointed, this, [this](std::optional<long long> row) {
    ReadOut->setText(row ? ReadOutText(*row) : QString());
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(switches);
  layout->addWidget(Plot, 1);
  layout->addWidget(ReadOut);
  resize(760, 420);

  repaint_ = new QTimer(this);
  repaint_->setSingleShot(true);
  repaint_->setInterval(100);
  connect(repaint_, &QTimer::timeout, Plot, qOverload<>(&QWidget::update));
}

void TMeasuresView::Refresh() {
  if (isVisible() && !repaint_->isActive()) repaint_->start();
}

QString TMeasuresView::ReadOutText(long long row) const {
  if (!series_ || row < 0 || row >= series_->Size()) return {};
  QString text = QStringLiteral("step %1:").arg(series_->FirstStep() + row);
  const TMeasuresSeries::TRow values = series_->Row(row);
  for (int m = 0; m < TMeasuresSeries::kCount; ++m)
    text += QStringLiteral(" %1 %2%3")
                .arg(QString::fromLatin1(TMeasuresSeries::kTitles[m]))
                .arg(values[m])
                .arg(m + 1 < TMeasuresSeries::kCount ? QStringLiteral(",") : QString());
  return text;
}
