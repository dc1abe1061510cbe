// TCRsDrv on Windows: the communications API on a port opened for exclusive,
// non-overlapped use.
//
// The time-outs make every call return soon: a read returns at once with what
// has arrived, and when nothing has, waits up to 10 ms for the first byte (so
// that WaitInput can wait on the port itself instead of polling with Sleep,
// whose 15.6 ms steps would cost that much a block); a write returns after at
// most 10 ms with what the port took, so that Write can call the write wait and
// notice a port that takes nothing.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "base/wide_text_win32.h"
#include "serial/dc_RsDrv.h"
#include "serial/port_name.h"

namespace morvel {

namespace {

HANDLE PortHandle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR (0x0F).
constexpr DWORD PurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// The port's parity and stop-bit codes are the DCB's own values, so Open hands
// them to the DCB as they are (their low byte) and SetCommState refuses the
// ones the port cannot take.
static_assert(ParityNone == NOPARITY && ParityOdd == ODDPARITY && ParityEven == EVENPARITY &&
              ParityMark == MARKPARITY && ParitySpace == SPACEPARITY);
static_assert(StopBitsOne == ONESTOPBIT && StopBitsOneAndHalf == ONE5STOPBITS &&
              StopBitsTwo == TWOSTOPBITS);

// What a read waits at most for the first byte when none has arrived.
constexpr DWORD ReadWaitMs = 10;

// A write that ran into its time-out: some systems report it as a failure.
bool IsTimeout(DWORD error) {
  return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT || error == ERROR_COUNTER_TIMEOUT;
}

}  // namespace

void TCRsDrv::Release() {
  const HANDLE port = PortHandle(handle_);
  handle_ = InvalidNativeHandle;
  deviceName_.clear();
  heldByte_.reset();
  (void)CloseHandle(port);
}

// A port keeps no line settings of a terminal: there is nothing to put back.
void TCRsDrv::RestoreLineSettings() {}

void RestoreOpenPortsNow() {}

std::optional<std::uint32_t> TCRsDrv::OutputQueued() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(PortHandle(handle_), &errors, &status)) return std::nullopt;
  return static_cast<std::uint32_t>(status.cbOutQue);
}

std::int32_t TCRsDrv::Open(std::string_view name) {
  ClearError();
  portName_ = name;
  // Only port names reach the system: "\\.\" before anything else could name
  // a disk or another device.
  if (!ParseComName(name)) {
    Fail("Port Open Error", ERROR_INVALID_NAME);
    return 1;
  }
  const std::string path = WindowsDevicePath(portName_);
  const HANDLE port = CreateFileW(FromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    Fail("Port Open Error", GetLastError());
    return 1;
  }
  handle_ = reinterpret_cast<NativeHandle>(port);
  deviceName_ = path;

  const auto failOpen = [this](std::string_view text) {
    Fail(text, GetLastError());
    Release();
    return 1;
  };

  if (!SetupComm(port, inQueueSize_, outQueueSize_)) return failOpen("SetupComm Error");
  PurgeQueues();

  // Reads return at once with what has arrived, and wait up to ReadWaitMs
  // for a first byte only when nothing has (Read asks only when something
  // has); writes return after at most WriteSliceMs with what went out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = ReadWaitMs;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = WriteSliceMs;
  if (!SetCommTimeouts(port, &timeouts)) return failOpen("SetCommTimeouts Error");

  // The XON/XOFF limits and characters and the error, end-of-file and event
  // characters keep what the port has. A port that cannot tell its state is
  // no serial port to use: setting a made-up state on it would be worse.
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(port, &state)) return failOpen("Port Open Error");
  state.BaudRate = baudRate_;
  state.ByteSize = byteSize_;
  state.Parity = static_cast<BYTE>(parity_ & 0xFF);
  state.StopBits = static_cast<BYTE>(stopBits_ & 0xFF);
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
  Notify(PortEvent::DtrOn);
  Notify(PortEvent::RtsOn);
  return 0;
}

void TCRsDrv::LowerModemLine(bool rts) {
  (void)EscapeCommFunction(PortHandle(handle_), rts ? CLRRTS : CLRDTR);
  Notify(rts ? PortEvent::RtsOff : PortEvent::DtrOff);
}

void TCRsDrv::PurgeQueues() {
  (void)PurgeComm(PortHandle(handle_), PurgeAll);
  heldByte_.reset();
  Notify(PortEvent::Purge);
}

bool TCRsDrv::WritePass(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& taken,
                        std::int64_t& code) {
  // The write time-out ends the call after WriteSliceMs with what went out.
  DWORD done = 0;
  const BOOL ok = WriteFile(PortHandle(handle_), bytes, size, &done, nullptr);
  taken = done;
  if (ok) return true;
  const DWORD error = GetLastError();
  if (IsTimeout(error)) return true;
  code = error;
  return false;
}

std::uint32_t TCRsDrv::ReadArrived(std::uint8_t* bytes, std::uint32_t request) {
  DWORD received = 0;
  (void)ReadFile(PortHandle(handle_), bytes, request, &received, nullptr);
  return received;
}

std::int32_t TCRsDrv::InputCount() {
  ClearError();
  if (handle_ == InvalidNativeHandle) {
    Fail("Invalid Handle Error", 0);
    return -1;
  }
  // The line-error flags that come back (and are cleared) are not kept.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(PortHandle(handle_), &errors, &status)) {
    Fail("ClearCommError", GetLastError());
    return -1;
  }
  // A byte that WaitInput took is waiting too.
  const DWORD waiting = status.cbInQue + (heldByte_ ? 1 : 0);
  return static_cast<std::int32_t>(
      std::min<DWORD>(waiting, std::numeric_limits<std::int32_t>::max()));
}

bool TCRsDrv::WaitInput(std::uint32_t milliseconds) {
  if (handle_ == InvalidNativeHandle) return true;  // the next call reports it
  if (heldByte_) return true;
  // A read of one byte returns as soon as it comes, or after ReadWaitMs with
  // nothing; between reads, ClearCommError tells whether the port is still
  // there (an empty read alone does not: it goes on returning nothing).
  // The deadline is kept on the driver's clock (GetTickCount64 moves in
  // 15.6 ms steps).
  const HANDLE port = PortHandle(handle_);
  const MonotonicClock::TimePoint deadline =
      clock_->Now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &errors, &status)) return true;
    if (status.cbInQue > 0) return true;
    if (clock_->Now() >= deadline) return false;
    std::uint8_t byte = 0;
    DWORD received = 0;
    if (!ReadFile(port, &byte, 1, &received, nullptr)) return true;
    if (received == 1) {
      heldByte_ = byte;
      return true;
    }
  }
}

}  // namespace morvel
