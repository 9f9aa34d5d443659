#pragma once
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "model/measures_scale.h"
#include "lab/measures_series.h"

// The colour of a measure's line, title and switch.
QColor MeasureColour(int measure);

// The plot of the measures view. Each measure switched on has a panel of
// its own, stacked one above the other on a shared step axis, with its own
// value axis fitted to what the measure does in the steps shown: a count of
// tens and a sum of hundreds of thousands both show their variation. On one
// axis, they all share a single value axis instead, linear or logarithmic.
//
// The step axis shows the whole run, growing with it, until it is zoomed
// (wheel, + and -) or moved (drag, sideways wheel); a double click or 0
// shows the whole run again. A cursor, under the pointer or moved by keys
// (Left and Right, Page Up and Page Down, Home and End), marks one step in
// every panel with the measures' values there.
//
// The panels are drawn into a picture made again only when the series, the
// steps shown or a setting change, from the series' envelope, or from its
// rows when few are shown; a paint only adds the cursor on top.
class TMeasuresPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasuresPlot(QWidget* parent = nullptr);
  void SetSeries(const TMeasuresSeries* series);
  // What is drawn, read at the next paint: call update() after a change.
  std::array<bool, TMeasuresSeries::kCount> Shown{true, true, true, true, true};
  bool Logarithmic = false;
  bool OneAxis = false;  // one value axis for all, rather than a panel each

  // What the step axis spans: from the first panel's top to the last one's
  // bottom (the one area on one axis).
  QRect PlotArea() const;
  // Where a measure is drawn: its panel, or the one area; empty when the
  // measure is switched off.
  QRect AreaOf(int measure) const;
  // The row under a position of the plot area, or none.
  std::optional<long long> RowAt(int x) const;

  // The steps on the step axis, as rows of the series, and changing them.
  torvella::TRowRange ShownRows() const;
  const torvella::TStepWindow& Window() const { return window_; }
  void SetWindow(const torvella::TStepWindow& window);
  // The step the cursor marks, as a row; none hides it.
  std::optional<long long> Cursor() const { return cursor_; }
  void SetCursor(std::optional<long long> row);

  // Room for five panels each a few labels high.
  QSize minimumSizeHint() const override;

 signals:
  // The cursor moved: under the pointer, by a key, or away.
  void Pointed(std::optional<long long> row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct TLayout {
    QRect Span;
    std::array<QRect, TMeasuresSeries::kCount> Areas{};
  };
  TLayout Layout() const;
  long long Rows() const { return series_ ? series_->Size() : 0; }
  // A new run in the series starts with the whole run shown, no cursor.
  void FollowSeries();

  // What the picture was drawn from; another key draws it again.
  struct TPictureKey {
    int Width = -1, Height = -1;
    qreal Ratio = 0;
    std::uint64_t Revision = 0;
    double From = 0, To = 0;
    std::array<bool, TMeasuresSeries::kCount> Shown{};
    bool Logarithmic = false, OneAxis = false;
    friend bool operator==(const TPictureKey&, const TPictureKey&) = default;
  };
  TPictureKey CurrentKey() const;
  void Render(const TPictureKey& key);
  // The rows shown gathered into the plot's pixel columns.
  void Gather(const torvella::TRowRange& range, int width);
  void DrawStepAxis(QPainter& p, const TLayout& l, const torvella::TRowRange& range) const;
  void DrawValueAxis(QPainter& p, const QRect& a, const torvella::TValueScale& s, int steps) const;
  void DrawLine(QPainter& p, int m, const QRect& a, const torvella::TValueScale& s) const;
  void DrawCursor(QPainter& p) const;

  // One pixel column: the lowest, highest, first and last value of each
  // measure over the rows that land in it, drawn at X (from the left of
  // the plot area). There is one column to spare at each side, for the
  // line coming in from outside.
  struct TColumn {
    bool Has = false;
    double X = 0;
    TMeasuresSeries::TBlock Values{};
  };
  std::vector<TColumn> columns_;

  const TMeasuresSeries* series_ = nullptr;
  std::uint64_t resets_ = 0;
  torvella::TStepWindow window_;
  std::optional<long long> cursor_;
  std::optional<int> dragX_;  // where a drag that moves the steps was last
  QImage picture_;
  TPictureKey pictureKey_;
  // The scales the picture was drawn with, for the cursor's marks.
  std::array<torvella::TValueScale, TMeasuresSeries::kCount> scales_{};
};
