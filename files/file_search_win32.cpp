// File search and current directory on Windows: FindFirstFileA/FindNextFileA
// with the platform's own wildcard rules, last-write times in local time.
#include <windows.h>

#include <string>
#include <vector>

#include "files/file_search.h"

namespace morvel {
namespace {

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      FindClose(handle_);
    }
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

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

std::vector<FoundEntry> FindEntries(std::string_view mask) {
  std::vector<FoundEntry> found;
  const std::string maskText(mask);
  WIN32_FIND_DATAA data{};
  FindHandle search(FindFirstFileA(maskText.c_str(), &data));
  if (!search.Valid()) {
    return found;
  }
  do {
    const std::string_view name = data.cFileName;
    if (name == "." || name == "..") {
      continue;
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    found.push_back(FoundEntry{std::string(name), ToLocalTime(data.ftLastWriteTime), folder,
                               !folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0});
  } while (FindNextFileA(search.Get(), &data));
  return found;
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
