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

// The folder browser shows centred on the desktop's work area.
inline constexpr layout::Placement FolderDialogPlacement = layout::Placement::DesktopCentre;

struct ScreenOrigin {
  int X = 0;
  int Y = 0;
  friend bool operator==(const ScreenOrigin&, const ScreenOrigin&) = default;
};

// The top-left corner of a window of the given outer size centred on the
// area (screen coordinates). A window larger than the area starts at the
// area's left or top edge, so its title bar stays on the screen.
ScreenOrigin CentredOn(const layout::Rect& area, int outerWidth, int outerHeight);

}  // namespace morvel
