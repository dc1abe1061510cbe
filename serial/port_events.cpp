/*
 * Maps each port event to the short name that observers and tests print.
 */
#include "serial/port_events.h"

namespace morvel {

std::string_view PortEventName(PortEvent event) {
  switch (event) {
    case PortEvent::DtrOn:
      return "DTR on";
    case PortEvent::RtsOn:
      return "RTS on";
    case PortEvent::Drain:
      return "drain";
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
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

}  // namespace morvel
