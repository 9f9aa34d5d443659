// The window's command line: what each option sets, how a bad one is
// refused, and that the first world is the one the runner builds from the
// same options.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "suites.h"
#include "model/parameters.h"
#include "sim/options.h"
#include "ui/command_line.h"
#include "ui/speed_control.h"
#include "ui_test_support.h"

// Feeds literal argument lists to ParseWindowOptions and compares the outcome, either filled-in
// options or a one-line usage error, with what is expected. Refusals are checked by exact text,
// then against the message sim::ParseRunOptions gives for the same arguments. The last tests go
// past parsing: they construct a window, read its controls, and compare its world with a twin
// built directly from the same seed and set-up. Set-up and single steps are triggered by clicking
// the window's own buttons.
Q_DECLARE_METATYPE(TWindowOptions)

namespace {

// A refused line does not fail here: it logs the message and yields default options, so it is the
// caller's comparisons with non-default values that catch it.
TWindowOptions Parse(const QStringList& args) {
  const auto parsed = ParseWindowOptions(args);
  if (const auto* bad = std::get_if<TWindowUsageError>(&parsed)) {
    qWarning("refused: %s", qPrintable(bad->Message));
    return {};
  }
  return std::get<TWindowOptions>(parsed);
}

}  // namespace

// QTest runs the private slots as tests; a slot whose name ends in _data is instead called first
// to supply the rows for the slot named without that ending.
class TOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void ReadsEveryOption() {
    // Mixes both spellings, a value after an equals sign and a value as the next argument. Several
    // values sit on a limit: 4294967295 is the largest 32-bit seed, 180 and 0 are the ends of the
    // angle range. The explicit plus in +7 is accepted, and -5 agents is kept as given, not raised
    // to 0.
    const auto o = Parse({"--seed", "4294967295", "--agents=-5", "--cell-size", "+7", "--centres", "one",
                          "--threshold", "180", "--wiggle", "0", "--selection", "hill", "--paused", "--speed", "20"});
    QCOMPARE(o.Seed.value_or(0), 4294967295u);
    QCOMPARE(o.Setup.AgentCount, -5);
    QCOMPARE(o.Setup.CellSize, 7);
    QVERIFY(!o.Setup.TenCentres);
    QCOMPARE(o.Controls.AngleThreshold, 180);
    QCOMPARE(o.Controls.Wiggle, 0);
    QCOMPARE(o.Controls.SelectionMode, torvella::kHillClimbing);
    QVERIFY(o.Paused);
    QCOMPARE(o.StepsPerSecond.value_or(0), 20);
    QVERIFY(!o.FlatOut);
    // Help and version come back as flags beside the other options, so parsing itself does not
    // stop at them.
    const auto max = Parse({"--speed", "max", "--version", "-h"});
    QVERIFY(max.FlatOut && max.Version && max.Help);
    // Nothing given: the design.
    const auto none = Parse({});
    // Seed and StepsPerSecond are empty when not given, which keeps "no seed" distinct from seed
    // 0.
    QVERIFY(!none.Seed && !none.Paused && !none.FlatOut && !none.StepsPerSecond);
    QCOMPARE(none.Setup.AgentCount, 100);
    QCOMPARE(none.Setup.CellSize, 4);
    QCOMPARE(none.Controls.AngleThreshold, 25);
  }

  void RefusesWithOneLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Only an upper limit is stated because negative counts are valid input, as the -5 in
    // ReadsEveryOption shows.
    const QString agents = "it takes a whole number of at most 10000000 (0 or less gives no agents)";
    QTest::newRow("not a number") << QStringList{"--agents", "abc"} << "--agents: 'abc' is not accepted; " + agents;
    QTest::newRow("two signs") << QStringList{"--agents", "+-5"} << "--agents: '+-5' is not accepted; " + agents;
    QTest::newRow("hexadecimal") << QStringList{"--agents", "$A"} << "--agents: '$A' is not accepted; " + agents;
    QTest::newRow("blank around") << QStringList{"--agents", " 5"} << "--agents: ' 5' is not accepted; " + agents;
    QTest::newRow("too many agents") << QStringList{"--agents", "10000001"}
                                     << "--agents: '10000001' is not accepted; " + agents;
    // 4294967296 is 2^32, one past the largest seed; cut to 32 bits it would become 0, so it has
    // to be refused, not stored.
    QTest::newRow("seed beyond 32 bits") << QStringList{"--seed=4294967296"}
                                         << "--seed: '4294967296' is not accepted; it takes a whole number from 0 "
                                            "to 4294967295";
    QTest::newRow("negative seed") << QStringList{"--seed", "-1"}
                                   << "--seed: '-1' is not accepted; it takes a whole number from 0 to 4294967295";
    QTest::newRow("cell size 0") << QStringList{"--cell-size", "0"}
                                 << "--cell-size: '0' is not accepted; it takes a whole number from 1 to 10";
    QTest::newRow("threshold 181") << QStringList{"--threshold", "181"}
                                   << "--threshold: '181' is not accepted; it takes a whole number from 0 to 180";
    // An equals sign with nothing after it supplies an empty value, which is refused as a bad
    // number; this differs from a bare --seed at the end, which "needs a value".
    QTest::newRow("wiggle empty") << QStringList{"--wiggle="}
                                  << "--wiggle: '' is not accepted; it takes a whole number from 0 to 180";
    QTest::newRow("centres") << QStringList{"--centres", "two"}
                             << "--centres: 'two' is not accepted; it takes ten or one";
    QTest::newRow("selection") << QStringList{"--selection", "wheel"}
                               << "--selection: 'wheel' is not accepted; it takes roulette or hill";
    QTest::newRow("speed 0") << QStringList{"--speed", "0"}
                             << "--speed: '0' is not accepted; it takes a whole number of steps a second from 1 to "
                                "1000, or max";
    // A later valid value does not make up for an earlier bad one: x is reported although 5
    // follows.
    QTest::newRow("an earlier bad repeat") << QStringList{"--threshold", "x", "--threshold", "5"}
                                           << "--threshold: 'x' is not accepted; it takes a whole number from 0 to 180";
    QTest::newRow("unknown option") << QStringList{"--steps", "5"} << "unknown option '--steps' (see --help)";
    QTest::newRow("missing value") << QStringList{"--seed"} << "--seed needs a value";
    QTest::newRow("stray argument") << QStringList{"world.png"} << "unknown option 'world.png' (see --help)";
    // The escape character must appear in the message as the four visible characters \x1b, while
    // the printable rest, [2Jb, stays unchanged.
    QTest::newRow("control characters are not echoed")
        << QStringList{"--centres", QString("a\x1b[2Jb")}
        << "--centres: 'a\\x1b[2Jb' is not accepted; it takes ten or one";
  }
  void RefusesWithOneLine() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const auto parsed = ParseWindowOptions(args);
    const auto* bad = std::get_if<TWindowUsageError>(&parsed);
    // The pointer is null if the arguments were accepted; QVERIFY then leaves the function before
    // the lines below dereference it.
    QVERIFY(bad);
    QCOMPARE(bad->Message, message);
    QVERIFY(!bad->Message.contains('\n'));
  }

  // Both programs read the world's options with one walk and one table:
  // the same command line gets the same message from each.
  void BothProgramsRefuseAlike_data() {
    QTest::addColumn<QStringList>("args");
    const QString escape = QString("\x1b[31m");
    // No expected text is listed, since the two parsers are compared with each other. Rows with
    // two mistakes, such as a bad threshold before and after --bogus, check that both programs
    // pick the same one to report.
    const QList<QStringList> rows = {
        {"--agents", escape},
        {"-seed", "7"},
        {"--threshold", "x", "--bogus"},
        {"--bogus", "--threshold", "x"},
        {"--wiggle=181", "--cell-size", "0"},
        {"--cell-size", "11"},
        {"--agents", "+-5"},
        {"--agents", "10000001"},
        {"--seed", "4294967296"},
        {"--seed", "-1"},
        {"--seed"},
        {"--seed", "--selection"},
        {"--selection", "best"},
        {"--centres", "Ten"},
        {"--threshold", " 5"},
        {"--threshold", "0x10"},
        {"--help=yes"},
        {"stray"},
        {"--cell-size=", "4"},
        {"--selection=hill", "--seed", "3", "--centres", "two"},
    };
    for (const auto& row : rows) QTest::newRow(qPrintable(row.join(' ').toHtmlEscaped())) << row;
  }
  void BothProgramsRefuseAlike() {
    QFETCH(QStringList, args);
    std::vector<std::string> runnerArgs;
    for (const auto& a : args) runnerArgs.push_back(a.toStdString());
    const auto runner = torvella::sim::ParseRunOptions(runnerArgs);
    const auto window = ParseWindowOptions(args);
    const auto* runnerBad = std::get_if<torvella::sim::TUsageError>(&runner);
    const auto* windowBad = std::get_if<TWindowUsageError>(&window);
    QVERIFY(runnerBad);
    QVERIFY(windowBad);
    // The runner's message is passed through Printable first, whereas the window's is compared as
    // it stands, so the window must already have made control characters visible.
    QCOMPARE(windowBad->Message, QString::fromStdString(torvella::Printable(runnerBad->Message)));
  }

  void OptionsSetTheControlsAndTheFirstWorld() {
    const auto o = Parse({"--seed", "99", "--agents", "7", "--cell-size", "5", "--centres", "one", "--threshold", "60",
                          "--wiggle", "20", "--selection", "hill", "--paused", "--speed", "max"});
    TForm1 form(o);
    // QFAIL returns from the lambda only: a reported error marks the test as failed, but the lines
    // after the call that raised it still run.
    form.SetErrorReport([](const QString& m) { QFAIL(qPrintable(m)); });
    // Paused wins over the speed: the timer stays stopped even though max was asked for, and the
    // flat-out setting is still stored, as checked below.
    QVERIFY(!Control<TStepTimer>(form, "Timer1")->isActive());
    QCOMPARE(form.Seed(), 99u);
    QCOMPARE(Control<QLabel>(form, "lbl_Seed")->text(), QString("seed 99"));
    QCOMPARE(Control<QLineEdit>(form, "Edit_anzAg")->text(), QString("7"));
    QCOMPARE(Control<QLineEdit>(form, "Edit_size")->text(), QString("5"));
    QVERIFY(!Control<QCheckBox>(form, "CB_mCent")->isChecked());
    QCOMPARE(Control<QScrollBar>(form, "TrB_thresh")->value(), 60);
    QCOMPARE(Control<QScrollBar>(form, "SB_wiggle")->value(), 20);
    QVERIFY(Control<QRadioButton>(form, "rb_hill")->isChecked());
    QVERIFY(Control<TSpeedControl>(form, "Speed")->Speed().FlatOut);
    QVERIFY(Control<TStepTimer>(form, "Timer1")->FlatOut());
    QCOMPARE(static_cast<int>(form.World().Agents.size()), 7);
    QCOMPARE(form.World().CellSize, 5);

    // The same options build the same world again, by hand and by set-up.
    torvella::TWorld twin(torvella::TSeedSource::FixedSeed(99));
    twin.InitWorld(o.Setup);
    QVERIFY(twin.CellStore.Chemical == form.World().CellStore.Chemical);
    // Equal sizes are established first, so the index in the loop is valid for both agent lists.
    QCOMPARE(twin.Agents.size(), form.World().Agents.size());
    for (std::size_t i = 0; i < twin.Agents.size(); ++i) {
      QCOMPARE(twin.Agents[i].GridX(), form.World().Agents[i].GridX());
      QCOMPARE(twin.Agents[i].Heading(), form.World().Agents[i].Heading());
    }
    // Step once, set up again, step once more: the chemicals can match only if set-up with a given
    // seed restarts the random sequence instead of continuing it.
    Control<QPushButton>(form, "B_oneStep")->click();
    const auto afterStep = Chemicals(form);
    Control<QPushButton>(form, "B_setup")->click();
    QCOMPARE(form.Seed(), 99u);
    Control<QPushButton>(form, "B_oneStep")->click();
    QVERIFY(Chemicals(form) == afterStep);
  }

  void WithoutASeedEverySetupTakesANewOneAndShowsIt() {
    TQuietForm form;
    const auto first = form->Seed();
    QCOMPARE(Control<QLabel>(*form, "lbl_Seed")->text(), "seed " + QString::number(first));
    Control<QPushButton>(*form, "B_setup")->click();
    QVERIFY(form->Seed() != first);
    QCOMPARE(Control<QLabel>(*form, "lbl_Seed")->text(), "seed " + QString::number(form->Seed()));
    // The seed shown rebuilds the world shown.
    torvella::TWorld twin(torvella::TSeedSource::FixedSeed(form->Seed()));
    // A default TSetup stands in for the window's untouched controls, so the twin matches only
    // while the two agree on their starting values.
    twin.InitWorld(torvella::TSetup{});
    QVERIFY(twin.CellStore.Chemical == form->World().CellStore.Chemical);
    // Samples the first and last agent instead of looping; front() and back() need at least one
    // agent to exist.
    QCOMPARE(twin.Agents.front().GridX(), form->World().Agents.front().GridX());
    QCOMPARE(twin.Agents.back().Heading(), form->World().Agents.back().Heading());
  }
};

// The caller owns the returned object and sees it only as a QObject; the moc include below
// supplies the meta-object through which QTest finds the slots.
std::unique_ptr<QObject> MakeOptionsTest() { return std::make_unique<TOptionsTest>(); }

#include "options_test.moc"
