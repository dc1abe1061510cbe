/*
 * A scripted serial port for link tests. FaultRadio::Factory starts a new session for each port it
 * makes. Each port then writes its settings, name, writes and call counts into that session and
 * reads the radio's script. Writes queue replies into the radio's shared input buffer, and Read
 * takes from the front of it. Write numbers its calls so that the first write (the start byte) is
 * -1 and the blocks count from 0; the script's fault indexes use these numbers.
 */
#include "support/fault_port.h"

#include <algorithm>
#include <utility>

namespace morvel::testing_support {

class FaultPort final : public SerialPort {
 public:
  // The session is held by index, not reference: sessions_ may grow and reallocate when the
  // factory runs, so Session() looks it up anew each time.
  FaultPort(FaultRadio& radio, std::size_t session) : radio_(radio), session_(session) {}

  void SetBaudRate(std::uint32_t value) override { Session().BaudRate = value; }
  void SetByteSize(std::uint8_t value) override { Session().ByteSize = value; }
  void SetParity(std::int32_t value) override { Session().Parity = value; }
  void SetStopBits(std::int32_t value) override { Session().StopBits = value; }

  // Failure comes from FailOpen or a name on the Missing list and carries the scripted error texts
  // and code; success replaces the shared input with the script's EarlyBytes.
  std::int32_t Open(std::string_view name) override {
    FaultSession& s = Session();
    s.Name = std::string(name);
    name_ = s.Name;
    const auto& missing = Script().Missing;
    if (Script().FailOpen || std::find(missing.begin(), missing.end(), s.Name) != missing.end()) {
      Fail(Script().OpenError, Script().OpenSystemError, Script().OpenSystemCode);
      return 1;
    }
    s.Opened = true;
    open_ = true;
    radio_.input_.assign(Script().EarlyBytes.begin(), Script().EarlyBytes.end());
    return 0;
  }

  // Closing twice, or closing a port that never opened, marks nothing.
  void Close() override {
    if (!open_) return;
    open_ = false;
    Session().Closed = true;
  }

  std::int32_t Write(std::span<const std::uint8_t> data, std::uint32_t count) override {
    ClearError();
    // Taken before this write is recorded: with no earlier writes it is -1 (start byte), after one
    // write it is 0 (first block).
    const int index = static_cast<int>(Session().Writes.size()) - 1;  // -1: the start byte
    if (!open_ || HungUp() || count > data.size()) return Fail("WriteFile Error [0]");
    const auto bytes = data.first(count);
    if (Script().FailWriteAt == index) return Fail("WriteFile Error [0]");
    // Records only the first half and reports it in the error; e.g. 1024 bytes keeps 512 and gives
    // "WriteFile Error [512]".
    if (Script().ShortWriteAt == index) {
      const std::size_t half = bytes.size() / 2;
      Session().Writes.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(half));
      return Fail("WriteFile Error [" + std::to_string(half) + "]");
    }
    // Each pass moves the radio's clock on by WriteSliceMs and calls the wait hook; the write
    // fails when the hook returns false or StallLimit has passed, and goes through only after
    // StallTakesAfter passes when that is set.
    if (Script().StallWriteAt == index) {
      const MonotonicClock::TimePoint lastTaken = radio_.clock_.Now();
      for (int pass = 1;; ++pass) {
        if (Script().StallTakesAfter && pass > *Script().StallTakesAfter) break;
        radio_.clock_.Advance(std::chrono::milliseconds(WriteSliceMs));
        if (wait_) {
          ++Session().WriteWaitCalls;
          if (!wait_()) return Fail("WriteFile Error [0]");
        }
        if (radio_.clock_.Now() - lastTaken >= Script().StallLimit) {
          return Fail("WriteFile Error [0]");
        }
      }
    }
    // An accepted write is recorded whole, then its answer is queued for the next Read.
    Session().Writes.emplace_back(bytes.begin(), bytes.end());
    Answer(index);
    return 0;
  }

  std::int32_t Read(std::uint32_t maxCount, std::span<std::uint8_t> buffer,
                    std::uint32_t& count) override {
    ClearError();
    count = 0;
    // Writes size minus 2: after the start byte (size 1) it is -1, after block 0 (size 2) it is 0,
    // so FailReadAt names the block whose reply fails.
    const int awaited = static_cast<int>(Session().Writes.size()) - 2;
    if (!open_ || HungUp()) return Fail("ReadFile Error");
    if (Script().FailReadAt && *Script().FailReadAt == awaited) return Fail("ReadFile Error");
    auto& input = radio_.input_;
    const std::size_t n =
        std::min({static_cast<std::size_t>(maxCount), buffer.size(), input.size()});
    std::copy_n(input.begin(), n, buffer.begin());
    input.erase(input.begin(), input.begin() + static_cast<long>(n));
    count = static_cast<std::uint32_t>(n);
    return 0;
  }

  std::int32_t InputCount() override {
    if (!open_ || HungUp()) return -1;
    return static_cast<std::int32_t>(radio_.input_.size());
  }

  // Never sleeps: a wait for a silent radio runs on the test's clock.
  bool WaitInput(std::uint32_t) override { return open_ && (HungUp() || !radio_.input_.empty()); }

  // Every call is counted, but success needs an open port and the script's Drains.
  bool Drain(std::uint32_t) override {
    ++Session().DrainCalls;
    return open_ && Script().Drains;
  }

  void SetWriteWait(WriteWait wait) override {
    // Records only whether a non-empty hook was set; Write calls it only during a stall.
    Session().WriteWaitSet = static_cast<bool>(wait);
    wait_ = std::move(wait);
  }

  const std::string& PortName() const override { return name_; }
  const std::string& LastError() const override { return lastError_; }
  const std::string& SystemError() const override { return systemError_; }
  std::int64_t SystemErrorCode() const override { return systemCode_; }
  std::string DeviceName() const override { return open_ ? "/dev/fault0" : std::string(); }

 private:
  FaultSession& Session() { return radio_.sessions_[session_]; }
  const FaultScript& Script() const { return radio_.script_; }

  // Once the block named by hangUpAfter went out, the line is gone.
  bool HungUp() {
    // Example: HangUpAfter 2 holds once Writes has 4 entries (start byte and blocks 0, 1, 2), so
    // the read of block 2's reply already fails.
    return Script().HangUpAfter &&
           static_cast<int>(Session().Writes.size()) - 2 >= *Script().HangUpAfter;
  }

  // The default answer is one 0x06 byte; an Answers entry for the index takes precedence, and
  // otherwise SilentFrom leaves nothing from that index on.
  void Answer(int index) {
    const FaultScript& s = Script();
    std::vector<std::uint8_t> answer{0x06};
    if (auto it = s.Answers.find(index); it != s.Answers.end()) {
      answer = it->second;
    } else if (s.SilentFrom && index >= *s.SilentFrom) {
      answer.clear();
    }
    radio_.input_.insert(radio_.input_.end(), answer.begin(), answer.end());
  }

  void ClearError() {
    lastError_.clear();
    systemError_.clear();
    systemCode_ = 0;
  }
  // Always returns 1, so callers can return its result as the failure code.
  std::int32_t Fail(std::string error, std::string system = {}, std::int64_t code = 0) {
    lastError_ = std::move(error);
    systemError_ = std::move(system);
    systemCode_ = code;
    return 1;
  }

  FaultRadio& radio_;
  std::size_t session_;
  std::string name_;
  bool open_ = false;
  WriteWait wait_;
  std::string lastError_;
  std::string systemError_;
  std::int64_t systemCode_ = 0;
};

PortFactory FaultRadio::Factory() {
  // The lambda captures this, so the radio must outlive the factory and its ports; each port made
  // clears the shared input left by an earlier session.
  return [this]() -> std::unique_ptr<SerialPort> {
    sessions_.emplace_back();
    input_.clear();
    return std::make_unique<FaultPort>(*this, sessions_.size() - 1);
  };
}

// Reads the last session only and skips its first write, the start byte.
std::vector<std::vector<std::uint8_t>> FaultRadio::Blocks() const {
  const auto& writes = sessions_.back().Writes;
  if (writes.empty()) return {};
  return {writes.begin() + 1, writes.end()};
}

}  // namespace morvel::testing_support
