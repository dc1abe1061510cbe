// The program's message box: it draws what a MessageBoxLook says (caption,
// icon, the text, the buttons left to right, Enter on the default button, Esc
// on the escape button, the close box's result) and goes where
// MessageBoxPosition puts it.
#pragma once

#include <windows.h>

#include "base/message_box.h"

namespace morvel::win32 {

// Runs the box modally over owner (which may be null) and returns the result
// code of the button that closed it. x and y place its left and top edges; a
// negative value centres it on the screen in that direction. dpi: the density
// to lay it out at, the owner's.
int RunMessageBox(HWND owner, const MessageBoxLook& look, int x, int y, int dpi);

// Ids of the box's children, for whoever drives the box from outside.
inline constexpr int BoxTextId = 90;
inline constexpr int BoxIconId = 91;
inline constexpr int BoxFirstButtonId = 100;  // + the button's bit

}  // namespace morvel::win32
