// The port doctor's checks over a system described by the test: each row
// sets up the facts a check reads and names the findings it must give.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_doctor.h"

namespace morvel {
namespace {

// The fake's UserName and GroupName map these two ids to "alice" and "dialout"; any other id
// except 0 is shown as its number.
constexpr std::uint32_t Alice = 1000;
constexpr std::uint32_t Dialout = 20;

// A system as the test says it is.
class FakePortView final : public PortSystemView {
 public:
  // By default the fake is a Linux system where COM1 stands for /dev/ttyUSB0 and nothing else
  // exists. Each row's Setup changes only the fields it needs.
  DoctorPlatform Kind = DoctorPlatform::Linux;
  std::map<std::string, std::string> PortDevices{{"COM1", "/dev/ttyUSB0"}};
  std::map<std::string, NodeFacts> Nodes;
  // Holds the uid, the name, the groups of the running login, then the groups in the user
  // database. A group in the database list but not in the login list is what GroupNotActive
  // reports.
  UserFacts Person{Alice, "alice", {Alice}, {Alice}};
  std::map<std::string, UsbDeviceFacts> UsbOfDevice;
  std::vector<UsbDeviceFacts> Usb;
  std::vector<RuleFile> Rules;
  std::vector<std::string> Programs;
  // nullopt stands for a device udev gives no properties for, which differs from a map without the
  // ignore key.
  std::optional<std::map<std::string, std::string>> Properties;
  std::vector<PortHolder> PortHolders;
  std::vector<PortEntry> Listed;
  std::map<std::string, DevNodeFacts> Devices;
  // Overrides the path a Windows port is opened by. A port not listed here gets the "\\.\"
  // prefixed form.
  std::map<std::string, std::string> OpenPaths;

  DoctorPlatform Platform() const override { return Kind; }
  // A name starting with '/' is taken as a device path as it is. Other names must appear in
  // PortDevices, and otherwise `why` carries the text that becomes the PortName finding's problem.
  std::optional<std::string> DevicePath(std::string_view port, std::string& why) const override {
    if (port.starts_with('/')) return std::string(port);
    const auto found = PortDevices.find(std::string(port));
    if (found != PortDevices.end()) return found->second;
    why = std::string(port) + " stands for no device";
    return std::nullopt;
  }
  std::optional<NodeFacts> Node(const std::string& device) const override {
    const auto found = Nodes.find(device);
    if (found == Nodes.end()) return std::nullopt;
    return found->second;
  }
  UserFacts User() const override { return Person; }
  std::string UserName(std::uint32_t uid) const override {
    return uid == 0 ? "root" : uid == Alice ? "alice" : std::to_string(uid);
  }
  std::string GroupName(std::uint32_t gid) const override {
    return gid == 0 ? "root" : gid == Dialout ? "dialout" : std::to_string(gid);
  }
  std::optional<UsbDeviceFacts> UsbDeviceOf(const std::string& device) const override {
    const auto found = UsbOfDevice.find(device);
    if (found == UsbOfDevice.end()) return std::nullopt;
    return found->second;
  }
  std::vector<UsbDeviceFacts> UsbDevices() const override { return Usb; }
  std::vector<RuleFile> RuleFiles() const override { return Rules; }
  std::vector<std::string> ProgramsRunning() const override { return Programs; }
  std::optional<std::map<std::string, std::string>> DeviceProperties(
      std::uint32_t major, std::uint32_t minor) const override {
    // Only device number 188:0, which UsbTty() sets, has properties. A node with other numbers
    // looks unknown to udev.
    if (major != 188 || minor != 0) return std::nullopt;
    return Properties;
  }
  // Ignores the port asked about, so every port has the same holders.
  std::vector<PortHolder> Holders(std::string_view) const override { return PortHolders; }
  std::vector<PortEntry> ListedPorts() const override { return Listed; }
  std::optional<DevNodeFacts> PortDevice(std::string_view port) const override {
    const auto found = Devices.find(std::string(port));
    if (found == Devices.end()) return std::nullopt;
    return found->second;
  }
  std::string OpenPath(std::string_view port) const override {
    const auto found = OpenPaths.find(std::string(port));
    return found == OpenPaths.end() ? "\\\\.\\" + std::string(port) : found->second;
  }
};

// /dev/ttyUSB0 as udev leaves it on Debian: root:dialout 0660.
NodeFacts UsbTty(std::uint32_t mode = 0660, std::uint32_t gid = Dialout) {
  // A character device owned by uid 0 whose mode and gid vary per row; UsbTty(0600, 0) is
  // owner-only, for example.
  NodeFacts node;
  node.CharacterDevice = true;
  node.Uid = 0;
  node.Gid = gid;
  node.Mode = mode;
  node.Major = 188;
  node.Minor = 0;
  return node;
}

// Vendor, product, product text and an empty serial, with one interface {class 0xff, subclass
// 0xff} bound to the given driver. An empty driver leaves the interface unbound, and the rows
// treat "usbfs" as the adapter being taken by a program.
UsbDeviceFacts Ftdi(std::string driver = "ftdi_sio") {
  return {"0403", "6001", "FT232R USB UART", "", {{0xff, 0xff, std::move(driver)}}};
}

// A plugged-in, working FTDI cable that alice may open.
void WorkingCable(FakePortView& view) {
  // Puts the user in dialout both in the login and in the database, so the access checks stay
  // quiet. The tty's USB facts and the plugged-in list agree on one adapter.
  view.Nodes["/dev/ttyUSB0"] = UsbTty();
  view.Person.Groups.push_back(Dialout);
  view.Person.DatabaseGroups.push_back(Dialout);
  view.UsbOfDevice["/dev/ttyUSB0"] = Ftdi();
  view.Usb = {Ftdi()};
}

// What one finding must say: its check, a part of its problem, a part of its fix.
struct ExpectedFinding {
  // The problem and remedy texts are matched as substrings, so rows quote only the decisive part
  // of each message.
  DoctorCheck Check;
  std::string ProblemPart;
  std::string FixPart;
};

struct DoctorCase {
  const char* Name;
  std::function<void(FakePortView&)> Setup;
  std::vector<ExpectedFinding> Findings;
  // Defaults to COM1, which the fake maps to /dev/ttyUSB0.
  std::string Port = "COM1";
};

void PrintTo(const DoctorCase& c, std::ostream* out) {
  *out << c.Name;
}

void ExpectFindings(const std::vector<DoctorFinding>& found,
                    const std::vector<ExpectedFinding>& expected) {
  // On a count mismatch the lambda prints every finding's check, problem and remedy, so the
  // failure shows what was actually reported.
  ASSERT_EQ(found.size(), expected.size()) << [&] {
    std::string all;
    for (const DoctorFinding& f : found)
      all += std::string(DoctorCheckName(f.Check)) + ": " + f.Problem + " | " + f.Fix + "\n";
    return all;
  }();
  // Findings are compared index by index, so their order is part of each expectation.
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(DoctorCheckName(found[i].Check), DoctorCheckName(expected[i].Check)) << i;
    EXPECT_NE(found[i].Problem.find(expected[i].ProblemPart), std::string::npos)
        << found[i].Problem;
    EXPECT_NE(found[i].Fix.find(expected[i].FixPart), std::string::npos) << found[i].Fix;
  }
}

// A brltty-style rule line matching the ids Ftdi() reports. Its ENV{PRODUCT} form drops the
// vendor's leading zero, which RuleLineUsbIds restores to "0403:6001".
const std::string BrlttyText =
    "# Device: 0403:6001\n"
    "# EuroBraille (Esys, Iris)\n"
    "ENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"eu\", GOTO=\"brltty_usb_run\"\n";

class LinuxChecks : public ::testing::TestWithParam<DoctorCase> {};

// Each Linux row starts from a working cable and applies only its Setup, so an empty findings list
// means that change leaves the port usable.
TEST_P(LinuxChecks, GiveTheirFindings) {
  FakePortView view;
  WorkingCable(view);
  GetParam().Setup(view);
  ExpectFindings(DiagnosePort(view, GetParam().Port), GetParam().Findings);
}

// Among the one-line rows: mode 0640 counts as owner-only, since the group has no write. Clearing
// the nodes while Ftdi() stays bound gives only DeviceMissing. A node that is not a character
// device gives NotSerial. Passing "/dev/ttyUSB0" itself skips the name lookup and still checks
// access.
INSTANTIATE_TEST_SUITE_P(
    Doctor, LinuxChecks,
    ::testing::Values(
        DoctorCase{"working_cable", [](FakePortView&) {}, {}},
        DoctorCase{"not_in_the_group",
                   [](FakePortView& v) { v.Person.Groups = v.Person.DatabaseGroups = {Alice}; },
                   {{DoctorCheck::Access,
                     "/dev/ttyUSB0 may be opened by its owner root and the group dialout, and "
                     "you (alice) are not in dialout.",
                     "sudo usermod -aG dialout alice, then log out and in again."}}},
        DoctorCase{
            "joined_the_group_after_this_login_began",
            [](FakePortView& v) { v.Person.Groups = {Alice}; },
            {{DoctorCheck::GroupNotActive, "were added to the group dialout", "newgrp dialout"}}},
        DoctorCase{"owner_only",
                   [](FakePortView& v) { v.Nodes["/dev/ttyUSB0"] = UsbTty(0600, 0); },
                   {{DoctorCheck::Access, "may be opened only by its owner root (mode 0600)",
                     "sudo setfacl -m u:alice:rw /dev/ttyUSB0"}}},
        DoctorCase{"an_acl_for_the_user_lets_in",  // udev's uaccess on the logged-in user
                   [](FakePortView& v) {
                     // With dialout in neither group list, an ACL entry for the user's uid is
                     // enough to open the node and no finding comes.
                     v.Person.Groups = v.Person.DatabaseGroups = {Alice};
                     v.Nodes["/dev/ttyUSB0"].AclUsers = {Alice};
                   },
                   {}},
        DoctorCase{"an_acl_for_a_group_of_the_user_lets_in",
                   [](FakePortView& v) {
                     // Mode 0600 with gid 0 would block the user, but a group ACL for dialout,
                     // which the user holds from WorkingCable, lets them in.
                     v.Nodes["/dev/ttyUSB0"] = UsbTty(0600, 0);
                     v.Nodes["/dev/ttyUSB0"].AclGroups = {Dialout};
                   },
                   {}},
        DoctorCase{"root_may_open_anything",
                   [](FakePortView& v) {
                     // Uid 0 passes the access check whatever the mode.
                     v.Nodes["/dev/ttyUSB0"] = UsbTty(0600, 0);
                     v.Person = {0, "root", {0}, {0}};
                   },
                   {}},
        DoctorCase{"the_owner_may_open_it",
                   [](FakePortView& v) {
                     // An owner uid equal to the user's uid passes under 0600.
                     v.Nodes["/dev/ttyUSB0"] = UsbTty(0600, 0);
                     v.Nodes["/dev/ttyUSB0"].Uid = Alice;
                   },
                   {}},
        DoctorCase{"a_group_without_write_lets_nobody_in",
                   [](FakePortView& v) { v.Nodes["/dev/ttyUSB0"] = UsbTty(0640); },
                   {{DoctorCheck::Access, "only by its owner root (mode 0640)", "setfacl"}}},
        DoctorCase{"no_node_and_an_adapter_without_driver",
                   [](FakePortView& v) {
                     // No node plus an adapter whose interface has no driver gives two findings in
                     // order: DeviceMissing, then NoDriver with a modprobe remedy for the adapter.
                     v.Nodes.clear();
                     v.Usb = {Ftdi("")};
                   },
                   {{DoctorCheck::DeviceMissing, "There is no /dev/ttyUSB0", "Plug the cable in"},
                    {DoctorCheck::NoDriver,
                     "The USB adapter 0403:6001 (FT232R USB UART) is plugged in, but no driver "
                     "has taken it",
                     "sudo modprobe ftdi_sio, then plug the cable in again."}}},
        DoctorCase{"no_node_and_a_cdc_acm_adapter_without_driver",
                   [](FakePortView& v) {
                     v.Nodes.clear();
                     // Both devices have unbound interfaces, but only 1234:5678 must be reported,
                     // with a cdc_acm remedy.
                     v.Usb = {{"1234", "5678", "", "", {{0x02, 0x02, ""}, {0x0a, 0x00, ""}}},
                              // a network adapter of the same class: no serial port
                              {"1234", "9999", "", "", {{0x02, 0x06, ""}}}};
                   },
                   {{DoctorCheck::DeviceMissing, "There is no /dev/ttyUSB0", "Plug the cable in"},
                    {DoctorCheck::NoDriver, "The USB adapter 1234:5678 is plugged in",
                     "sudo modprobe cdc_acm"}}},
        DoctorCase{"no_node_and_the_adapter_taken_over_by_brltty",
                   [](FakePortView& v) {
                     // Nodes are cleared, the interface is held by usbfs and a brltty rule matches
                     // the ids. The findings come in order: DeviceMissing, TakenOver, then Brltty,
                     // whose remedy masks the rule by a /dev/null link of the same name in
                     // /etc/udev/rules.d.
                     v.Nodes.clear();
                     v.Usb = {Ftdi("usbfs")};
                     v.Rules = {{"/usr/lib/udev/rules.d", "85-brltty.rules", BrlttyText}};
                   },
                   {{DoctorCheck::DeviceMissing, "There is no /dev/ttyUSB0", "Plug the cable in"},
                    {DoctorCheck::TakenOver, "was taken from its driver by a program",
                     "sudo systemctl stop brltty"},
                    {DoctorCheck::Brltty,
                     "brltty's udev rule /usr/lib/udev/rules.d/85-brltty.rules claims the USB "
                     "ids 0403:6001",
                     "sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules"}}},
        DoctorCase{"no_node_and_a_bound_adapter_of_another_port",
                   [](FakePortView& v) { v.Nodes.clear(); },
                   {{DoctorCheck::DeviceMissing, "There is no /dev/ttyUSB0", "morvel-cli ports"}}},
        DoctorCase{"brltty_rule_by_attributes",
                   [](FakePortView& v) {
                     // ATTRS idVendor and idProduct on the same line also count as a claim, and
                     // the finding names the rule's full path.
                     v.Rules = {{"/lib/udev/rules.d", "85-brltty.rules",
                                 "ACTION==\"add\", SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", "
                                 "ATTRS{idProduct}==\"6001\", RUN+=\"/bin/brltty\"\n"}};
                   },
                   {{DoctorCheck::Brltty, "/lib/udev/rules.d/85-brltty.rules", "85-brltty.rules"}}},
        DoctorCase{"brltty_rule_masked_in_etc",
                   [](FakePortView& v) {
                     // An empty file of the same name in /etc/udev/rules.d masks the packaged
                     // rule, so no finding comes despite BrlttyText.
                     v.Rules = {{"/etc/udev/rules.d", "85-brltty.rules", ""},
                                {"/usr/lib/udev/rules.d", "85-brltty.rules", BrlttyText}};
                   },
                   {}},
        DoctorCase{"brltty_rule_for_other_ids_or_commented_out",
                   [](FakePortView& v) {
                     // A commented-out line does not count, and neither do ids other than the
                     // adapter's.
                     v.Rules = {{"/usr/lib/udev/rules.d", "85-brltty.rules",
                                 "# ENV{PRODUCT}==\"403/6001/*\", GOTO=\"brltty_usb_run\"\n"
                                 "ENV{PRODUCT}==\"1a86/7523/*\", GOTO=\"brltty_usb_run\"\n"}};
                   },
                   {}},
        DoctorCase{"another_packages_rule_with_the_ids_is_no_brltty_claim",
                   [](FakePortView& v) {
                     // The adapter's ids in a rule file not named 85-brltty.rules give no finding.
                     v.Rules = {{"/usr/lib/udev/rules.d", "70-morvel.rules",
                                 "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                                 "TAG+=\"uaccess\"\n"}};
                   },
                   {}},
        DoctorCase{"modem_manager_not_told",
                   [](FakePortView& v) {
                     // ModemManager among the running programs, with udev properties that lack
                     // ID_MM_DEVICE_IGNORE, gives a finding. Its remedy writes an ignore rule for
                     // the adapter's ids.
                     v.Programs = {"systemd", "ModemManager"};
                     // The property map is returned only because the node is 188:0.
                     v.Properties = std::map<std::string, std::string>{{"ID_VENDOR_ID", "0403"}};
                   },
                   {{DoctorCheck::ModemManager,
                     "ModemManager is running and has not been told to leave the adapter "
                     "0403:6001 alone",
                     "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                     "ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee "
                     "/etc/udev/rules.d/70-morvel-cable.rules"}}},
        DoctorCase{"modem_manager_without_udevs_word",
                   [](FakePortView& v) { v.Programs = {"ModemManager"}; },
                   {{DoctorCheck::ModemManager, "ModemManager is running", "ID_MM_DEVICE_IGNORE"}}},
        DoctorCase{
            "modem_manager_told_to_ignore",
            [](FakePortView& v) {
              // ID_MM_DEVICE_IGNORE set to "1" silences the check. With Properties left nullopt,
              // as in the row before, the finding still comes.
              v.Programs = {"ModemManager"};
              v.Properties = std::map<std::string, std::string>{{"ID_MM_DEVICE_IGNORE", "1"}};
            },
            {}},
        DoctorCase{"modem_manager_not_running",
                   [](FakePortView& v) {
                     // Without ModemManager in the list, that check gives nothing.
                     v.Programs = {"systemd", "bash"};
                   },
                   {}},
        DoctorCase{
            "held_by_modem_manager_and_by_minicom",
            [](FakePortView& v) {
              // Each holder gives its own Holder finding in list order. ModemManager gets a
              // systemctl stop remedy and minicom a kill of its pid.
              v.PortHolders = {{"ModemManager", 812}, {"minicom", 4242}};
            },
            {{DoctorCheck::Holder, "ModemManager (pid 812) has /dev/ttyUSB0 open",
              "sudo systemctl stop ModemManager"},
             {DoctorCheck::Holder, "minicom (pid 4242) has /dev/ttyUSB0 open", "kill 4242"}}},
        DoctorCase{"not_a_character_device",
                   [](FakePortView& v) { v.Nodes["/dev/ttyUSB0"].CharacterDevice = false; },
                   {{DoctorCheck::NotSerial, "/dev/ttyUSB0 is not a character device",
                     "morvel-cli ports"}}},
        DoctorCase{"a_name_that_stands_for_no_device",
                   [](FakePortView&) {},
                   {{DoctorCheck::PortName, "COM49 stands for no device", "morvel-cli ports"}},
                   "COM49"},
        DoctorCase{
            "a_device_path_is_looked_at_as_it_is",
            [](FakePortView& v) { v.Person.Groups = v.Person.DatabaseGroups = {Alice}; },
            {{DoctorCheck::Access, "/dev/ttyUSB0 may be opened by its owner root", "usermod"}},
            "/dev/ttyUSB0"}),
    [](const auto& test) { return std::string(test.param.Name); });

class WindowsChecks : public ::testing::TestWithParam<DoctorCase> {};

// Windows rows start from COM3 listed as a Vcp port, with a present device, problem code 0 and a
// description naming the port. The fields run instance id, description, present, problem code.
TEST_P(WindowsChecks, GiveTheirFindings) {
  FakePortView view;
  view.Kind = DoctorPlatform::Windows;
  view.Listed = {{"COM3", "", PortKind::Vcp}};
  view.Devices["COM3"] = {"FTDIBUS\\VID_0403+PID_6001+A1\\0000", "USB Serial Port (COM3)", true, 0};
  GetParam().Setup(view);
  ExpectFindings(DiagnosePort(view, GetParam().Port), GetParam().Findings);
}

INSTANTIATE_TEST_SUITE_P(
    Doctor, WindowsChecks,
    ::testing::Values(
        DoctorCase{"listed_and_working", [](FakePortView&) {}, {}, "COM3"},
        DoctorCase{"neither_listed_nor_in_the_device_tree",
                   [](FakePortView& v) {
                     // A port absent from both the list and the device tree gives NotListed.
                     v.Listed.clear();
                     v.Devices.clear();
                   },
                   {{DoctorCheck::NotListed, "COM3 is not among the serial ports Windows lists",
                     "install its driver"}},
                   "COM3"},
        DoctorCase{"driver_failed_to_start",
                   [](FakePortView& v) { v.Devices["COM3"].ProblemCode = 10; },
                   {{DoctorCheck::DeviceProblem,
                     "The device of COM3 (USB Serial Port (COM3)) has a driver that failed to "
                     "start (problem code 10).",
                     "pnputil /restart-device \"FTDIBUS\\VID_0403+PID_6001+A1\\0000\""}},
                   "COM3"},
        DoctorCase{"disabled",
                   [](FakePortView& v) {
                     // Problem code 22 gives an enable-device remedy even though the port is
                     // unlisted. Code 10 gives restart-device and code 28 gives scan-devices, each
                     // quoting the instance id.
                     v.Listed.clear();
                     v.Devices["COM3"].ProblemCode = 22;
                   },
                   {{DoctorCheck::DeviceProblem, "is disabled (problem code 22)",
                     "pnputil /enable-device \"FTDIBUS"}},
                   "COM3"},
        DoctorCase{"driver_not_installed",
                   [](FakePortView& v) { v.Devices["COM3"].ProblemCode = 28; },
                   {{DoctorCheck::DeviceProblem, "has no driver installed (problem code 28)",
                     "pnputil /scan-devices"}},
                   "COM3"},
        DoctorCase{"plugged_in_before_not_now",
                   [](FakePortView& v) {
                     // An unlisted port whose device is known but not present gives DeviceMissing,
                     // not NotListed.
                     v.Listed.clear();
                     v.Devices["COM3"].Present = false;
                   },
                   {{DoctorCheck::DeviceMissing,
                     "The device of COM3 (USB Serial Port (COM3)) is "
                     "not plugged in.",
                     "Plug the cable in"}},
                   "COM3"},
        DoctorCase{"com12_opened_without_its_prefix",
                   [](FakePortView& v) {
                     // Opening COM12 by its bare name gives an OpenPath finding that suggests the
                     // "\\.\" form. The next row keeps the fake's default prefixed path and
                     // expects nothing.
                     v.Listed = {{"COM12", "", PortKind::Serial}};
                     v.OpenPaths["COM12"] = "COM12";
                   },
                   {{DoctorCheck::OpenPath, "COM12 is opened as COM12", "\\\\.\\COM12"}},
                   "COM12"},
        DoctorCase{"com12_opened_by_its_device_name",
                   [](FakePortView& v) {
                     v.Listed = {{"COM12", "", PortKind::Serial}};
                   },
                   {},
                   "COM12"},
        DoctorCase{"not_a_com_name",
                   [](FakePortView&) {},
                   {{DoctorCheck::PortName, "LPT1 is no COM port name", "morvel-cli ports"}},
                   "LPT1"}),
    [](const auto& test) { return std::string(test.param.Name); });

// A port that did not open: only what explains the system's error and is not
// in the failure's reason already.
TEST(DoctorOnAFailedOpen, AddsWhatExplainsTheError) {
  // Each row holds the platform, the raw error number, the setup, and the expected check kinds in
  // order.
  struct Case {
    const char* Name;
    DoctorPlatform Platform;
    std::int64_t Error;
    std::function<void(FakePortView&)> Setup;
    std::vector<DoctorCheck> Checks;
  };
  // A single setup that would trip several checks at once, so each error's row shows which subset
  // OpenFailureFindings keeps.
  const auto busyAndNotInGroup = [](FakePortView& v) {
    v.Person.Groups = {Alice};
    v.Programs = {"ModemManager"};
    v.PortHolders = {{"ModemManager", 812}};
    v.Rules = {{"/usr/lib/udev/rules.d", "85-brltty.rules", BrlttyText}};
  };
  // EBUSY keeps Brltty and ModemManager but not Holder. EACCES keeps only GroupNotActive, and EIO
  // keeps nothing. Error 0 with no node still gives DeviceMissing. On Windows, error 5 gives
  // Holder and error 2 gives DeviceProblem.
  const std::vector<Case> cases{
      // The holder is named by the holder search, who may open it by the driver.
      {"busy",
       DoctorPlatform::Linux,
       EBUSY,
       busyAndNotInGroup,
       {DoctorCheck::Brltty, DoctorCheck::ModemManager}},
      {"no_access",
       DoctorPlatform::Linux,
       EACCES,
       busyAndNotInGroup,
       {DoctorCheck::GroupNotActive}},
      {"missing",
       DoctorPlatform::Linux,
       ENOENT,
       [](FakePortView& v) {
         // ENOENT with no node and an unbound adapter keeps both DeviceMissing and NoDriver.
         v.Nodes.clear();
         v.Usb = {Ftdi("")};
       },
       {DoctorCheck::DeviceMissing, DoctorCheck::NoDriver}},
      {"no_device_node_behind_the_name",
       DoctorPlatform::Linux,
       0,
       [](FakePortView& v) { v.Nodes.clear(); },
       {DoctorCheck::DeviceMissing}},
      {"another_error", DoctorPlatform::Linux, EIO, busyAndNotInGroup, {}},
      {"windows_busy", DoctorPlatform::Windows, 5, [](FakePortView&) {}, {DoctorCheck::Holder}},
      {"windows_not_found",
       DoctorPlatform::Windows,
       2,
       [](FakePortView& v) {
         // COM1's device is present with problem code 28, which the not-found error reports as
         // DeviceProblem.
         v.Devices["COM1"] = {"USB\\X", "", true, 28};
       },
       {DoctorCheck::DeviceProblem}},
  };
  // Each row starts from a working cable. The platform is set before Setup runs, so Setup sees the
  // platform it is testing.
  for (const Case& c : cases) {
    FakePortView view;
    WorkingCable(view);
    view.Kind = c.Platform;
    c.Setup(view);
    std::vector<DoctorCheck> checks;
    // Only the check kinds are compared, in order; the message texts are covered by the table
    // tests above.
    for (const DoctorFinding& finding : OpenFailureFindings(view, "COM1", c.Error)) {
      checks.push_back(finding.Check);
    }
    EXPECT_EQ(checks, c.Checks) << c.Name;
  }
}

// ENV{PRODUCT} ids are padded to four digits and lowercased, so "403" becomes "0403" and "1A86"
// becomes "1a86". ATTRS needs both a vendor and a product. A PRODUCT missing its product part, or
// holding a non-hex digit, gives no ids, and so does an empty line.
TEST(DoctorRuleLines, GiveTheUsbIdsTheyMatch) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"ENV{PRODUCT}==\"403/6001/*\", GOTO=\"brltty_usb_run\"", {"0403:6001"}},
      {"ENV{PRODUCT}==\"1A86/7523/*\", GOTO=\"x\"", {"1a86:7523"}},
      {"SUBSYSTEMS==\"usb\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", RUN+=\"x\"",
       {"0403:6001"}},
      {"ATTRS{idVendor}==\"0403\", GOTO=\"x\"", {}},  // a vendor alone claims no adapter
      {"ENV{PRODUCT}==\"403/*\", GOTO=\"x\"", {}},
      {"ENV{PRODUCT}==\"40x3/6001/*\"", {}},
      {"", {}},
  };
  for (const auto& [line, ids] : cases) EXPECT_EQ(RuleLineUsbIds(line), ids) << line;
}

// Only a plain USB\VID_…&PID_…\serial id yields a serial, in either case. The made-up instance, an
// MI_ interface, another bus's id, and an id with no last part or an empty one all give nullopt.
TEST(UsbSerial, FromAWindowsInstanceIdOnlyWhereTheDeviceGaveOne) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"USB\\VID_0403&PID_6001\\A50285BI", "A50285BI"},
      {"usb\\vid_10c4&pid_ea60\\0001", "0001"},
      // Windows made the instance up: the device has no serial number.
      {"USB\\VID_067B&PID_2303\\5&2B3A1B6&0&2", std::nullopt},
      // An interface of a composite device, another bus, a cut-off ID.
      {"USB\\VID_2341&PID_0043&MI_00\\6&1C2D3E4F&0&0000", std::nullopt},
      {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", std::nullopt},
      {"ACPI\\PNP0501\\1", std::nullopt},
      {"USB\\VID_0403&PID_6001", std::nullopt},
      {"USB\\VID_0403&PID_6001\\", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, serial] : cases) EXPECT_EQ(UsbSerialOfInstanceId(id), serial) << id;
}

// On Linux the serial comes from the USB facts of the device path. An empty serial, a non-USB tty
// or an empty path gives nullopt.
TEST(UsbSerial, OfAPortFromWhatTheSystemShows) {
  FakePortView onLinux;
  onLinux.UsbOfDevice["/dev/ttyUSB0"] = {"0403", "6001", "FT232R USB UART", "A50285BI", {}};
  onLinux.UsbOfDevice["/dev/ttyACM0"] = {"1d6b", "0104", "", "", {}};
  EXPECT_EQ(PortUsbSerial(onLinux, "COM1", "/dev/ttyUSB0"), "A50285BI");
  EXPECT_EQ(PortUsbSerial(onLinux, "COM9", "/dev/ttyACM0"), std::nullopt);  // none given
  EXPECT_EQ(PortUsbSerial(onLinux, "COM17", "/dev/ttyS0"), std::nullopt);   // no USB device
  EXPECT_EQ(PortUsbSerial(onLinux, "COM1", ""), std::nullopt);              // never opened

  FakePortView onWindows;
  onWindows.Kind = DoctorPlatform::Windows;
  // Indexing Devices default-builds the other facts, so only the instance id decides here. COM7
  // has no entry at all and gives nullopt.
  onWindows.Devices["COM5"].InstanceId = "USB\\VID_0403&PID_6001\\A50285BI";
  onWindows.Devices["COM6"].InstanceId = "USB\\VID_067B&PID_2303\\5&2B3A1B6&0&2";
  EXPECT_EQ(PortUsbSerial(onWindows, "COM5", "\\\\.\\COM5"), "A50285BI");
  EXPECT_EQ(PortUsbSerial(onWindows, "COM6", "\\\\.\\COM6"), std::nullopt);
  EXPECT_EQ(PortUsbSerial(onWindows, "COM7", "\\\\.\\COM7"), std::nullopt);
}

}  // namespace
}  // namespace morvel
