// The window program's own icon, for its windows and the taskbar.
#pragma once

#include <QIcon>

namespace morvel::qt {

// The icon theme's name of the program's icon (the package installs it into
// the hicolor theme), also the desktop entry's name.
inline constexpr const char* ProgramIconName = "morvel";

// The icon built into the program: the 48 and 256 pixel pictures of the package.
QIcon BuiltInProgramIcon();
// The icon theme's "morvel" when the theme has one, else the built-in icon.
QIcon ProgramIcon();

}  // namespace morvel::qt
