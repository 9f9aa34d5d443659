#pragma once
#include <QWidget>
#include <array>
#include <optional>

#include "measures_series.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// The plot of the measures view: every step of the series on a step axis
// that grows with the run, the measures switched on, on a linear or a
// logarithmic scale. It draws from the series' envelope, so a repaint costs
// the same however long the run.
class TMeasuresPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasuresPlot(QWidget* parent = nullptr);
  void SetSeries(const TMeasuresSeries* series) { series_ = series; }
  std::array<bool, TMeasuresSeries::kCount> Shown{true, true, true, true, true};
  bool Logarithmic = false;
  // The area the data is drawn in, inside the axes.
  QRect PlotArea() const;
  // The row under a position of the plot area, or none.
  std::optional<long long> RowAt(int x) const;

 signals:
  void Pointed(std::optional<long long> row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The height of a value in the plot area a (measured once a paint: the
  // area depends on the font's metrics, which cost a text layout).
  double Y(double value, double top, const QRect& a) const;
  const TMeasuresSeries* series_ = nullptr;
};

// A window of its own with the measures of the run, one switch for each,
// a logarithmic scale, a read-out of the step under the pointer and
// "export", which writes the series as the runner's --csv does.
class TMeasuresView : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasuresView(const TMeasuresSeries* series, QWidget* parent = nullptr);

  std::array<QCheckBox*, TMeasuresSeries::kCount> Switches{};
  QCheckBox* Logarithmic = nullptr;
  QPushButton* Export = nullptr;
  QLabel* ReadOut = nullptr;
  TMeasuresPlot* Plot = nullptr;

  // Asks for a repaint, at most ten times a second however fast the run.
  void Refresh();
  // The text of the read-out for a row.
  QString ReadOutText(long long row) const;

 signals:
  void ExportRequested();

 private:
  const TMeasuresSeries* series_;
  QTimer* repaint_ = nullptr;
};
