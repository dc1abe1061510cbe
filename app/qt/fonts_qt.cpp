/*
 * Builds a window font that tries the named family first, then families of similar width for
 * Courier New, Arial and Tahoma, with a style hint for when none is installed.
 */
#include "app/qt/fonts_qt.h"

#include <QStringList>

namespace morvel::qt {

QFont WindowFont(const QString& family, int pixelSize, bool bold) {
  QStringList families{family};
  QFont::StyleHint hint = QFont::SansSerif;
  if (family == QLatin1String("Courier New")) {
    families << QStringLiteral("Liberation Mono") << QStringLiteral("Cousine")
             << QStringLiteral("Nimbus Mono PS");
    hint = QFont::TypeWriter;
  } else if (family == QLatin1String("Arial") || family == QLatin1String("Tahoma")) {
    families << QStringLiteral("Liberation Sans") << QStringLiteral("Arimo")
             << QStringLiteral("Nimbus Sans");
  }
  QFont font(family);
  // Qt tries the families in list order, so the named family is used whenever it is installed.
  font.setFamilies(families);
  font.setStyleHint(hint);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace morvel::qt
