// The measures plot: a panel per measure with its own value axis on one
// shared step axis, zoomed and moved together, a cursor that reads every
// measure at a step, and the single shared axis as an option. First the
// arithmetic behind it, as tables.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <random>

#include "suites.h"
#include "ui/command_line.h"
#include "model/measures_scale.h"
#include "ui/measures_view.h"
#include "ui_test_support.h"

using namespace torvella;

namespace {

// Where a colour shows in an area: on how many of its rows, and the first
// of its columns from `from` to `to` (from the area's left) where it does
// not, or -1 if it shows on every one.
struct TInk {
  int Rows = 0;
  int FirstBareColumn = -1;
};
TInk InkOf(const QImage& image, const QRect& a, const QColor& colour, int from = 0, int to = -1) {
  if (to < 0) to = a.width() - 1;
  TInk ink;
  std::vector<bool> rows(static_cast<std::size_t>(a.height()), false);
  for (int c = from; c <= to; ++c) {
    bool column = false;
    for (int y = a.top(); y <= a.bottom(); ++y) {
      if (image.pixelColor(a.left() + c, y) != colour) continue;
      column = true;
      rows[static_cast<std::size_t>(y - a.top())] = true;
    }
    if (!column && ink.FirstBareColumn < 0) ink.FirstBareColumn = c;
  }
  ink.Rows = static_cast<int>(std::count(rows.begin(), rows.end(), true));
  return ink;
}

bool ShowsColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) return true;
  return false;
}

// Rows that wander each their own way, at the sizes the measures have:
// tens, thousands, hundreds of thousands.
void FillWalk(TMeasuresSeries& series, long long rows, unsigned seed, long long firstStep = 0) {
  std::mt19937_64 random(seed);
  series.Reset(firstStep);
  TMeasuresSeries::TRow row{1000, 40, 500, 90, 200000};
  const TMeasuresSeries::TRow jump{20, 3, 30, 4, 900};
  for (long long i = 0; i < rows; ++i) {
    for (int m = 0; m < TMeasuresSeries::kCount; ++m)
      row[m] = std::max<std::int64_t>(0, row[m] + static_cast<std::int64_t>(random() % (2 * jump[m] + 1)) - jump[m]);
    series.AddRow(row);
  }
}

QImage Picture(QWidget* w) { return w->grab().toImage(); }

void Wheel(QWidget* w, QPoint at, QPoint turn) {
  QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), turn, Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

}  // namespace

class TMeasuresPlotTest : public QObject {
  Q_OBJECT

  // One run for the tests that look at a real run's measures: the design
  // world, flat out for a while, as a user would open the view.
  std::unique_ptr<TForm1> run_;

  // The run's view as a user first sees it.
  TMeasuresView* OpenRunView() {
    TMeasuresView* view = run_->OpenMeasuresView();
    for (QCheckBox* s : view->Switches) s->setChecked(true);
    view->OneAxis->setChecked(false);
    view->Logarithmic->setChecked(false);
    view->Plot->SetWindow({});
    return view;
  }

 private slots:
  void initTestCase() {
    run_ = std::make_unique<TForm1>(
        std::get<TWindowOptions>(ParseWindowOptions({"--seed", "7", "--speed", "max"})));
    QTRY_VERIFY_WITH_TIMEOUT(run_->World().StepCount >= 20000, 120000);
    Control<TStepTimer>(*run_, "Timer1")->stop();
    QTest::qWait(50);
  }
  void cleanupTestCase() { run_.reset(); }

  // The window of steps: the whole run growing with it, zoomed about a
  // row that stays put, moved and stopped at the ends, one at the end
  // sliding on as the run grows.
  void StepWindowZoomsAndMoves() {
    struct TCase {
      const char* Name;
      TStepWindow Window;
      long long Rows;
      double From, To;
      bool Whole, AtEnd;
    };
    const long long n = 1001;
    const TStepWindow whole;
    const TStepWindow middle = ZoomWindow(whole, n, 500, 0.5);
    const TStepWindow end = ZoomWindow(whole, n, 1000, 0.5);
    const TStepWindow start = ZoomWindow(whole, n, 0, 0.5);
    const TCase cases[] = {
        {"whole", whole, n, 0, 1000, true, false},
        {"whole of one row", whole, 1, 0, 1, true, false},
        {"whole of none", whole, 0, 0, 1, true, false},
        {"halved about the middle", middle, n, 250, 750, false, false},
        {"halved about a quarter", ZoomWindow(whole, n, 250, 0.5), n, 125, 625, false, false},
        {"halved about the end", end, n, 500, 1000, false, true},
        {"at the end, the run grown", end, 2001, 1500, 2000, false, true},
        {"halved about the start", start, n, 0, 500, false, false},
        {"at the start, the run grown", start, 2001, 0, 500, false, false},
        {"at most the fewest rows", ZoomWindow(middle, n, 500, 1e-6), n, 495, 505, false, false},
        {"out past the whole run", ZoomWindow(middle, n, 500, 4), n, 0, 1000, true, false},
        {"too few rows to zoom", ZoomWindow(whole, 6, 3, 0.5), 6, 0, 5, true, false},
        {"moved on to the end", PanWindow(middle, n, 600), n, 500, 1000, false, true},
        {"moved back to the start", PanWindow(middle, n, -1000), n, 0, 500, false, false},
        {"moved by a fraction", PanWindow(middle, n, 10.5), n, 260.5, 760.5, false, false},
        {"the whole run does not move", PanWindow(whole, n, 100), n, 0, 1000, true, false},
        {"following a row past the right", FollowRow(middle, n, 900), n, 400, 900, false, false},
        {"following a row past the left", FollowRow(middle, n, 100), n, 100, 600, false, false},
        {"following a row shown", FollowRow(middle, n, 300), n, 250, 750, false, false},
    };
    for (const TCase& c : cases) {
      const TRowRange r = ShownRows(c.Window, c.Rows);
      QVERIFY2(qFuzzyCompare(1 + r.From, 1 + c.From) && qFuzzyCompare(r.To, c.To),
               qPrintable(QString("%1: [%2, %3]").arg(c.Name).arg(r.From).arg(r.To)));
      QVERIFY2(c.Window.Whole == c.Whole && (c.Whole || c.Window.AtEnd == c.AtEnd), c.Name);
    }
  }

  // The row shown at a pixel: the nearest, kept within the steps shown and
  // the series.
  void RowAtAPixel() {
    struct TCase {
      TRowRange Range;
      double X;
      int Width;
      long long Rows, Row;
    };
    const TCase cases[] = {
        {{0, 100}, 0, 201, 101, 0},       {{0, 100}, 200, 201, 101, 100}, {{0, 100}, 100, 201, 101, 50},
        {{0, 100}, 101, 201, 101, 51},    {{0, 100}, 250, 201, 101, 100}, {{0, 1}, 5, 11, 1, 0},
        {{10.3, 20.3}, 0, 11, 101, 11},   {{10.3, 20.3}, 10, 11, 101, 20}, {{10.3, 20.3}, 5, 11, 101, 15},
        {{0, 100}, 0, 201, 0, -1},
    };
    for (const TCase& c : cases) QCOMPARE(RowAtX(c.Range, c.X, c.Width, c.Rows), c.Row);
    struct TXCase {
      TRowRange Range;
      double Row;
      int Width;
      double X;
    };
    const TXCase xs[] = {
        {{0, 100}, 50, 201, 100}, {{10, 20}, 10, 11, 0}, {{10, 20}, 25, 11, 15}, {{10, 20}, 9, 11, -1}};
    for (const TXCase& c : xs) QCOMPARE(RowToX(c.Range, c.Row, c.Width), c.X);
  }

  // A panel's scale holds its measure with a little room; the shared axis
  // runs from 0 or 1 to a round top; the labels are round values inside.
  void ValueScalesAndTicks() {
    struct TCase {
      const char* Name;
      TValueScale Scale;
      int MaxTicks;
      double Low, High;
      QStringList Labels;
    };
    const TCase cases[] = {
        {"counts from 0", FitScale(0, 1000, false), 4, -50, 1050, {"0", "500", "1000"}},
        {"tens", FitScale(40, 60, false), 3, 39, 61, {"40", "50", "60"}},
        {"a constant", FitScale(7, 7, false), 3, 6, 8, {"6", "7", "8"}},
        {"a sum that wanders", FitScale(180000, 210000, false), 4, 178500, 211500,
         {"180000", "190000", "200000", "210000"}},
        {"decades", FitScale(1, 100000, true), 6, -0.25, 5.25, {"1", "10", "100", "1000", "10000", "100000"}},
        {"every third decade", FitScale(0, 1e6, true), 3, -0.3, 6.3, {"1", "1000", "1000000"}},
        {"within a decade", FitScale(20, 90, true), 4, std::log10(20.0) - 0.0326606, std::log10(90.0) + 0.0326606,
         {"20", "50"}},
        {"a decade and a bit", FitScale(12000, 230000, true), 3, std::log10(12000.0) - 0.0641273,
         std::log10(230000.0) + 0.0641273, {"20000", "100000"}},
        {"nearly linear", FitScale(180000, 210000, true), 4, std::log10(180000.0) - 0.0033474,
         std::log10(210000.0) + 0.0033474, {"180000", "190000", "200000", "210000"}},
        {"shared, linear", SharedScale(196000, false), 6, 0, 200000,
         {"0", "50000", "100000", "150000", "200000"}},
        {"shared, logarithmic", SharedScale(196000, true), 7, 0, 6,
         {"1", "10", "100", "1000", "10000", "100000", "1000000"}},
        {"shared, nothing yet", SharedScale(0, true), 3, 0, 1, {"1", "10"}},
    };
    for (const TCase& c : cases) {
      QVERIFY2(std::abs(c.Scale.Low - c.Low) < 1e-6 && std::abs(c.Scale.High - c.High) < 1e-6,
               qPrintable(QString("%1: %2 to %3").arg(c.Name).arg(c.Scale.Low, 0, 'g', 10).arg(c.Scale.High, 0, 'g',
                                                                                                 10)));
      QStringList labels;
      for (const auto& t : ScaleTicks(c.Scale, c.MaxTicks)) {
        labels << QString::fromStdString(t.Label);
        QVERIFY2(c.Scale.Fraction(t.Value) >= -1e-9 && c.Scale.Fraction(t.Value) <= 1 + 1e-9, c.Name);
      }
      QVERIFY2(labels == c.Labels, qPrintable(QString("%1: %2").arg(c.Name, labels.join(' '))));
    }
    // Counts below 1 sit at the bottom of a logarithmic scale from 1.
    QCOMPARE(SharedScale(1000, true).Fraction(0), 0.0);
  }

  void PanelsShareTheHeight() {
    struct TCase {
      int Top, Bottom, Count, Header, Gap;
      std::vector<std::pair<int, int>> Frames;
    };
    const TCase cases[] = {
        {0, 99, 1, 10, 6, {{10, 99}}},
        {0, 99, 3, 10, 6, {{10, 29}, {46, 64}, {81, 99}}},
        {4, 507, 5, 20, 6, {{24, 99}, {126, 201}, {228, 303}, {330, 405}, {432, 507}}},
        {0, 99, 0, 10, 6, {}},
    };
    for (const TCase& c : cases) {
      std::vector<std::pair<int, int>> frames;
      for (const TPanelSpan& s : SplitPanels(c.Top, c.Bottom, c.Count, c.Header, c.Gap))
        frames.emplace_back(s.Top, s.Bottom);
      QCOMPARE(frames, c.Frames);
    }
  }

  // After a run as a user opens the view, every measure checked has a
  // panel of its own whose line covers a good part of the panel's height:
  // none lies flat along the bottom while another fills the plot. A
  // measure unchecked is nowhere.
  void EachMeasureSpansItsPanel_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("logarithmic");
    QTest::newRow("all five") << "11111" << false;
    QTest::newRow("marked and total chemical") << "10001" << false;
    QTest::newRow("trails alone") << "01000" << false;
  }
  void EachMeasureSpansItsPanel() {
    QFETCH(QString, shown);
    QFETCH(bool, logarithmic);
    TMeasuresView* view = OpenRunView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) view->Switches[m]->setChecked(shown[m] == '1');
    view->Logarithmic->setChecked(logarithmic);
    const QImage image = Picture(view->Plot);
    std::vector<QRect> panels;
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
      const QString name = TMeasuresSeries::kTitles[m];
      const QRect a = view->Plot->AreaOf(m);
      if (shown[m] == '0') {
        QVERIFY2(a.isEmpty() && !ShowsColour(image, MeasureColour(m)), qPrintable(name));
        continue;
      }
      const TInk ink = InkOf(image, a, MeasureColour(m));
      QVERIFY2(ink.Rows >= a.height() / 4,
               qPrintable(QString("%1: on %2 of %3 rows").arg(name).arg(ink.Rows).arg(a.height())));
      QVERIFY2(a.height() >= 40, qPrintable(name));
      for (const QRect& other : panels) QVERIFY2(!a.intersects(other), qPrintable(name));
      QCOMPARE(a.left(), view->Plot->PlotArea().left());
      QCOMPARE(a.right(), view->Plot->PlotArea().right());
      panels.push_back(a);
    }
  }

  // Every pixel column between the first and the last step shown carries
  // each line, from the envelope's blocks, from the rows, and zoomed in
  // so far that the rows lie pixels apart.
  void LineHasNoGaps_data() {
    QTest::addColumn<long long>("rows");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("a long run, whole") << 2000003LL << -1.0 << -1.0;
    QTest::newRow("a long run, zoomed to blocks") << 2000003LL << 700000.0 << 1000000.0;
    QTest::newRow("a long run, zoomed to rows") << 2000003LL << 1234567.0 << 1239567.0;
    QTest::newRow("rows pixels apart") << 5000LL << 100.0 << 140.0;
    QTest::newRow("a short run") << 37LL << -1.0 << -1.0;
  }
  void LineHasNoGaps() {
    QFETCH(long long, rows);
    QFETCH(double, from);
    QFETCH(double, to);
    TMeasuresSeries series;
    FillWalk(series, rows, 3);
    TMeasuresPlot plot;
    plot.SetSeries(&series);
    plot.resize(700, 600);
    TStepWindow window;
    if (from >= 0) window = {false, false, from, to};
    plot.SetWindow(window);
    const QImage image = Picture(&plot);
    const QRect span = plot.PlotArea();
    const int last = qRound(RowToX(plot.ShownRows(), static_cast<double>(rows - 1), span.width()));
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
      const TInk ink = InkOf(image, plot.AreaOf(m), MeasureColour(m), 0, std::min(last, span.width() - 1));
      QVERIFY2(ink.FirstBareColumn < 0, qPrintable(QString("%1: nothing in column %2")
                                                      .arg(TMeasuresSeries::kTitles[m])
                                                      .arg(ink.FirstBareColumn)));
    }
  }

  // Zoomed in on steps a..b, every panel shows what a run of only those
  // steps shows: the same lines on the same scales under the same step
  // labels (only the frame's edges may differ, where the line from the
  // steps beside comes in).
  void ZoomedShowsJustThoseSteps_data() {
    QTest::addColumn<bool>("oneAxis");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("panels") << false << false << 6000.0 << 9000.0;
    QTest::newRow("panels, zoomed in past the pixels") << false << false << 7000.0 << 7100.0;
    QTest::newRow("panels, logarithmic") << false << true << 12000.0 << 19999.0;
    QTest::newRow("one axis") << true << false << 6000.0 << 9000.0;
  }
  void ZoomedShowsJustThoseSteps() {
    QFETCH(bool, oneAxis);
    QFETCH(bool, logarithmic);
    QFETCH(double, from);
    QFETCH(double, to);
    TMeasuresSeries all, part;
    FillWalk(all, 20000, 11);
    part.Reset(static_cast<long long>(from));
    for (auto r = static_cast<long long>(from); r <= static_cast<long long>(to); ++r) part.AddRow(all.Row(r));
    TMeasuresPlot zoomed, alone;
    zoomed.SetSeries(&all);
    alone.SetSeries(&part);
    for (TMeasuresPlot* p : {&zoomed, &alone}) {
      p->resize(700, 600);
      p->OneAxis = oneAxis;
      p->Logarithmic = logarithmic;
    }
    zoomed.SetWindow({false, false, from, to});
    const QImage a = Picture(&zoomed), b = Picture(&alone);
    const QImage whole = [&] {
      zoomed.SetWindow({});
      return Picture(&zoomed);
    }();
    const QRect span = zoomed.PlotArea();
    int differ = 0, differWhole = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        if (x == span.left() || x == span.right()) continue;
        differ += a.pixel(x, y) != b.pixel(x, y);
        differWhole += whole.pixel(x, y) != b.pixel(x, y);
      }
    QCOMPARE(differ, 0);
    QVERIFY(differWhole > 1000);  // the comparison can tell
  }

  // The wheel zooms about the step under the pointer, a drag moves along
  // the steps, a double click shows the whole run; all panels follow, as
  // they share the one step axis.
  void PointerZoomsAndMoves() {
    TMeasuresSeries series;
    FillWalk(series, 10001, 5);
    TMeasuresPlot plot;
    plot.SetSeries(&series);
    plot.resize(700, 500);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    const QRect a = plot.PlotArea();
    const QImage before = Picture(&plot);
    const int x = a.left() + 3 * (a.width() - 1) / 4;
    const long long under = *plot.RowAt(x);
    Wheel(&plot, QPoint(x, a.center().y()), QPoint(0, 120));
    TRowRange r = plot.ShownRows();
    QVERIFY(std::abs(r.To - r.From - 8000) < 1e-6);
    QVERIFY(std::abs(*plot.RowAt(x) - under) <= 1);
    const QImage zoomed = Picture(&plot);
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
      const QRect p = plot.AreaOf(m);
      QVERIFY2(zoomed.copy(p) != before.copy(p), TMeasuresSeries::kTitles[m]);
    }
    // Dragged 100 pixels right: the steps move back by as many pixels' worth.
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(x, a.center().y()));
    QTest::mouseMove(&plot, QPoint(x + 100, a.center().y()));
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(x + 100, a.center().y()));
    const TRowRange moved = plot.ShownRows();
    QVERIFY(std::abs(r.From - moved.From - 100 * 8000.0 / (a.width() - 1)) < 1e-6);
    // Wheeled out past the whole run; in again and sideways.
    Wheel(&plot, QPoint(x, a.center().y()), QPoint(0, -10 * 120));
    QVERIFY(plot.Window().Whole);
    Wheel(&plot, QPoint(a.left(), a.center().y()), QPoint(0, 3 * 120));
    r = plot.ShownRows();
    QCOMPARE(r.From, 0.0);
    Wheel(&plot, QPoint(x, a.center().y()), QPoint(-120, 0));
    QVERIFY(std::abs(plot.ShownRows().From - (r.To - r.From) / 10) < 1e-6);
    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(x, a.center().y()));
    QVERIFY(plot.Window().Whole);
    plot.SetCursor(std::nullopt);
    plot.clearFocus();
    QCOMPARE(Picture(&plot), before);
  }

  // Keys move a cursor step by step, a page at a time and to either end,
  // the steps shown following it; the read-out gives the step and every
  // measure there, and the plot marks it.
  void KeysMoveACursorThatReadsEveryMeasure() {
    TQuietForm form;
    TMeasuresView* view = form->OpenMeasuresView();
    for (int i = 0; i < 301; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    TMeasuresPlot* plot = view->Plot;
    plot->setFocus();
    const QImage bare = Picture(plot);
    struct TCase {
      int Key;
      long long Row;
    };
    const TCase keys[] = {{Qt::Key_Left, 300},  {Qt::Key_Left, 299},   {Qt::Key_Home, 0},  {Qt::Key_PageDown, 30},
                          {Qt::Key_Right, 31},  {Qt::Key_PageUp, 1},   {Qt::Key_Left, 0},  {Qt::Key_Left, 0},
                          {Qt::Key_End, 300}};
    for (const TCase& k : keys) {
      QTest::keyClick(plot, static_cast<Qt::Key>(k.Key));
      QCOMPARE(plot->Cursor(), std::optional<long long>(k.Row));
      QCOMPARE(view->ReadOut->text(), view->ReadOutText(k.Row));
    }
    QVERIFY(view->ReadOut->text().startsWith("step 300: marked "));
    QVERIFY(Picture(plot) != bare);
    // Zoomed in twice about the cursor, then off to the start and back:
    // the steps shown follow the cursor.
    QTest::keyClick(plot, Qt::Key_Plus);
    QTest::keyClick(plot, Qt::Key_Plus);
    TRowRange r = plot->ShownRows();
    QVERIFY(std::abs(r.To - r.From - 75) < 1e-6 && r.To == 300);
    QTest::keyClick(plot, Qt::Key_Home);
    r = plot->ShownRows();
    QVERIFY(r.From == 0 && std::abs(r.To - 75) < 1e-6);
    QTest::keyClick(plot, Qt::Key_End);
    QVERIFY(plot->Window().AtEnd);
    QTest::keyClick(plot, Qt::Key_Minus);
    QTest::keyClick(plot, Qt::Key_0);
    QVERIFY(plot->Window().Whole);
    QVERIFY(form.Errors.isEmpty());
  }

  // A new set-up is a new run: the view shows all of it, no cursor left
  // on a step of the run before.
  void SetUpShowsTheNewRunWhole() {
    TQuietForm form;
    TMeasuresView* view = form->OpenMeasuresView();
    for (int i = 0; i < 200; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->Plot->SetWindow(ZoomWindow({}, 200, 150, 0.1));
    QTest::keyClick(view->Plot, Qt::Key_End);
    QVERIFY(!view->ReadOut->text().isEmpty());
    Control<QPushButton>(*form, "B_setup")->click();
    for (int i = 0; i < 50; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    view->Plot->repaint();
    QVERIFY(view->Plot->Window().Whole);
    QCOMPARE(view->Plot->Cursor(), std::optional<long long>());
    QTRY_VERIFY(view->ReadOut->text().isEmpty());
  }

  // "one axis" puts every measure back on the single value axis, and
  // taking it off restores the panels as they were.
  void OneAxisSharesTheValueAxis() {
    TMeasuresView* view = OpenRunView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QImage panels = Picture(view->Plot);
    view->OneAxis->setChecked(true);
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) QCOMPARE(view->Plot->AreaOf(m), view->Plot->PlotArea());
    const QImage one = Picture(view->Plot);
    QVERIFY(one != panels);
    // On one linear axis the small counts lie along the bottom: the view
    // that made everyone want the panels.
    const QRect a = view->Plot->PlotArea();
    QVERIFY(InkOf(one, a, MeasureColour(1)).Rows < a.height() / 10);
    view->Logarithmic->setChecked(true);
    QVERIFY(Picture(view->Plot) != one);
    view->Logarithmic->setChecked(false);
    view->OneAxis->setChecked(false);
    QCOMPARE(Picture(view->Plot), panels);
  }
};

std::unique_ptr<QObject> MakeMeasuresPlotTest() { return std::make_unique<TMeasuresPlotTest>(); }

#include "measures_plot_test.moc"
