// The folder browser that Browse opens, described once for both windows: the
// choices it offers and where it shows. Each window's toolkit draws it.
#pragma once

#include "app/window_layout.h"

namespace morvel {

// The shell folder browser's options. Only these two, nothing else: no
// new-style dialog, no "Make New Folder" switch, no edit box.
struct FolderDialogOptions {
  // Only folders of the file system can be chosen.
  bool ReturnOnlyFileSystemFolders = false;
  // Computers on the network are offered as well.
  bool BrowseForComputer = false;
  friend bool operator==(const FolderDialogOptions&, const FolderDialogOptions&) = default;
};
inline constexpr FolderDialogOptions FolderDialogFlags{.ReturnOnlyFileSystemFolders = true,
                                                       .BrowseForComputer = true};

// The folder browser shows centred on the desktop's work area (CentredIn,
// base/screen.h).
inline constexpr layout::Placement FolderDialogPlacement = layout::Placement::DesktopCentre;

}  // namespace morvel
