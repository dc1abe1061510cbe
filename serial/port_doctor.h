// The port doctor: why a port may not open, each problem in one sentence with
// one exact fix. It only looks: nothing is opened, changed or asked of root.
//
// The checks are plain functions over a PortSystemView, the facts of the
// system they read (device nodes, groups, udev's rule files and properties,
// processes, USB devices, the Windows device tree). One view per platform
// behind this header (port_doctor_posix.cpp reads /dev, /sys, /proc and the
// udev folders; port_doctor_win32.cpp the registry's port list and the device
// tree through SetupAPI and CfgMgr32); tests hand the checks a view of their
// own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_discovery.h"
#include "serial/port_holder.h"

namespace morvel {

// What a finding is about; the JSON output names it (DoctorCheckName).
enum class DoctorCheck {
  PortName,        // the name resolves to no device (port map, not a COM name)
  DeviceMissing,   // no device node: the cable is not plugged in
  NotSerial,       // the node is no character device
  Access,          // the user may not open the node
  GroupNotActive,  // the user joined the group, but this login predates it
  Holder,          // a program has the port open
  Brltty,          // brltty's udev rule claims the adapter's USB ids
  ModemManager,    // ModemManager runs and is not told to leave the adapter alone
  NoDriver,        // a USB adapter is plugged in that no driver has taken
  TakenOver,       // a program took the adapter over from its driver (usbfs)
  NotListed,       // Windows: the port is not in the system's list
  DeviceProblem,   // Windows: the port's device has a problem code
  OpenPath,        // Windows: COM10 and above must be opened as \\.\COMn
};

// "access", "not_in_group", ...: the check's name in JSON.
std::string_view DoctorCheckName(DoctorCheck check);

struct DoctorFinding {
  DoctorCheck Check = DoctorCheck::PortName;
  std::string Problem;  // one sentence
  std::string Fix;      // one exact fix: what to run or do
  friend bool operator==(const DoctorFinding&, const DoctorFinding&) = default;
};

// A device node as stat() and its access ACL see it.
struct NodeFacts {
  bool CharacterDevice = false;
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  std::uint32_t Mode = 0;  // permission bits (0660)
  std::uint32_t Major = 0;
  std::uint32_t Minor = 0;
  // The named users and groups of its access ACL that may read and write
  // (already limited by the ACL's mask); empty without an ACL.
  std::vector<std::uint32_t> AclUsers;
  std::vector<std::uint32_t> AclGroups;
};

// The user the program runs as.
struct UserFacts {
  std::uint32_t Uid = 0;
  std::string Name;
  std::vector<std::uint32_t> Groups;          // this process's groups (the login's)
  std::vector<std::uint32_t> DatabaseGroups;  // the groups the group database gives the user now
};

// A USB device's interface and the driver bound to it ("" for none).
struct UsbInterfaceFacts {
  std::uint32_t Class = 0;
  std::uint32_t Subclass = 0;
  std::string Driver;
  friend bool operator==(const UsbInterfaceFacts&, const UsbInterfaceFacts&) = default;
};

// A USB device: its ids (four lower-case hexadecimal digits each).
struct UsbDeviceFacts {
  std::string Vendor;
  std::string Product;
  std::string Name;    // the product string, where it gives one
  std::string Serial;  // the serial number string, where it gives one
  std::vector<UsbInterfaceFacts> Interfaces;
  friend bool operator==(const UsbDeviceFacts&, const UsbDeviceFacts&) = default;
};

// One udev rule file, in the folder where it was found.
struct RuleFile {
  std::string Folder;  // "/usr/lib/udev/rules.d"
  std::string Name;    // "85-brltty.rules"
  std::string Text;
};

// The udev rule folders, the first winning over a file of the same name in the later ones.
inline constexpr std::string_view UdevRuleFolders[] = {
    "/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};

// Windows: the device of a port in the device tree.
struct DevNodeFacts {
  std::string InstanceId;
  std::string FriendlyName;
  bool Present = true;            // plugged in now
  std::uint32_t ProblemCode = 0;  // CM_PROB_*; 0 for none
};

enum class DoctorPlatform { Linux, Windows };

// What the checks read of the system.
class PortSystemView {
 public:
  virtual ~PortSystemView() = default;
  virtual DoctorPlatform Platform() const = 0;

  // Linux.
  // The device path of a port name or path, or why it names none.
  virtual std::optional<std::string> DevicePath(std::string_view port, std::string& why) const = 0;
  // nullopt when nothing is there.
  virtual std::optional<NodeFacts> Node(const std::string& device) const = 0;
  virtual UserFacts User() const = 0;
  virtual std::string UserName(std::uint32_t uid) const = 0;
  virtual std::string GroupName(std::uint32_t gid) const = 0;
  // The USB device behind a tty device, nullopt when it is no USB device.
  virtual std::optional<UsbDeviceFacts> UsbDeviceOf(const std::string& device) const = 0;
  virtual std::vector<UsbDeviceFacts> UsbDevices() const = 0;
  // The rule files of UdevRuleFolders, folder by folder.
  virtual std::vector<RuleFile> RuleFiles() const = 0;
  // The names of the running programs ("ModemManager").
  virtual std::vector<std::string> ProgramsRunning() const = 0;
  // udev's properties of a character device; nullopt when udev keeps none.
  virtual std::optional<std::map<std::string, std::string>> DeviceProperties(
      std::uint32_t major, std::uint32_t minor) const = 0;
  virtual std::vector<PortHolder> Holders(std::string_view port) const = 0;

  // Windows.
  virtual std::vector<PortEntry> ListedPorts() const = 0;
  // The device whose port name is this one, present or not.
  virtual std::optional<DevNodeFacts> PortDevice(std::string_view port) const = 0;
  // The path the driver opens for a port name.
  virtual std::string OpenPath(std::string_view port) const = 0;
};

// This system's view.
std::unique_ptr<PortSystemView> SystemPortView();

// Linux: the USB device behind a tty device (its node, e.g. "/dev/ttyUSB0")
// as the sysfs tree at sysfsRoot ("/sys" for the system's) shows it; nullopt
// when it is no USB device.
std::optional<UsbDeviceFacts> UsbDeviceOfTty(const std::string& sysfsRoot,
                                             const std::string& device);

// The serial number in a Windows device instance ID of a USB device
// ("USB\VID_0403&PID_6001\A50285BI" gives "A50285BI"); nullopt for an
// instance ID that Windows made up because the device gives no serial number
// (it holds '&': "USB\VID_067B&PID_2303\5&2B3A1B6&0&2"), or of no USB device.
std::optional<std::string> UsbSerialOfInstanceId(std::string_view instanceId);

// The USB serial number of the adapter behind a port (its COM name) opened as
// device (its device path on Linux); nullopt where none is known.
std::optional<std::string> PortUsbSerial(const PortSystemView& view, std::string_view port,
                                         const std::string& device);

// Everything found about one port (a COM name, or a device path on Linux).
std::vector<DoctorFinding> DiagnosePort(const PortSystemView& view, std::string_view port);

// What is wrong beyond any one port: USB adapters that no driver has taken
// (Linux).
std::vector<DoctorFinding> DiagnoseSystem(const PortSystemView& view);

// The device path the doctor looked at for a port, where there is one.
std::optional<std::string> DoctorDevice(const PortSystemView& view, std::string_view port);

// For a port that failed to open with the system's error code: the findings
// that explain it and that the failure's reason does not say already (the
// holder and the owner and group are said by the driver and the holder
// search).
std::vector<DoctorFinding> OpenFailureFindings(const PortSystemView& view, std::string_view port,
                                               std::int64_t systemErrorCode);

// "; <problem> <fix>" per finding, for the one-line reason of a failed open;
// empty for none. Runs the doctor on this system.
std::string OpenFailureDoctorText(std::string_view port, std::int64_t systemErrorCode);

// The USB ids of a brltty rule line that claims devices ("0403:6001"), from
// ENV{PRODUCT}=="403/6001/*" or ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001".
std::vector<std::string> RuleLineUsbIds(std::string_view line);

}  // namespace morvel
