#include "cell_form.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <exception>

#include "caption_fit.h"
#include "design_font.h"
#include "enter_click.h"
#include "form_layout.h"
#include "large_view.h"
#include "measures_view.h"
#include "memory_room.h"
#include "model/integer_text.h"
#include "model/memory_need.h"
#include "rchart.h"
#include "run_driver.h"
#include "seed_entry.h"
#include "speed_control.h"
#include "step_timer.h"
#include "threshold_bar.h"
#include "window_help.h"
#include "window_menu.h"
#include "world_command.h"

using namespace torvella;

namespace {

constexpr int kTimerIntervalMs = 1;
constexpr int kThresholdSmallChange = 1;
constexpr int kThresholdLargeChange = 5;

// Labels size themselves to their text, keeping their top-left corner.
void SetLabelText(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

template <class T>
T* Place(T* widget, const TPlace& place) {
  widget->setObjectName(QString::fromLatin1(place.Name));
  widget->setGeometry(place.Rect());
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const TPlace& place, const QString& text) {
  auto* label = Place(new QLabel(text, parent), place);
  label->adjustSize();
  return label;
}

QScrollBar* MakeThresholdBar(QWidget* parent, const TPlace& place, int position) {
  auto* bar = Place(new TThresholdBar(parent), place);
  bar->setRange(0, kMaxAngle);
  bar->setSingleStep(kThresholdSmallChange);
  bar->setPageStep(kThresholdLargeChange);
  bar->setValue(position);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

QString Degrees(int position) { return QString::number(position) + QStringLiteral(" Grad"); }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// Shows the busy cursor while a long set-up holds the window.
class TBusyCursor {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(TWindowOptions{}, parent) {}

TForm1::TForm1(const TWindowOptions& options, QWidget* parent) : QWidget(parent), presentation_(PlaceOf("ZeichenPanel").Width, PlaceOf("ZeichenPanel").Height) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Torvella"));
  setFont(DesignFont());
  resize(kOuterWidth, kOuterHeight);  // the frame, once known, is taken off
  CreateControls();
  SetTabOrder();
  run_ = new TRunDriver(Timer1, Speed, this,
                        {[this] { DoStep(); }, [this] { return World().HasWorld(); }, [this] { ShowFrame(); }});

  presentation_.OnStepCount = [this](int steps) {
    if (run_->Batching()) {
      pendingStepLabel_ = steps;
    } else {
      SetLabelText(lbl_Steps, QString::number(steps));
    }
  };
  presentation_.OnPanelEnabled = [this] { ZeichenPanel->setEnabled(true); };
  presentation_.Chart().OnRepaint = [this] {
    if (run_->Batching()) {
      chartPending_ = true;
      chartItems_ = presentation_.Chart().Items().size();
    } else {
      RChart1->RepaintFromData();
    }
  };
  ZeichenPanel->SetLayers(&presentation_);
  RChart1->SetData(&presentation_.Chart());

  connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
  connect(B_setup, &QPushButton::clicked, this, [this] { Guarded([this] { B_setupClick(); }); });
  connect(B_stop, &QPushButton::clicked, this, [this] { Guarded([this] { B_stopClick(); }); });
  connect(B_oneStep, &QPushButton::clicked, this, [this] { Guarded([this] { B_oneStepClick(); }); });
  connect(TrB_thresh, &QScrollBar::valueChanged, this, [this] { Guarded([this] { TrB_threshChange(); }); });
  connect(SB_wiggle, &QScrollBar::valueChanged, this, [this] { Guarded([this] { SB_wiggleChange(); }); });
  connect(Edit_size, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit_sizeChange(); }); });
  connect(B_savePicture, &QPushButton::clicked, this, [this] { Guarded([this] { B_savePictureClick(); }); });
  connect(B_saveSeries, &QPushButton::clicked, this, [this] { Guarded([this] { B_saveSeriesClick(); }); });
  // The program has one window: its shortcuts work whenever it has the
  // keyboard, also when the window system has not made it the active one.
  for (auto [key, button] : {std::pair{Qt::Key_S, B_savePicture}, std::pair{Qt::Key_E, B_saveSeries}}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
  }
  // Ctrl+Q closes the window like its close box; Escape does nothing, as
  // designed, so that a stray press never ends a run.
  connect(Menu->Quit, &QAction::triggered, this, &QWidget::close);
  connect(Menu->NewSeed, &QAction::triggered, SeedEntry, &TSeedEntry::PutNewSeed);
  connect(Menu->CopyCommand, &QAction::triggered, this, [this] { Guarded([this] { CopyCommand(); }); });
  connect(Menu->LargeView, &QAction::triggered, this, [this] { OpenLargeView(); });
  connect(Menu->Measures, &QAction::triggered, this, [this] { OpenMeasuresView(); });
  connect(Menu->Record, &QAction::triggered, this, [this] { Guarded([this] { RecordClick(); }); });
  connect(Menu->Manual, &QAction::triggered, this, [this] { OpenManual(this); });
  connect(Menu->CommandLineHelp, &QAction::triggered, this, [this] { ShowCommandLineHelp(this); });
  connect(Menu->About, &QAction::triggered, this, [this] { ShowAbout(this, Seed()); });
  connect(Speed, &TSpeedControl::SpeedChanged, this,
          [this](TSpeed speed) { Guarded([&] { SpeedChange(speed); }); });
  connect(ZeichenPanel, &TDrawingPanel::MouseDown, this,
          [this](TMouseButton b, int x, int y) { Guarded([&] { ZeichenPanelMouseDown(b, x, y); }); });
  connect(ZeichenPanel, &TDrawingPanel::MouseMove, this,
          [this](int x, int y) { Guarded([&] { ZeichenPanelMouseMove(x, y); }); });
  connect(ZeichenPanel, &TDrawingPanel::MouseUp, this,
          [this](TMouseButton b, int x, int y) { Guarded([&] { ZeichenPanelMouseUp(b, x, y); }); });

  // The timer is armed with the design; its ticks arrive once the event
  // loop runs, after FormCreate has built the world.
  Timer1->start();
  ApplyOptions(options);
  Guarded([this] { FormCreate(); });
}

void TForm1::ApplyOptions(const TWindowOptions& o) {
  // Only what the command line gave moves away from the design.
  fixedSeed_ = o.Seed;
  SeedEntry->Show(o.Seed);
  Edit_anzAg->setText(QString::number(o.Setup.AgentCount));
  Edit_size->setText(QString::number(o.Setup.CellSize));
  CB_mCent->setChecked(o.Setup.TenCentres);
  TrB_thresh->setValue(o.Controls.AngleThreshold);
  SB_wiggle->setValue(o.Controls.Wiggle);
  (o.Controls.SelectionMode == kHillClimbing ? rb_hill : rb_rulette)->setChecked(true);
  if (o.FlatOut) {
    Speed->SetSpeed(kFlatOut);
  } else if (o.StepsPerSecond) {
    Speed->SetSpeed({*o.StepsPerSecond, false});
  }
  if (o.Paused) Timer1->stop();
}

TForm1::~TForm1() {
  // No tick may reach a released world.
  Timer1->stop();
  FormDestroy();
}

void TForm1::CreateControls() {
  // The controls sit on a page of the design's size inside a scroll area
  // without a frame: where the window has room the page shows exactly as
  // designed, and on a smaller screen (or a larger scale) it scrolls, so
  // that every control stays within reach.
  scroller_ = new QScrollArea(this);
  scroller_->setObjectName(QStringLiteral("Scroller"));
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setFocusPolicy(Qt::NoFocus);
  scroller_->setWidgetResizable(false);
  QWidget* c = new QWidget(this);  // with the form's font from the start
  c->setObjectName(QStringLiteral("Form1Page"));
  content_ = c;
  ZeichenPanel = Place(new TDrawingPanel(c), PlaceOf("ZeichenPanel"));
  Timer1 = new TStepTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(kTimerIntervalMs);
  RChart1 = Place(new TRChart(c), PlaceOf("RChart1"));
  RChart1->SetCaption(QStringLiteral("sum of marked cells"));
  Lbl_B = MakeLabel(c, PlaceOf("Lbl_B"), QStringLiteral("___"));
  Label1 = MakeLabel(c, PlaceOf("Label1"), QStringLiteral("angle threshold :"));
  TrB_thresh = MakeThresholdBar(c, PlaceOf("TrB_thresh"), 25);
  Lbl_wiggle = MakeLabel(c, PlaceOf("Lbl_wiggle"), QStringLiteral("___"));
  Label3 = MakeLabel(c, PlaceOf("Label3"), QStringLiteral("wiggle threshold :"));
  SB_wiggle = MakeThresholdBar(c, PlaceOf("SB_wiggle"), 0);
  // A captioned frame only; the two radio buttons over it are the window's.
  RadioGroup1 = Place(new QGroupBox(QStringLiteral("sniff chemicals with"), c), PlaceOf("RadioGroup1"));
  rb_rulette = Place(new QRadioButton(QStringLiteral("rulette wheel"), c), PlaceOf("rb_rulette"));
  rb_rulette->setChecked(true);
  GroupBox1 = Place(new QGroupBox(QStringLiteral("setup settings"), c), PlaceOf("GroupBox1"));
  B_setup = Place(new QPushButton(QStringLiteral("new Setup"), GroupBox1), PlaceOf("B_setup"));
  B_stop = Place(new QPushButton(QStringLiteral("start / stop"), GroupBox1), PlaceOf("B_stop"));
  B_oneStep = Place(new QPushButton(QStringLiteral("one step"), GroupBox1), PlaceOf("B_oneStep"));
  CB_mCent = Place(new QCheckBox(QStringLiteral("setup with ten spred centers"), GroupBox1), PlaceOf("CB_mCent"));
  CB_mCent->setTristate(false);
  CB_mCent->setChecked(true);
  Edit_anzAg = Place(new QLineEdit(QStringLiteral("100"), GroupBox1), PlaceOf("Edit_anzAg"));
  Lbl_TextAnzahl = MakeLabel(GroupBox1, PlaceOf("Lbl_TextAnzahl"), QStringLiteral(": number of agents for setup"));
  Edit_size = Place(new QLineEdit(QStringLiteral("4"), GroupBox1), PlaceOf("Edit_size"));
  Label2 = MakeLabel(GroupBox1, PlaceOf("Label2"), QStringLiteral(": cell size -> number of cells "));
  rb_hill = Place(new QRadioButton(QStringLiteral("hill climbing"), c), PlaceOf("rb_hill"));
  GroupBox2 = Place(new QGroupBox(QStringLiteral("timesteps"), c), PlaceOf("GroupBox2"));
  lbl_Steps = MakeLabel(GroupBox2, PlaceOf("lbl_Steps"), QStringLiteral("lbl_Steps"));
  lbl_Steps->setAlignment(Qt::AlignCenter);
  lbl_Steps->setLayoutDirection(Qt::RightToLeft);

  // The free area right of the bars and under the wiggle bar.
  B_savePicture = Place(new QPushButton(QStringLiteral("save picture"), c), PlaceOf("B_savePicture"));
  B_savePicture->setToolTip(QStringLiteral("Save the picture as PNG (Ctrl+S)"));
  B_saveSeries = Place(new QPushButton(QStringLiteral("save series"), c), PlaceOf("B_saveSeries"));
  B_saveSeries->setToolTip(QStringLiteral("Save every step's marked count since the set-up as CSV (Ctrl+E)"));
  Speed = new TSpeedControl(c, PlaceOf("Speed").X, PlaceOf("Speed").Y);
  Speed->setObjectName(QStringLiteral("Speed"));
  lbl_Seed = MakeLabel(c, PlaceOf("lbl_Seed"), QString());
  // The seed is there to be taken elsewhere: it can be selected (a double
  // click takes the number) and copied.
  lbl_Seed->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lbl_Seed->setFocusPolicy(Qt::ClickFocus);
  // Under the speed bar, above the chart: the seed the next set-up uses.
  SeedEntry = new TSeedEntry(c, PlaceOf("SeedEntry").X, PlaceOf("SeedEntry").Y);
  SeedEntry->setObjectName(QStringLiteral("SeedEntry"));
  Menu = new TWindowMenu(this, c);
  Menu->setObjectName(QStringLiteral("Menu"));
  for (QPushButton* b : {B_setup, B_stop, B_oneStep, B_savePicture, B_saveSeries, SeedEntry->NewSeed})
    TEnterClick::Install(b);
  ApplyToolTips(c);
  FitCaptions(c);
  const QRect used = c->childrenRect();
  c->resize(used.right() + 1, used.bottom() + 1);
  scroller_->setWidget(c);
  scroller_->setGeometry(rect());
}

void TForm1::SetTabOrder() {
  const QList<QWidget*> order = {ZeichenPanel, TrB_thresh, SB_wiggle, RadioGroup1,   rb_rulette,   GroupBox1,
                                 B_setup,      B_stop,     B_oneStep, CB_mCent,      Edit_anzAg,   Edit_size,
                                 rb_hill,      GroupBox2,  Speed->Bar, B_savePicture, B_saveSeries,
                                 SeedEntry->Entry, SeedEntry->NewSeed};
  for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

TStepControls TForm1::StepControls() const {
  TStepControls c;
  c.AngleThreshold = TrB_thresh->value();
  c.Wiggle = SB_wiggle->value();
  c.SelectionMode = rb_rulette->isChecked() ? kRouletteWheel : kHillClimbing;
  return c;
}

TSetup TForm1::ReadSetup() const {
  TSetup s;
  s.CellSize = StrToInt(Text(Edit_size));
  s.AgentCount = StrToInt(Text(Edit_anzAg));
  s.TenCentres = CB_mCent->isChecked();
  s.Width = ZeichenPanel->width();
  s.Height = ZeichenPanel->height();
  return s;
}

template <class F>
void TForm1::Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    // Whatever the handler drew before it failed is shown all the same.
    ShowDrawing();
    ReportError(QString::fromStdString(e.what()));
  }
}

const TWorld& TForm1::World() const {
  static const TWorld kNone;
  return live_ ? live_->World() : kNone;
}

void TForm1::DoStep() {
  if (!live_) return;
  // The step reads the controls as they stand; the live world notes each
  // change, which the runner's command cannot repeat.
  live_->SetControls(StepControls());
  const int marked = live_->Step();
  series_.Add(marked);
  // Every step is measured, whether or not the view is open, so that the
  // view shows the whole run from the set-up whenever it is opened.
  measures_.Add(marked, live_->World(), run_->Batching());
  if (measuresView_ && !run_->Batching()) measuresView_->Refresh();
  if (recorder_.Recording()) {
    try {
      recorder_.After(presentation_);
    } catch (...) {
      Menu->Record->setText(QStringLiteral("Record video..."));
      throw;
    }
  }
  run_->CountStep();
  if (!run_->Batching()) ShowDrawing();
}

void TForm1::ShowDrawing() {
  const TRect dirty = presentation_.TakeDirty();
  if (ZeichenPanel) ZeichenPanel->Invalidate(dirty);
  if (largeView_ && !dirty.Empty()) largeView_->Refresh();
}

TLargeView* TForm1::OpenLargeView() {
  if (!largeView_) {
    largeView_ = new TLargeView(&presentation_, this);
    connect(largeView_, &TLargeView::MouseDown, this,
            [this](TMouseButton b, int x, int y) { Guarded([&] { ZeichenPanelMouseDown(b, x, y); }); });
    connect(largeView_, &TLargeView::MouseMove, this, [this](int x, int y) { Guarded([&] { LargeViewMouseMove(x, y); }); });
    connect(largeView_, &TLargeView::MouseUp, this,
            [this](TMouseButton b, int x, int y) { Guarded([&] { ZeichenPanelMouseUp(b, x, y); }); });
  }
  largeView_->show();
  largeView_->raise();
  largeView_->activateWindow();
  return largeView_;
}

TMeasuresView* TForm1::OpenMeasuresView() {
  if (!measuresView_) {
    measuresView_ = new TMeasuresView(&measures_, this);
    connect(measuresView_, &TMeasuresView::ExportRequested, this, [this] {
      Guarded([this] {
        // As for the other saves: what there is when asked.
        const std::string csv = measures_.Csv();
        const QString suggested = QStringLiteral("torvella-seed%1-measures.csv").arg(Seed());
        const QString caption = QStringLiteral("Export measures");
        const QString filter = QStringLiteral("CSV files (*.csv)");
        const QString path = ChooseFile(measuresView_, caption, suggested, filter);
        if (!path.isEmpty()) WriteMeasures(path, csv);
      });
    });
  }
  measuresView_->show();
  measuresView_->raise();
  measuresView_->Refresh();
  return measuresView_;
}

void TForm1::ShowFrame() {
  // The frame ends a batch of steps: the measures are whole again.
  measures_.Flush();
  ShowDrawing();
  if (pendingStepLabel_ >= 0) {
    SetLabelText(lbl_Steps, QString::number(pendingStepLabel_));
    pendingStepLabel_ = -1;
  }
  if (measuresView_) measuresView_->Refresh();
  if (chartPending_) {
    chartPending_ = false;
    RChart1->RepaintFromData(chartItems_);
  }
}

void TForm1::BuildWorld(const TSetup& setup) {
  // Every world is built from one seed that is shown, so that any world
  // on screen can be built again with --seed.
  const std::uint32_t seed = fixedSeed_ ? *fixedSeed_ : ClockSeed();
  std::optional<TBusyCursor> busy;
  if (static_cast<long long>(setup.AgentCount) >= 100'000) busy.emplace();
  // A world of gigabytes can take long to build or make the machine swap;
  // whoever started the window from a terminal learns why.
  if (auto notice = LargeWorldNotice(setup, /*picture=*/true)) std::fprintf(stderr, "torvella: %s\n", notice->c_str());
  live_ = std::make_unique<TLiveWorld>(setup, StepControls(), seed, &presentation_);
  // The window reads the cells' levels only through its picture, which
  // works them out, and settles them before it paints.
  live_->World().DecayLazily(true);
  series_.Reset(0);
  measures_.Reset(0);
  SetLabelText(lbl_Seed, QStringLiteral("seed ") + QString::number(seed));
}

void TForm1::SpeedChange(const TSpeed& speed) { run_->SetSpeed(speed); }

long long TForm1::TotalSteps() const { return run_->TotalSteps(); }

TWorldRecord TForm1::Record() const {
  TWorldRecord r;
  if (!live_) return r;
  r.Seed = live_->Seed();
  r.Setup = live_->Setup();
  // Before the first step the settings the next step will read.
  r.Controls = live_->World().StepCount > 0 ? live_->Controls() : StepControls();
  r.Steps = live_->World().StepCount;
  r.Painted = live_->Journal().Painted();
  r.ControlsChanged = live_->Journal().ControlsChangedWhileRunning();
  return r;
}

void TForm1::CopyCommand() {
  if (!live_) throw TWorldError("There is no world to copy the command of");
  const TWorldRecord record = Record();
  QGuiApplication::clipboard()->setText(RunnerCommand(record));
  // The clipboard is out of sight: say what went there, and what not.
  QString said = QStringLiteral("The torvella-sim command for step %1 is on the clipboard.").arg(record.Steps);
  if (record.Painted) said += QStringLiteral("\nPainting with the mouse is not part of it.");
  if (record.ControlsChanged)
    said += QStringLiteral("\nThe bars or the selection rule changed during the run; it runs every step with the "
                           "last settings.");
  QToolTip::showText(QCursor::pos(), said, this);
}

void TForm1::FormCreate() {
  BuildWorld(ReadSetup());
  ShowDrawing();
  SetLabelText(Lbl_B, Degrees(TrB_thresh->value()));
  SetLabelText(Lbl_wiggle, Degrees(SB_wiggle->value()));
}

void TForm1::FormDestroy() {
  delete largeView_;  // it reads the layers
  largeView_ = nullptr;
  delete measuresView_;
  measuresView_ = nullptr;
  live_.reset();
  presentation_.OnStepCount = nullptr;
  presentation_.OnPanelEnabled = nullptr;
  presentation_.Chart().OnRepaint = nullptr;
  RChart1->SetData(nullptr);
  delete ZeichenPanel;
  ZeichenPanel = nullptr;
}

void TForm1::Timer1Timer() { run_->Tick(); }

void TForm1::B_oneStepClick() { DoStep(); }

void TForm1::B_stopClick() {
  if (Timer1->isActive()) {
    Timer1->stop();
  } else {
    Timer1->start();
  }
}

void TForm1::B_setupClick() {
  // Both entries are read and the set-up checked before the running world is
  // released: a typo must not cost the user that world. The timer is left
  // as it is, so a run goes on with the new world.
  const TSetup setup = ReadSetup();
  if (auto why = TWorld::CheckSetup(setup)) throw TWorldError(*why);
  // A world that cannot fit would end the program halfway through its
  // building, after the running world is gone: it is refused first.
  const std::uint64_t need = MemoryNeed(setup, /*picture=*/true);
  if (const auto room = MemoryRoom(); room && need > *room) {
    std::string line = MemoryNeedLine(setup, need);
    line[0] = 'A';
    throw TWorldError(line + ", more than the " + MemoryText(*room) +
                      " left to the program; the world on screen keeps running");
  }
  fixedSeed_ = SeedEntry->NextSeed();
  // The running world goes before the new one is built, so that both
  // never take memory at once.
  live_.reset();
  BuildWorld(setup);
  ShowDrawing();
}

void TForm1::TrB_threshChange() { SetLabelText(Lbl_B, Degrees(TrB_thresh->value())); }

void TForm1::SB_wiggleChange() { SetLabelText(Lbl_wiggle, Degrees(SB_wiggle->value())); }

void TForm1::Edit_sizeChange() {
  // Setting the text raises this handler again; that nested run finds the
  // value in range and changes nothing.
  if (StrToInt(Text(Edit_size)) > kMaxCellSize) Edit_size->setText(QString::number(kMaxCellSize));
  if (StrToInt(Text(Edit_size)) < kMinCellSize) Edit_size->setText(QString::number(kMinCellSize));
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Quitting while ffmpeg makes a video would leave it unmade: the user
  // says whether to wait for it.
  if (const QStringList videos = recorder_.Encoding(); !videos.isEmpty()) {
    const EQuitWhileEncoding choice = AskQuitWhileEncoding(videos);
    quitWhenEncoded_ = choice == EQuitWhileEncoding::kWhenMade;
    // (The encode may have ended while the question was open.)
    if (choice == EQuitWhileEncoding::kStay || (quitWhenEncoded_ && !recorder_.Encoding().isEmpty())) {
      event->ignore();
      return;
    }
    recorder_.AbandonEncoding();
  }
  Timer1->stop();
  QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  outerFit_.Shown();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (scroller_) scroller_->setGeometry(rect());
  outerFit_.ResizedOrMoved();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  outerFit_.ResizedOrMoved();
}
