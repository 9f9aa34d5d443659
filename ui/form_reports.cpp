// How the form tells the user what happened: an error that left a handler,
// in a modal box (or to the recorder a test puts in its place), and a line
// that is no error, such as what became of a video.
#include <QMessageBox>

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
