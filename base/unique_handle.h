// One owner for a system handle: closed when the owner goes, moved but never
// copied. Traits says what "none" is and how to close:
//   struct Traits {
//     using Value = ...;                       // the handle's type
//     static Value None();                     // the value that holds nothing
//     static bool Valid(Value v);              // holds something
//     static ErrorCode Close(Value v);         // closes; 0 or the system's error code
//   };
// UniqueFd (a POSIX file descriptor) and UniqueWinHandle (a Windows kernel
// object HANDLE) are the common ones; a file can give its own Traits for a
// handle with another closing call (FindClose, RegCloseKey, ...).
#pragma once

#include <cstdint>
#include <utility>

namespace morvel {

template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() = default;
  explicit UniqueHandle(Value value) : value_(value) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Value Get() const { return value_; }
  bool Valid() const { return Traits::Valid(value_); }
  // Gives the handle up without closing it.
  Value Release() { return std::exchange(value_, Traits::None()); }
  // Closes what it holds (ignoring a failure) and takes value.
  void Reset(Value value = Traits::None()) {
    const Value old = std::exchange(value_, value);
    if (Traits::Valid(old)) (void)Traits::Close(old);
  }
  // Closes now: 0, or the system's error code of a failed close (0 when it
  // held nothing).
  auto Close() -> decltype(Traits::Close(Value{})) {
    const Value old = Release();
    return Traits::Valid(old) ? Traits::Close(old) : decltype(Traits::Close(Value{})){};
  }

 private:
  Value value_ = Traits::None();
};

// A POSIX file descriptor (unique_handle_posix.cpp).
struct FdTraits {
  using Value = int;
  static constexpr int None() { return -1; }
  static constexpr bool Valid(int fd) { return fd >= 0; }
  // close(); the errno of a failure, or 0.
  static int Close(int fd);
};
using UniqueFd = UniqueHandle<FdTraits>;

// A Windows kernel object HANDLE, given as void* so that this header needs no
// <windows.h>; null and INVALID_HANDLE_VALUE both hold nothing
// (unique_handle_win32.cpp).
struct WinHandleTraits {
  using Value = void*;
  static Value None() { return nullptr; }
  static bool Valid(Value handle) {
    return handle != nullptr && handle != reinterpret_cast<Value>(static_cast<std::intptr_t>(-1));
  }
  // CloseHandle(); the GetLastError() of a failure, or 0.
  static unsigned long Close(Value handle);
};
using UniqueWinHandle = UniqueHandle<WinHandleTraits>;

}  // namespace morvel
