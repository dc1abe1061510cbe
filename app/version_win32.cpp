// The program's version data on Windows: the version resource of the program's
// own file, found by its full name (the wide calls: the program may sit in a
// folder named in any script).
#include <windows.h>

#include "app/version.h"
#include "base/wide_text_win32.h"

namespace morvel {
namespace {

std::wstring ProgramFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

class ResourceVersionInfo final : public VersionInfoSource {
 public:
  ResourceVersionInfo() : path_(ProgramFilePath()) {}

  std::uint32_t InfoSize() const override {
    DWORD ignored = 0;
    return path_.empty() ? 0 : GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  }

  bool ReadInfo(std::span<std::uint8_t> buffer) const override {
    return GetFileVersionInfoW(path_.c_str(), 0, static_cast<DWORD>(buffer.size()),
                               buffer.data()) != 0;
  }

  std::span<const std::uint8_t> Query(std::span<const std::uint8_t> data,
                                      std::string_view path) const override {
    const std::string pathText(path);
    void* found = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), pathText.c_str(), &found, &length) || found == nullptr) {
      return {};
    }
    return {static_cast<const std::uint8_t*>(found), length};
  }

 private:
  std::wstring path_;
};

}  // namespace

const VersionSource& ProgramVersion() {
  static const ResourceVersionInfo info;
  return info;
}

std::optional<std::string> ReadEnvironmentVariable(std::string_view name) {
  const std::wstring nameText = FromUtf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(nameText.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return ToUtf8(value);
    }
    value.resize(length);  // the size needed, terminating NUL included
  }
}

}  // namespace morvel
