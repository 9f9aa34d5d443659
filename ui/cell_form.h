#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "drawing_panel.h"
#include "marked_series.h"
#include "lab/measures_series.h"
#include "model/live_world.h"
#include "model/raster_presentation.h"
#include "model/world.h"
#include "outer_fit.h"
#include "speed_pace.h"
#include "video_recorder.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QTimer;
class TRChart;
class TSpeedControl;
class TLargeView;
class TMeasuresView;
class TRunDriver;
class TSeedEntry;
class TStepTimer;
class TWindowMenu;
struct TWorldRecord;

// The program's one window: the drawing panel, the marked-cells chart and
// the controls that set up, run and steer the world it holds. The timer
// drives the run; every handler runs to its end on the window's thread, and
// the screen catches up once it has returned.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Outer size of the window, frame and title bar included.
  static constexpr int kOuterWidth = 750, kOuterHeight = 700;

  explicit TForm1(QWidget* parent = nullptr);
  // With the command line's choices: the first world, the bars, the seed,
  // the speed and whether the run starts stopped.
  explicit TForm1(const TWindowOptions& options, QWidget* parent = nullptr);
  ~TForm1() override;

  // The page the controls are placed on, in the design's coordinates.
  QWidget* Content() const { return content_; }

  // The world on screen (one without cells when none could be built).
  const torvella::TWorld& World() const;
  const torvella::TRasterPresentation& Layers() const { return presentation_; }
  // What the next step reads from the controls.
  torvella::TStepControls StepControls() const;
  // The seed the world on screen was built from: --seed, or a new one from
  // the clock at every set-up.
  std::uint32_t Seed() const { return live_ ? live_->Seed() : 0; }
  // Every step's marked count since the set-up.
  const TMarkedSeries& Series() const { return series_; }
  // Steps run since the window opened, over every set-up.
  long long TotalSteps() const;

  // How the save buttons ask for a file name: by default the standard file
  // dialog. Tests put a chooser in its place; an empty name cancels.
  using TFileChooser = std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>;
  void SetFileChooser(TFileChooser chooser) { fileChooser_ = std::move(chooser); }
  // Writes the picture (as torvella-sim --png) or the marked series (the
  // step and marked columns of --csv); a failure raises an error naming
  // the file, which is left as it was.
  void SavePicture(const QString& path);
  void SaveSeries(const QString& path);
  // The picture as it is now, PNG-encoded as torvella-sim --png writes it.
  std::string PictureBytes() const;

  // How an error that leaves a handler is shown: by default a modal box
  // with the error icon. Tests put a recorder in its place.
  using TErrorReport = std::function<void(const QString& message)>;
  void SetErrorReport(TErrorReport report) { errorReport_ = std::move(report); }
  // The error box: the message with a full stop added, captioned "Torvella".
  static void ShowErrorBox(QWidget* parent, const QString& message);

  // The handlers, wired to the controls by the constructor.
  void FormCreate();
  void FormDestroy();
  void Timer1Timer();
  void B_setupClick();
  void B_stopClick();
  void B_oneStepClick();
  void TrB_threshChange();
  void SB_wiggleChange();
  void Edit_sizeChange();
  void B_savePictureClick();
  void B_saveSeriesClick();
  void SpeedChange(const torvella::TSpeed& speed);
  // Puts the runner's command that builds the world on screen again on
  // the clipboard (see RunnerCommand).
  void CopyCommand();
  // The world on screen as the runner would build it.
  TWorldRecord Record() const;
  void ZeichenPanelMouseDown(TMouseButton Button, int X, int Y);
  void ZeichenPanelMouseMove(int X, int Y);
  void ZeichenPanelMouseUp(TMouseButton Button, int X, int Y);
  // The large view: opened (made at the first call) and raised.
  TLargeView* OpenLargeView();
  TLargeView* LargeView() const { return largeView_; }
  // The measures view: opened (made at the first call) and raised. The
  // measures are taken at every step from the set-up on, the view open or
  // not.
  TMeasuresView* OpenMeasuresView();
  TMeasuresView* MeasuresView() const { return measuresView_; }
  const TMeasuresSeries& Measures() const { return measures_; }
  // Writes the measures since the set-up, as torvella-sim --csv for the
  // same steps.
  void ExportMeasures(const QString& path);
  // Recording a video: from the picture now, a frame every `every` steps;
  // stopping encodes it where ffmpeg is installed and says what became of
  // it in one line.
  void StartRecording(const QString& video, long long every);
  void StopRecording();
  bool Recording() const { return recorder_.Recording(); }
  // How a line that is no error is shown: by default an information box.
  using TNoticeReport = std::function<void(const QString& line)>;
  void SetNoticeReport(TNoticeReport report) { noticeReport_ = std::move(report); }
  // How "record video" asks for its spacing; tests put a chooser in place
  // of the input box.
  void SetEveryChooser(std::function<int()> chooser) { everyChooser_ = std::move(chooser); }
  // Closing the window while ffmpeg still makes a video asks what to do:
  // quit once it is made, quit now (the video left unmade and a file of
  // its name as it was), or stay. By default a question box; tests put an
  // answer in its place.
  enum class EQuitWhileEncoding { kWhenMade, kNow, kStay };
  using TQuitQuestion = std::function<EQuitWhileEncoding(const QStringList& videos)>;
  void SetQuitQuestion(TQuitQuestion question) { quitQuestion_ = std::move(question); }
  // Painting through the large view: X, Y a pixel of the picture.
  void LargeViewMouseMove(int X, int Y);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // The controls, in the order of the design, each named as the design
  // names it (tests find them by that name).
  TDrawingPanel* ZeichenPanel = nullptr;
  TStepTimer* Timer1 = nullptr;
  TRChart* RChart1 = nullptr;
  QLabel* Lbl_B = nullptr;
  QLabel* Label1 = nullptr;
  QScrollBar* TrB_thresh = nullptr;
  QLabel* Lbl_wiggle = nullptr;
  QLabel* Label3 = nullptr;
  QScrollBar* SB_wiggle = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* rb_rulette = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QPushButton* B_setup = nullptr;
  QPushButton* B_stop = nullptr;
  QPushButton* B_oneStep = nullptr;
  QCheckBox* CB_mCent = nullptr;
  QLineEdit* Edit_anzAg = nullptr;
  QLabel* Lbl_TextAnzahl = nullptr;
  QLineEdit* Edit_size = nullptr;
  QLabel* Label2 = nullptr;
  QRadioButton* rb_hill = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* lbl_Steps = nullptr;
  // Beyond the design, in its free area: the speed, the seed in use and
  // the two save buttons.
  TSpeedControl* Speed = nullptr;
  QLabel* lbl_Seed = nullptr;
  QPushButton* B_savePicture = nullptr;
  QPushButton* B_saveSeries = nullptr;
  // Beyond the design: the seed for the next set-up, under the speed bar,
  // and the context menu of the window's free area.
  TSeedEntry* SeedEntry = nullptr;
  TWindowMenu* Menu = nullptr;

  // A file name from the chooser the tests set, else the standard dialog
  // over parent; empty when cancelled.
  QString ChooseFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);
  QString ChooseFile(const QString& caption, const QString& suggested, const QString& filter) {
    return ChooseFile(this, caption, suggested, filter);
  }
  void CreateControls();
  void SetTabOrder();
  // Runs a handler; an exception that leaves it is reported and the window
  // goes on with the next event.
  template <class F>
  void Guarded(F&& handler);
  void ReportError(const QString& message);
  void WritePicture(const QString& path, const std::string& bytes);
  void WriteSeries(const QString& path, const TMarkedSeries& series);
  void WriteMeasures(const QString& path, const std::string& csv);
  // The set-up the controls ask for; raises the conversion error for an
  // entry that is not a whole number.
  torvella::TSetup ReadSetup() const;
  void DoStep();
  // Asks the panel to show what the world has drawn since the last call.
  void ShowDrawing();
  // Brings everything on screen up to the world's current step.
  void ShowFrame();
  void BuildWorld(const torvella::TSetup& setup);
  void ApplyOptions(const TWindowOptions& options);

  // The layers every world of the window draws into, the panel's size.
  torvella::TRasterPresentation presentation_;
  // The world on screen with its seed, set-up and controls, and what was
  // painted and changed on it; none before the first set-up, or after
  // one that failed.
  std::unique_ptr<torvella::TLiveWorld> live_;
  TErrorReport errorReport_;
  TFileChooser fileChooser_;
  TOuterFit outerFit_{this, {kOuterWidth, kOuterHeight}};
  QScrollArea* scroller_ = nullptr;
  TLargeView* largeView_ = nullptr;
  TMeasuresView* measuresView_ = nullptr;
  TMeasuresSeries measures_;
  TVideoRecorder recorder_;
  TNoticeReport noticeReport_;
  std::function<int()> everyChooser_;
  TQuitQuestion quitQuestion_;
  bool quitWhenEncoded_ = false;
  EQuitWhileEncoding AskQuitWhileEncoding(const QStringList& videos);
  void Notice(const QString& line);
  void RecordClick();
  QWidget* content_ = nullptr;

  std::optional<std::uint32_t> fixedSeed_;
  TMarkedSeries series_;

  // While a flat-out batch runs, the step count and the chart are shown
  // once at its end, as they stood at the batch's last step.
  int pendingStepLabel_ = -1;
  bool chartPending_ = false;
  std::size_t chartItems_ = 0;
  TRunDriver* run_ = nullptr;
};
