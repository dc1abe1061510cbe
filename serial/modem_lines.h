// An observer of what the serial driver does to a port's modem lines, queues
// and handle. A pseudo-terminal has no modem lines (the calls that raise and
// lower them fail there), so tests watch the order of the driver's steps through
// this observer instead. Nothing is observed unless an observer is set; the
// program itself never sets one.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvel {

enum class PortEvent {
  DtrOn,       // DTR raised (end of a successful Open)
  RtsOn,       // RTS raised (end of a successful Open)
  RtsOff,      // RTS lowered (Close)
  DtrOff,      // DTR lowered (Close)
  Purge,       // both queues purged (Open and Close)
  WriteChunk,  // one chunk handed to the system; bytes = the chunk's length
  Closed,      // the handle closed (Close)
};

// Called on the driver's thread after each step is attempted, whether or not
// the system accepted it; bytes is 0 except for WriteChunk.
using PortEventObserver = void (*)(PortEvent event, std::size_t bytes);

// Sets the observer (nullptr: none) and returns the previous one.
PortEventObserver SetPortEventObserver(PortEventObserver observer);
// Tells the observer, if any, about one step.
void NotifyPortEvent(PortEvent event, std::size_t bytes = 0);
// "DTR on", "RTS on", "RTS off", "DTR off", "purge", "write", "close".
std::string_view PortEventName(PortEvent event);

}  // namespace morvel
