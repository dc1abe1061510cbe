// The port configuration dialog: " Com Port" and a drop-down list of port
// labels, Ok and Cancel, laid out by the layout table. Neither button is the
// default: Enter presses only the focused button; the caption's shortcut
// moves the focus to the list. What the list offers and what Ok and Cancel
// (Esc, the close box) do is the ConfigDialogLogic's.
#pragma once

#include <windows.h>

#include "app/config_dialog.h"

namespace morvel::win32 {

// Runs the dialog modally over owner; its result is what the logic's Ok or
// Cancel returned.
int RunConfigDialog(HWND owner, ConfigDialogLogic& logic);

}  // namespace morvel::win32
