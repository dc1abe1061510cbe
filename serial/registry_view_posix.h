// The registry view of a POSIX system. There is no registry: the serial port
// key HARDWARE\DEVICEMAP\SERIALCOMM is made up from the serial devices that
// sysfs shows present and the port names of the port map (port_map.h); no
// other key exists, so no port is taken for a modem.
//
// Each port name whose device is present becomes one value, named after the
// kind of the device: "\Device\USBSER" and a number for a CDC-ACM device,
// "\Device\VCP" and a number for an FTDI device, "\Device\Serial" and a number
// for any other. Its data is the port name ("COM3"), and DeviceFor names the
// device. The entries of the port map folder are listed too when they lead to
// a pseudo-terminal's slave (a simulated radio); other character devices
// (/dev/null, a virtual console) are no serial ports and are left out. Devices that sysfs shows
// without hardware behind them (the placeholder ttyS ports of the 8250 driver, whose port type is
// unknown) are left out, and so are devices without a port name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_discovery.h"

namespace morvel {

inline constexpr std::string_view SystemSysfsRoot = "/sys";

// One value of the serial port key.
struct SerialCommValue {
  std::string Name;      // "\Device\VCP0"
  std::string PortName;  // "COM1"
  std::string Device;    // "/dev/ttyUSB0"
  bool operator==(const SerialCommValue&) const = default;
};

// The values in port-number order, from the sysfs tree at sysfsRoot (its
// class/tty folder) and the port map of the environment.
std::vector<SerialCommValue> ListSerialCommValues(const std::string& sysfsRoot);

// A view over ListSerialCommValues(sysfsRoot), taken when the view is made.
std::unique_ptr<RegistryView> MakeSysfsRegistryView(const std::string& sysfsRoot);

}  // namespace morvel
