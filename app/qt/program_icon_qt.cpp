// The window program's own icon.
#include "app/qt/program_icon_qt.h"

#include <QString>

namespace morvel::qt {

// Qt picks the registered size nearest the one asked for, either 48 or 256 pixels.
QIcon BuiltInProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/morvel/icons/morvel-48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/morvel/icons/morvel-256.png"), QSize(256, 256));
  return icon;
}

// The theme's icon is used when the theme has it.
QIcon ProgramIcon() {
  return QIcon::fromTheme(QString::fromLatin1(ProgramIconName), BuiltInProgramIcon());
}

}  // namespace morvel::qt
