// File search and current directory on POSIX systems: the folder's entries,
// matched by name with WildcardMatch, with their modification times in local time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "base/system_error_text.h"
#include "files/file_search.h"

namespace morvel {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

LocalTime ToLocalTime(std::time_t seconds) {
  std::tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) {
    return LocalTime{};
  }
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

}  // namespace

char FolderSeparator() {
  return '/';
}

bool IsFolderSeparator(char c) {
  return c == '/';
}

EntrySearchResult SearchEntries(std::string_view mask) {
  EntrySearchResult result;
  const SearchMaskParts parts = SplitSearchMask(mask);
  const std::string folder = parts.Folder.empty() ? std::string(".") : std::string(parts.Folder);
  const std::string_view pattern = parts.Pattern;

  DirHandle dir(opendir(folder.c_str()));
  if (!dir) {
    result.Failure = SystemErrorText(errno);
    return result;
  }
  const int dirFd = dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        result.Failure = SystemErrorText(errno);
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !WildcardMatch(pattern, name)) {
      continue;
    }
    // The entry's own data; a link whose target is gone still has its own.
    struct stat info {};
    if (fstatat(dirFd, entry->d_name, &info, 0) != 0 &&
        fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // removed while the folder was read
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    result.Entries.push_back(FoundEntry{std::string(name), ToLocalTime(info.st_mtim.tv_sec),
                                        isFolder, !isFolder && !S_ISREG(info.st_mode)});
  }
  return result;
}

std::optional<std::string> GetCurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      return std::string(buffer.data());
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentFolder(const std::string& folder) {
  // A NUL would cut the name short and name another folder.
  if (folder.find('\0') != std::string::npos) {
    return false;
  }
  return chdir(folder.c_str()) == 0;
}

}  // namespace morvel
