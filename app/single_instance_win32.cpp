// The single-copy guard on Windows: the named mutex, kept open while this copy
// runs. The system removes the name when the last handle closes, also when the
// process is ended.
#include <windows.h>

#include "app/single_instance.h"

#include "base/unique_handle.h"
#include "base/wide_text_win32.h"

namespace morvel {

std::string SingleInstanceGuard::LockLocation(std::string_view name) {
  return std::string(name);
}

bool SingleInstanceGuard::TryAcquire(std::string_view name) {
  if (Held()) {
    return true;
  }
  const std::wstring mutexName = FromUtf8(name);
  if (UniqueWinHandle(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str())).Valid()) {
    return false;  // another copy holds it
  }
  UniqueWinHandle created(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
  if (!created.Valid()) {
    return true;  // no mutex to be had: run unguarded
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    return false;  // another copy created it between the two calls
  }
  lock_.Reset(reinterpret_cast<std::intptr_t>(created.Release()));
  return true;
}

bool SingleInstanceGuard::LockTraits::Valid(Value lock) {
  return WinHandleTraits::Valid(reinterpret_cast<HANDLE>(lock));
}

// Closing this copy's only handle of the mutex removes its name.
unsigned long SingleInstanceGuard::LockTraits::Close(Value lock) {
  return WinHandleTraits::Close(reinterpret_cast<HANDLE>(lock));
}

}  // namespace morvel
