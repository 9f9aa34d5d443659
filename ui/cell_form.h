#pragma once
#include <QWidget>
#include <functional>

#include "drawing_panel.h"
#include "model/raster_presentation.h"
#include "model/world.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class TRChart;
class TStepTimer;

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
  ~TForm1() override;

  // The controls, in the order of the design.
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

  const torvella::TWorld& World() const { return world_; }
  const torvella::TRasterPresentation& Layers() const { return presentation_; }
  // What the next step reads from the controls.
  torvella::TStepControls StepControls() const;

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
  void ZeichenPanelMouseDown(TMouseButton Button, int X, int Y);
  void ZeichenPanelMouseMove(int X, int Y);
  void ZeichenPanelMouseUp(TMouseButton Button, int X, int Y);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  // Runs a handler; an exception that leaves it is reported and the window
  // goes on with the next event.
  template <class F>
  void Guarded(F&& handler);
  void ReportError(const QString& message);
  // The set-up the controls ask for; raises the conversion error for an
  // entry that is not a whole number.
  torvella::TSetup ReadSetup() const;
  void DoStep();
  // Asks the panel to show what the world has drawn since the last call.
  void ShowDrawing();
  void FitOuterSize();

  torvella::TRasterPresentation presentation_;
  torvella::TWorld world_;
  TErrorReport errorReport_;
  bool outerSizeFitted_ = false;
};
