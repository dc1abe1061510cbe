// The list of serial ports that the configuration dialog offers, and what
// `morvel-cli ports` prints: the serial ports of the system, with a tag for
// the two kinds of USB interface cable, in ascending port-number order.
//
// Each platform lists its ports its own way as port entries (name, device,
// interface kind): Windows from the ports that the registry lists under
// HARDWARE\DEVICEMAP\SERIALCOMM, without modems (ListRegistryPorts, over a
// RegistryView: the registry itself in port_list_win32.cpp, an in-memory
// registry in tests); Linux from the port map and the devices that sysfs shows
// present (port_list_posix.h). One rule (OfferPorts) turns the entries into
// the offers.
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
};

inline constexpr std::string_view SerialCommKeyPath = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr std::string_view PciEnumKeyPath = "SYSTEM\\CurrentControlSet\\Enum\\PCI";
inline constexpr std::string_view WdmModemEnumKeyPath = "Enum\\WDM_MODEM";

// The beginnings of value names that mark a serial port, in the order tried.
inline constexpr std::array<std::string_view, 2> SerialNamePrefixes = {"COM", "\\Device\\"};

// The interface behind a port, which gives its label a tag.
enum class PortKind {
  Serial,  // any other: no tag
  UsbSer,  // a USB CDC-ACM interface (Windows' usbser driver; Linux's cdc_acm)
  Vcp,     // an FTDI virtual COM port (Windows' VCP driver; Linux's ftdi_sio)
};

// One serial port as a platform lists it.
struct PortEntry {
  std::string Name;  // the port's name, "COM5"
  std::string
      Device;  // the device behind it where the system names one ("/dev/ttyUSB0"), else empty
  PortKind Kind = PortKind::Serial;
  bool operator==(const PortEntry&) const = default;
};

// Value-name parts of the Windows registry that give the kind, and the tags of
// the kinds (three blanks and the interface name in parentheses).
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

// The offers of the entries, in ascending port-number order, each labelled
// with the port name, the tag of its kind if any, and, when the entry names a
// device, three blanks and that device. Only names of "COM" and a number are
// offered.
//
// Port numbers 0 to 999 are ordered by a three-digit key as text, ignoring
// case. Ports 1000 to 9999 follow them, ordered the same way by a four-digit
// key. Negative numbers and numbers of five or more digits are left out: no
// such port exists on either platform. Entries of the same key keep their
// order.
std::vector<PortOffer> OfferPorts(const std::vector<PortEntry>& entries);

// The Windows way: empties entries, then fills it with the serial port key's
// values that name a serial port (IsSerialValueName) and whose text is no
// modem's port, in the key's order; the kind from the value's name. False when
// the key's values could not be listed (entries then hold nothing); true
// otherwise, also when the key does not exist.
bool ListRegistryPorts(const RegistryView& view, std::vector<PortEntry>& entries);

// This machine's entries: Windows from its registry, Linux from the port map
// and sysfs. False when the system's list could not be read.
bool ListSystemPorts(std::vector<PortEntry>& entries);

// Empties list, then fills it with the offers of ListRegistryPorts(view); its
// result.
bool EnumerateComPorts(const RegistryView& view, std::vector<PortOffer>& list);
// The same over ListSystemPorts.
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
