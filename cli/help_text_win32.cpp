/*
 * The Windows words of the help texts, where a port is named only by its COM number, and the
 * Windows answer to whether a --port value names a device, which is always no.
 */
#include "cli/help_text.h"

namespace morvel::cli {

const PlatformHelp& ThisPlatformHelp() {
  // The fields have the same roles as in the POSIX table. The device-path lines are left out of
  // the option lists, and PortsDevice is empty, so nothing follows a port label's tag.
  static constexpr PlatformHelp Help{
      .WriteSynopsis = "[--port N]",
      .PortOptions = "  --port N        write through COMN, N from 1 up (also --port COMN)\n",
      .PortValues = "a COM port number from 1 up (7 or COM7)",
      .OnAConsole = "in a console window",
      .Cancelling =
          "Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting\n"
          "down cancel: the port is closed the normal way and the command ends with\n"
          "status 3. A second Ctrl-C or Ctrl-Break while it is still closing ends it\n"
          "at once.\n",
      .PortsDevice = "",
      .DoctorPortOptions = "  --port N        look at COMN, N from 1 up (also --port COMN)\n",
      .DoctorChecks =
          "the port among the serial ports Windows lists; its device in the device\n"
          "tree, plugged in or not, and its problem code (a driver that failed to\n"
          "start, is disabled or is not installed); COM10 and above opened by\n"
          "their \\\\.\\COMn name.\n",
  };
  return Help;
}

// The driver opens COM names only ("\\.\" before anything else could name a
// disk or another device).
bool IsDevicePath(std::string_view) {
  // The value is not looked at: a leading '/' or "\\.\" never makes it a device path here, so only
  // the COM forms that PortValues gives are left.
  return false;
}

}  // namespace morvel::cli
