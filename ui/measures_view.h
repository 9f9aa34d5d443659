#pragma once
#include <QWidget>
#include <array>

#include "measures_plot.h"
#include "lab/measures_series.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// A window of its own with the measures of the run, one switch for each,
// one shared value axis in place of a panel each, a logarithmic scale, a
// read-out of the step under the cursor and "export", which writes the
// series as the runner's --csv does.
class TMeasuresView : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasuresView(const TMeasuresSeries* series, QWidget* parent = nullptr);

  std::array<QCheckBox*, TMeasuresSeries::kCount> Switches{};
  QCheckBox* OneAxis = nullptr;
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
