// The fonts of the program's windows by the family the layout names, with
// metric-compatible stand-ins where that family is not installed.
#pragma once

#include <QFont>
#include <QString>

namespace morvel::qt {

// "Arial", "Tahoma" and "Courier New" fall back to families of similar width
// (Liberation, Arimo/Cousine, Nimbus), then to the generic kind; other
// families fall back to the generic sans-serif face.
QFont WindowFont(const QString& family, int pixelSize, bool bold = false);

}  // namespace morvel::qt
