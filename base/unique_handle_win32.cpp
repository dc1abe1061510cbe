/*
 * Closes a Windows handle, giving 0 or GetLastError on failure.
 */
#include <windows.h>

#include "base/unique_handle.h"

namespace morvel {

unsigned long WinHandleTraits::Close(Value handle) {
  return ::CloseHandle(static_cast<HANDLE>(handle)) ? 0 : ::GetLastError();
}

}  // namespace morvel
