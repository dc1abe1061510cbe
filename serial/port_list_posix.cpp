#include "serial/port_list_posix.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "serial/port_map_posix.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;

struct TtyDevice {
  PortKind Kind = PortKind::Serial;
  bool Placeholder = false;
};

std::string FirstLineOf(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

PortKind KindOfDriver(std::string_view driver) {
  if (driver == "cdc_acm") return PortKind::UsbSer;
  if (driver == "ftdi_sio") return PortKind::Vcp;
  return PortKind::Serial;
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
    if (!ignored) tty.Kind = KindOfDriver(driver.filename().string());
    ttys.emplace("/dev/" + entry.filename().string(), tty);
  }
  return ttys;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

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

std::vector<PortEntry> ListPortEntries(const std::string& sysfsRoot) {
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
    names[number] = Named{std::move(entry), true};
  }

  std::vector<PortEntry> entries;
  for (const auto& [number, named] : names) {
    PortKind kind = PortKind::Serial;
    const auto tty = ttys.find(Canonical(named.Entry.Device));
    if (tty != ttys.end()) {
      if (tty->second.Placeholder) continue;
      kind = tty->second.Kind;
    } else if (!named.FromFolder) {
      continue;
    } else {
      const std::optional<std::string> device = ResolvePortDevice(named.Entry.Name, nullptr);
      if (!device || !IsPseudoTerminalSlave(*device)) continue;
    }
    entries.push_back(PortEntry{named.Entry.Name, named.Entry.Device, kind});
  }
  return entries;
}

bool ListSystemPorts(std::vector<PortEntry>& entries) {
  entries = ListPortEntries(std::string(SystemSysfsRoot));
  return true;
}

}  // namespace morvel
