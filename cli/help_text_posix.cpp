/*
 * The POSIX words of the help texts, where a port can also be named by a device path, and the
 * POSIX rule for a --port value: one that begins with '/' names a device rather than a COM number.
 */
#include "cli/help_text.h"

namespace morvel::cli {

const PlatformHelp& ThisPlatformHelp() {
  // A function-local static constexpr object is built at compile time, so every call returns the
  // same object. Its string_views point at string literals, which live for the whole program, so
  // they never dangle. PortsDevice begins with ",\n" so that it reads on from the text before it.
  static constexpr PlatformHelp Help{
      .WriteSynopsis = "[--port N|DEVICE]",
      .PortOptions =
          "  --port N        write through COMN, N from 1 up (also --port COMN)\n"
          "  --port DEVICE   write through a device path such as /dev/ttyUSB0\n",
      .PortValues = "a COM port number from 1 up (7 or COM7) or a device path (/dev/ttyUSB0)",
      .OnAConsole = "on a terminal",
      .Cancelling =
          "Ctrl-C, SIGTERM and SIGHUP (the terminal closing) cancel: the port is\n"
          "closed the normal way and the command ends with status 3; more SIGTERM\n"
          "or SIGHUP belong to the same cancel. A second Ctrl-C while it is still\n"
          "closing ends it at once, with the port's settings put back first.\n",
      .PortsDevice = ",\nand where the system names one, the device behind the port (/dev/ttyACM0)",
      .DoctorPortOptions =
          "  --port N        look at COMN, N from 1 up (also --port COMN)\n"
          "  --port DEVICE   look at a device path such as /dev/ttyUSB0\n",
      .DoctorChecks =
          "the device node and who may open it (owner, group, mode, ACL, your\n"
          "groups, and a group joined since this login began); a program that\n"
          "holds the port; brltty's udev rules that claim the adapter's USB ids;\n"
          "ModemManager running without being told to leave the adapter alone; a\n"
          "USB adapter that no driver has taken, or that a program took from its\n"
          "driver.\n",
  };
  return Help;
}

// Only the first character counts. "/dev/ttyUSB0" and "/tmp/x" are device paths, while "7", "COM7"
// and the relative "dev/ttyS0" are not, and an empty value gives false.
bool IsDevicePath(std::string_view value) {
  return value.starts_with('/');
}

}  // namespace morvel::cli
