#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdint>

#include "base/standard_streams.h"

namespace morvel {
namespace {

// A handle value that names nothing in this process (a parent may hand down a
// stale value): a handle the program opens later could take that value.
bool NamesNothing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) == 0;
}

HANDLE OpenNullDevice() {
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void KeepStandardStreamsOpen() {
  // The process's standard handles: a missing one (null) is never taken by a
  // file the program opens; a stale value could be, and is replaced.
  constexpr std::array<DWORD, 3> Handles{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD which : Handles) {
    if (!NamesNothing(GetStdHandle(which))) continue;
    const HANDLE null = OpenNullDevice();
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
  // The C runtime's descriptors 0 to 2. An open gives the lowest free
  // descriptor: each one below 3 that it gives was free (the next file the
  // runtime opened, a trace through a stream, would have become it) and now
  // stays open on the null device. Asking the runtime about a descriptor that
  // is not open would be an invalid parameter, so none is asked.
  for (;;) {
    const int opened = ::_wopen(L"NUL", _O_RDWR | _O_BINARY);
    if (opened < 0) break;
    if (opened > 2) {
      ::_close(opened);
      break;
    }
  }
  // Now each of them is open: one whose handle names nothing takes the null
  // device in its place.
  for (int fd = 0; fd <= 2; ++fd) {
    const std::intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1 || handle == -2 || !NamesNothing(reinterpret_cast<HANDLE>(handle))) continue;
    const int opened = ::_wopen(L"NUL", _O_RDWR | _O_BINARY);
    if (opened < 0) continue;
    ::_dup2(opened, fd);
    ::_close(opened);
  }
}

}  // namespace morvel
