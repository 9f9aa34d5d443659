/*
 * Lets the user choose the seed for the next set-up. The entry's text is the only state: Show and
 * the button write it, and NextSeed parses it when called, so typed text is not checked before
 * then.
 */
#include "seed_entry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "command_line.h"
#include "model/world.h"

TSeedEntry::TSeedEntry(QWidget* page, int x, int y) : QObject(page) {
  // On the bars' grid: the caption where theirs start, the entry where
  // their values show, the button under the save buttons.
  Caption = new QLabel(QStringLiteral("next seed :"), page);
  Caption->setObjectName(QStringLiteral("Lbl_nextSeed"));
  Caption->move(x + 2, y + 4);
  Caption->adjustSize();
  Entry = new QLineEdit(page);
  Entry->setObjectName(QStringLiteral("Edit_seed"));
  Entry->setGeometry(x + 90, y, 69, 20);
  // Seen only while the entry is empty, which is when NextSeed returns no seed.
  Entry->setPlaceholderText(QStringLiteral("clock"));
  NewSeed = new QPushButton(QStringLiteral("new seed"), page);
  NewSeed->setObjectName(QStringLiteral("B_newSeed"));
  NewSeed->setGeometry(x + 166, y, 91, 20);
  connect(NewSeed, &QPushButton::clicked, this, &TSeedEntry::PutNewSeed);
}

std::optional<std::uint32_t> TSeedEntry::NextSeed() const {
  const QString text = Entry->text();
  // Tested before parsing, since an empty entry is a valid choice and must not end in the error
  // below.
  if (text.isEmpty()) return std::nullopt;
  if (const auto seed = ParseSeed(text)) return seed;
  throw torvella::TWorldError(QStringLiteral("The seed for the next set-up: '%1' is not accepted; it takes %2, or "
                                             "nothing for a new seed from the clock")
                                  .arg(text, SeedAccepts())
                                  .toStdString());
}

void TSeedEntry::Show(std::optional<std::uint32_t> seed) {
  Entry->setText(seed ? QString::number(*seed) : QString());
}

// Replaces whatever was typed, so text that NextSeed would refuse goes too.
void TSeedEntry::PutNewSeed() { Entry->setText(QString::number(ClockSeed())); }
