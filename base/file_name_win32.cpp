// File names on Windows: UTF-16 through the wide calls, so that a name in any
// script is found whatever the system's ANSI code page. A name that Windows
// would take for a device (COM1.dat, nul.txt) is given whole, as \\?\ and its
// full path, which Windows takes as it is: the file, never the device.
#include <cerrno>
#include <cwchar>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_name.h"
#include "base/wide_text_win32.h"

namespace morvel {
namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// (No <windows.h> here: this source is compiled in one unit with others,
// whose names its macros would change.)
std::wstring CurrentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return {};
  return folder.native();
}

// The full path of a name, with \\?\ before it (\\?\UNC\ for a share), its
// "." and ".." parts resolved by hand (GetFullPathName would turn the device
// name into the device). Empty when it cannot be made (a drive-relative
// "C:name", or no current folder).
std::wstring WholePath(std::wstring name) {
  if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) return name;
  const bool hasDrive = name.size() >= 2 && name[1] == L':';
  std::wstring full;
  if (hasDrive) {
    if (name.size() < 3 || !IsSeparator(name[2])) return {};
    full = name;
  } else if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    full = name;  // \\server\share\...
  } else {
    std::wstring folder = CurrentFolder();
    if (folder.starts_with(L"\\\\?\\UNC\\")) folder = L"\\\\" + folder.substr(8);
    if (folder.starts_with(L"\\\\?\\")) folder = folder.substr(4);
    if (folder.empty()) return {};
    if (!name.empty() && IsSeparator(name[0])) {
      // From the root of the current folder's drive.
      if (folder.size() < 2 || folder[1] != L':') return {};
      full = folder.substr(0, 2) + name;
    } else {
      full = folder + L"\\" + name;
    }
  }
  // Its root ("C:" or "\\server\share"), then its parts.
  std::wstring root;
  std::size_t at = 0;
  if (full.size() >= 2 && full[1] == L':') {
    root = full.substr(0, 2);
    at = 2;
  } else {
    std::size_t part = 2;
    for (int n = 0; n < 2 && part <= full.size(); ++n) {
      const std::size_t end = full.find_first_of(L"\\/", part);
      part = end == std::wstring::npos ? full.size() + 1 : end + 1;
    }
    if (part > full.size()) return {};
    root = L"UNC\\" + full.substr(2, part - 3);
    for (wchar_t& c : root) {
      if (c == L'/') c = L'\\';
    }
    at = part - 1;
  }
  std::vector<std::wstring> parts;
  while (at < full.size()) {
    while (at < full.size() && IsSeparator(full[at])) ++at;
    const std::size_t end = full.find_first_of(L"\\/", at);
    const std::wstring part =
        full.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    at = end == std::wstring::npos ? full.size() : end;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::wstring whole = L"\\\\?\\" + root;
  for (const std::wstring& part : parts) whole += L"\\" + part;
  return whole;
}

// The name as the system is to be given it.
std::wstring SystemName(std::string_view name) {
  std::wstring wide = FromUtf8(name);
  if (!IsWindowsDeviceName(name)) return wide;
  return WholePath(std::move(wide));
}

}  // namespace

std::filesystem::path PathFromText(std::string_view name) {
  return std::filesystem::path(SystemName(name));
}

std::string TextFromPath(const std::filesystem::path& path) {
  return ToUtf8(path.native());
}

std::FILE* OpenFileByName(std::string_view name, const char* mode) {
  if (name.find('\0') != std::string_view::npos) {
    errno = EINVAL;
    return nullptr;
  }
  const std::wstring system = SystemName(name);
  if (system.empty()) {
    // A device name whose full path cannot be made: never the device.
    errno = ENOENT;
    return nullptr;
  }
  return ::_wfopen(system.c_str(), FromUtf8(mode).c_str());
}

}  // namespace morvel
