// The single-copy guard on Windows: the named mutex, kept open while this copy
// runs. The system removes the name when the last handle closes, also when the
// process is ended.
#include <windows.h>

#include "app/single_instance.h"

namespace morvel {

std::string SingleInstanceGuard::LockLocation(std::string_view name) {
  return std::string(name);
}

bool SingleInstanceGuard::TryAcquire(std::string_view name) {
  if (held_) {
    return true;
  }
  const std::string mutexName(name);
  if (HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str())) {
    CloseHandle(other);
    return false;
  }
  HANDLE created = CreateMutexA(nullptr, FALSE, mutexName.c_str());
  if (created == nullptr) {
    return true;  // no mutex to be had: run unguarded
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another copy created it between the two calls.
    CloseHandle(created);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(created);
  held_ = true;
  return true;
}

void SingleInstanceGuard::Release() {
  if (!held_) {
    return;
  }
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = 0;
  held_ = false;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  Release();
}

}  // namespace morvel
