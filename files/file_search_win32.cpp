// File search and current directory on Windows, through the wide calls: every
// entry of the folder (FindFirstFileExW/FindNextFileW with "*"), its long name
// matched with WildcardMatch, last-write times in local time.
#include <windows.h>

#include <string>
#include <vector>

#include "base/system_error_text.h"
#include "base/unique_handle.h"
#include "base/wide_text_win32.h"
#include "files/file_search.h"

namespace morvel {
namespace {

// A search handle of FindFirstFileExW, closed with FindClose.
struct FindTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Value handle) { return handle != INVALID_HANDLE_VALUE; }
  static DWORD Close(Value handle) { return FindClose(handle) ? 0 : GetLastError(); }
};
using FindHandle = UniqueHandle<FindTraits>;

LocalTime ToLocalTime(const FILETIME& utc) {
  FILETIME local{};
  SYSTEMTIME parts{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) {
    return LocalTime{};
  }
  return LocalTime{parts.wYear,   parts.wMonth,  parts.wDay,      parts.wHour,
                   parts.wMinute, parts.wSecond, parts.wDayOfWeek};
}

}  // namespace

char FolderSeparator() {
  return '\\';
}

bool IsFolderSeparator(char c) {
  return c == '\\' || c == '/';
}

EntrySearchResult SearchEntries(std::string_view mask) {
  EntrySearchResult result;
  const SearchMaskParts parts = SplitSearchMask(mask);
  // Every entry, matched here: the system's own matching would take '?' for
  // one UTF-16 unit (half of an emoji) and match the 8.3 short names too
  // ("x.data" is "X~1.DAT" to it). The basic information leaves the short
  // names out altogether.
  const std::wstring all = FromUtf8(parts.Folder) + L"*";
  WIN32_FIND_DATAW data{};
  FindHandle search(
      FindFirstFileExW(all.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (!search.Valid()) {
    // No entry at all (an empty drive root) is no failure.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      result.Failure = SystemErrorText(error);
    }
    return result;
  }
  do {
    const std::string name = ToUtf8(data.cFileName);
    if (name == "." || name == ".." || !WildcardMatch(parts.Pattern, name)) {
      continue;
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    result.Entries.push_back(
        FoundEntry{name, ToLocalTime(data.ftLastWriteTime), folder,
                   !folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0});
  } while (FindNextFileW(search.Get(), &data));
  if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
    result.Failure = SystemErrorText(error);
  }
  return result;
}

std::optional<std::string> GetCurrentFolder() {
  for (DWORD size = MAX_PATH;;) {
    std::wstring buffer(size, L'\0');
    const DWORD written = GetCurrentDirectoryW(size, buffer.data());
    if (written == 0) {
      return std::nullopt;
    }
    if (written < size) {
      buffer.resize(written);
      return ToUtf8(buffer);
    }
    size = written;  // the size needed, terminating NUL included
  }
}

bool SetCurrentFolder(const std::string& folder) {
  // A NUL would cut the name short and name another folder.
  if (folder.find('\0') != std::string::npos) {
    return false;
  }
  return SetCurrentDirectoryW(FromUtf8(folder).c_str()) != 0;
}

}  // namespace morvel
