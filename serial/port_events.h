// What the serial driver does to a port's modem lines, queues and handle, as a
// driver instance tells its observer (TCRsDrv::SetEventObserver). A
// pseudo-terminal has no modem lines (the calls that raise and lower them fail
// there), so tests watch the order of the driver's steps this way instead.
// The program itself never sets an observer.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace morvel {

enum class PortEvent {
  DtrOn,       // DTR raised (end of a successful Open)
  RtsOn,       // RTS raised (end of a successful Open)
  Drain,       // Close waited for the output to leave; bytes = what was left (0: all out)
  RtsOff,      // RTS lowered (Close)
  DtrOff,      // DTR lowered (Close)
  Purge,       // both queues purged (Open; Close when the drain did not finish)
  WriteChunk,  // one chunk handed to the system; bytes = the chunk's length
  Closed,      // the handle closed (Close)
};

// Called on the driver's thread after each step is attempted, whether or not
// the system accepted it; bytes is 0 except for Drain and WriteChunk.
using PortEventObserver = std::function<void(PortEvent event, std::size_t bytes)>;

// "DTR on", "RTS on", "drain", "RTS off", "DTR off", "purge", "write", "close".
std::string_view PortEventName(PortEvent event);

}  // namespace morvel
