// The folder browser of Browse on Qt: titled "Select Directory", folders only,
// opening at the initial folder, placed as app/folder_dialog.h says (centred
// on the desktop's work area).
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

namespace morvel::qt {

// The chosen folder, or nullopt when the dialog was cancelled or closed.
std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder);

// The folder on disk, by its bytes, that the dialog shows as `shown`. A name
// that is not well-formed UTF-8 reaches the dialog with its stray bytes made
// U+FFFD, which names no folder: each part of the path is then looked up among
// its folder's entries by the name the dialog shows for it. Where nothing
// matches, the shown name in the file system's encoding.
std::string FolderOnDisk(const QString& shown);

}  // namespace morvel::qt
