// The platform's file search and current directory, as the firmware list uses
// them: every entry of one folder whose name matches a wildcard, with its
// last-write time already converted to local time.
//
// Names and folders are UTF-8 texts on every platform (on POSIX systems the
// bytes of a name as the system holds them, normally UTF-8). Which names match
// a mask is decided by WildcardMatch on the names as they are shown, on every
// platform, so that one folder gives the same entries everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel {

// A local wall-clock time, broken down. Month 1..12, Day 1..31, Hour 0..23,
// DayOfWeek 0 (Sunday) .. 6.
struct LocalTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int DayOfWeek = 0;

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// One entry found by the search: its bare name (no folder part), its last-write
// time in local time, whether it is a folder, and whether it is neither a
// folder nor a regular file (a named pipe, a device, a socket, a link to
// nothing).
struct FoundEntry {
  std::string Name;
  LocalTime LastWrite;
  bool IsFolder = false;
  bool IsOther = false;
};

// The folder separator of the platform: '\\' on Windows, '/' elsewhere.
char FolderSeparator();
// True for a character that ends a folder in a path: '\\' and '/' on Windows,
// '/' elsewhere.
bool IsFolderSeparator(char c);

// A search mask cut in two after its last folder separator: the folder part
// (with that separator; empty for a bare pattern, which is looked for in the
// current directory) and the name pattern.
struct SearchMaskParts {
  std::string_view Folder;
  std::string_view Pattern;
};
SearchMaskParts SplitSearchMask(std::string_view mask);

// Every entry that the wildcard mask (a folder, the separator, a name pattern)
// matches, in the order the platform returns them. Folders, hidden and system
// entries are included; "." and ".." are not. Empty when the folder is missing
// or unreadable, or nothing matches.
// Every entry of the folder is read (Windows: FindFirstFileExW/FindNextFileW
// with "*", elsewhere readdir) and its long name matched with WildcardMatch:
// the system's own wildcard rules are not used, since on Windows they count
// UTF-16 units for '?' and match the short 8.3 names as well.
std::vector<FoundEntry> FindEntries(std::string_view mask);

// FindEntries with the reason when the folder cannot be read: Failure holds
// the system's words ("No such file or directory", "Permission denied", ...)
// and Entries what was found before it failed; Failure is empty when the
// folder was read, whether or not anything matched.
struct EntrySearchResult {
  EntrySearchResult() = default;
  // A search that read its folder (a seam that only finds entries).
  EntrySearchResult(std::vector<FoundEntry> entries, std::string failure = {})
      : Entries(std::move(entries)), Failure(std::move(failure)) {}

  std::vector<FoundEntry> Entries;
  std::string Failure;
};
EntrySearchResult SearchEntries(std::string_view mask);

// The name rule of the file list on every platform: the whole name must
// match; '*' stands for any run of characters (also none), '?' for exactly
// one character (a whole UTF-8 sequence, so one code point, an emoji too; a
// byte that starts none is one character of its own); ASCII letters match
// without regard to case, every other character as it is.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The process's current directory, spelled as the platform returns it; nullopt
// when it cannot be read.
std::optional<std::string> GetCurrentFolder();
// Makes the folder the process's current directory; false when that fails.
bool SetCurrentFolder(const std::string& folder);

}  // namespace morvel
