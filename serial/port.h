// The serial port as the radio link sees it. The real driver (TCRsDrv)
// implements it; tests hand the link ports that fail on purpose. The link gets
// its ports from a PortFactory, the way a storage engine gets its files from an
// environment, so nothing above this line knows which kind it talks to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace morvel {

// Line-setting codes of SetParity and SetStopBits. Only the low byte of a code
// counts; each driver backend maps the codes onto its system's settings and
// refuses the ones it cannot set.
inline constexpr std::int32_t ParityNone = 0;
inline constexpr std::int32_t ParityOdd = 1;
inline constexpr std::int32_t ParityEven = 2;
inline constexpr std::int32_t ParityMark = 3;
inline constexpr std::int32_t ParitySpace = 4;
inline constexpr std::int32_t StopBitsOne = 0;
// One and a half stop bits go only with 5 data bits.
inline constexpr std::int32_t StopBitsOneAndHalf = 1;
// Two stop bits do not go with 5 data bits.
inline constexpr std::int32_t StopBitsTwo = 2;

// How long the link waits on a silent port before it gives up: for the
// radio's answer to a byte or block (TimerCom), and for a port that takes no
// bytes of a write. Texts give it with DurationText (base/text.h).
inline constexpr int ReplyTimeoutMs = 3000;

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Line settings, stored until the next Open. Parity and stop bits take the
  // codes above (ParityNone, StopBitsOne, ...).
  virtual void SetBaudRate(std::uint32_t value) = 0;
  virtual void SetByteSize(std::uint8_t value) = 0;
  virtual void SetParity(std::int32_t value) = 0;
  virtual void SetStopBits(std::int32_t value) = 0;

  // 0: opened; 1: failed, LastError says where.
  virtual std::int32_t Open(std::string_view name) = 0;
  // Lets what was written leave the port (bounded in time), drops RTS, then
  // DTR, discards what is left and closes. Ignores every failure.
  virtual void Close() = 0;
  // Sends the first count bytes of data: 0 all went out to the port, 1 not.
  // While the port takes no bytes the write calls the write wait (if set) on
  // every pass; it fails when the wait says stop or when no byte was taken
  // for the stall limit.
  virtual std::int32_t Write(std::span<const std::uint8_t> data, std::uint32_t count) = 0;
  // Reads at most min(maxCount, the output queue size) of what has arrived,
  // never waiting.
  virtual std::int32_t Read(std::uint32_t maxCount, std::span<std::uint8_t> buffer,
                            std::uint32_t& count) = 0;
  // Bytes waiting to be read, or -1 on failure.
  virtual std::int32_t InputCount() = 0;
  // Returns as soon as input is waiting (true), or false after the time.
  virtual bool WaitInput(std::uint32_t milliseconds) = 0;
  // Waits until every byte written has left the port, at most the given time:
  // true when the output is empty.
  virtual bool Drain(std::uint32_t milliseconds) = 0;

  // Called on every pass of a write that waits for the port to take bytes.
  // Returning false ends the write as failed (Cancel).
  using WriteWait = std::function<bool()>;
  virtual void SetWriteWait(WriteWait wait) = 0;

  virtual const std::string& PortName() const = 0;
  virtual const std::string& LastError() const = 0;
  // The system's words for the latest failure; empty when there are none.
  virtual const std::string& SystemError() const = 0;
  virtual std::int64_t SystemErrorCode() const = 0;
  // The device behind the open port ("/dev/ttyUSB0", "\\.\COM3"); empty when closed.
  virtual std::string DeviceName() const = 0;
};

// Hands out a new, closed port; the link opens it by name.
using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

// The real driver's factory.
PortFactory SystemPortFactory();

}  // namespace morvel
