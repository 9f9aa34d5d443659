/*
 * Builds the window around the plot and wires it up: the switches write straight into the plot's
 * public settings and ask for an update, the plot's Pointed signal fills the read-out, and the
 * export button passes its click on as ExportRequested. The series is borrowed, kept as a bare
 * pointer and handed to the plot too, so it has to outlive the window. Refresh starts a short
 * timer whose end repaints the plot.
 */
#include "measures_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TMeasuresView::TMeasuresView(const TMeasuresSeries* series, QWidget* parent)
    : QWidget(parent, Qt::Window), series_(series) {
  setObjectName(QStringLiteral("MeasuresView"));
  setWindowTitle(QStringLiteral("Torvella: measures"));
  auto* switches = new QHBoxLayout;
  for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
    auto* box = new QCheckBox(QString::fromLatin1(TMeasuresSeries::kTitles[m]), this);
    box->setObjectName(QStringLiteral("CB_measure%1").arg(m));
    box->setChecked(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, MeasureColour(m));
    box->setPalette(pal);
    box->setToolTip(QStringLiteral("Shows or hides the %1 of every step.")
                        .arg(QString::fromLatin1(TMeasuresSeries::kTitles[m])));
    // m is captured by value, since the lambda runs after the loop has ended. Plot is still null
    // here, so the box is checked before it is connected: the other order would call this lambda
    // with no plot.
    connect(box, &QCheckBox::toggled, this, [this, m](bool on) {
      Plot->Shown[m] = on;
      Plot->update();
    });
    Switches[m] = box;
    switches->addWidget(box);
  }
  switches->addStretch();
  OneAxis = new QCheckBox(QStringLiteral("one axis"), this);
  OneAxis->setObjectName(QStringLiteral("CB_oneAxis"));
  OneAxis->setToolTip(QStringLiteral("Every measure against one value axis, rather than each in a panel of its own "
                                     "with its own scale."));
  connect(OneAxis, &QCheckBox::toggled, this, [this](bool on) {
    Plot->OneAxis = on;
    Plot->update();
  });
  switches->addWidget(OneAxis);
  Logarithmic = new QCheckBox(QStringLiteral("logarithmic"), this);
  Logarithmic->setObjectName(QStringLiteral("CB_logarithmic"));
  Logarithmic->setToolTip(QStringLiteral("Logarithmic value axes: on one axis, for measures of very different "
                                         "sizes; in the panels, for a measure that grows by orders of magnitude."));
  connect(Logarithmic, &QCheckBox::toggled, this, [this](bool on) {
    Plot->Logarithmic = on;
    Plot->update();
  });
  switches->addWidget(Logarithmic);
  Export = new QPushButton(QStringLiteral("export..."), this);
  Export->setObjectName(QStringLiteral("B_exportMeasures"));
  Export->setToolTip(QStringLiteral("Saves every step's measures as torvella-sim --csv writes them."));
  connect(Export, &QPushButton::clicked, this, &TMeasuresView::ExportRequested);
  switches->addWidget(Export);

  Plot = new TMeasuresPlot(this);
  Plot->SetSeries(series);
  Plot->setToolTip(QStringLiteral("Every step since the set-up; the read-out below shows the step under the "
                                  "pointer (or moved by Left and Right, Page Up and Page Down, Home and End).\n"
                                  "Wheel or + and -: zoom into the steps; drag or a sideways wheel: move "
                                  "along them; double-click or 0: the whole run."));
  ReadOut = new QLabel(this);
  ReadOut->setObjectName(QStringLiteral("Lbl_measuresReadOut"));
  ReadOut->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect(Plot, &TMeasuresPlot::Pointed, this, [this](std::optional<long long> row) {
    ReadOut->setText(row ? ReadOutText(*row) : QString());
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(switches);
  layout->addWidget(Plot, 1);
  layout->addWidget(ReadOut);
  resize(760, 640);

  repaint_ = new QTimer(this);
  // Requests within 100 ms share one repaint: calls to Refresh at 0, 30 and 60 ms give a single
  // one at about 100.
  repaint_->setSingleShot(true);
  repaint_->setInterval(100);
  connect(repaint_, &QTimer::timeout, Plot, qOverload<>(&QWidget::update));
}

// A running timer is left alone: restarting it would put the repaint off for as long as steps came
// faster than the interval. A hidden window starts none.
void TMeasuresView::Refresh() {
  if (isVisible() && !repaint_->isActive()) repaint_->start();
}

// A row outside the series gives an empty text. With a first step of 1, row 4 reads as step 5.
QString TMeasuresView::ReadOutText(long long row) const {
  if (!series_ || row < 0 || row >= series_->Size()) return {};
  QString text = QStringLiteral("step %1:").arg(series_->FirstStep() + row);
  const TMeasuresSeries::TRow values = series_->Row(row);
  // The comma is left off after the last measure.
  for (int m = 0; m < TMeasuresSeries::kCount; ++m)
    text += QStringLiteral(" %1 %2%3")
                .arg(QString::fromLatin1(TMeasuresSeries::kTitles[m]))
                .arg(values[m])
                .arg(m + 1 < TMeasuresSeries::kCount ? QStringLiteral(",") : QString());
  return text;
}
