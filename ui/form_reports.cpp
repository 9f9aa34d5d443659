// How the form tells the user what happened: an error that left a handler,
// in a modal box (or to the recorder a test puts in its place), and a line
// that is no error, such as what became of a video.
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include "caption_fit.h"
#include "cell_form.h"

void TForm1::ReportError(const QString& message) {
  QString text = message;
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  if (errorReport_) {
    errorReport_(text);
  } else {
    ShowErrorBox(this, text);
  }
}

void TForm1::ShowErrorBox(QWidget* parent, const QString& message) {
  // Modal, but its own event loop keeps the timer's ticks coming.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Torvella"), ShortenLongRuns(message), QMessageBox::Ok,
                  parent);
  box.exec();
}

void TForm1::Notice(const QString& line) {
  if (noticeReport_) {
    noticeReport_(line);
  } else {
    QMessageBox::information(this, QStringLiteral("Torvella"), ShortenLongRuns(line));
  }
}

TForm1::EQuitWhileEncoding TForm1::AskQuitWhileEncoding(const QStringList& videos) {
  if (quitQuestion_) return quitQuestion_(videos);
  QStringList names;
  for (const QString& v : videos) names << QDir::toNativeSeparators(v);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Torvella"),
                  ShortenLongRuns(QStringLiteral("ffmpeg is still making %1.").arg(names.join(QStringLiteral(", ")))),
                  QMessageBox::NoButton, this);
  box.setInformativeText(QStringLiteral(
      "Quit when it is made, or quit now and leave it unmade: a file of its name stays as it was, and the "
      "frames are kept."));
  QPushButton* whenMade = box.addButton(QStringLiteral("Quit when made"), QMessageBox::AcceptRole);
  QPushButton* now = box.addButton(QStringLiteral("Quit now"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(whenMade);
  box.exec();
  if (box.clickedButton() == whenMade) return EQuitWhileEncoding::kWhenMade;
  if (box.clickedButton() == now) return EQuitWhileEncoding::kNow;
  return EQuitWhileEncoding::kStay;
}
