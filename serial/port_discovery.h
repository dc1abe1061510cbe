// The list of serial ports that the configuration dialog offers: the ports that
// the system lists under HARDWARE\DEVICEMAP\SERIALCOMM, without modems, with a
// tag for the two kinds of USB interface cable, in ascending port-number order.
//
// The lists are read through RegistryView, a small read-only view of the
// registry under HKEY_LOCAL_MACHINE: on Windows the registry itself
// (registry_view_win32.cpp), on POSIX a view built from sysfs and the port map
// (registry_view_posix.cpp), and in tests an in-memory registry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

// One open key of a RegistryView. Releasing the object closes the key.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The names of the key's values in the order the registry lists them;
  // nullopt when they cannot be listed.
  virtual std::optional<std::vector<std::string>> ValueNames() const = 0;
  // True when the key has a value of that name (of any type).
  virtual bool HasValue(std::string_view name) const = 0;
  // The value's data as text; nullopt when the value is missing, is not text,
  // or cannot be read.
  virtual std::optional<std::string> ReadText(std::string_view name) const = 0;
  // The names of the key's subkeys in registry order; empty when it has none or
  // they cannot be listed.
  virtual std::vector<std::string> SubkeyNames() const = 0;
};

// A read-only view of the registry under HKEY_LOCAL_MACHINE.
class RegistryView {
 public:
  virtual ~RegistryView() = default;
  // Opens the key with this full path (backslash-separated, from
  // HKEY_LOCAL_MACHINE) for reading; nullptr when it cannot be opened.
  virtual std::unique_ptr<RegistryKey> OpenKey(std::string_view path) const = 0;
  // The device behind a value of the serial port key, shown after the port's
  // label so that the user knows which device a COM name stands for. Empty when
  // the view has nothing to add (always so for the Windows registry).
  virtual std::string DeviceFor(std::string_view valueName) const {
    static_cast<void>(valueName);
    return {};
  }
};

// The view of this machine: the registry on Windows, sysfs and the port map on
// POSIX. Never null.
std::unique_ptr<RegistryView> OpenSystemRegistryView();

inline constexpr std::string_view SerialCommKeyPath = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr std::string_view PciEnumKeyPath = "SYSTEM\\CurrentControlSet\\Enum\\PCI";
inline constexpr std::string_view WdmModemEnumKeyPath = "Enum\\WDM_MODEM";

// The beginnings of value names that mark a serial port, in the order tried.
inline constexpr std::array<std::string_view, 2> SerialNamePrefixes = {"COM", "\\Device\\"};

// Value-name parts that select a tag, and the tags (three blanks and the
// interface name in parentheses).
inline constexpr std::string_view UsbSerValueMark = "\\Device\\USBSER";
inline constexpr std::string_view VcpValueMark = "\\Device\\VCP";
inline constexpr std::string_view UsbSerTag = "   (CBX-7)";
inline constexpr std::string_view VcpTag = "   (CBX-9)";
// What separates a label from the device that the view names for it.
inline constexpr std::string_view DeviceSeparator = "   ";

// A port as the configuration dialog offers it: its number, which the dialog
// hands back when the port is chosen, and the label it shows.
struct PortOffer {
  std::int32_t Number = 0;
  std::string Label;
  bool operator==(const PortOffer&) const = default;
};

// The labels of the offers, in their order.
std::vector<std::string> LabelsOf(const std::vector<PortOffer>& offers);

// Empties list, then fills it with the serial ports in ascending port-number
// order, each labelled with the port name ("COM5"), the tag of its cable kind
// if any, and, when the view names a device for it, three blanks and that
// device.
//
// Port numbers 0 to 999 are ordered by a three-digit key as text, ignoring
// case. Ports 1000 to 9999 follow them, ordered the same way by a four-digit
// key. Negative numbers and numbers of five or more digits are left out: no
// such port exists on either platform.
//
// Returns false when the serial port key's values could not be listed (the
// list then holds what was gathered, that is nothing); true otherwise, also
// when the key does not exist.
bool EnumerateComPorts(const RegistryView& view, std::vector<PortOffer>& list);
// The same over OpenSystemRegistryView().
bool EnumerateComPorts(std::vector<PortOffer>& list);

// True when a value of this name may describe a serial port: it does not
// contain "MODEM" in any case and it is longer than and begins with one of
// SerialNamePrefixes (case-sensitive).
bool IsSerialValueName(std::string_view name);

// True when either modem lookup finds the port; both are always made. nullopt
// when a registry read failed during the lookups.
std::optional<bool> IsModemPort(const RegistryView& view, std::string_view portName);

// The FriendlyName of a PCI device instance that shows "(" portName ")", or
// empty text. nullopt when such a value exists but cannot be read as text.
std::optional<std::string> FindPciFriendlyName(const RegistryView& view, std::string_view portName);

// The PORTNAME of a WDM modem instance that equals portName, or empty text.
// nullopt when such a value exists but cannot be read as text.
std::optional<std::string> FindWdmModemPort(const RegistryView& view, std::string_view portName);

}  // namespace morvel
