#include "caption_fit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int kSmallestCaption = 7;
constexpr int kSmallestEntry = 6;

int PixelSize(const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 96 / 72); }

// Room for text in an entry: the frame, Qt's fixed 2-pixel side margins
// and the cursor's pixel come off its width.
int EntryTextRoom(const QLineEdit* entry) {
  QStyleOptionFrame option;
  option.initFrom(entry);
  option.lineWidth = entry->hasFrame() ? entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry) : 0;
  const QRect r = entry->style()->subElementRect(QStyle::SE_LineEditContents, &option, entry);
  const QMargins m = entry->textMargins();
  return r.width() - m.left() - m.right() - 2 * 2 - 1;
}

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

void FitEntryText(QLineEdit* entry) {
  QFont font = entry->parentWidget() ? entry->parentWidget()->font() : entry->font();
  const int room = EntryTextRoom(entry);
  while (QFontMetrics(font).horizontalAdvance(entry->text()) > room && PixelSize(font) > kSmallestEntry) {
    font.setPixelSize(PixelSize(font) - 1);
  }
  // A text that fits is shown from its start, wherever the cursor is.
  if (font != entry->font()) entry->setFont(font);
}

void KeepEntryFitted(QLineEdit* entry) {
  QObject::connect(entry, &QLineEdit::textChanged, entry, [entry] { FitEntryText(entry); });
  FitEntryText(entry);
}

QString ShortenLongRuns(const QString& message, int maxRun) {
  static const QRegularExpression kRun(QStringLiteral("\\S+"));
  QString out;
  qsizetype done = 0;
  auto it = kRun.globalMatch(message);
  const int keep = qMax(1, (maxRun - 1) / 2);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedLength() <= maxRun) continue;
    out += message.mid(done, m.capturedStart() - done);
    out += m.captured().left(keep) + QChar(0x2026) + m.captured().right(keep);
    done = m.capturedEnd();
  }
  out += message.mid(done);
  return out;
}
