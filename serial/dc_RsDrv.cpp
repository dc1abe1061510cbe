// The parts of TCRsDrv that are the same on every platform: the order of the
// steps of Close, the draining of the output, the chunking and stall limit of
// Write, the request of Read, the destructor and the failure record. The system calls behind them
// are in dc_RsDrv_posix.cpp and dc_RsDrv_win32.cpp.

#include "serial/dc_RsDrv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/system_error_text.h"
#include "base/text.h"

namespace morvel {

namespace {

std::string WriteErrorText(std::uint32_t written) {
  char text[48];
  std::snprintf(text, sizeof text, "WriteFile Error [%d]", static_cast<int>(written));
  return text;
}

}  // namespace

std::string WriteStalledReason() {
  return "the port took no bytes for " + DurationText(std::chrono::milliseconds(ReplyTimeoutMs));
}

// A driver still open when it goes releases its handle; the callers close
// first, so this only keeps a handle from leaking.
TCRsDrv::~TCRsDrv() {
  if (handle_ != InvalidNativeHandle) Release();
}

void TCRsDrv::Fail(std::string_view text, std::int64_t code) {
  lastError_ = text;
  systemErrorCode_ = code;
  systemError_.clear();
  if (code == 0) return;
  systemError_ = SystemErrorText(code);
}

PortFactory SystemPortFactory() {
  return [] { return std::make_unique<TCRsDrv>(); };
}

std::uint64_t TCRsDrv::LineTimeMs(std::uint64_t count) const {
  // A start bit, the data bits, a parity bit when there is parity, and the
  // stop bits (two at most).
  const std::uint64_t bits = 1 + byteSize_ + ((parity_ & 0xFF) != ParityNone ? 1 : 0) +
                             ((stopBits_ & 0xFF) == StopBitsOne ? 1 : 2);
  const std::uint64_t rate = std::max<std::uint32_t>(baudRate_, 1);
  return (count * bits * 1000 + rate - 1) / rate;
}

bool TCRsDrv::Drain(std::uint32_t milliseconds) {
  if (handle_ == InvalidNativeHandle) return false;
  const MonotonicClock::TimePoint deadline =
      clock_->Now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const std::optional<std::uint32_t> queued = OutputQueued();
    if (!queued) return false;
    if (*queued == 0) return true;
    const MonotonicClock::TimePoint now = clock_->Now();
    if (now >= deadline) return false;
    // A byte takes about a quarter of a millisecond at 38400 baud: look again
    // after a millisecond, or when the time is up.
    std::this_thread::sleep_for(
        std::min<MonotonicClock::Duration>(std::chrono::milliseconds(1), deadline - now));
  }
}

void TCRsDrv::Close() {
  if (handle_ == InvalidNativeHandle) return;
  // The bytes written are still on their way (in the system's queue, in the
  // adapter): let them go out before the lines drop, for as long as they need
  // at the baud rate and a margin. Only what did not leave is discarded.
  const std::uint32_t queued = OutputQueued().value_or(0);
  const std::uint64_t budget = LineTimeMs(queued) + CloseDrainMarginMs;
  const bool drained = Drain(static_cast<std::uint32_t>(std::min<std::uint64_t>(budget, 60'000)));
  Notify(PortEvent::Drain, drained ? 0 : OutputQueued().value_or(queued));
  // RTS drops first, then DTR, and both before the handle closes.
  LowerModemLine(true);
  LowerModemLine(false);
  if (!drained) PurgeQueues();
  RestoreLineSettings();
  Release();
  Notify(PortEvent::Closed);
}

std::int32_t TCRsDrv::Write(std::span<const std::uint8_t> data, std::uint32_t count) {
  ClearError();
  if (handle_ == InvalidNativeHandle) {
    Fail("Invalid Handle Error", 0);
    return 1;
  }
  // Never read past the caller's bytes: a count beyond them sends nothing.
  if (count > data.size()) {
    Fail(WriteErrorText(0), 0);
    return 1;
  }
  std::uint32_t sent = 0;
  while (sent < count) {
    const std::uint32_t chunk = std::min(count - sent, outQueueSize_);
    Notify(PortEvent::WriteChunk, chunk);
    std::uint32_t written = 0;
    MonotonicClock::TimePoint lastTaken = clock_->Now();
    for (;;) {
      // Measured before the pass, so that a pass always follows the moment
      // the limit is seen to be over: a process that was stopped for longer
      // than the limit tries the port once more before it gives up.
      const bool overdue = clock_->Now() - lastTaken >= std::chrono::milliseconds(ReplyTimeoutMs);
      std::uint32_t taken = 0;
      std::int64_t code = 0;
      if (!WritePass(data.data() + sent + written, chunk - written, taken, code)) {
        Fail(WriteErrorText(written), code);
        return 1;
      }
      written += taken;
      if (written == chunk) break;
      const MonotonicClock::TimePoint now = clock_->Now();
      if (taken > 0) lastTaken = now;
      // The port is full: whoever waits for this write gets its turn.
      if (writeWait_ && !writeWait_()) {
        Fail(WriteErrorText(written), 0);
        systemError_ = WriteCancelledReason;
        return 1;
      }
      if (taken == 0 && overdue) {
        Fail(WriteErrorText(written), 0);
        systemError_ = WriteStalledReason();
        return 1;
      }
    }
    sent += chunk;
  }
  return 0;
}

std::int32_t TCRsDrv::Read(std::uint32_t maxCount, std::span<std::uint8_t> buffer,
                           std::uint32_t& count) {
  ClearError();
  count = 0;
  const std::int32_t waiting = InputCount();
  if (waiting < 0) return 1;
  if (waiting == 0) return 0;
  // The request is not cut down to the bytes waiting, only to what the buffer
  // holds. A maxCount of 0 asks for nothing: nothing is read, and the result
  // is 0 with a count of 0.
  const auto request = static_cast<std::uint32_t>(
      std::min({static_cast<std::size_t>(maxCount), static_cast<std::size_t>(outQueueSize_),
                buffer.size()}));
  if (request == 0) return 0;
  std::uint32_t first = 0;
  if (heldByte_) {
    // The byte that a wait took comes first.
    buffer[0] = *heldByte_;
    heldByte_.reset();
    first = 1;
    // Nothing else may have come: then there is nothing more to read.
    if (waiting == 1 || request == 1) {
      count = 1;
      return 0;
    }
  }
  count = first + ReadArrived(buffer.data() + first, request - first);
  return 0;
}

}  // namespace morvel
