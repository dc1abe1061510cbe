// TCRsDrv: a small synchronous driver for one serial port. It opens a port by
// its COM name with four line settings, writes byte arrays in chunks, reads what
// has already arrived without waiting, tells how many bytes wait, and closes the
// port with what was written sent out first and then RTS and DTR dropped.
// Results are codes (0 success, 1 failure; InputCount a count or -1) and
// LastError keeps the text of the latest failure.
//
// Two backends implement it behind this header: dc_RsDrv_posix.cpp (termios)
// and dc_RsDrv_win32.cpp (the Win32 communications API).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "serial/port.h"
#include "serial/port_events.h"

namespace morvel {

// An operating-system handle: a file descriptor on POSIX, a HANDLE on Windows.
// -1 is the invalid value of both.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle InvalidNativeHandle = -1;

// A write that waits for the port to take bytes waits in slices of at most
// WriteSliceMs, calling the write wait after each, and gives up when the port
// took no byte for ReplyTimeoutMs (port.h).
inline constexpr std::uint32_t WriteSliceMs = 10;
// What Close allows for the output to leave beyond the time the queued bytes
// need at the baud rate (adapters pass bytes on in bursts).
inline constexpr std::uint32_t CloseDrainMarginMs = 250;
// The reason given with "WriteFile Error [n]" when the port stalled ("the
// port took no bytes for 3 s").
std::string WriteStalledReason();
// The reason given when the write wait ended the write.
inline constexpr std::string_view WriteCancelledReason = "the write was cancelled";

// Puts every port that a driver holds open back as its Open found it: the
// line settings, the adapter's low-latency mode and the exclusive mark
// (POSIX). Only calls that are safe in a signal handler, on records kept
// ready by Open, so a handler of a signal that ends the program calls it
// first; the drivers themselves stay open. Windows keeps nothing of a port
// beyond its handle, which the system closes with the process: nothing to do.
void RestoreOpenPortsNow();

class TCRsDrv final : public SerialPort {
 public:
  TCRsDrv() = default;
  // A driver that is still open when it is destroyed releases its handle (the
  // callers always Close first; this only keeps a handle from leaking).
  ~TCRsDrv() override;
  TCRsDrv(const TCRsDrv&) = delete;
  TCRsDrv& operator=(const TCRsDrv&) = delete;

  // The setters only store their value; it takes effect at the next Open.
  void SetBaudRate(std::uint32_t value) override { baudRate_ = value; }
  void SetByteSize(std::uint8_t value) override { byteSize_ = value; }
  void SetParity(std::int32_t value) override { parity_ = value; }
  void SetStopBits(std::int32_t value) override { stopBits_ = value; }

  // Opens the port named like "COM3"; other names fail as "Port Open Error".
  // On POSIX the name goes through ResolvePortDevice (port_map_posix.h), so a device
  // path such as /dev/ttyUSB0 works too. 0: opened; 1: failed, LastError says where.
  std::int32_t Open(std::string_view name) override;
  // Lets what was written leave the port (at most the time the queued bytes
  // need at the baud rate, plus CloseDrainMarginMs), drops RTS, then DTR,
  // purges both queues only when the output did not drain, puts back the line
  // settings and the low-latency mode that the device had before Open (POSIX)
  // and closes. Ignores every failure.
  void Close() override;
  // Sends the first count bytes of data in chunks of at most OutQueueSize.
  // While the port takes no bytes, the write wait is called after every slice
  // of at most WriteSliceMs; the write fails ("WriteFile Error [n]", n the
  // bytes of that chunk that went out) when the wait returns false or when no
  // byte was taken for ReplyTimeoutMs. SystemError then says which.
  std::int32_t Write(std::span<const std::uint8_t> data, std::uint32_t count) override;
  // Reads at most min(maxCount, OutQueueSize) bytes of what has arrived, never
  // waiting; never more than buffer holds. A maxCount of 0 reads nothing (0, count 0).
  std::int32_t Read(std::uint32_t maxCount, std::span<std::uint8_t> buffer,
                    std::uint32_t& count) override;
  // Bytes waiting to be read, or -1 on failure.
  std::int32_t InputCount() override;
  // Returns as soon as input is waiting, or after the given time. True when
  // input is waiting (or the port reports a condition that the next Read or
  // InputCount will show); false when the time ran out.
  // On Windows the wait reads on the port itself (up to 10 ms a pass, so it
  // may end that much after the time given); a byte that comes while it waits
  // is kept and handed out first by the next Read, and counted by InputCount.
  bool WaitInput(std::uint32_t milliseconds) override;
  // Waits until the output queue is empty, at most the given time; false when
  // bytes are still queued or the queue cannot be asked.
  bool Drain(std::uint32_t milliseconds) override;
  void SetWriteWait(WriteWait wait) override { writeWait_ = std::move(wait); }
  // The device opened: the resolved device path on POSIX, "\\.\COMn" on
  // Windows; empty while closed.
  std::string DeviceName() const override { return deviceName_; }
  // Tells the observer about every step on the port's lines, queues and
  // handle (port_events.h); an empty function: nobody is told.
  void SetEventObserver(PortEventObserver observer) { observer_ = std::move(observer); }
  // The clock of every time the driver measures: the stall limit of a write,
  // the drain and input waits (SteadyClock unless told otherwise); it must
  // outlive the driver.
  void SetClock(const MonotonicClock& clock) { clock_ = &clock; }

  NativeHandle Handle() const { return handle_; }
  const std::string& PortName() const override { return portName_; }
  const std::string& LastError() const override { return lastError_; }
  // The operating system's own words for the latest failure ("Permission
  // denied", "Device or resource busy", ...), or why a port name named no
  // usable device; empty when there is nothing to add to LastError. A
  // refused open (POSIX) names the device and who may open it.
  const std::string& SystemError() const override { return systemError_; }
  // The operating system's code of that failure (errno on POSIX, GetLastError
  // on Windows); 0 when there is none.
  std::int64_t SystemErrorCode() const override { return systemErrorCode_; }
  std::uint32_t BaudRate() const { return baudRate_; }
  std::uint8_t ByteSize() const { return byteSize_; }
  std::int32_t Parity() const { return parity_; }
  std::int32_t StopBits() const { return stopBits_; }
  std::uint32_t InQueueSize() const { return inQueueSize_; }
  std::uint32_t OutQueueSize() const { return outQueueSize_; }

 private:
  NativeHandle handle_ = InvalidNativeHandle;
  std::string portName_;
  std::string lastError_;
  std::uint32_t baudRate_ = 38400;
  std::uint8_t byteSize_ = 8;
  std::int32_t parity_ = ParityNone;
  std::int32_t stopBits_ = StopBitsTwo;
  std::uint32_t inQueueSize_ = 2048;
  std::uint32_t outQueueSize_ = 2048;
  std::string systemError_;
  std::string deviceName_;
  WriteWait writeWait_;
  PortEventObserver observer_;
  const MonotonicClock* clock_ = &SteadyClock();
  std::int64_t systemErrorCode_ = 0;
  // The line settings the device had when it was opened (a termios record on
  // POSIX), put back at Close; empty when there are none to put back.
  std::vector<std::uint8_t> savedLineSettings_;
  // Open turned on the adapter's low-latency mode (POSIX), which Close turns
  // off again with the line settings.
  bool lowLatencyTurnedOn_ = false;
  // A byte that WaitInput took from the port while waiting (Windows), handed
  // out first by the next Read.
  std::optional<std::uint8_t> heldByte_;

  void Notify(PortEvent event, std::size_t bytes = 0) {
    if (observer_) observer_(event, bytes);
  }
  // Milliseconds that count bytes need on the line with the current settings.
  std::uint64_t LineTimeMs(std::uint64_t count) const;

  // Clears LastError and the system's words before an operation.
  void ClearError() {
    lastError_.clear();
    systemError_.clear();
    systemErrorCode_ = 0;
  }
  // Each backend defines these in its own file; Close, Write and Read
  // (dc_RsDrv.cpp) are built on them.
  // Records a failure: LastError := text, with the system's words for code
  // (0: none). The one place where a system error code becomes text.
  void Fail(std::string_view text, std::int64_t code);
  // Closes the handle without touching the modem lines; Handle becomes none.
  void Release();
  // Puts back the line settings saved at Open, if any, and the low-latency
  // mode as Open found it (POSIX).
  void RestoreLineSettings();
  // Bytes written and not yet sent; nullopt when the system cannot tell.
  std::optional<std::uint32_t> OutputQueued();
  // Lowers RTS (rts true) or DTR; a port without modem lines is no failure.
  void LowerModemLine(bool rts);
  // Discards both queues.
  void PurgeQueues();
  // One pass of a write: hands the system what it takes of size bytes,
  // waiting at most WriteSliceMs for room; taken says how many (0 when the
  // port took nothing in that time). False on a failure, code the system's error.
  bool WritePass(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& taken,
                 std::int64_t& code);
  // Reads at most request bytes of what has arrived, without waiting.
  std::uint32_t ReadArrived(std::uint8_t* bytes, std::uint32_t request);
};

}  // namespace morvel
