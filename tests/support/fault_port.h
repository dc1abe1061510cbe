// A serial port with a scripted radio behind it, for the faults a
// pseudo-terminal cannot show: an open that fails with a chosen error, a write
// that goes out short, fails or stalls, a read that fails, a line that hangs
// up, a radio that answers with extra or early bytes, and output that never
// drains. The radio answers AckByte to the start byte and to every block
// unless told otherwise.
//
// Writes are numbered by what they carry: -1 is the start byte (the first
// write of a session), 0 the first block, and so on. Every port the factory
// hands out is a session of the same FaultRadio, which keeps what each session
// saw after the link has released the port.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serial/dc_RsDrv.h"
#include "serial/port.h"
#include "support/manual_clock.h"

namespace morvel::testing_support {

struct FaultScript {
  // Open fails with these texts (LastError, SystemError, SystemErrorCode),
  // for every name or only for the names listed in missing.
  bool FailOpen = false;
  std::vector<std::string> Missing;
  std::string OpenError = "Port Open Error";
  std::string OpenSystemError;
  std::int64_t OpenSystemCode = 0;

  // The write of this block takes only half its bytes and fails.
  std::optional<int> ShortWriteAt;
  // The write of this block takes nothing and fails at once.
  std::optional<int> FailWriteAt;
  // The write of this block takes nothing: like the real driver, each pass
  // waits WriteSliceMs for room on the radio's clock and calls the write wait,
  // until the wait says stop or no byte was taken for stallLimit. With
  // stallTakesAfter set, the port takes the bytes after that many passes.
  std::optional<int> StallWriteAt;
  std::chrono::milliseconds StallLimit{WriteStallLimitMs};
  std::optional<int> StallTakesAfter;
  // Reading while the reply to this block is awaited fails.
  std::optional<int> FailReadAt;
  // Once this block is written, the line is gone: reads and writes fail and
  // InputCount gives -1.
  std::optional<int> HangUpAfter;

  // What the radio answers to a write (default: one AckByte each); an empty
  // answer is silence.
  std::map<int, std::vector<std::uint8_t>> Answers;
  // Silent from this block on (unless answers names the block).
  std::optional<int> SilentFrom;
  // Bytes already waiting when the port opens.
  std::vector<std::uint8_t> EarlyBytes;
  // What Drain reports.
  bool Drains = true;
};

// What one session (one opened port) saw.
struct FaultSession {
  std::string Name;
  std::uint32_t BaudRate = 0;
  std::uint8_t ByteSize = 0;
  std::int32_t Parity = -1;
  std::int32_t StopBits = -1;
  bool Opened = false;
  bool Closed = false;
  // The bytes taken by each write, in order (the start byte first).
  std::vector<std::vector<std::uint8_t>> Writes;
  int WriteWaitCalls = 0;
  int DrainCalls = 0;
  bool WriteWaitSet = false;
};

class FaultRadio {
 public:
  explicit FaultRadio(FaultScript script = {}) : script_(std::move(script)) {}
  FaultRadio(const FaultRadio&) = delete;
  FaultRadio& operator=(const FaultRadio&) = delete;

  FaultScript& Script() { return script_; }
  // The clock a stalled write's passes move on.
  ManualClock& Clock() { return clock_; }
  // Hands out ports of this radio; the radio must outlive them.
  PortFactory Factory();

  // Every port handed out, opened or not.
  const std::vector<FaultSession>& Sessions() const { return sessions_; }
  // The latest session (there must be one).
  const FaultSession& Last() const { return sessions_.back(); }
  // The blocks written in the latest session (the writes after the start byte).
  std::vector<std::vector<std::uint8_t>> Blocks() const;
  // Bytes still waiting to be read in the latest session.
  std::size_t PendingInput() const { return input_.size(); }
  // The radio sends these bytes now, whatever it was asked.
  void Send(const std::vector<std::uint8_t>& bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
  }

 private:
  friend class FaultPort;
  FaultScript script_;
  ManualClock clock_;
  std::vector<FaultSession> sessions_;
  std::deque<std::uint8_t> input_;
};

}  // namespace morvel::testing_support
