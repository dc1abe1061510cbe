// The doctor's view of a POSIX system: stat() and the access ACL of the
// device node, the user's groups (this login's and the group database's),
// sysfs for USB adapters and their drivers, udev's rule folders and its
// database of device properties (/run/udev/data), /proc for the programs
// that run and the port's holders. Everything is only read.
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "serial/port_doctor.h"
#include "serial/port_map_posix.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;

// Roots of the live system's trees; tests point UsbDeviceOfTty at a sysfs root of their own
// instead.
constexpr std::string_view DoctorSysfs = "/sys";
constexpr std::string_view DoctorProc = "/proc";
constexpr std::string_view UdevDataFolder = "/run/udev/data";
// Rule files are small; a larger one is read this far.
constexpr std::streamsize RuleFileLimit = 1 << 20;

// Reads only the first line, without its newline, and strips trailing spaces and carriage returns.
// A missing or unreadable file gives an empty string, which callers treat as an absent value.
std::string DoctorFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// Reserves RuleFileLimit bytes, reads up to that many, then shrinks the string to the count
// actually read. A 3000-byte file gives a 3000-byte string; a missing file gives an empty one.
std::string ReadLimited(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(RuleFileLimit), '\0');
  in.read(text.data(), RuleFileLimit);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Parses base 16 without a prefix, as sysfs writes class codes: "ff" gives 255. Empty or non-hex
// text gives 0.
std::uint32_t HexNumber(const std::string& text) {
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The named users and groups of an access ACL that may read and write, as
// the kernel keeps it in its extended attribute (version 2: a 4-byte header,
// then 8-byte entries of tag, permissions and id), limited by its mask.
void ReadAcl(const std::string& device, NodeFacts& node) {
  // A failed call returns -1: no ACL, or an attribute larger than this buffer. The size check
  // below then leaves both ACL lists empty, so the node is judged by its mode bits alone.
  char data[4096];
  const ssize_t size = ::getxattr(device.c_str(), "system.posix_acl_access", data, sizeof data);
  if (size < 4) return;
  constexpr std::uint16_t TagUser = 0x02;
  constexpr std::uint16_t TagGroup = 0x08;
  constexpr std::uint16_t TagMask = 0x10;
  constexpr std::uint16_t ReadWrite = 0x06;
  // Without a mask entry the mask stays 0x07, and 0x07 & ReadWrite keeps both bits, so named
  // entries count as they stand.
  std::uint16_t mask = 0x07;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> users;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> groups;
  // Entries start after the 4-byte header. A trailing piece shorter than 8 bytes is not read.
  for (ssize_t at = 4; at + 8 <= size; at += 8) {
    std::uint16_t tag = 0;
    std::uint16_t permissions = 0;
    std::uint32_t id = 0;
    // Fields are copied in host byte order, which suits a little-endian host.
    std::memcpy(&tag, data + at, 2);
    std::memcpy(&permissions, data + at + 2, 2);
    std::memcpy(&id, data + at + 4, 4);
    if (tag == TagMask) mask = permissions;
    if (tag == TagUser) users.emplace_back(permissions, id);
    if (tag == TagGroup) groups.emplace_back(permissions, id);
  }
  // Filtering happens only after the whole loop because the mask entry can come after the named
  // entries. Example: permissions 0x06 with mask 0x04 gives 0x04, so that id is not listed.
  for (const auto& [permissions, id] : users) {
    if ((permissions & mask & ReadWrite) == ReadWrite) node.AclUsers.push_back(id);
  }
  for (const auto& [permissions, id] : groups) {
    if ((permissions & mask & ReadWrite) == ReadWrite) node.AclGroups.push_back(id);
  }
}

// Interface folders carry no idVendor, so only a USB device folder yields facts. Its interfaces
// are child folders named after it plus ':' (device "1-1.2" has "1-1.2:1.0"). They are sorted for
// a stable order.
std::optional<UsbDeviceFacts> UsbDeviceAt(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder / "idVendor", error)) return std::nullopt;
  UsbDeviceFacts usb;
  usb.Vendor = DoctorFirstLine(folder / "idVendor");
  usb.Product = DoctorFirstLine(folder / "idProduct");
  usb.Name = DoctorFirstLine(folder / "product");
  usb.Serial = DoctorFirstLine(folder / "serial");
  const std::string prefix = folder.filename().string() + ":";
  std::vector<fs::path> interfaces;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix)) interfaces.push_back(it->path());
  }
  std::sort(interfaces.begin(), interfaces.end());
  for (const fs::path& interface : interfaces) {
    UsbInterfaceFacts facts;
    facts.Class = HexNumber(DoctorFirstLine(interface / "bInterfaceClass"));
    facts.Subclass = HexNumber(DoctorFirstLine(interface / "bInterfaceSubClass"));
    std::error_code ignored;
    // An interface no driver has bound has no driver link. Driver then stays "", which is what the
    // NoDriver check looks for.
    const fs::path driver = fs::read_symlink(interface / "driver", ignored);
    if (!ignored) facts.Driver = driver.filename().string();
    usb.Interfaces.push_back(std::move(facts));
  }
  return usb;
}

class PosixPortView final : public PortSystemView {
 public:
  DoctorPlatform Platform() const override { return DoctorPlatform::Linux; }

  // An absolute path is taken as given, without checking it exists. A COM name is looked up first
  // in the port map folder, then in the built-in default. So a folder entry for COM3 wins over the
  // default device for COM3.
  std::optional<std::string> DevicePath(std::string_view port, std::string& why) const override {
    if (port.starts_with('/')) return std::string(port);
    const std::optional<std::int32_t> number = ParseComName(port);
    if (!number) {
      why = "'" + EscapeControlCharacters(port) + "' is no port name (COM1, COM2, ...)";
      return std::nullopt;
    }
    // A problem with the port map folder stops the lookup before the built-in map is tried.
    if (const std::optional<std::string> problem = PortMapFolderProblem()) {
      why = *problem;
      return std::nullopt;
    }
    for (const PortMapEntry& entry : ListPortMap()) {
      if (entry.Number == *number) return entry.Device;
    }
    if (std::optional<std::string> device = DefaultPortDevice(*number)) return device;
    why = std::string(port) + " stands for no device: the port map folder has no entry " +
          std::string(port) + " and the built-in map ends at COM48";
    return std::nullopt;
  }

  std::optional<NodeFacts> Node(const std::string& device) const override {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) return std::nullopt;
    NodeFacts node;
    node.CharacterDevice = S_ISCHR(status.st_mode);
    node.Uid = status.st_uid;
    node.Gid = status.st_gid;
    // Keeps the permission bits together with the setuid, setgid and sticky bits and drops the
    // file-type bits.
    node.Mode = status.st_mode & 07777;
    // The device number lets DeviceProperties find udev's data file for this node.
    node.Major = ::major(status.st_rdev);
    node.Minor = ::minor(status.st_rdev);
    ReadAcl(device, node);
    return node;
  }

  // Groups is what this process holds now. DatabaseGroups is what a fresh login would get. The
  // GroupNotActive finding rests on the difference between them.
  UserFacts User() const override {
    UserFacts user;
    user.Uid = ::geteuid();
    user.Name = UserName(user.Uid);
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
      user.Groups.assign(groups.begin(), groups.end());
    }
    // The effective group is appended because getgroups need not report it. It may then appear
    // twice, which a membership test does not mind.
    user.Groups.push_back(::getegid());
    if (const passwd* entry = ::getpwuid(user.Uid)) {
      // First try with room for 64 groups. On failure getgrouplist sets listed to the count it
      // needs, so the buffer is resized and the call repeated.
      int listed = 64;
      std::vector<gid_t> database(static_cast<std::size_t>(listed));
      if (::getgrouplist(entry->pw_name, entry->pw_gid, database.data(), &listed) < 0 &&
          listed > 0) {
        database.resize(static_cast<std::size_t>(listed));
        (void)::getgrouplist(entry->pw_name, entry->pw_gid, database.data(), &listed);
      }
      // Trims to the count returned; a negative or zero count leaves no database groups.
      database.resize(static_cast<std::size_t>(listed > 0 ? listed : 0));
      user.DatabaseGroups.assign(database.begin(), database.end());
    }
    return user;
  }

  std::string UserName(std::uint32_t uid) const override {
    if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
    // A uid with no passwd entry is shown as its number.
    return std::to_string(uid);
  }

  std::string GroupName(std::uint32_t gid) const override {
    if (const group* entry = ::getgrgid(gid)) return entry->gr_name;
    return std::to_string(gid);
  }

  std::optional<UsbDeviceFacts> UsbDeviceOf(const std::string& device) const override {
    return UsbDeviceOfTty(std::string(DoctorSysfs), device);
  }

  // Entries in /sys/bus/usb/devices that contain ':' are interfaces, so only those without one are
  // devices. Links that cannot be resolved are skipped.
  std::vector<UsbDeviceFacts> UsbDevices() const override {
    std::vector<UsbDeviceFacts> devices;
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(DoctorSysfs) / "bus" / "usb" / "devices", error), end;
         !error && it != end; it.increment(error)) {
      if (it->path().filename().string().find(':') == std::string::npos) {
        folders.push_back(it->path());
      }
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
      std::error_code ignored;
      const fs::path real = fs::canonical(folder, ignored);
      if (ignored) continue;
      if (std::optional<UsbDeviceFacts> usb = UsbDeviceAt(real)) devices.push_back(std::move(*usb));
    }
    return devices;
  }

  std::vector<RuleFile> RuleFiles() const override {
    std::vector<RuleFile> files;
    // Every folder's files are listed in UdevRuleFolders order, same names included, so a reader
    // can let the earlier folder's file win.
    for (const std::string_view folder : UdevRuleFolders) {
      std::vector<fs::path> paths;
      std::error_code error;
      for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end;
           it.increment(error)) {
        if (it->path().extension() == ".rules") paths.push_back(it->path());
      }
      std::sort(paths.begin(), paths.end());
      for (const fs::path& path : paths) {
        std::error_code ignored;
        // A file linked to /dev/null is kept with empty text rather than dropped. Its name still
        // comes before a file of the same name in a later folder.
        const bool masked = fs::read_symlink(path, ignored) == "/dev/null";
        files.push_back(RuleFile{std::string(folder), path.filename().string(),
                                 masked ? std::string() : ReadLimited(path)});
      }
    }
    return files;
  }

  std::vector<std::string> ProgramsRunning() const override {
    std::vector<std::string> programs;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(DoctorProc), error), end; !error && it != end;
         it.increment(error)) {
      // Only numeric entries of /proc are processes. Their comm file holds the program name.
      if (!ParseDecimal<std::int64_t>(it->path().filename().string())) continue;
      std::string name = DoctorFirstLine(it->path() / "comm");
      if (!name.empty()) programs.push_back(std::move(name));
    }
    return programs;
  }

  std::optional<std::map<std::string, std::string>> DeviceProperties(
      std::uint32_t major, std::uint32_t minor) const override {
    // udev keeps a character device's data in a file named "c<major>:<minor>", for example
    // "c188:0". A missing file gives nullopt.
    std::ifstream in(fs::path(UdevDataFolder) /
                     ("c" + std::to_string(major) + ":" + std::to_string(minor)));
    if (!in) return std::nullopt;
    std::map<std::string, std::string> properties;
    std::string line;
    while (std::getline(in, line)) {
      // Only "E:KEY=value" lines are properties. "E:ID_MM_DEVICE_IGNORE=1" stores key
      // ID_MM_DEVICE_IGNORE with value "1". A key seen twice keeps its last value.
      if (!line.starts_with("E:")) continue;
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
    }
    return properties;
  }

  std::vector<PortHolder> Holders(std::string_view port) const override {
    return FindPortHolders(port);
  }

  // The Windows members have nothing to read here. OpenPath hands back the port unchanged.
  std::vector<PortEntry> ListedPorts() const override { return {}; }
  std::optional<DevNodeFacts> PortDevice(std::string_view) const override { return std::nullopt; }
  std::string OpenPath(std::string_view port) const override { return std::string(port); }
};

}  // namespace

std::optional<UsbDeviceFacts> UsbDeviceOfTty(const std::string& sysfsRoot,
                                             const std::string& device) {
  std::error_code error;
  // Resolves links such as those in /dev/serial/by-id to the real node. The node's file name is
  // then the tty's entry under class/tty.
  const fs::path node = fs::canonical(device, error);
  if (error) return std::nullopt;
  fs::path folder =
      fs::canonical(fs::path(sysfsRoot) / "class" / "tty" / node.filename() / "device", error);
  // The tty's device is the USB interface (cdc_acm) or a port below it
  // (ftdi_sio's ttyUSB0); the USB device is a step or two up.
  for (int step = 0; !error && step < 4 && folder.has_parent_path(); ++step) {
    if (std::optional<UsbDeviceFacts> usb = UsbDeviceAt(folder)) return usb;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

std::unique_ptr<PortSystemView> SystemPortView() {
  return std::make_unique<PosixPortView>();
}

}  // namespace morvel
