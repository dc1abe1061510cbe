// Whole-file access for the settings file: reading its first line, and
// replacing its contents so that a stop at any moment (the program killed, the
// machine off) leaves either the old file or the new one, never a truncated or
// empty file. One backend per platform: settings_io_posix.cpp, settings_io_win32.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvel {

enum class SettingsIoStatus {
  Done,       // the file was read, or replaced
  NotOpened,  // it could not be opened for reading, or may not be created or written
  Failed,     // an input/output failure after it was opened; ErrorText says what
  Refused,    // it was not replaced for a reason the user should hear; ErrorText says why
};

// The most of the file that is read for its first line. A port number takes
// a few bytes; a file that never ends (a link to /dev/zero, a huge file
// without a line end) is read this far and no further.
inline constexpr std::size_t SettingsReadLimit = 65536;

struct FirstLineRead {
  SettingsIoStatus Status = SettingsIoStatus::NotOpened;
  // The text up to the first CR or LF, the end of the file or
  // SettingsReadLimit bytes, whichever comes first.
  std::string Line;
  std::string ErrorText;
};

// Reads the first line of the file at path.
FirstLineRead ReadFirstLine(const std::string& path);

struct ReplaceResult {
  SettingsIoStatus Status = SettingsIoStatus::NotOpened;
  // Failed and Refused: what went wrong. NotOpened: why the file could not
  // be written ("it is a folder", "the file is read-only", the system's words).
  std::string ErrorText;
};

// Makes the file at path hold exactly bytes. The new contents go into a fresh
// file in the same folder, which is flushed to the disk and then renamed over
// the old one. NotOpened, with nothing changed and nothing left behind, when
// the file exists but may not be written (also a file without any write
// permission, which is treated as read-only even for an administrator), exists
// but is no ordinary file, or when no new file can be created in its folder.
// Failed, with the old file intact and the new one removed, when writing,
// flushing, closing or renaming fails.
//
// POSIX: a symbolic link at path is followed, and its target replaced, only
// when every link on the way belongs to the user running the program;
// otherwise nothing is written and the result is Refused, with ErrorText
// naming the link and its owner.
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace morvel
