// The shell's folder browser, titled "Select Directory", file-system folders
// only, centred on the work area, opening at the initial folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace morvel::win32 {

inline constexpr std::string_view SelectDirectoryTitle = "Select Directory";

// The chosen folder's path (or, for an item without one, its display name);
// nullopt when the dialog was cancelled or closed.
std::optional<std::string> RunSelectDirectoryDialog(HWND owner, const std::string& initialFolder);

}  // namespace morvel::win32
