// File names on Windows: UTF-16 through the wide calls, so that a name in any
// script is found whatever the system's ANSI code page.
#include <cerrno>
#include <cwchar>

#include "base/file_name.h"
#include "base/wide_text_win32.h"

namespace morvel {

std::filesystem::path PathFromText(std::string_view name) {
  return std::filesystem::path(FromUtf8(name));
}

std::string TextFromPath(const std::filesystem::path& path) {
  return ToUtf8(path.native());
}

std::FILE* OpenFileByName(std::string_view name, const char* mode) {
  if (name.find('\0') != std::string_view::npos) {
    errno = EINVAL;
    return nullptr;
  }
  return ::_wfopen(FromUtf8(name).c_str(), FromUtf8(mode).c_str());
}

}  // namespace morvel
