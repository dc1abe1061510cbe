/*
 * Keeps one process-wide observer that the driver's steps are reported to, and names each event
 * for printing. The observer is swapped and read atomically, so a test may set or clear it while
 * the driver runs.
 */
#include "serial/modem_lines.h"

#include <atomic>

namespace morvel {

namespace {
std::atomic<PortEventObserver> CurrentObserver{nullptr};
}  // namespace

PortEventObserver SetPortEventObserver(PortEventObserver observer) {
  return CurrentObserver.exchange(observer);
}

void NotifyPortEvent(PortEvent event, std::size_t bytes) {
  // The observer is loaded once, so the one tested for null is the one called, even if another
  // thread swaps it in between.
  if (PortEventObserver observer = CurrentObserver.load()) observer(event, bytes);
}

std::string_view PortEventName(PortEvent event) {
  switch (event) {
    case PortEvent::DtrOn:
      return "DTR on";
    case PortEvent::RtsOn:
      return "RTS on";
    case PortEvent::RtsOff:
      return "RTS off";
    case PortEvent::DtrOff:
      return "DTR off";
    case PortEvent::Purge:
      return "purge";
    case PortEvent::WriteChunk:
      return "write";
    case PortEvent::Closed:
      return "close";
  }
  return "?";
}

}  // namespace morvel
