// The shell's folder browser, titled "Select Directory", with the options and
// the placement that app/folder_dialog.h describes, opening at the initial
// folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/folder_dialog.h"
#include "app/main_window.h"

namespace morvel::win32 {

// The shell's BIF_* flags for the options: BIF_RETURNONLYFSDIRS and
// BIF_BROWSEFORCOMPUTER, nothing else.
UINT FolderDialogShellFlags(const FolderDialogOptions& options);

// The chosen folder's path (or, for an item without one, its display name);
// nullopt when the dialog was cancelled or closed.
std::optional<std::string> RunSelectDirectoryDialog(HWND owner, const std::string& initialFolder);

}  // namespace morvel::win32
