#include "design_font.h"

#include <QFontDatabase>

QFont DesignFont(int pixelSize) {
  // Tahoma is a narrow face; DejaVu Sans Condensed and Liberation Sans have
  // nearly its widths, while plain DejaVu Sans runs wider and would clip
  // "setup with ten spred centers" in its 161-pixel check box.
  static const char* const kFamilies[] = {"Tahoma", "DejaVu Sans Condensed", "Liberation Sans", "Arial"};
  QFont font;
  font.setFamily(QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  for (const char* family : kFamilies) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      font.setFamily(QString::fromLatin1(family));
      break;
    }
  }
  font.setPixelSize(pixelSize);
  return font;
}
