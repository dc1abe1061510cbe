// The port map of POSIX systems (port_map_posix.cpp): a port name "COMn"
// (port_name.h) stands for a device file, found in this order:
//   1. a name that begins with '/' is a device path and is used as it is;
//   2. the port map folder: an entry named COMn in it, normally a symbolic link
//      to the device (COM3 -> /dev/ttyUSB0). The folder is the one named by the
//      environment variable MORVEL_PORT_DIR, else $XDG_CONFIG_HOME/morvel/ports,
//      else $HOME/.config/morvel/ports;
//   3. the built-in default table (Linux: COM1-8 /dev/ttyUSB0-7, COM9-16
//      /dev/ttyACM0-7, COM17-48 /dev/ttyS0-31; none elsewhere).
// An entry in the map folder wins over the default table, and a bad entry (a
// dangling link, or one to something that is not a character device) makes the
// name fail: it never falls through to another device. So does a map folder
// that exists but is not a folder (MORVEL_PORT_DIR naming a file, say).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_name.h"

namespace morvel {

// One port of the map folder or of the default table.
struct PortMapEntry {
  std::int32_t Number = 0;  // n of COMn
  std::string Name;         // "COMn"
  std::string Device;       // the device path it stands for
};

// The port map folder chosen from the environment; nullopt when neither
// MORVEL_PORT_DIR, XDG_CONFIG_HOME nor HOME is set (empty values count as unset,
// and so does a relative XDG_CONFIG_HOME). The folder need not exist.
std::optional<std::string> PortMapFolder();

// Why the map folder cannot serve: it exists but is no folder, or it cannot
// be examined (the system's reason follows). nullopt when it is a folder, is
// missing, or none is chosen. A port name then fails to resolve instead of
// falling back to the default table.
std::optional<std::string> PortMapFolderProblem();

// The COMn entries of the map folder, in port-number order, with the target of
// each link (joined to the folder when the link is relative); an entry that is
// no link stands for itself. Other names in the folder are left out. Empty when
// the folder is missing. Nothing is checked or opened.
std::vector<PortMapEntry> ListPortMap();

// The built-in default table, in port-number order (empty where there is none).
std::vector<PortMapEntry> DefaultPortTable();
// The default table's device for COMn, if it has one.
std::optional<std::string> DefaultPortDevice(std::int32_t number);

// The device file to open for a port name (see the top of this file), checked
// to be a character device. nullopt when the name is no port name, names no
// device, or names something that is missing or not a character device; why
// (if given) then says which in one line.
std::optional<std::string> ResolvePortDevice(std::string_view name, std::string* why);

}  // namespace morvel
