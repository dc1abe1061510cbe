/*
 * Finds why a serial port cannot be opened and turns each cause into a finding: a check, a problem
 * text and a fix. All facts come from a PortSystemView. DiagnosePort takes the Windows path or the
 * Linux path. The Windows path covers the COM name, open path, device problem code and registry
 * listing. The Linux path covers the device path, node, access rights and holders, then the USB
 * adapter's brltty rules and ModemManager. DiagnoseSystem checks every known USB serial adapter on
 * Linux for one that no driver took, or that a program took over through usbfs.
 * OpenFailureFindings keeps only the findings that fit the error code of a failed open, and
 * OpenFailureDoctorText joins them into one text.
 */
#include "serial/port_doctor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>

#include "base/text.h"
#include "serial/port_name.h"

namespace morvel {
namespace {

// Windows' error codes of a port that did not open (winerror.h).
constexpr std::int64_t WinFileNotFound = 2;
constexpr std::int64_t WinPathNotFound = 3;
constexpr std::int64_t WinAccessDenied = 5;

// USB interface classes of a CDC-ACM adapter: communications, abstract control model.
constexpr std::uint32_t UsbClassCommunications = 0x02;
constexpr std::uint32_t UsbSubclassAcm = 0x02;
// Compared as text with usb.Vendor, so the adapter's vendor must be given in this same four-digit
// form to match.
constexpr std::string_view FtdiVendor = "0403";

// Lowers only A to Z and leaves every other byte as it is, so the result does not depend on the C
// locale.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool ContainsId(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives the vendor:product form that RuleLineUsbIds returns, which BrlttyRulesClaiming compares
// against as exact text.
std::string UsbIds(const UsbDeviceFacts& usb) {
  return usb.Vendor + ":" + usb.Product;
}

std::string UsbLabel(const UsbDeviceFacts& usb) {
  return "The USB adapter " + UsbIds(usb) + (usb.Name.empty() ? "" : " (" + usb.Name + ")");
}

// Only the permission bits are kept and printed as four octal digits. Example: mode 0100660 prints
// as 0660.
std::string ModeText(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The serial driver that takes a USB adapter of this kind; empty for one that
// is no cable of a known kind.
std::string SerialDriverFor(const UsbDeviceFacts& usb) {
  // The vendor alone decides for FTDI. For other vendors, any interface of the communications
  // class with the ACM subclass makes it cdc_acm.
  if (usb.Vendor == FtdiVendor) return "ftdi_sio";
  for (const UsbInterfaceFacts& interface : usb.Interfaces) {
    if (interface.Class == UsbClassCommunications && interface.Subclass == UsbSubclassAcm) {
      return "cdc_acm";
    }
  }
  return {};
}

// The value after `key=="` up to the closing quote; empty when the key is not there.
std::string MatchValue(std::string_view line, std::string_view key) {
  const std::string pattern = std::string(key) + "==\"";
  const std::size_t at = line.find(pattern);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + pattern.size();
  const std::size_t end = line.find('"', begin);
  if (end == std::string_view::npos) return {};
  return std::string(line.substr(begin, end - begin));
}

// Four hexadecimal digits, lower case, from one to four ("403" -> "0403").
std::optional<std::string> HexId(std::string_view digits) {
  // Empty text, more than four characters or any non-hexadecimal character gives nullopt, so
  // RuleLineUsbIds drops ids it cannot read.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  for (const char c : digits) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
  }
  // Example: 403 becomes 0403, ABC becomes 0abc and 6001 stays 6001.
  return std::string(4 - digits.size(), '0') + LowerAscii(digits);
}

// The rule files udev reads: of each name, the first folder's; masked ones
// (empty, or a link to /dev/null) left out.
std::vector<RuleFile> RulesInForce(const std::vector<RuleFile>& files) {
  std::vector<RuleFile> inForce;
  std::set<std::string, std::less<>> seen;
  // Folders are walked in UdevRuleFolders order, so the first folder to hold a name decides for
  // that name.
  for (const std::string_view folder : UdevRuleFolders) {
    for (const RuleFile& file : files) {
      // The name is recorded before the empty test. A masked file therefore still hides files of
      // its name in later folders, though it is dropped itself.
      if (file.Folder != folder || !seen.insert(file.Name).second) continue;
      if (!file.Text.empty()) inForce.push_back(file);
    }
  }
  return inForce;
}

// brltty's rule files in force that claim these USB ids.
std::vector<RuleFile> BrlttyRulesClaiming(const PortSystemView& view, const UsbDeviceFacts& usb) {
  std::vector<RuleFile> claiming;
  const std::string ids = UsbIds(usb);
  for (const RuleFile& file : RulesInForce(view.RuleFiles())) {
    // Only files whose name or text mentions brltty, in any case, are scanned line by line.
    if (LowerAscii(file.Name).find("brltty") == std::string::npos &&
        LowerAscii(file.Text).find("brltty") == std::string::npos) {
      continue;
    }
    std::size_t begin = 0;
    bool claims = false;
    // Splits the text at newlines, taking a last line without a newline up to the end. Scanning
    // stops at the first line that claims the ids.
    while (begin < file.Text.size() && !claims) {
      std::size_t end = file.Text.find('\n', begin);
      if (end == std::string::npos) end = file.Text.size();
      const std::string_view line = std::string_view(file.Text).substr(begin, end - begin);
      begin = end + 1;
      // A line whose first non-blank character is # is a comment and is skipped. A blank line
      // passes on and yields no ids.
      if (line.find_first_not_of(" \t") != std::string_view::npos &&
          line[line.find_first_not_of(" \t")] == '#') {
        continue;
      }
      const std::vector<std::string> lineIds = RuleLineUsbIds(line);
      // The test is exact text equality with UsbIds(usb), so the adapter's ids must be in the same
      // four-digit lower-case form to be found.
      claims = std::find(lineIds.begin(), lineIds.end(), ids) != lineIds.end();
    }
    if (claims) claiming.push_back(file);
  }
  return claiming;
}

// Builds one finding per claiming rule file. The fix names that file, so that a /dev/null link of
// the same name masks it.
DoctorFinding BrlttyFinding(const RuleFile& rule, const UsbDeviceFacts& usb) {
  return {DoctorCheck::Brltty,
          "brltty's udev rule " + rule.Folder + "/" + rule.Name + " claims the USB ids " +
              UsbIds(usb) + " of this adapter, so brltty may take the port over whenever the " +
              "cable is plugged in.",
          "Where no braille display is used, switch the rule off with: sudo ln -s /dev/null "
          "/etc/udev/rules.d/" +
              rule.Name + ", then plug the cable in again."};
}

void AddBrlttyFindings(const PortSystemView& view, const UsbDeviceFacts& usb,
                       std::vector<DoctorFinding>& findings) {
  for (const RuleFile& rule : BrlttyRulesClaiming(view, usb)) {
    findings.push_back(BrlttyFinding(rule, usb));
  }
}

bool ModemManagerRuns(const PortSystemView& view) {
  const std::vector<std::string> programs = view.ProgramsRunning();
  // Only the exact program name ModemManager counts.
  return std::find(programs.begin(), programs.end(), "ModemManager") != programs.end();
}

void AddModemManagerFinding(const PortSystemView& view, const NodeFacts& node,
                            const UsbDeviceFacts& usb, std::vector<DoctorFinding>& findings) {
  if (!ModemManagerRuns(view)) return;
  const auto properties = view.DeviceProperties(node.Major, node.Minor);
  // When the node's properties cannot be read, the adapter counts as not ignored and the finding
  // is made.
  if (properties) {
    const auto ignore = properties->find("ID_MM_DEVICE_IGNORE");
    // Only the exact value 1 counts as being told to leave the adapter alone.
    if (ignore != properties->end() && ignore->second == "1") return;
  }
  findings.push_back(
      {DoctorCheck::ModemManager,
       "ModemManager is running and has not been told to leave the adapter " + UsbIds(usb) +
           " alone, so it may open the port and send it modem commands when the cable is "
           "plugged in.",
       "Tell it with a udev rule: echo 'ACTION==\"add|change|move|bind\", SUBSYSTEMS==\"usb\", "
       "ATTRS{idVendor}==\"" +
           usb.Vendor + "\", ATTRS{idProduct}==\"" + usb.Product +
           "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee "
           "/etc/udev/rules.d/70-morvel-cable.rules, then plug the cable in again."});
}

// Whether the user may read and write the node, and the finding when not.
std::optional<DoctorFinding> AccessFinding(const PortSystemView& view, const std::string& device,
                                           const NodeFacts& node) {
  // Access is allowed in these cases, any one being enough: root; owner with read and write; the
  // node's group with read and write among the login's groups; others with read and write; or an
  // ACL entry for the user or for one of the login's groups.
  const UserFacts user = view.User();
  if (user.Uid == 0) return std::nullopt;
  // All the given bits must be set. Example: mode 0620 fails the group test even for a member,
  // because 0060 needs both read and write.
  const auto allows = [&](std::uint32_t bits) { return (node.Mode & bits) == bits; };
  if (node.Uid == user.Uid && allows(0600)) return std::nullopt;
  if (allows(0060) && ContainsId(user.Groups, node.Gid)) return std::nullopt;
  if (allows(0006)) return std::nullopt;
  if (ContainsId(node.AclUsers, user.Uid)) return std::nullopt;
  for (const std::uint32_t gid : node.AclGroups) {
    if (ContainsId(user.Groups, gid)) return std::nullopt;
  }
  const std::string owner = view.UserName(node.Uid);
  // The group could open the node, so group membership is the cause. The user may be listed in the
  // group but not active in this login, or missing from it entirely.
  if (allows(0060)) {
    const std::string group = view.GroupName(node.Gid);
    // DatabaseGroups are the groups the user is listed in. Unlike Groups, they may include one
    // this login does not run with yet.
    if (ContainsId(user.DatabaseGroups, node.Gid)) {
      return DoctorFinding{
          DoctorCheck::GroupNotActive,
          "You (" + user.Name + ") were added to the group " + group + ", which may open " +
              device + ", but this login began before that, so its programs are not in " + group +
              " yet.",
          "Log out and in again (or, in this terminal only: newgrp " + group + ")."};
    }
    return DoctorFinding{
        DoctorCheck::Access,
        device + " may be opened by its owner " + owner + " and the group " + group +
            ", and you (" + user.Name + ") are not in " + group + ".",
        "sudo usermod -aG " + group + " " + user.Name + ", then log out and in again."};
  }
  // Only the owner bits could have let the user in, so the fix gives the user an ACL entry on the
  // node.
  return DoctorFinding{DoctorCheck::Access,
                       device + " may be opened only by its owner " + owner + " (mode " +
                           ModeText(node.Mode) + "), and you (" + user.Name + ") are not " + owner +
                           ".",
                       "sudo setfacl -m u:" + user.Name + ":rw " + device +
                           " (until the cable is plugged in again)."};
}

// ModemManager and brltty get a service stop; any other program is to be closed, or ended by its
// pid.
DoctorFinding HolderFinding(const PortHolder& holder, const std::string& device) {
  std::string fix;
  if (holder.Program == "ModemManager") {
    fix = "sudo systemctl stop ModemManager (and see below to keep it away from the cable).";
  } else if (holder.Program == "brltty") {
    fix = "sudo systemctl stop brltty.";
  } else {
    fix = "Close " + holder.Program + ", or end it: kill " + std::to_string(holder.Pid) + ".";
  }
  return {DoctorCheck::Holder,
          holder.Program + " (pid " + std::to_string(holder.Pid) + ") has " + device +
              " open, so no other program may open it.",
          fix};
}

// Stops at the first of a bad name, a missing node or a node that is not a character device, since
// the later checks need the node. Otherwise the access, holder and USB checks may each add
// findings.
void DiagnoseLinuxPort(const PortSystemView& view, std::string_view port,
                       std::vector<DoctorFinding>& findings) {
  std::string why;
  const std::optional<std::string> device = view.DevicePath(port, why);
  // why holds the view's reason that the name led to no device; the finding adds the full stop.
  if (!device) {
    findings.push_back({DoctorCheck::PortName, why + ".",
                        "Name the cable's port: morvel-cli ports lists them (--port N, or "
                        "--port with a device path such as /dev/ttyUSB0)."});
    return;
  }
  const std::optional<NodeFacts> node = view.Node(*device);
  if (!node) {
    findings.push_back({DoctorCheck::DeviceMissing,
                        "There is no " + *device +
                            ": the cable is not plugged in, or no driver has taken its adapter.",
                        "Plug the cable in, then run morvel-cli ports to see which port it is."});
    // A missing node may come from an adapter that no driver took or that a program took over, so
    // the system-wide USB findings are added.
    for (DoctorFinding& finding : DiagnoseSystem(view)) findings.push_back(std::move(finding));
    return;
  }
  if (!node->CharacterDevice) {
    findings.push_back({DoctorCheck::NotSerial,
                        *device + " is not a character device, so it is no serial port.",
                        "Name the cable's port: morvel-cli ports lists them."});
    return;
  }
  if (std::optional<DoctorFinding> access = AccessFinding(view, *device, *node)) {
    findings.push_back(std::move(*access));
  }
  // Holders are looked up by the port name as given, not by the device path.
  for (const PortHolder& holder : view.Holders(port)) {
    findings.push_back(HolderFinding(holder, *device));
  }
  // The brltty and ModemManager checks run only when the node belongs to a USB device.
  if (const std::optional<UsbDeviceFacts> usb = view.UsbDeviceOf(*device)) {
    AddBrlttyFindings(view, *usb, findings);
    AddModemManagerFinding(view, *node, *usb, findings);
  }
}

// Maps the problem codes this file handles to a phrase that completes "The device of …". Any other
// code gets the general phrase.
std::string ProblemCodeText(std::uint32_t code) {
  switch (code) {
    case 1:
    case 18:
      return "needs its driver installed again";
    case 10:
      return "has a driver that failed to start";
    case 22:
      return "is disabled";
    case 24:
    case 45:
      return "is not plugged in";
    case 28:
      return "has no driver installed";
    case 31:
      return "has a driver that could not be loaded";
    case 43:
      return "was stopped by its driver after it reported a fault";
    case 52:
      return "has a driver whose signature Windows could not verify";
    default:
      return "has a problem";
  }
}

// Each fix matches its phrase: enable a disabled device, reinstall and rescan for driver codes,
// plug in an absent one, and restart by instance id for any other code.
std::string ProblemCodeFix(std::uint32_t code, const DevNodeFacts& device) {
  // The instance id is put in quotes, so that it stays one pnputil argument.
  const std::string id = "\"" + device.InstanceId + "\"";
  switch (code) {
    case 22:
      return "Enable it, as an administrator: pnputil /enable-device " + id + ".";
    case 1:
    case 18:
    case 28:
    case 31:
    case 52:
      return "Install the cable's driver (for an FTDI cable its VCP driver), then, as an "
             "administrator: pnputil /scan-devices.";
    case 24:
    case 45:
      return "Plug the cable in (into the USB socket it had, to keep its COM number).";
    default:
      return "Restart it, as an administrator: pnputil /restart-device " + id +
             " (or unplug the cable and plug it in again).";
  }
}

void DiagnoseWindowsPort(const PortSystemView& view, std::string_view port,
                         std::vector<DoctorFinding>& findings) {
  // ParseComName gives the number of a COM name, or nullopt for any other name, which ends the
  // diagnosis here.
  const std::optional<std::int32_t> number = ParseComName(port);
  if (!number) {
    findings.push_back({DoctorCheck::PortName, std::string(port) + " is no COM port name.",
                        "Name the cable's port: morvel-cli ports lists them (--port N)."});
    return;
  }
  const std::string path = view.OpenPath(port);
  if (*number >= 10 && !path.starts_with("\\\\.\\")) {
    findings.push_back({DoctorCheck::OpenPath,
                        std::string(port) + " is opened as " + path +
                            ", which Windows finds only for COM1 to COM9.",
                        "Open it as \\\\.\\" + std::string(port) + "."});
  }
  // The listing is read here but used only after the device check, and only when the device shows
  // no problem.
  const std::vector<PortEntry> listed = view.ListedPorts();
  const bool isListed = std::any_of(listed.begin(), listed.end(),
                                    [&](const PortEntry& entry) { return entry.Name == port; });
  const std::optional<DevNodeFacts> device = view.PortDevice(port);
  if (device) {
    const std::string name =
        std::string(port) + (device->FriendlyName.empty() ? "" : " (" + device->FriendlyName + ")");
    // A device that is not present is treated as code 45, which ProblemCodeText reads as not
    // plugged in.
    const std::uint32_t code = !device->Present ? 45 : device->ProblemCode;
    if (code != 0) {
      // Codes 24 and 45 give a DeviceMissing finding without the code in its text. Every other
      // code gives DeviceProblem with the code.
      const bool absent = code == 24 || code == 45;
      findings.push_back({absent ? DoctorCheck::DeviceMissing : DoctorCheck::DeviceProblem,
                          "The device of " + name + " " + ProblemCodeText(code) +
                              (absent ? "." : " (problem code " + std::to_string(code) + ")."),
                          ProblemCodeFix(code, *device)});
      // A device problem ends the diagnosis, so NotListed is never added on top of it.
      return;
    }
  }
  // Also reached when the view finds no device for the port.
  if (!isListed) {
    findings.push_back({DoctorCheck::NotListed,
                        std::string(port) + " is not among the serial ports Windows lists.",
                        "Plug the cable in and install its driver if Device Manager shows it "
                        "under Other devices, then run morvel-cli ports to see its port."});
  }
}

bool IsOneOf(std::int64_t code, std::initializer_list<std::int64_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// Names each check in snake case; a value outside the enumerators gives unknown.
std::string_view DoctorCheckName(DoctorCheck check) {
  switch (check) {
    case DoctorCheck::PortName:
      return "port_name";
    case DoctorCheck::DeviceMissing:
      return "device_missing";
    case DoctorCheck::NotSerial:
      return "not_serial";
    case DoctorCheck::Access:
      return "access";
    case DoctorCheck::GroupNotActive:
      return "group_not_active";
    case DoctorCheck::Holder:
      return "holder";
    case DoctorCheck::Brltty:
      return "brltty";
    case DoctorCheck::ModemManager:
      return "modem_manager";
    case DoctorCheck::NoDriver:
      return "no_driver";
    case DoctorCheck::TakenOver:
      return "taken_over";
    case DoctorCheck::NotListed:
      return "not_listed";
    case DoctorCheck::DeviceProblem:
      return "device_problem";
    case DoctorCheck::OpenPath:
      return "open_path";
  }
  return "unknown";
}

// Collects at most two ids from one udev rule line: one from ENV{PRODUCT}, and one from the first
// of ATTRS, ATTR and SYSFS that gives both a vendor and a product. Example:
// ENV{PRODUCT}=="403/6001/600" yields 0403:6001.
std::vector<std::string> RuleLineUsbIds(std::string_view line) {
  std::vector<std::string> ids;
  const std::string product = MatchValue(line, "ENV{PRODUCT}");
  if (!product.empty()) {
    const std::size_t slash = product.find('/');
    const std::size_t second =
        slash == std::string::npos ? std::string::npos : product.find('/', slash + 1);
    // The product value needs two slashes; whatever follows the second one is ignored.
    if (second != std::string::npos) {
      const auto vendor = HexId(std::string_view(product).substr(0, slash));
      const auto model = HexId(std::string_view(product).substr(slash + 1, second - slash - 1));
      if (vendor && model) ids.push_back(*vendor + ":" + *model);
    }
  }
  // A prefix that gives only one of the two ids is passed over. The first prefix to give both
  // wins, and the loop ends there.
  for (const std::string_view prefix : {"ATTRS", "ATTR", "SYSFS"}) {
    const auto vendor = HexId(MatchValue(line, std::string(prefix) + "{idVendor}"));
    const auto model = HexId(MatchValue(line, std::string(prefix) + "{idProduct}"));
    if (vendor && model) {
      ids.push_back(*vendor + ":" + *model);
      break;
    }
  }
  return ids;
}

std::vector<DoctorFinding> DiagnoseSystem(const PortSystemView& view) {
  std::vector<DoctorFinding> findings;
  // Windows gets no system-wide findings.
  if (view.Platform() != DoctorPlatform::Linux) return findings;
  for (const UsbDeviceFacts& usb : view.UsbDevices()) {
    const std::string driver = SerialDriverFor(usb);
    // Adapters that are no cable of a known kind are skipped.
    if (driver.empty()) continue;
    bool bound = false;
    bool takenOver = false;
    for (const UsbInterfaceFacts& interface : usb.Interfaces) {
      // An interface held through usbfs marks the adapter as taken over, and any other named
      // driver marks it bound. When both occur, taken over wins.
      if (interface.Driver == "usbfs") takenOver = true;
      if (!interface.Driver.empty() && interface.Driver != "usbfs") bound = true;
    }
    const std::vector<RuleFile> brltty = BrlttyRulesClaiming(view, usb);
    if (takenOver) {
      findings.push_back(
          {DoctorCheck::TakenOver,
           UsbLabel(usb) +
               " was taken from its driver by a program (through usbfs, as brltty does), so "
               "it has no serial port.",
           brltty.empty() ? "Stop that program (for brltty: sudo systemctl stop brltty), then "
                            "plug the cable in again."
                          : "sudo systemctl stop brltty, then plug the cable in again."});
    } else if (!bound) {
      findings.push_back({DoctorCheck::NoDriver,
                          UsbLabel(usb) + " is plugged in, but no driver has taken it, so it " +
                              "has no serial port.",
                          "sudo modprobe " + driver + ", then plug the cable in again."});
    } else {
      // An adapter that is bound and not taken over adds nothing, not even its brltty rule
      // findings.
      continue;
    }
    // The brltty rules that claim the adapter follow its TakenOver or NoDriver finding.
    for (const RuleFile& rule : brltty) findings.push_back(BrlttyFinding(rule, usb));
  }
  return findings;
}

std::vector<DoctorFinding> DiagnosePort(const PortSystemView& view, std::string_view port) {
  std::vector<DoctorFinding> findings;
  if (view.Platform() == DoctorPlatform::Windows) {
    DiagnoseWindowsPort(view, port, findings);
  } else {
    // Every platform other than Windows takes the Linux path.
    DiagnoseLinuxPort(view, port, findings);
  }
  return findings;
}

// Gives the device the port name leads to: on Windows, the open path of a valid COM name;
// elsewhere, the view's device path. nullopt when the name leads to none.
std::optional<std::string> DoctorDevice(const PortSystemView& view, std::string_view port) {
  if (view.Platform() == DoctorPlatform::Windows) {
    if (!ParseComName(port)) return std::nullopt;
    return view.OpenPath(port);
  }
  std::string why;
  return view.DevicePath(port, why);
}

std::vector<DoctorFinding> OpenFailureFindings(const PortSystemView& view, std::string_view port,
                                               std::int64_t systemErrorCode) {
  std::vector<DoctorFinding> found;
  // Runs the whole diagnosis again for each call and keeps only findings of the given checks, in
  // the order they were found.
  const auto keep = [&](std::initializer_list<DoctorCheck> checks) {
    for (DoctorFinding& finding : DiagnosePort(view, port)) {
      if (std::find(checks.begin(), checks.end(), finding.Check) != checks.end()) {
        found.push_back(std::move(finding));
      }
    }
  };
  if (view.Platform() == DoctorPlatform::Windows) {
    // For file or path not found, keeps the findings about how the port is opened and whether its
    // device exists and works. Other Windows codes add nothing.
    if (IsOneOf(systemErrorCode, {WinFileNotFound, WinPathNotFound})) {
      keep({DoctorCheck::OpenPath, DoctorCheck::NotListed, DoctorCheck::DeviceMissing,
            DoctorCheck::DeviceProblem});
    } else if (systemErrorCode == WinAccessDenied) {
      // Windows does not tell who holds a port.
      found.push_back(
          {DoctorCheck::Holder,
           "Another program has " + std::string(port) + " open (Windows does not say which).",
           "Close the program that uses the port (a terminal program, another "
           "flashing tool), then try again."});
    }
    return found;
  }
  // For a busy port, only the brltty and ModemManager findings are kept.
  if (systemErrorCode == EBUSY) {
    keep({DoctorCheck::Brltty, DoctorCheck::ModemManager});
  } else if (IsOneOf(systemErrorCode, {0, ENOENT, ENODEV, ENXIO})) {
    // 0: the name led to no device node (the driver says which it looked for).
    keep({DoctorCheck::DeviceMissing, DoctorCheck::NoDriver, DoctorCheck::TakenOver,
          DoctorCheck::Brltty});
  } else if (IsOneOf(systemErrorCode, {EACCES, EPERM})) {
    // Who may open it is in the driver's reason already.
    keep({DoctorCheck::GroupNotActive});
  }
  return found;
}

// Reads the live system's view. Each finding adds ". ", its problem and its fix, with the fix's
// last full stop dropped. Example: two findings give ". P1 F1. P2 F2", so the caller's reason is
// closed by the first separator. No findings give empty text.
std::string OpenFailureDoctorText(std::string_view port, std::int64_t systemErrorCode) {
  std::string text;
  const std::unique_ptr<PortSystemView> view = SystemPortView();
  for (const DoctorFinding& finding : OpenFailureFindings(*view, port, systemErrorCode)) {
    text += ". " + finding.Problem + " " + finding.Fix;
    if (text.ends_with('.')) text.pop_back();  // the reason ends without a full stop
  }
  return text;
}

std::optional<std::string> UsbSerialOfInstanceId(std::string_view instanceId) {
  // USB\VID_xxxx&PID_xxxx\<serial number or a made-up instance>
  constexpr std::string_view Bus = "USB\\";
  // An id no longer than the prefix has nothing after it.
  if (instanceId.size() <= Bus.size()) return std::nullopt;
  for (std::size_t i = 0; i < Bus.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(instanceId[i])) != Bus[i]) return std::nullopt;
  }
  const std::string_view rest = instanceId.substr(Bus.size());
  const std::size_t split = rest.find('\\');
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view serial = rest.substr(split + 1);
  if (serial.empty() || serial.find_first_of("&\\") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(serial);
}

// On Windows, reads the serial from the instance id of the port's device. Elsewhere, reads it from
// the USB adapter behind the given device path, which must not be empty. An empty serial gives
// nullopt.
std::optional<std::string> PortUsbSerial(const PortSystemView& view, std::string_view port,
                                         const std::string& device) {
  if (view.Platform() == DoctorPlatform::Windows) {
    const std::optional<DevNodeFacts> node = view.PortDevice(port);
    if (!node) return std::nullopt;
    return UsbSerialOfInstanceId(node->InstanceId);
  }
  if (device.empty()) return std::nullopt;
  const std::optional<UsbDeviceFacts> usb = view.UsbDeviceOf(device);
  if (!usb || usb->Serial.empty()) return std::nullopt;
  return usb->Serial;
}

}  // namespace morvel
