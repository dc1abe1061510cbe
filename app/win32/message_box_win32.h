// The program's message box: caption and icon from the kind, the text, the
// buttons in bit order with their Japanese captions, the default (Enter) and
// escape (Esc) buttons, and placement by screen position. The close box
// gives CloseBoxResult.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/message_box.h"

namespace morvel::win32 {

// The icon a kind of box shows.
enum class BoxIcon { None, Warning, Stop, Information, Question };
BoxIcon IconForKind(int kind);

// Runs the box modally over owner (which may be null) and returns the result
// code of the button that closed it. x and y place its left and top edges; a
// negative value centres it on the screen in that direction.
int RunMessageBox(HWND owner, std::string_view caption, BoxIcon icon, std::string_view text,
                  MsgButtons buttons, int x, int y);

// Ids of the box's children, for whoever drives the box from outside.
inline constexpr int BoxTextId = 90;
inline constexpr int BoxIconId = 91;
inline constexpr int BoxFirstButtonId = 100;  // + the button's bit

}  // namespace morvel::win32
