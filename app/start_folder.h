// The folder the desktop window starts in. The firmware folder is the current
// directory at start, with MORVEL.ini in it; this decides what the current
// directory is before the start-up runs:
// - a folder given on the command line (the file manager's "Open with"): that
//   folder; a file given there (a firmware image opened with MORVEL): its
//   folder, with that file to be selected; a path that cannot be opened: the
//   folder a start from the menu takes, with the reason to be told;
// - a start in the home folder with no folder given (the desktop menu starts
//   programs there; a service manager may start them in the root folder): the
//   folder last chosen with Browse, remembered per user outside every
//   firmware folder, or the home folder when there is none or it is gone;
// - a start in any other folder: that folder, as it always was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/version.h"

namespace morvel {

// The user's home folder: HOME when it is set to an absolute folder.
std::optional<std::string> HomeFolder(const EnvironmentLookup& environment);

// The file that remembers the folder last chosen with Browse:
// $XDG_STATE_HOME/morvel/last-folder, or ~/.local/state/morvel/last-folder
// when XDG_STATE_HOME is not set to an absolute folder. nullopt when there is
// no home folder either.
inline constexpr std::string_view LastFolderFileName = "last-folder";
std::optional<std::filesystem::path> LastFolderFile(const EnvironmentLookup& environment);

// The folder kept in the file, nullopt when the file is missing, unreadable,
// empty or holds no absolute folder.
std::optional<std::string> ReadLastFolder(const std::filesystem::path& file);

// Replaces the file's content with the folder (absolute) in one step: a
// temporary file beside it is written and renamed over it, so a reader finds
// the old folder or the new one, never a part. Missing folders on the way are
// created, for the owner only. The failure's text (with the system's reason)
// when it cannot be written; nullopt when it was.
std::optional<std::string> RememberLastFolder(const std::filesystem::path& file,
                                              std::string_view folder);

enum class StartFolderSource {
  Argument,     // the folder given on the command line
  Current,      // the folder the program was started in
  LastBrowsed,  // the folder last chosen with Browse
  Home,         // the home folder: nothing remembered, or it cannot be entered
};

struct StartFolderResult {
  StartFolderSource Source = StartFolderSource::Current;
  // The folder the window starts in, now the current directory.
  std::string Folder;
  // A file given on the command line: its name in Folder, to be selected.
  std::optional<std::string> SelectFile;
  // A path given on the command line that cannot be opened: what to tell the
  // user ("cannot open '/x': No such file or directory", control characters
  // made visible). The window starts anyway, where a start from the menu
  // would: in the folder last chosen with Browse, else the home folder.
  std::optional<std::string> Failure;
};

// Makes the folder the window starts in the current directory (see above).
// argument: the folder or file from the command line; home: HomeFolder;
// lastBrowsed: ReadLastFolder of the remembered file.
StartFolderResult EnterStartFolder(const std::optional<std::string>& argument,
                                   const std::optional<std::string>& home,
                                   const std::optional<std::string>& lastBrowsed);

}  // namespace morvel
