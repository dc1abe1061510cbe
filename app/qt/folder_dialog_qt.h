// The folder browser of Browse on Qt: titled "Select Directory", folders only,
// opening at the initial folder, placed as app/folder_dialog.h says (centred
// on the desktop's work area).
#pragma once

#include <QWidget>
#include <optional>
#include <string>

namespace morvel::qt {

// The chosen folder, or nullopt when the dialog was cancelled or closed.
std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder);

}  // namespace morvel::qt
