// The help texts of the commands whose words depend on the platform (how a
// port is named besides its COM number, what cancels a write, what a console
// is called), put together from the platform's pieces (help_text_posix.cpp,
// help_text_win32.cpp), and the rule for a --port value that names a device.
#pragma once

#include <string>
#include <string_view>

namespace morvel::cli {

// The pieces of the help texts that differ between platforms.
struct PlatformHelp {
  std::string_view WriteSynopsis;      // "[--port N|DEVICE]" where a device can be named
  std::string_view PortOptions;        // the --port lines of the options list
  std::string_view PortValues;         // what a --port value may be, for a usage error
  std::string_view OnAConsole;         // "on a terminal"
  std::string_view Cancelling;         // the paragraph on what cancels a write
  std::string_view PortsDevice;        // what a port label shows after the tag; may be empty
  std::string_view DoctorPortOptions;  // the doctor's --port lines
  std::string_view DoctorChecks;       // what the doctor looks at on this platform
};
const PlatformHelp& ThisPlatformHelp();

// True when a --port value names a device directly (POSIX: a path beginning
// with '/'); Windows takes COM names only.
bool IsDevicePath(std::string_view value);

// morvel-cli write --help, morvel-cli info --help and morvel-cli ports --help.
std::string WriteHelpText();
std::string InfoHelpText();
std::string PortsHelpText();
// morvel-cli doctor --help.
std::string DoctorHelpText();

}  // namespace morvel::cli
