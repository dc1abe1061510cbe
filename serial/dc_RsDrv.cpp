// The parts of TCRsDrv that are the same on every platform: the order of the
// steps of Close, the chunking of Write and the request of Read. The system
// calls behind them are in dc_RsDrv_posix.cpp and dc_RsDrv_win32.cpp.

#include "serial/dc_RsDrv.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "serial/modem_lines.h"

namespace morvel {

namespace {

std::string WriteErrorText(std::uint32_t written) {
  char text[48];
  std::snprintf(text, sizeof text, "WriteFile Error [%d]", static_cast<int>(written));
  return text;
}

}  // namespace

PortFactory SystemPortFactory() {
  return [] { return std::make_unique<TCRsDrv>(); };
}

// Until the backends can tell how much output is still queued, a write is
// taken as gone once the system accepted it.
bool TCRsDrv::Drain(std::uint32_t) {
  return Handle_ != InvalidNativeHandle;
}

void TCRsDrv::Close() {
  if (Handle_ == InvalidNativeHandle) return;
  // RTS drops first, then DTR, and both before the handle closes.
  LowerModemLine(true);
  LowerModemLine(false);
  PurgeQueues();
  Release();
  NotifyPortEvent(PortEvent::Closed);
}

std::int32_t TCRsDrv::Write(std::span<const std::uint8_t> data, std::uint32_t count) {
  ClearError();
  if (Handle_ == InvalidNativeHandle) {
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
    const std::uint32_t chunk = std::min(count - sent, OutQueueSize_);
    NotifyPortEvent(PortEvent::WriteChunk, chunk);
    std::uint32_t written = 0;
    std::int64_t code = 0;
    if (!WriteChunk(data.data() + sent, chunk, written, code)) {
      Fail(WriteErrorText(written), code);
      return 1;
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
      std::min({static_cast<std::size_t>(maxCount), static_cast<std::size_t>(OutQueueSize_),
                buffer.size()}));
  if (request == 0) return 0;
  count = ReadArrived(buffer.data(), request);
  return 0;
}

}  // namespace morvel
