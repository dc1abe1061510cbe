/*
 * Builds a Windows-style serial port key from sysfs and the port map. ListSerialCommValues scans
 * class/tty once and merges the default table with the map folder's entries by port number. It
 * keeps a name whose canonical device is a sysfs tty with hardware, or a folder entry that
 * resolves to a pseudo-terminal slave. Kept names get value names numbered per device kind in
 * port-number order. SysfsRegistryView holds that list as taken at creation and answers only the
 * serial port key, through a SerialCommKey holding its own copy.
 */
#include "serial/registry_view_posix.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "serial/port_map_posix.h"

#include "base/text.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;

enum class DeviceKind { UsbSer, Vcp, Serial };

struct TtyDevice {
  DeviceKind Kind = DeviceKind::Serial;
  bool Placeholder = false;
};

// Empty when the file cannot be read; trailing spaces and a CR are dropped before the caller
// compares the text.
std::string FirstLineOf(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

DeviceKind KindOfDriver(std::string_view driver) {
  if (driver == "cdc_acm") return DeviceKind::UsbSer;
  if (driver == "ftdi_sio") return DeviceKind::Vcp;
  return DeviceKind::Serial;
}

// The ttys of sysfs that have a device behind them, by their device path.
std::map<std::string, TtyDevice, std::less<>> ScanTtys(const std::string& sysfsRoot) {
  std::map<std::string, TtyDevice, std::less<>> ttys;
  std::error_code error;
  for (fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "tty", error), end;
       !error && it != end; it.increment(error)) {
    const fs::path entry = it->path();
    std::error_code ignored;
    if (!fs::exists(entry / "device", ignored)) continue;  // virtual consoles, ptmx, ...
    TtyDevice tty;
    // The serial core's port type: 0 is a port slot without hardware.
    tty.Placeholder = FirstLineOf(entry / "type") == "0";
    const fs::path driver = fs::read_symlink(entry / "device" / "driver", ignored);
    // The kind comes from the name of the driver link's target; a tty without a readable driver
    // link stays Serial.
    if (!ignored) tty.Kind = KindOfDriver(driver.filename().string());
    // Keyed by "/dev/" and the sysfs entry's name; ListSerialCommValues looks these up with each
    // map entry's device after Canonical.
    ttys.emplace("/dev/" + entry.filename().string(), tty);
  }
  return ttys;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath follows every link, so a device path that is a link finds the tty it leads to; when
  // resolving fails the path comes back as given and matches no tty.
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string ValueName(DeviceKind kind, int index) {
  char text[32];
  switch (kind) {
    case DeviceKind::UsbSer:
      // Only the USB kind is padded to three digits: index 5 gives "\Device\USBSER005" but
      // "\Device\VCP5".
      std::snprintf(text, sizeof text, "\\Device\\USBSER%03d", index);
      break;
    case DeviceKind::Vcp:
      std::snprintf(text, sizeof text, "\\Device\\VCP%d", index);
      break;
    case DeviceKind::Serial:
      std::snprintf(text, sizeof text, "\\Device\\Serial%d", index);
      break;
  }
  return text;
}

class SerialCommKey : public RegistryKey {
 public:
  explicit SerialCommKey(const std::vector<SerialCommValue>& values) : values_(values) {}

  std::optional<std::vector<std::string>> ValueNames() const override {
    std::vector<std::string> names;
    for (const SerialCommValue& v : values_) names.push_back(v.Name);
    return names;
  }
  bool HasValue(std::string_view name) const override { return Find(name) != nullptr; }
  std::optional<std::string> ReadText(std::string_view name) const override {
    const SerialCommValue* v = Find(name);
    if (v == nullptr) return std::nullopt;
    return v->PortName;
  }
  std::vector<std::string> SubkeyNames() const override { return {}; }

 private:
  const SerialCommValue* Find(std::string_view name) const {
    for (const SerialCommValue& v : values_) {
      if (EqualsIgnoringAsciiCase(v.Name, name)) return &v;
    }
    return nullptr;
  }

  std::vector<SerialCommValue> values_;
};

class SysfsRegistryView : public RegistryView {
 public:
  explicit SysfsRegistryView(std::vector<SerialCommValue> values) : values_(std::move(values)) {}

  std::unique_ptr<RegistryKey> OpenKey(std::string_view path) const override {
    if (!EqualsIgnoringAsciiCase(path, SerialCommKeyPath)) return nullptr;
    return std::make_unique<SerialCommKey>(values_);
  }
  std::string DeviceFor(std::string_view valueName) const override {
    for (const SerialCommValue& v : values_) {
      if (EqualsIgnoringAsciiCase(v.Name, valueName)) return v.Device;
    }
    // An empty string when no value has that name.
    return {};
  }

 private:
  std::vector<SerialCommValue> values_;
};

// A character device that sysfs does not show as a serial port may still be
// one: the slave of a pseudo-terminal (a simulated radio, say). Anything else
// (/dev/null, a virtual console, ...) is no port.
bool IsPseudoTerminalSlave(const std::string& device) {
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
#ifdef __linux__
  // The Unix 98 pseudo-terminal slaves have the majors 136 to 143.
  const unsigned major = ::major(status.st_rdev);
  return major >= 136 && major <= 143;
#else
  return true;
#endif
}

}  // namespace

std::vector<SerialCommValue> ListSerialCommValues(const std::string& sysfsRoot) {
  // A map folder that cannot serve makes every port name fail to open: offer none.
  if (PortMapFolderProblem()) return {};
  const auto ttys = ScanTtys(sysfsRoot);

  // The port names in force: the default table, with the map folder's entries
  // in place of the defaults they share a number with.
  struct Named {
    PortMapEntry Entry;
    bool FromFolder = false;
  };
  std::map<std::int32_t, Named> names;
  for (PortMapEntry& entry : DefaultPortTable()) {
    const std::int32_t number = entry.Number;
    names[number] = Named{std::move(entry), false};
  }
  for (PortMapEntry& entry : ListPortMap()) {
    const std::int32_t number = entry.Number;
    // Folder entries go in after the defaults, so each replaces the default of its number; the
    // std::map keeps the merged names in port-number order.
    names[number] = Named{std::move(entry), true};
  }

  std::vector<SerialCommValue> values;
  // One counter per DeviceKind, indexed by its enumerator's position, so each kind counts from 0
  // on its own: COM1 on an FTDI device, COM9 on a CDC-ACM device and COM17 on a plain tty give
  // VCP0, USBSER000 and Serial0.
  int counts[3] = {0, 0, 0};
  for (const auto& [number, named] : names) {
    DeviceKind kind = DeviceKind::Serial;
    const auto tty = ttys.find(Canonical(named.Entry.Device));
    if (tty != ttys.end()) {
      // A placeholder port slot is skipped even when the map folder names it.
      if (tty->second.Placeholder) continue;
      kind = tty->second.Kind;
    } else if (!named.FromFolder) {
      continue;
    } else {
      // A folder entry outside sysfs is resolved as an open would resolve it, and kept as kind
      // Serial only when it ends at a pseudo-terminal slave.
      const std::optional<std::string> device = ResolvePortDevice(named.Entry.Name, nullptr);
      if (!device || !IsPseudoTerminalSlave(*device)) continue;
    }
    int& count = counts[static_cast<int>(kind)];
    values.push_back(
        SerialCommValue{ValueName(kind, count++), named.Entry.Name, named.Entry.Device});
  }
  return values;
}

std::unique_ptr<RegistryView> MakeSysfsRegistryView(const std::string& sysfsRoot) {
  return std::make_unique<SysfsRegistryView>(ListSerialCommValues(sysfsRoot));
}

std::unique_ptr<RegistryView> OpenSystemRegistryView() {
  return MakeSysfsRegistryView(std::string(SystemSysfsRoot));
}

}  // namespace morvel
