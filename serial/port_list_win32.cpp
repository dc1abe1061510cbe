// The serial ports of Windows: the registry itself, read-only, under
// HKEY_LOCAL_MACHINE, listed by ListRegistryPorts through the wide calls (a
// device's name may be in any script).
#include <windows.h>

#include <vector>

#include "base/wide_text_win32.h"
#include "serial/port_discovery.h"

namespace morvel {
namespace {

// An open registry key, closed when it goes.
class KeyHandle {
 public:
  // Takes ownership of an opened key and closes it on destruction; copying is deleted so each key
  // is closed exactly once.
  explicit KeyHandle(HKEY key) : key_(key) {}
  ~KeyHandle() { ::RegCloseKey(key_); }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY Get() const { return key_; }

 private:
  HKEY key_;
};

// Gives ListRegistryPorts one open key through the RegistryKey interface; names arrive and leave
// as UTF-8 and are converted to wide text for each system call.
class Win32Key : public RegistryKey {
 public:
  explicit Win32Key(HKEY key) : key_(key) {}

  std::optional<std::vector<std::string>> ValueNames() const override {
    DWORD longest = 0;
    // Only the longest value name is asked for, in characters and without its terminating NUL.
    if (::RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<std::string> names;
    // One more than the longest name, to leave room for the NUL that RegEnumValueW writes.
    std::vector<wchar_t> buffer(longest + 1);
    for (DWORD index = 0;; ++index) {
      // The length goes in as the buffer's capacity and comes back as the characters copied, so it
      // is reset on each pass.
      DWORD length = static_cast<DWORD>(buffer.size());
      const LONG status = ::RegEnumValueW(key_.Get(), index, buffer.data(), &length, nullptr,
                                          nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_MORE_DATA) {
        // A value was added since the size was asked: try this index again, larger.
        buffer.resize(buffer.size() * 2);
        // DWORD is unsigned: at index 0 this wraps to its maximum, and the loop's increment brings
        // it back to 0.
        --index;
        continue;
      }
      // Any other failure discards the names gathered so far; nullopt tells a failure apart from a
      // key with no values.
      if (status != ERROR_SUCCESS) return std::nullopt;
      names.push_back(ToUtf8(std::wstring_view(buffer.data(), length)));
    }
    return names;
  }

  // True for a value of any type; its data is never read.
  bool HasValue(std::string_view name) const override {
    const std::wstring n = FromUtf8(name);
    return ::RegQueryValueExW(key_.Get(), n.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }

  std::optional<std::string> ReadText(std::string_view name) const override {
    const std::wstring n = FromUtf8(name);
    DWORD type = 0;
    DWORD size = 0;  // in bytes
    // This first query asks only for the type and the size in bytes, not the data.
    if (::RegQueryValueExW(key_.Get(), n.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // REG_EXPAND_SZ text is returned as stored, with its environment references unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // One spare element past the stored size keeps a NUL at the end even when the stored data has
    // none: a size of 10 bytes gives 5 + 1 = 6 elements.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    for (;;) {
      // The spare last element is left out of the size offered, so it stays zero however full the
      // data is.
      size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
      const LONG status = ::RegQueryValueExW(key_.Get(), n.c_str(), nullptr, &type,
                                             reinterpret_cast<BYTE*>(data.data()), &size);
      if (status == ERROR_MORE_DATA) {
        // The value grew between the calls and size now holds the bytes needed; +2 covers the
        // spare NUL and an odd byte count: 13 bytes give 8 elements, offering 14 bytes.
        data.assign(size / sizeof(wchar_t) + 2, L'\0');
        continue;
      }
      // The type is checked again because the value may have been replaced between the two
      // queries.
      if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
      }
      break;
    }
    // The text ends at its first NUL (the stored terminator, or an early one).
    std::wstring_view text(data.data(), size / sizeof(wchar_t));
    if (const std::size_t nul = text.find(L'\0'); nul != std::wstring_view::npos) {
      text = text.substr(0, nul);
    }
    return ToUtf8(text);
  }

  // Unlike ValueNames, a failure here gives the names found so far, so an unreadable key looks the
  // same as one without subkeys.
  std::vector<std::string> SubkeyNames() const override {
    std::vector<std::string> names;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return names;
    }
    std::vector<wchar_t> buffer(longest + 1);
    for (DWORD index = 0;; ++index) {
      DWORD length = static_cast<DWORD>(buffer.size());
      const LONG status = ::RegEnumKeyExW(key_.Get(), index, buffer.data(), &length, nullptr,
                                          nullptr, nullptr, nullptr);
      if (status == ERROR_MORE_DATA) {
        buffer.resize(buffer.size() * 2);
        --index;
        continue;
      }
      // This covers both the normal end (ERROR_NO_MORE_ITEMS) and any error.
      if (status != ERROR_SUCCESS) break;
      names.push_back(ToUtf8(std::wstring_view(buffer.data(), length)));
    }
    return names;
  }

 private:
  KeyHandle key_;
};

class Win32RegistryView : public RegistryView {
 public:
  // The path is relative to HKEY_LOCAL_MACHINE and opened for reading only; any failure gives
  // null, and the returned key owns the handle.
  std::unique_ptr<RegistryKey> OpenKey(std::string_view path) const override {
    const std::wstring p = FromUtf8(path);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, p.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<Win32Key>(key);
  }
};

}  // namespace

// The listing itself is ListRegistryPorts' work on the real registry; its result is passed
// through.
bool ListSystemPorts(std::vector<PortEntry>& entries) {
  return ListRegistryPorts(Win32RegistryView(), entries);
}

}  // namespace morvel
