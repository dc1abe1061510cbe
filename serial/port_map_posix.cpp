// Port names on POSIX systems: the map folder and the default table.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "serial/port_map_posix.h"

#include "base/system_error_text.h"

namespace morvel {

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one are treated alike.
  return value != nullptr ? value : "";
}

// The buffer doubles until readlink returns fewer bytes than it had room for, because a result
// that fills the buffer may be cut off: a 256-byte target is read again with 512. Any error,
// including a path that is no link, gives nullopt.
std::optional<std::string> ReadLinkText(const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// What a map folder entry stands for: the target of a link (relative targets
// are relative to the folder), or the entry itself.
std::optional<std::string> EntryDevice(const std::string& folder, const std::string& entry,
                                       const struct stat& entryStatus) {
  // A device node or other non-link entry stands for itself; ResolvePortDevice later checks that
  // it is a character device.
  if (!S_ISLNK(entryStatus.st_mode)) return entry;
  std::optional<std::string> target = ReadLinkText(entry);
  if (!target || target->empty()) return std::nullopt;
  if (target->front() == '/') return target;
  // A relative target is taken from the folder: "ttyUSB0" in /x gives "/x/ttyUSB0".
  return folder + "/" + *target;
}

std::string PortMapEntryName(std::int32_t number) {
  return ComName(number);
}

}  // namespace

// Searched in order: MORVEL_PORT_DIR, then XDG_CONFIG_HOME only when it is absolute, then HOME
// (HOME=/home/u gives /home/u/.config/morvel/ports); with none of them set there is no folder.
std::optional<std::string> PortMapFolder() {
  if (std::string folder = EnvironmentValue("MORVEL_PORT_DIR"); !folder.empty()) return folder;
  if (std::string config = EnvironmentValue("XDG_CONFIG_HOME");
      !config.empty() && config.front() == '/') {
    return config + "/morvel/ports";
  }
  if (std::string home = EnvironmentValue("HOME"); !home.empty()) {
    return home + "/.config/morvel/ports";
  }
  return std::nullopt;
}

// A folder that does not exist is no problem. One that is not a folder, or that stat fails on for
// another reason, is reported in a message naming MORVEL_PORT_DIR when the folder came from it.
std::optional<std::string> PortMapFolderProblem() {
  const std::optional<std::string> folder = PortMapFolder();
  if (!folder) return std::nullopt;
  const std::string named = EnvironmentValue("MORVEL_PORT_DIR").empty()
                                ? "the port map folder " + *folder
                                : "MORVEL_PORT_DIR (" + *folder + ")";
  struct stat status {};
  if (::stat(folder->c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return std::nullopt;
    return named + " is not a folder";
  }
  if (errno == ENOENT) return std::nullopt;  // no folder: no entries
  return named + " cannot be read: " + SystemErrorText(errno);
}

std::vector<PortMapEntry> ListPortMap() {
  std::vector<PortMapEntry> entries;
  const std::optional<std::string> folder = PortMapFolder();
  if (!folder) return entries;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder->c_str()), ::closedir);
  if (!directory) return entries;
  // readdir gives no order, hence the sort below.
  while (const dirent* item = ::readdir(directory.get())) {
    // Only names that parse as port names count, so "." and ".." and any other files are skipped.
    const std::optional<std::int32_t> number = ParseComName(item->d_name);
    if (!number) continue;
    const std::string path = *folder + "/" + item->d_name;
    struct stat status {};
    // lstat looks at the entry itself, so a link whose target is missing is still listed; the
    // target is checked when the port is resolved.
    if (::lstat(path.c_str(), &status) != 0) continue;
    const std::optional<std::string> device = EntryDevice(*folder, path, status);
    if (!device) continue;
    entries.push_back({*number, item->d_name, *device});
  }
  // Numbers cannot repeat, since ParseComName gives each number one name and a folder's names are
  // unique.
  std::sort(entries.begin(), entries.end(),
            [](const PortMapEntry& a, const PortMapEntry& b) { return a.Number < b.Number; });
  return entries;
}

// On Linux, for example, 1 gives /dev/ttyUSB0, 10 gives /dev/ttyACM1, 17 gives /dev/ttyS0 and 48
// gives /dev/ttyS31, while 49 gives none.
std::optional<std::string> DefaultPortDevice(std::int32_t number) {
#ifdef __linux__
  struct Range {
    std::int32_t First;
    std::int32_t Last;
    const char* Prefix;
  };
  static constexpr Range Ranges[] = {
      {1, 8, "/dev/ttyUSB"},
      {9, 16, "/dev/ttyACM"},
      {17, 48, "/dev/ttyS"},
  };
  for (const Range& range : Ranges) {
    if (number >= range.First && number <= range.Last) {
      return range.Prefix + std::to_string(number - range.First);
    }
  }
#else
  // Elsewhere (macOS: /dev/cu.usbserial-<serial number>) device names say
  // nothing about a port number: the map folder names them.
  (void)number;
#endif
  return std::nullopt;
}

std::vector<PortMapEntry> DefaultPortTable() {
  std::vector<PortMapEntry> table;
  // 48 is the last number any range covers; off Linux the table is empty.
  for (std::int32_t number = 1; number <= 48; ++number) {
    if (std::optional<std::string> device = DefaultPortDevice(number)) {
      table.push_back({number, PortMapEntryName(number), *device});
    }
  }
  return table;
}

// An absolute path is used as it is. A port name goes to its map folder entry, or to the default
// device when there is none. Either way the result must exist and be a character device, and on
// failure the reason goes to why when it is not null.
std::optional<std::string> ResolvePortDevice(std::string_view name, std::string* why) {
  const auto fail = [why](std::string text) -> std::optional<std::string> {
    if (why != nullptr) *why = std::move(text);
    return std::nullopt;
  };
  const std::string portName(name);
  std::string device;
  std::string origin;  // where the device came from, for the reason of a failure
  if (name.starts_with('/')) {
    device = portName;
  } else {
    const std::optional<std::int32_t> number = ParseComName(name);
    if (!number) return fail("\"" + portName + "\" is not a port name (COM1, COM2, ...)");
    const std::optional<std::string> folder = PortMapFolder();
    // A folder that is named but cannot serve is an error, not a reason to
    // take the default table's device instead.
    if (std::optional<std::string> problem = PortMapFolderProblem()) {
      return fail(portName + ": " + *problem);
    }
    if (folder) {
      const std::string entry = *folder + "/" + portName;
      struct stat status {};
      // lstat keeps a link with a missing target from looking like an absent entry; only ENOENT
      // falls through to the default device.
      if (::lstat(entry.c_str(), &status) == 0) {
        const std::optional<std::string> target = EntryDevice(*folder, entry, status);
        if (!target) {
          return fail(portName + ": the port map entry " + entry +
                      " cannot be read: " + SystemErrorText(errno));
        }
        device = *target;
        origin = " (port map entry " + entry + ")";
      } else if (errno != ENOENT) {
        return fail(portName + ": the port map entry " + entry +
                    " cannot be read: " + SystemErrorText(errno));
      }
    }
    if (device.empty()) {
      std::optional<std::string> fallback = DefaultPortDevice(*number);
      if (!fallback) {
        return fail(portName + " is not in the port map" + (folder ? " (" + *folder + ")" : "") +
                    " and has no default device");
      }
      device = std::move(*fallback);
    }
  }
  // This names the device in failure messages: the path alone for a path given directly, otherwise
  // for example "COM3: /dev/ttyUSB2 (port map entry …)".
  const std::string subject = device == portName ? device : portName + ": " + device + origin;
  struct stat status {};
  // stat follows links, so a chain of links resolves to the final node.
  if (::stat(device.c_str(), &status) != 0) {
    return fail(subject + (errno == ENOENT ? " does not exist"
                                           : " cannot be reached: " + SystemErrorText(errno)));
  }
  // This rejects regular files, folders and sockets that a map entry might name.
  if (!S_ISCHR(status.st_mode)) return fail(subject + " is not a character device");
  return device;
}

}  // namespace morvel
