#pragma once
#include <QObject>
#include <cstdint>
#include <optional>

#include "model/random.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

using torvella::ClockSeed;  // model/random.h: a new seed from the clock

// The seed the next set-up uses, in the free area under the speed bar and
// the seed shown: a caption, an entry (empty: a new seed from the clock at every set-up) and a
// "new seed" button that puts a fresh clock seed into it. Its widgets are
// the page's children.
class TSeedEntry : public QObject {
  Q_OBJECT

 public:
  TSeedEntry(QWidget* page, int x, int y);

  QLabel* Caption = nullptr;  // "next seed :"
  QLineEdit* Entry = nullptr;
  QPushButton* NewSeed = nullptr;

  // The entry's seed, or none when it is empty; text that is no seed
  // raises an error naming the entry and what it takes.
  std::optional<std::uint32_t> NextSeed() const;
  void Show(std::optional<std::uint32_t> seed);
  void PutNewSeed();
};
