// The shell's folder browser, titled "Select Directory", file-system folders
// only, centred on the work area, opening at the initial folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/main_window.h"

namespace morvel::win32 {

// The chosen folder's path (or, for an item without one, its display name);
// nullopt when the dialog was cancelled or closed.
std::optional<std::string> RunSelectDirectoryDialog(HWND owner, const std::string& initialFolder);

}  // namespace morvel::win32
