/*
 * Turns the platform's port entries into the offers that the configuration dialog shows, and on
 * Windows builds those entries from a RegistryView. ListRegistryPorts reads the serial port key's
 * values and filters them by name. It drops any port that IsModemPort finds among PCI friendly
 * names or WDM modem port names, and takes the kind from the value name. OfferPorts keeps COM
 * names numbered 0 to 9999 and puts a zero-padded number in front of each label as its sort key.
 * It sorts the two width groups separately, then strips the key again. Each EnumerateComPorts
 * chains an entry source into OfferPorts.
 */
#include "serial/port_discovery.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/text.h"

namespace morvel {
namespace {

// A label with its sort key in front, the device to show after it, and the
// port's number.
struct KeyedLabel {
  // The label with a zero-padded number of three or four digits in front; the kind's tag is
  // appended after the name, so it is sorted with the key.
  std::string Keyed;
  std::string Device;
  std::int32_t Number = 0;
};

// The precision pads with zeros. Example: width 3, number 7 and name COM7 give 007COM7. Width 4
// and number 1234 give 1234COM1234.
std::string FormatKeyed(int width, std::int32_t number, std::string_view portName) {
  // "%*.*d%s": the number with at least `width` digits, then the port name.
  char key[32];
  std::snprintf(key, sizeof key, "%*.*d", width, width, static_cast<int>(number));
  return std::string(key) + std::string(portName);
}

// Sorts one group by its keyed text, ignoring ASCII case. The sort is stable, so entries with
// equal keys keep their input order. It then cuts the first keyLength characters off each entry,
// adds the device after DeviceSeparator when there is one, and appends the offers to the end of
// list.
void SortAndAppend(std::vector<KeyedLabel>& keyed, std::size_t keyLength,
                   std::vector<PortOffer>& list) {
  std::stable_sort(keyed.begin(), keyed.end(), [](const KeyedLabel& a, const KeyedLabel& b) {
    return LessIgnoringAsciiCase(a.Keyed, b.Keyed);
  });
  for (const KeyedLabel& k : keyed) {
    // keyLength must equal the width the group was keyed with. Otherwise digits stay in the label,
    // or the name loses its first letters.
    std::string label = k.Keyed.substr(keyLength);
    if (!k.Device.empty()) {
      label += DeviceSeparator;
      label += k.Device;
    }
    list.push_back(PortOffer{k.Number, std::move(label)});
  }
}

// Walks the two levels under root (devices, then their instances) and returns
// the first text that match accepts from the value valueName of an instance
// key: the text, empty when none matched, nullopt when a value could not be read.
template <typename Match>
std::optional<std::string> WalkDeviceInstances(const RegistryView& view, std::string_view root,
                                               std::string_view valueName, Match match) {
  // A missing root is no failure: it gives empty text, the same as no match.
  const std::unique_ptr<RegistryKey> rootKey = view.OpenKey(root);
  if (!rootKey) return std::string();
  std::unique_ptr<RegistryKey> current;
  for (const std::string& device : rootKey->SubkeyNames()) {
    const std::string devicePath = std::string(root) + "\\" + device;
    // The previous key is released before the next one is opened, so at most one key below the
    // root is open at a time.
    current.reset();
    current = view.OpenKey(devicePath);
    if (!current) continue;
    // The instance names are copied out before current is reused for the instance keys, because
    // current is the device key they come from.
    const std::vector<std::string> instances = current->SubkeyNames();
    for (const std::string& instance : instances) {
      current.reset();
      current = view.OpenKey(devicePath + "\\" + instance);
      // Instances without the value are skipped. Only a value that exists but cannot be read as
      // text aborts the whole walk with nullopt.
      if (!current || !current->HasValue(valueName)) continue;
      std::optional<std::string> text = current->ReadText(valueName);
      if (!text) return std::nullopt;
      if (match(*text)) return text;
    }
  }
  return std::string();
}

}  // namespace

// Example: \Device\Serial0 passes on its prefix. COM alone fails, being no longer than its prefix.
// \Device\UsbModem fails on MODEM. com3 fails because the prefix test keeps case.
bool IsSerialValueName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return AsciiUpper(ch); });
  if (upper.find("MODEM") != std::string::npos) return false;
  for (std::string_view prefix : SerialNamePrefixes) {
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::optional<std::string> FindPciFriendlyName(const RegistryView& view,
                                               std::string_view portName) {
  // The port must appear in parentheses, so COM1 matches a name ending in (COM1) but not one
  // ending in (COM10).
  const std::string pattern = "(" + std::string(portName) + ")";
  return WalkDeviceInstances(view, PciEnumKeyPath, "FriendlyName", [&](const std::string& text) {
    return text.find(pattern) != std::string::npos;
  });
}

std::optional<std::string> FindWdmModemPort(const RegistryView& view, std::string_view portName) {
  return WalkDeviceInstances(view, WdmModemEnumKeyPath, "PORTNAME",
                             [&](const std::string& text) { return text == portName; });
}

std::optional<bool> IsModemPort(const RegistryView& view, std::string_view portName) {
  const std::optional<std::string> pci = FindPciFriendlyName(view, portName);
  const std::optional<std::string> wdm = FindWdmModemPort(view, portName);
  // Both lookups have run by now, so a read failure in either one makes the answer unknown, even
  // when the other found the port.
  if (!pci || !wdm) return std::nullopt;
  return !pci->empty() || !wdm->empty();
}

std::vector<std::string> LabelsOf(const std::vector<PortOffer>& offers) {
  std::vector<std::string> labels;
  labels.reserve(offers.size());
  for (const PortOffer& offer : offers) labels.push_back(offer.Label);
  return labels;
}

std::vector<PortOffer> OfferPorts(const std::vector<PortEntry>& entries) {
  // Ports 0..999 under their three-digit key; 1000..9999 under a four-digit key, after them.
  std::vector<KeyedLabel> threeDigit;
  std::vector<KeyedLabel> fourDigit;
  for (const PortEntry& port : entries) {
    // The comparison is exact in case, so com5 is skipped. A name shorter than three characters
    // compares unequal.
    if (port.Name.compare(0, 3, "COM") != 0) continue;
    const std::optional<std::int32_t> number =
        ParseSignedDecimal<std::int32_t>(std::string_view(port.Name).substr(3));
    // The text after COM must parse as a decimal number from 0 to 9999; anything else is skipped.
    if (!number || *number < 0 || *number > 9999) continue;

    // Example: COM999 gets the key 999COM999 in the first group, and COM1000 gets 1000COM1000 in
    // the second. Keeping the groups apart puts COM1000 after COM999, although 1000 sorts before
    // 999 as text.
    const bool wide = *number > 999;
    KeyedLabel entry{FormatKeyed(wide ? 4 : 3, *number, port.Name), port.Device, *number};
    if (port.Kind == PortKind::UsbSer) {
      entry.Keyed += UsbSerTag;
    } else if (port.Kind == PortKind::Vcp) {
      entry.Keyed += VcpTag;
    }
    (wide ? fourDigit : threeDigit).push_back(std::move(entry));
  }
  std::vector<PortOffer> offers;
  // The three-digit group goes first and the four-digit group after it, each cut by its own key
  // width.
  SortAndAppend(threeDigit, 3, offers);
  SortAndAppend(fourDigit, 4, offers);
  return offers;
}

bool ListRegistryPorts(const RegistryView& view, std::vector<PortEntry>& entries) {
  entries.clear();
  const std::unique_ptr<RegistryKey> key = view.OpenKey(SerialCommKeyPath);
  // No serial port key means no ports, and the list still counts as complete.
  if (!key) return true;
  const std::optional<std::vector<std::string>> names = key->ValueNames();
  // The values could not be listed; entries was cleared already, so it stays empty.
  if (!names) return false;
  for (const std::string& name : *names) {
    if (!IsSerialValueName(name)) continue;
    const std::optional<std::string> data = key->ReadText(name);
    // Only a COM port is looked up among the modems.
    if (!data || data->compare(0, 3, "COM") != 0) continue;
    const std::optional<bool> modem = IsModemPort(view, *data);
    // A modem's port is left out. So is a port whose modem lookup failed, and that does not make
    // the list incomplete.
    if (!modem || *modem) continue;
    PortKind kind = PortKind::Serial;
    // UsbSer is tested first, so a name holding both marks counts as UsbSer.
    if (name.find(UsbSerValueMark) != std::string::npos) {
      kind = PortKind::UsbSer;
    } else if (name.find(VcpValueMark) != std::string::npos) {
      kind = PortKind::Vcp;
    }
    // The device stays empty on this path, so no device is appended to the port's label.
    entries.push_back(PortEntry{*data, {}, kind});
  }
  return true;
}

bool EnumerateComPorts(const RegistryView& view, std::vector<PortOffer>& list) {
  std::vector<PortEntry> entries;
  const bool complete = ListRegistryPorts(view, entries);
  // The offers are built even from an incomplete list, so the caller gets the ports that were read
  // along with false.
  list = OfferPorts(entries);
  return complete;
}

bool EnumerateComPorts(std::vector<PortOffer>& list) {
  std::vector<PortEntry> entries;
  const bool complete = ListSystemPorts(entries);
  list = OfferPorts(entries);
  return complete;
}

}  // namespace morvel
