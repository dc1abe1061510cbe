// Port names. A port is named "COMn" (n = 1, 2, ...) everywhere: the settings
// file, labels, the command line. On Windows that is the device's own name; on
// POSIX systems the port map (port_map_posix.h) says which device file it stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvel {

// "COMn" for port number n.
std::string ComName(std::int32_t number);

// The path under which Windows opens a COM port: "\\.\COM12". Without the
// "\\.\" only COM1 to COM9 are found.
std::string WindowsDevicePath(std::string_view comName);

// The n of "COMn": "COM" in capitals followed by decimal digits without a
// leading zero, n >= 1 and within 32 bits. nullopt for anything else ("COM0",
// "COM-1", "COM03", "com3", "COM3 ", "LPT1", ...).
std::optional<std::int32_t> ParseComName(std::string_view name);

// The port number as a user gives it (the command line's --port): "COMn" as
// ParseComName takes it, or the decimal digits of n alone ("7"), n >= 1 and
// within 32 bits. nullopt for anything else ("0", "-1", "com7", "abc").
std::optional<std::int32_t> ParsePortNumber(std::string_view text);

}  // namespace morvel
