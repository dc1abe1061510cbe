// The platform's file search and current directory, as the firmware list uses
// them: every entry of one folder whose name matches a wildcard, with its
// last-write time already converted to local time.
//
// Names and folders are 8-bit texts in the system's own encoding (the ANSI code
// page on Windows, the locale's encoding, normally UTF-8, elsewhere).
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

// Every entry that the wildcard mask (a folder, the separator, a name pattern)
// matches, in the order the platform returns them. Folders, hidden and system
// entries are included; "." and ".." are not. Empty when the folder is missing
// or unreadable, or nothing matches.
// Windows: FindFirstFileA/FindNextFileA with the platform's own matching rules.
// Elsewhere: the folder's entries, matched with WildcardMatch.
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

// The name rule used where the platform has no wildcard search of its own: the
// whole name must match; '*' stands for any run of characters (also none), '?'
// for exactly one character (a whole UTF-8 sequence; a byte that starts none is
// one character of its own); letters match without regard to case (ASCII case
// folding).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The process's current directory, spelled as the platform returns it; nullopt
// when it cannot be read.
std::optional<std::string> GetCurrentFolder();
// Makes the folder the process's current directory; false when that fails.
bool SetCurrentFolder(const std::string& folder);

}  // namespace morvel
