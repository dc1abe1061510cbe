// File names on POSIX systems: the bytes of the name are the name.
#include <cerrno>

#include "base/file_name.h"

namespace morvel {

std::filesystem::path PathFromText(std::string_view name) {
  return std::filesystem::path(std::string(name));
}

std::string TextFromPath(const std::filesystem::path& path) {
  return path.native();
}

std::FILE* OpenFileByName(std::string_view name, const char* mode) {
  if (name.find('\0') != std::string_view::npos) {
    errno = EINVAL;
    return nullptr;
  }
  return std::fopen(std::string(name).c_str(), mode);
}

}  // namespace morvel
