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

// The system's words for an error code, without the line break at the end.
std::string SystemWords(DWORD error) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string words = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
  if (buffer != nullptr) {
    LocalFree(buffer);
  }
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(error) : words;
}

}  // namespace

char FolderSeparator() {
  return '\\';
}

std::vector<FoundEntry> FindEntries(std::string_view mask) {
  return SearchEntries(mask).Entries;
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
      result.Failure = SystemWords(error);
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
    result.Failure = SystemWords(error);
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
