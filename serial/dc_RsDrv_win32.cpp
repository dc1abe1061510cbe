// TCRsDrv on Windows: the communications API on a port opened for exclusive,
// non-overlapped use.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "serial/dc_RsDrv.h"
#include "serial/modem_lines.h"
#include "serial/port_map.h"

namespace morvel {

namespace {

HANDLE PortHandle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR (0x0F).
constexpr DWORD PurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

void Purge(HANDLE port) {
  (void)PurgeComm(port, PurgeAll);
  NotifyPortEvent(PortEvent::Purge);
}

}  // namespace

TCRsDrv::~TCRsDrv() {
  if (Handle_ != InvalidNativeHandle) Release();
}

void TCRsDrv::Fail(std::string_view text, std::int64_t code) {
  LastError_ = text;
  SystemErrorCode_ = code;
  SystemError_.clear();
  if (code == 0) return;
  char buffer[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  while (length > 0 &&
         (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' ')) {
    --length;
  }
  SystemError_.assign(buffer, length);
  if (SystemError_.empty()) SystemError_ = "Windows error " + std::to_string(code);
}

void TCRsDrv::Release() {
  const HANDLE port = PortHandle(Handle_);
  Handle_ = InvalidNativeHandle;
  (void)CloseHandle(port);
}

std::int32_t TCRsDrv::Open(std::string_view name) {
  ClearError();
  PortName_ = name;
  // Only port names reach the system: "\\.\" before anything else could name
  // a disk or another device.
  if (!ParseComName(name)) {
    Fail("Port Open Error", ERROR_INVALID_NAME);
    return 1;
  }
  const std::string path = "\\\\.\\" + PortName_;
  const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    Fail("Port Open Error", GetLastError());
    return 1;
  }
  Handle_ = reinterpret_cast<NativeHandle>(port);

  const auto failOpen = [this](std::string_view text) {
    Fail(text, GetLastError());
    Release();
    return 1;
  };

  if (!SetupComm(port, InQueueSize_, OutQueueSize_)) return failOpen("SetupComm Error");
  Purge(port);

  // Reads return at once with what has arrived; writes have no time-out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(port, &timeouts)) return failOpen("SetCommTimeouts Error");

  // The XON/XOFF limits and characters and the error, end-of-file and event
  // characters keep what the port has.
  DCB state{};
  state.DCBlength = sizeof state;
  (void)GetCommState(port, &state);
  state.BaudRate = BaudRate_;
  state.ByteSize = ByteSize_;
  state.Parity = static_cast<BYTE>(Parity_ & 0xFF);
  state.StopBits = static_cast<BYTE>(StopBits_ & 0xFF);
  // The flag word 0x1011: binary mode, DTR and RTS raised while the port is
  // open, and nothing else (no parity check, no flow control of any kind, no
  // error-character replacement, null bytes kept, no abort on error).
  state.fBinary = TRUE;
  state.fParity = FALSE;
  state.fOutxCtsFlow = FALSE;
  state.fOutxDsrFlow = FALSE;
  state.fDtrControl = DTR_CONTROL_ENABLE;
  state.fDsrSensitivity = FALSE;
  state.fTXContinueOnXoff = FALSE;
  state.fOutX = FALSE;
  state.fInX = FALSE;
  state.fErrorChar = FALSE;
  state.fNull = FALSE;
  state.fRtsControl = RTS_CONTROL_ENABLE;
  state.fAbortOnError = FALSE;
  state.fDummy2 = 0;
  if (!SetCommState(port, &state)) return failOpen("SetCommState Error");
  NotifyPortEvent(PortEvent::DtrOn);
  NotifyPortEvent(PortEvent::RtsOn);
  return 0;
}

void TCRsDrv::LowerModemLine(bool rts) {
  (void)EscapeCommFunction(PortHandle(Handle_), rts ? CLRRTS : CLRDTR);
  NotifyPortEvent(rts ? PortEvent::RtsOff : PortEvent::DtrOff);
}

void TCRsDrv::PurgeQueues() {
  Purge(PortHandle(Handle_));
}

bool TCRsDrv::WriteChunk(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& written,
                         std::int64_t& code) {
  DWORD done = 0;
  const BOOL ok = WriteFile(PortHandle(Handle_), bytes, size, &done, nullptr);
  written = done;
  if (done == size) return true;
  code = ok ? 0 : GetLastError();
  return false;
}

std::uint32_t TCRsDrv::ReadArrived(std::uint8_t* bytes, std::uint32_t request) {
  DWORD received = 0;
  (void)ReadFile(PortHandle(Handle_), bytes, request, &received, nullptr);
  return received;
}

std::int32_t TCRsDrv::InputCount() {
  ClearError();
  if (Handle_ == InvalidNativeHandle) {
    Fail("Invalid Handle Error", 0);
    return -1;
  }
  // The line-error flags that come back (and are cleared) are not kept.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(PortHandle(Handle_), &errors, &status)) {
    Fail("ClearCommError", GetLastError());
    return -1;
  }
  return static_cast<std::int32_t>(
      std::min<DWORD>(status.cbInQue, std::numeric_limits<std::int32_t>::max()));
}

bool TCRsDrv::WaitInput(std::uint32_t milliseconds) {
  if (Handle_ == InvalidNativeHandle) return true;  // the next call reports it
  // A non-overlapped handle has no waiting with a time limit: look every
  // millisecond or so.
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(PortHandle(Handle_), &errors, &status)) return true;
    if (status.cbInQue > 0) return true;
    if (GetTickCount64() - start >= milliseconds) return false;
    Sleep(1);
  }
}

}  // namespace morvel
