// The serial ports of a POSIX system, as port entries: the port names of the
// port map (port_map_posix.h) whose devices sysfs shows present, with the kind of
// their device: a CDC-ACM device (cdc_acm) is a UsbSer port, an FTDI device
// (ftdi_sio) a Vcp port, any other a Serial one. The entries of the port map
// folder are listed too when they lead to a pseudo-terminal's slave (a
// simulated radio); other character devices (/dev/null, a virtual console)
// are no serial ports and are left out. Devices that sysfs shows without
// hardware behind them (the placeholder ttyS ports of the 8250 driver, whose
// port type is unknown) are left out, and so are devices without a port name.
// No modem is told apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "serial/port_discovery.h"

namespace morvel {

inline constexpr std::string_view SystemSysfsRoot = "/sys";

// The entries in port-number order, from the sysfs tree at sysfsRoot (its
// class/tty folder) and the port map of the environment.
std::vector<PortEntry> ListPortEntries(const std::string& sysfsRoot);

}  // namespace morvel
