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

// The starting copy brings the window forward itself: nothing to listen to.
bool ShowRequests::Listen(std::string_view) {
  return false;
}

bool ShowRequests::Take() {
  return false;
}

bool ShowRequests::FdHolder::Valid(Value) {
  return false;
}

unsigned long ShowRequests::FdHolder::Close(Value) {
  return 0;
}

bool AskHolderToShow(std::string_view, std::string_view windowClass) {
  HWND window = FindWindowW(FromUtf8(windowClass).c_str(), nullptr);
  if (window == nullptr) return false;
  // The copy that was just started may take the foreground; it lets the
  // running copy take it too (its window passes the activation on to an
  // open box or the progress window).
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  AllowSetForegroundWindow(process);
  if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
  HWND front = GetLastActivePopup(window);
  return SetForegroundWindow(front != nullptr && IsWindowVisible(front) ? front : window) != FALSE;
}

bool SingleInstanceGuard::LockTraits::Valid(Value lock) {
  return WinHandleTraits::Valid(reinterpret_cast<HANDLE>(lock));
}

// Closing this copy's only handle of the mutex removes its name.
unsigned long SingleInstanceGuard::LockTraits::Close(Value lock) {
  return WinHandleTraits::Close(reinterpret_cast<HANDLE>(lock));
}

}  // namespace morvel
