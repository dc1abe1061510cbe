// File search and current directory on Windows: FindFirstFileA/FindNextFileA
// with the platform's own wildcard rules, last-write times in local time.
#include <windows.h>

#include <string>
#include <vector>

#include "base/system_error_text.h"
#include "base/unique_handle.h"
#include "files/file_search.h"

namespace morvel {
namespace {

// A search handle of FindFirstFileA, closed with FindClose.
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

EntrySearchResult SearchEntries(std::string_view mask) {
  EntrySearchResult result;
  const std::string maskText(mask);
  WIN32_FIND_DATAA data{};
  FindHandle search(FindFirstFileA(maskText.c_str(), &data));
  if (!search.Valid()) {
    // No file of that name in a folder that was read is no failure.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      result.Failure = SystemErrorText(error);
    }
    return result;
  }
  do {
    const std::string_view name = data.cFileName;
    if (name == "." || name == "..") {
      continue;
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    result.Entries.push_back(
        FoundEntry{std::string(name), ToLocalTime(data.ftLastWriteTime), folder,
                   !folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0});
  } while (FindNextFileA(search.Get(), &data));
  if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
    result.Failure = SystemErrorText(error);
  }
  return result;
}

std::optional<std::string> GetCurrentFolder() {
  const DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::string buffer(needed, '\0');
  const DWORD written = GetCurrentDirectoryA(needed, buffer.data());
  if (written == 0 || written >= needed) {
    return std::nullopt;
  }
  buffer.resize(written);
  return buffer;
}

bool SetCurrentFolder(const std::string& folder) {
  return SetCurrentDirectoryA(folder.c_str()) != 0;
}

}  // namespace morvel
