/*
 * Fits text to limited space in two independent ways: button captions by shrinking their font,
 * message strings by cutting the middle out of long runs.
 */
#include "caption_fit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>

namespace {

constexpr int kSmallestCaption = 7;

// A font set in points reports pixelSize() as -1, so its size is converted at 96 dpi: 9 pt gives
// 12.
int PixelSize(const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 96 / 72); }

}  // namespace

void FitCaptions(QWidget* root) {
  const auto buttons = root->findChildren<QAbstractButton*>();
  for (QAbstractButton* b : buttons) {
    if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)) continue;
    // What is left of the width once the indicator and its gap are placed.
    const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
    const int indicator = b->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                  nullptr, b);
    const int gap = b->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                            nullptr, b);
    const int room = b->width() - indicator - gap;
    QFont font = b->font();
    while (QFontMetrics(font).horizontalAdvance(b->text()) > room && PixelSize(font) > kSmallestCaption) {
      font.setPixelSize(PixelSize(font) - 1);
      b->setFont(font);
    }
  }
}

QString ShortenLongRuns(const QString& message, int maxRun) {
  static const QRegularExpression kRun(QStringLiteral("\\S+"));
  QString out;
  qsizetype done = 0;
  auto it = kRun.globalMatch(message);
  // One character goes to the ellipsis and the rest is halved: 48 keeps 23 on each side, 47 in
  // all.
  const int keep = qMax(1, (maxRun - 1) / 2);
  while (it.hasNext()) {
    const auto m = it.next();
    // Leaving done unmoved here lets the next copy of in-between text, or the final one, carry the
    // short run along unchanged.
    if (m.capturedLength() <= maxRun) continue;
    out += message.mid(done, m.capturedStart() - done);
    out += m.captured().left(keep) + QChar(0x2026) + m.captured().right(keep);
    done = m.capturedEnd();
  }
  out += message.mid(done);
  return out;
}
