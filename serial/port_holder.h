// Who holds a serial port: when a port cannot be opened because it is busy,
// the programs that have its device open, where the system can tell.
// One backend per platform: port_holder_posix.cpp reads /proc (Linux; other
// POSIX systems find nothing), port_holder_win32.cpp finds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

struct PortHolder {
  std::string Program;  // the program's name as the system keeps it ("ModemManager")
  std::int64_t Pid = 0;

  friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// The processes other than this one that have the device of the port open: a
// port name ("COM3", resolved as the driver resolves it) or a device path.
// Processes whose descriptors may not be read are left out; empty when none
// is found or the system cannot tell.
std::vector<PortHolder> FindPortHolders(std::string_view port);

// "held by ModemManager (pid 812)", or "held by a (pid 1), b (pid 2)";
// empty for no holders.
std::string PortHolderText(const std::vector<PortHolder>& holders);

// For a port that failed to open with the system's error code
// (TCRsDrv::SystemErrorCode): the holders' text when the code says the port
// is busy and holders are found; empty otherwise. Meant for the one-line
// failure reason of a port that could not be opened.
std::string BusyPortHolderText(std::string_view port, std::int64_t systemErrorCode);

}  // namespace morvel
