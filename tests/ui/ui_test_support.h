#pragma once
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/cell_form.h"
#include "ui/drawing_panel.h"
#include "ui/step_timer.h"

// A control of the window by the name the design gives it; a test that
// asks for one the window lacks stops there.
template <class T>
T* Control(const TForm1& form, const char* name) {
  T* found = form.findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("the window has no control %s", name);
  return found;
}

// A form with its timer stopped before any tick could arrive, so that a
// test decides every step; errors are collected instead of shown in a box.
struct TQuietForm {
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();
  QStringList Errors;

  TQuietForm() {
    Control<TStepTimer>(*Form, "Timer1")->stop();
    Form->SetErrorReport([this](const QString& m) { Errors << m; });
  }
  TForm1* operator->() const { return Form.get(); }
  TForm1& operator*() const { return *Form; }
};

inline std::vector<std::int32_t> Chemicals(const TForm1& form) { return form.World().CellStore.Chemical; }

inline int ChemicalAt(const TForm1& form, int column, int row) {
  return form.World().Cells[column][row].Chemical();
}

// Lets the event loop deliver every paint that is due.
inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
}

// What the window shows: its back buffer, which the offscreen platform
// keeps as an image.
inline QImage Screen(const TForm1& form) {
  QBackingStore* store = form.backingStore();
  if (!store) return {};
  auto* image = dynamic_cast<QImage*>(store->paintDevice());
  return image ? image->copy() : QImage();
}

// The drawing panel's client area as the window shows it, 0xRRGGBB.
inline std::uint32_t ScreenPixelAtClient(const QImage& screen, const TForm1& form, int x, int y) {
  const QPoint p =
      Control<TDrawingPanel>(form, "ZeichenPanel")->mapTo(&form, QPoint(x + TDrawingPanel::kEdge, y + TDrawingPanel::kEdge));
  return screen.pixel(p) & 0xFFFFFFu;
}
