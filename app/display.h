// Whether a display server takes a connection, asked before the window
// toolkit starts (which ends the process when the display it picked does not
// answer).
#pragma once

#include <string>

namespace morvel {

enum class DisplayServer {
  X11,      // by its display name, as DISPLAY holds it (":0", "host:0.0")
  Wayland,  // by the full path of its socket
};

// True when the server accepts a connection now (which is closed again at
// once). On Windows there is always a desktop: true.
bool DisplayAnswers(DisplayServer server, const std::string& name);

}  // namespace morvel
