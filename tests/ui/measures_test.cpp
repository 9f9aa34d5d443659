// The measures view: what it takes is the runner's series, exported byte
// for byte as --csv; taken at every step from the set-up, the view open or
// not; kept compactly with an envelope the plot draws from; plotted with
// its switches, its scales and the read-out under the pointer.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <random>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/measures_view.h"
#include "ui_test_support.h"

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TMeasuresTest : public QObject {
  Q_OBJECT

 private slots:
  void ExportIsTheRunnersCsv_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("steps");
    QTest::newRow("design world") << QStringList{"--seed", "5"} << 300;
    QTest::newRow("small cells, hill climbing, one centre")
        << QStringList{"--seed", "17", "--cell-size", "2", "--agents", "800", "--selection", "hill", "--centres",
                       "one", "--threshold", "70", "--wiggle", "10"}
        << 120;
    QTest::newRow("no steps") << QStringList{"--seed", "1"} << 0;
  }
  void ExportIsTheRunnersCsv() {
    QFETCH(QStringList, options);
    QFETCH(int, steps);
    const QString runner = qEnvironmentVariable("TORVELLA_SIM");
    if (runner.isEmpty()) QSKIP("TORVELLA_SIM names no runner to compare with");
    QTemporaryDir dir;
    TForm1 form(std::get<TWindowOptions>(ParseWindowOptions(options)));
    Control<TStepTimer>(form, "Timer1")->stop();
    QStringList errors;
    form.SetErrorReport([&](const QString& m) { errors << m; });
    // The view opens only after the steps, and has them all.
    for (int i = 0; i < steps; ++i) Control<QPushButton>(form, "B_oneStep")->click();
    TMeasuresView* view = form.OpenMeasuresView();
    QCOMPARE(form.Measures().Size(), steps);
    form.SetFileChooser([&](const QString& caption, const QString& suggested, const QString&) {
      [&] { QCOMPARE(caption, QString("Export measures")); }();
      for (int i = 0; i < 3; ++i) Control<QPushButton>(form, "B_oneStep")->click();  // behind the dialog
      return dir.filePath(suggested);
    });
    view->Export->click();
    QVERIFY(errors.isEmpty());
    const QByteArray exported =
        Read(dir.filePath(QString("torvella-seed%1-measures.csv").arg(form.Seed())));

    QProcess sim;
    sim.start(runner, options + QStringList{"--steps", QString::number(steps), "--csv", dir.filePath("sim.csv")});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray expected = Read(dir.filePath("sim.csv"));
    QVERIFY(expected.startsWith("step,marked,trails,largest_trail,agents_on_trails,total_chemical\n"));
    QCOMPARE(expected.count('\n'), steps + 1);
    QCOMPARE(exported, expected);
  }

  // Flat out the trails are grouped beside the window while a batch of
  // steps runs; by the frame that ends it the series is whole again, and
  // exports what the runner writes for as many steps.
  void FlatOutExportIsTheRunnersCsv() {
    const QString runner = qEnvironmentVariable("TORVELLA_SIM");
    if (runner.isEmpty()) QSKIP("TORVELLA_SIM names no runner to compare with");
    const QStringList options{"--seed", "9", "--cell-size", "2", "--agents", "400"};
    TForm1 form(std::get<TWindowOptions>(ParseWindowOptions(options + QStringList{"--speed", "max"})));
    QStringList errors;
    form.SetErrorReport([&](const QString& m) { errors << m; });
    QTRY_VERIFY_WITH_TIMEOUT(form.World().StepCount >= 3000, 30000);
    Control<TStepTimer>(form, "Timer1")->stop();
    const int steps = form.World().StepCount;
    QCOMPARE(form.Measures().Size(), steps);
    QVERIFY(errors.isEmpty());
    QTemporaryDir dir;
    QProcess sim;
    sim.start(runner, options + QStringList{"--steps", QString::number(steps), "--csv", dir.filePath("sim.csv")});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(QByteArray::fromStdString(form.Measures().Csv()), Read(dir.filePath("sim.csv")));
  }

  // Every step since the set-up is measured whether or not the view is
  // open; opening or closing it changes nothing; a set-up starts anew.
  void MeasuresEveryStepFromTheSetUp() {
    TQuietForm form;
    for (int i = 0; i < 10; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(form->Measures().FirstStep(), 0);
    QCOMPARE(form->Measures().Size(), 10);
    TMeasuresView* view = form->OpenMeasuresView();
    QCOMPARE(form->Measures().Size(), 10);
    for (int i = 0; i < 4; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(form->Measures().Size(), 14);
    QCOMPARE(form->Measures().Row(13)[0], static_cast<std::int64_t>(form->World().LastMarked));
    QVERIFY(form->Measures().Csv().starts_with("step,marked,trails,largest_trail,agents_on_trails,total_chemical\n0,"));
    view->close();
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(form->Measures().Size(), 15);
    Control<QPushButton>(*form, "B_setup")->click();
    QCOMPARE(form->Measures().Size(), 0);
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(form->Measures().FirstStep(), 0);
    QCOMPARE(form->Measures().Size(), 1);
    QVERIFY(form.Errors.isEmpty());
  }

  // The compact rows read back as they were added, and the envelope holds
  // the lowest, highest, first and last value of each block, across
  // checkpoints and merges of the blocks.
  void SeriesKeepsRowsAndEnvelope_data() {
    QTest::addColumn<long long>("rows");
    QTest::addColumn<int>("seed");
    const long long blocks = TMeasuresSeries::kMaxBlocks, check = TMeasuresSeries::kCheckpoint;
    QTest::newRow("one row") << 1LL << 1;
    QTest::newRow("up to a checkpoint") << check << 2;
    QTest::newRow("just past a checkpoint") << check + 1 << 3;
    QTest::newRow("one block past the limit") << blocks + 1 << 4;
    QTest::newRow("two merges and a bit") << 4 * blocks + 7 << 5;
    QTest::newRow("many merges") << 40 * blocks + 3 << 6;
  }
  void SeriesKeepsRowsAndEnvelope() {
    QFETCH(long long, rows);
    QFETCH(int, seed);
    // Values that jump both ways, some by more than 32 bits.
    std::mt19937_64 random(static_cast<unsigned>(seed));
    std::vector<TMeasuresSeries::TRow> added;
    TMeasuresSeries series;
    series.Reset(7);
    TMeasuresSeries::TRow row{};
    for (long long i = 0; i < rows; ++i) {
      for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
        const auto jump = static_cast<std::int64_t>(random() % 2001) - 1000;
        row[m] = random() % 997 == 0 ? -static_cast<std::int64_t>(random() >> 20) : row[m] + jump * (m + 1);
      }
      series.AddRow(row);
      added.push_back(row);
    }
    QCOMPARE(series.Size(), rows);
    QCOMPARE(series.FirstStep(), 7LL);
    for (long long i : {0LL, rows / 3, rows / 2, rows - 1, std::min(rows - 1, TMeasuresSeries::kCheckpoint)})
      QVERIFY2(series.Row(i) == added[static_cast<std::size_t>(i)], qPrintable(QString::number(i)));

    const long long per = series.BlockRows();
    const auto& blocks = series.Blocks();
    QVERIFY(blocks.size() <= TMeasuresSeries::kMaxBlocks + 1);
    QCOMPARE(static_cast<long long>(blocks.size()), (rows + per - 1) / per);
    TMeasuresSeries::TRow highest = added[0];
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const std::size_t from = k * static_cast<std::size_t>(per);
      const std::size_t to = std::min(added.size(), from + static_cast<std::size_t>(per));
      for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
        std::int64_t lo = added[from][m], hi = lo;
        for (std::size_t i = from; i < to; ++i) {
          lo = std::min(lo, added[i][m]);
          hi = std::max(hi, added[i][m]);
          highest[m] = std::max(highest[m], added[i][m]);
        }
        QCOMPARE(blocks[k].Low[m], lo);
        QCOMPARE(blocks[k].High[m], hi);
        QCOMPARE(blocks[k].First[m], added[from][m]);
        QCOMPARE(blocks[k].Last[m], added[to - 1][m]);
      }
    }
    QVERIFY(series.Highest() == highest);

    // The CSV holds every row, numbered from the first step.
    const std::string csv = series.Csv();
    QCOMPARE(static_cast<long long>(std::count(csv.begin(), csv.end(), '\n')), rows + 1);
    const auto& r = added.back();
    const std::string lastLine = std::to_string(7 + rows - 1) + "," + std::to_string(static_cast<int>(r[0])) + "," +
                                 std::to_string(r[1]) + "," + std::to_string(r[2]) + "," + std::to_string(r[3]) + "," +
                                 std::to_string(r[4]) + "\n";
    QVERIFY(csv.ends_with(lastLine));
  }

  // The plot reads the rows it shows as runs: row by row when few, else
  // the envelope's blocks; either way in order, one after the other,
  // covering the rows asked for, each bounding every row in it.
  void RunsCoverTheRowsAsked_data() {
    QTest::addColumn<long long>("rows");
    QTest::addColumn<long long>("from");
    QTest::addColumn<long long>("to");
    QTest::addColumn<long long>("exact");
    QTest::newRow("rows within a checkpoint") << 5000LL << 10LL << 20LL << 1000LL;
    QTest::newRow("rows across checkpoints") << 5000LL << 1000LL << 3100LL << (1LL << 20);
    QTest::newRow("blocks") << 100000LL << 1000LL << 50000LL << 100LL;
    QTest::newRow("blocks past the end") << 100000LL << 99000LL << 200000LL << 10LL;
    QTest::newRow("rows from before the start") << 100LL << -5LL << 7LL << 100LL;
    QTest::newRow("none") << 100LL << 50LL << 40LL << 100LL;
  }
  void RunsCoverTheRowsAsked() {
    QFETCH(long long, rows);
    QFETCH(long long, from);
    QFETCH(long long, to);
    QFETCH(long long, exact);
    TMeasuresSeries series;
    series.Reset(0);
    std::mt19937_64 random(9);
    std::vector<TMeasuresSeries::TRow> added;
    TMeasuresSeries::TRow row{};
    for (long long i = 0; i < rows; ++i) {
      for (int m = 0; m < TMeasuresSeries::kCount; ++m) row[m] += static_cast<std::int64_t>(random() % 201) - 100;
      series.AddRow(row);
      added.push_back(row);
    }
    const long long first = std::max(from, 0LL), last = std::min(to, rows - 1);
    const bool byRow = last - first + 1 <= exact || series.BlockRows() == 1;
    long long next = -1;
    series.ForEachRun(from, to, exact, [&](long long a, long long b, const TMeasuresSeries::TBlock& run) {
      if (next < 0) {
        QVERIFY(a <= first && first <= b);
      } else {
        QCOMPARE(a, next);
      }
      QVERIFY(a <= b && b < rows);
      if (byRow) QCOMPARE(a, b);
      for (long long r = a; r <= b; ++r)
        for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
          const auto v = added[static_cast<std::size_t>(r)][m];
          QVERIFY(run.Low[m] <= v && v <= run.High[m]);
        }
      QVERIFY(run.First == added[static_cast<std::size_t>(a)] && run.Last == added[static_cast<std::size_t>(b)]);
      next = b + 1;
    });
    if (first > last) {
      QCOMPARE(next, -1LL);
    } else {
      QVERIFY(next - 1 >= last && next - 1 - last < series.BlockRows());
    }
  }

  // In a long run a single step's spike still reaches the plot's top:
  // the envelope keeps every block's highest value.
  void PlotShowsASpikeInALongRun() {
    TMeasuresSeries series;
    series.Reset(0);
    const long long rows = 50 * TMeasuresSeries::kMaxBlocks + 11;
    for (long long i = 0; i < rows; ++i) {
      const std::int64_t v = i == rows / 3 ? 1000 : 10;
      series.AddRow({v, v, v, v, v});
    }
    QVERIFY(series.BlockRows() > 1);
    TMeasuresPlot plot;
    plot.SetSeries(&series);
    plot.resize(600, 300);
    const QImage image = plot.grab().toImage();
    const QRect a = plot.AreaOf(0);
    // The marked line near the top of its panel, around a third of the
    // way along.
    int coloured = 0;
    for (int y = a.top(); y < a.top() + a.height() / 5; ++y)
      for (int x = a.left(); x <= a.right(); ++x) coloured += image.pixelColor(x, y) == MeasureColour(0);
    QVERIFY(coloured > 0);
  }

  void ReadOutShowsTheStepUnderThePointer() {
    TQuietForm form;
    TMeasuresView* view = form->OpenMeasuresView();
    for (int i = 0; i < 101; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    view->resize(800, 400);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QRect a = view->Plot->PlotArea();
    const auto& m = form->Measures();
    struct TCase {
      int x;
      long long row;
    };
    for (TCase c : {TCase{a.left(), 0}, TCase{a.right(), 100}, TCase{a.left() + (a.width() - 1) / 2, 50}}) {
      QTest::mouseMove(view->Plot, QPoint(c.x, a.center().y()));
      QTRY_COMPARE(view->ReadOut->text(), view->ReadOutText(c.row));
      const auto& r = m.Row(c.row);
      QCOMPARE(view->ReadOut->text(), QString("step %1: marked %2, trails %3, largest trail %4, agents on trails %5, "
                                              "total chemical %6")
                                          .arg(c.row)
                                          .arg(r[0])
                                          .arg(r[1])
                                          .arg(r[2])
                                          .arg(r[3])
                                          .arg(r[4]));
    }
    QCOMPARE(view->Plot->RowAt(a.left() - 1), std::optional<long long>());
  }

  // Each switch takes its measure off the plot; the logarithmic scale
  // redraws it; neither touches the series.
  void SwitchesAndScaleChangeThePlot() {
    TQuietForm form;
    TMeasuresView* view = form->OpenMeasuresView();
    for (int i = 0; i < 200; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    view->resize(700, 400);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    auto picture = [view] { return view->Plot->grab().toImage(); };
    const QImage all = picture();
    for (QCheckBox* s : view->Switches) s->setChecked(false);
    const QImage none = picture();
    QVERIFY(none != all);
    // Each measure alone draws its line.
    for (QCheckBox* s : view->Switches) {
      s->setChecked(true);
      QVERIFY2(picture() != none, qPrintable(s->text()));
      s->setChecked(false);
    }
    for (QCheckBox* s : view->Switches) s->setChecked(true);
    QCOMPARE(picture(), all);
    view->Logarithmic->setChecked(true);
    QVERIFY(picture() != all);
    QCOMPARE(form->Measures().Size(), 200);
  }
};

std::unique_ptr<QObject> MakeMeasuresTest() { return std::make_unique<TMeasuresTest>(); }

#include "measures_test.moc"
