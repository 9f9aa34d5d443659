// The form's files: the picture, the marked series, the measures and the
// video, and how their names are asked for.
#include <QFileDialog>
#include <QIODevice>
#include <QInputDialog>
#include <sstream>

#include "cell_form.h"
#include "file_save.h"
#include "model/png_writer.h"
#include "window_help.h"
#include "window_menu.h"
#include "world_command.h"

using namespace torvella;

void TForm1::ExportMeasures(const QString& path) { WriteMeasures(path, measures_.Csv()); }

void TForm1::WriteMeasures(const QString& path, const std::string& csv) {
  if (const auto why = SaveFileSafely(path, [&](QIODevice& out) {
        return out.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size());
      })) {
    throw TWorldError("The measures were not exported: " + why->toStdString());
  }
}

void TForm1::StartRecording(const QString& video, long long every) {
  if (recorder_.Recording()) throw TWorldError("A video is being recorded already");
  if (!World().HasWorld()) throw TWorldError("There is no world to record");
  recorder_.Start(video, every, presentation_);
  Menu->Record->setText(QStringLiteral("Stop recording"));
}

void TForm1::StopRecording() {
  Menu->Record->setText(QStringLiteral("Record video..."));
  recorder_.Stop(this, [this](bool made, const QString& line) {
    // Asked to quit once the video is made: a failure is still told, while
    // the window is there to tell it.
    if (quitWhenEncoded_) {
      if (!made) Notice(line);
      if (recorder_.Encoding().isEmpty()) close();
      return;
    }
    Notice(line);
  });
}

void TForm1::RecordClick() {
  if (recorder_.Recording()) {
    StopRecording();
    return;
  }
  const QString caption = QStringLiteral("Record video");
  const QString suggested = QStringLiteral("torvella-seed%1-step%2.mp4").arg(Seed()).arg(World().StepCount);
  const QString filter = QStringLiteral("Videos (*.mp4 *.webm *.gif)");
  const QString path = ChooseFile(caption, suggested, filter);
  if (path.isEmpty()) return;
  bool ok = true;
  const int every = everyChooser_ ? everyChooser_()
                                  : QInputDialog::getInt(this, caption, QStringLiteral("A frame every how many steps?"),
                                                         10, 1, 1'000'000, 1, &ok);
  if (!ok) return;
  StartRecording(path, every);
}

std::string TForm1::PictureBytes() const {
  if (!presentation_.HasLayers()) throw TWorldError("There is no picture to save");
  std::ostringstream png;
  if (!WritePng(presentation_.ComposedPicture(), png)) throw TWorldError("The picture could not be encoded");
  return png.str();
}

void TForm1::SavePicture(const QString& path) { WritePicture(path, PictureBytes()); }

void TForm1::WritePicture(const QString& path, const std::string& bytes) {
  if (const auto why = SaveFileSafely(path, [&](QIODevice& out) {
        return out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
      })) {
    throw TWorldError("The picture was not saved: " + why->toStdString());
  }
}

void TForm1::SaveSeries(const QString& path) { WriteSeries(path, series_); }

void TForm1::WriteSeries(const QString& path, const TMarkedSeries& series) {
  if (const auto why = SaveFileSafely(path, [&](QIODevice& out) {
        return series.WriteCsv([&](const std::string& text) {
          return out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
        });
      })) {
    throw TWorldError("The series was not saved: " + why->toStdString());
  }
}

QString TForm1::ChooseFile(QWidget* parent, const QString& caption, const QString& suggested,
                          const QString& filter) {
  return fileChooser_ ? fileChooser_(caption, suggested, filter)
                      : QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

void TForm1::B_savePictureClick() {
  // The picture is taken when it is asked for: the run goes on behind the
  // file dialog, and the file must hold the step its name gives.
  const std::string bytes = PictureBytes();
  const QString suggested = PictureFileName(Seed(), World().StepCount);
  const QString caption = QStringLiteral("Save picture");
  const QString filter = QStringLiteral("PNG pictures (*.png)");
  const QString path = ChooseFile(caption, suggested, filter);
  if (!path.isEmpty()) WritePicture(path, bytes);
}

void TForm1::B_saveSeriesClick() {
  // As for the picture: the series up to the step it was asked at (a
  // compact copy, about a byte a step).
  const TMarkedSeries series = series_;
  const QString suggested = QStringLiteral("torvella-seed%1-marked.csv").arg(Seed());
  const QString caption = QStringLiteral("Save series");
  const QString filter = QStringLiteral("CSV files (*.csv)");
  const QString path = ChooseFile(caption, suggested, filter);
  if (!path.isEmpty()) WriteSeries(path, series);
}
