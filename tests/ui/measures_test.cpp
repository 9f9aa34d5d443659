// The measures view: what it takes is the runner's series, exported byte
// for byte as --csv; taken only while the view is open; plotted with its
// switches, its scales and the read-out under the pointer.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    TForm1 form(std::get<TWindowOptions>(ParseWindowOptions(options + QStringList{"--measures"})));
    form.Timer1->stop();
    QStringList errors;
    form.SetErrorReport([&](const QString& m) { errors << m; });
    QVERIFY(form.Measuring());
    for (int i = 0; i < steps; ++i) form.B_oneStep->click();
    TMeasuresView* view = form.OpenMeasuresView();
    QCOMPARE(form.Measures().Size(), steps);
    form.SetFileChooser([&](const QString& caption, const QString& suggested, const QString&) {
      [&] { QCOMPARE(caption, QString("Export measures")); }();
      for (int i = 0; i < 3; ++i) form.B_oneStep->click();  // behind the dialog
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

  // Opened during a run, the view measures from that step on; closed, it
  // measures nothing; a set-up starts the series again.
  void MeasuresWhileOpenFromTheStepItOpened() {
    TQuietForm form;
    QVERIFY(!form->Measuring());
    for (int i = 0; i < 10; ++i) form->B_oneStep->click();
    QCOMPARE(form->Measures().Size(), 0);
    TMeasuresView* view = form->OpenMeasuresView();
    QVERIFY(form->Measuring());
    for (int i = 0; i < 4; ++i) form->B_oneStep->click();
    QCOMPARE(form->Measures().FirstStep(), 10);
    QCOMPARE(form->Measures().Size(), 4);
    QCOMPARE(form->Measures().Row(3)[0], static_cast<std::int64_t>(form->World().LastMarked));
    QVERIFY(form->Measures().Csv().starts_with("step,marked,trails,largest_trail,agents_on_trails,total_chemical\n10,"));
    form->B_setup->click();
    form->B_oneStep->click();
    QCOMPARE(form->Measures().FirstStep(), 0);
    QCOMPARE(form->Measures().Size(), 1);
    view->close();
    QVERIFY(!form->Measuring());
    form->B_oneStep->click();
    QCOMPARE(form->Measures().Size(), 0);
    QVERIFY(form.Errors.isEmpty());
  }

  void ReadOutShowsTheStepUnderThePointer() {
    TQuietForm form;
    TMeasuresView* view = form->OpenMeasuresView();
    for (int i = 0; i < 101; ++i) form->B_oneStep->click();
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
    for (int i = 0; i < 200; ++i) form->B_oneStep->click();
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
