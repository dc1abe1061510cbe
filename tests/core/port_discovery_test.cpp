// The list of serial ports over an in-memory registry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "serial/port_discovery.h"
#include "support/fake_registry.h"

namespace morvel {
namespace {

using testing_support::FakeRegistry;

// Roots under which the registry is searched for modem evidence: device instances with a
// FriendlyName below the PCI root, and instances with a PORTNAME below the WDM_MODEM root.
constexpr const char* Pci = "SYSTEM\\CurrentControlSet\\Enum\\PCI";
constexpr const char* Wdm = "Enum\\WDM_MODEM";

// One value under the serial-port key: its registry value name and its data.
struct Value {
  std::string Name;
  std::optional<std::string> Data;  // nullopt: a value that is not text
};

// One table row: the values under SerialCommKeyPath, optional modem evidence under the two roots,
// and the labels expected, in order.
struct DiscoveryCase {
  const char* Title;
  std::vector<Value> Values;
  // Device-instance keys (below the PCI or WDM_MODEM root) and their text.
  std::vector<std::pair<std::string, std::string>> PciFriendlyNames;
  std::vector<std::pair<std::string, std::string>> WdmPortNames;
  // Labels are compared in full and in order, so the sort order and the tag suffix are part of
  // each expectation.
  std::vector<std::string> Expected;
};

// Prints each parameterised case by its Title in gtest output.
void PrintTo(const DiscoveryCase& c, std::ostream* out) {
  *out << c.Title;
}

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

// Builds the fake registry from the row, then enumerates into a list that already holds a stale
// offer. That offer must be gone afterwards, so enumeration replaces the list and does not append
// to it.
TEST_P(Discovery, ListsTheExpectedLabels) {
  const DiscoveryCase& c = GetParam();
  FakeRegistry registry;
  registry.AddKey(SerialCommKeyPath);
  for (const Value& v : c.Values) {
    // Values whose data is nullopt are stored with a non-text type, which enumeration must pass
    // over.
    if (v.Data) {
      registry.SetText(SerialCommKeyPath, v.Name, *v.Data);
    } else {
      registry.SetNonText(SerialCommKeyPath, v.Name);
    }
  }
  for (const auto& [instance, text] : c.PciFriendlyNames) {
    registry.SetText(std::string(Pci) + "\\" + instance, "FriendlyName", text);
  }
  for (const auto& [instance, text] : c.WdmPortNames) {
    registry.SetText(std::string(Wdm) + "\\" + instance, "PORTNAME", text);
  }

  std::vector<PortOffer> list{{1, "left over from before"}};
  EXPECT_TRUE(EnumerateComPorts(registry, list));
  EXPECT_EQ(LabelsOf(list), c.Expected);
}

// Rules the rows pin down. Labels sort by port number, so COM10 follows COM2. A value name
// containing "modem" in any case is dropped. Names must start with "COM" or "\Device\", match
// case-sensitively and be longer than the prefix. Data must be "COM" followed only by decimal
// digits. A PCI FriendlyName excludes a port only where "(COMn)" appears with the parentheses. A
// WDM PORTNAME excludes a port only when it is exactly equal, so "com5" and "COM40" don't exclude
// it.
const DiscoveryCase DiscoveryCases[] = {
    {"PortNumberOrderNotTextOrder",
     {{"\\Device\\Serial2", "COM10"}, {"\\Device\\Serial1", "COM2"}, {"\\Device\\Serial0", "COM1"}},
     {},
     {},
     {"COM1", "COM2", "COM10"}},
    {"ModemInTheNameInAnyCase",
     {{"\\Device\\MoDeM0", "COM4"},
      {"\\Device\\Serial0", "COM1"},
      {"COMmodem", "COM6"},
      {"\\Device\\ssudmodem7", "COM7"}},
     {},
     {},
     {"COM1"}},
    {"NameMustBeLongerThanAndBeginWithAPrefix",
     {{"COM", "COM1"},
      {"\\Device\\", "COM2"},
      {"\\device\\Serial0", "COM3"},
      {"com4", "COM4"},
      {"COMX", "COM5"},
      {"\\Device\\X", "COM6"},
      {"Serial7", "COM7"}},
     {},
     {},
     {"COM5", "COM6"}},
    {"DataMustBeCOMAndADecimalNumber",
     {{"\\Device\\Serial0", "com3"},
      {"\\Device\\Serial1", "COMX"},
      {"\\Device\\Serial2", ""},
      {"\\Device\\Serial3", std::nullopt},
      {"\\Device\\Serial4", "COM"},
      {"\\Device\\Serial5", "COM 5"},
      {"\\Device\\Serial6", "COM$A"},
      {"\\Device\\Serial7", "COM8x"},
      {"\\Device\\Serial8", "LPT1"},
      {"\\Device\\Serial9", "COM9"}},
     {},
     {},
     {"COM9"}},
    {"PciFriendlyNameShowingThePortExcludesIt",
     {{"\\Device\\Serial0", "COM3"}, {"\\Device\\Serial1", "COM4"}, {"\\Device\\Serial2", "COM1"}},
     {{"VEN_8086&DEV_1\\3&11", "Intel Active Management Technology - SOL (COM3)"},
      {"VEN_10EC&DEV_2\\4&22", "Ethernet adapter"}},
     {},
     {"COM1", "COM4"}},
    {"PciFriendlyNameMatchesOnlyInParentheses",
     {{"\\Device\\Serial0", "COM3"}, {"\\Device\\Serial1", "COM30"}},
     {{"VEN_1\\I1", "Communications Port (COM30)"}, {"VEN_2\\I1", "Port COM3 without parentheses"}},
     {},
     {"COM3"}},
    {"WdmModemPortNameMustBeEqual",
     {{"\\Device\\Serial0", "COM4"}, {"\\Device\\Serial1", "COM40"}, {"\\Device\\Serial2", "COM5"}},
     {},
     {{"VID_1&PID_2\\0001", "COM4"}, {"VID_1&PID_2\\0002", "com5"}},
     {"COM5", "COM40"}},
    {"TagsByValueNameCaseSensitive",
     {{"\\Device\\USBSER000", "COM5"},
      {"\\Device\\VCP0", "COM12"},
      {"\\Device\\Serial0", "COM1"},
      {"\\Device\\VCP1\\Device\\USBSER001", "COM7"},
      {"\\Device\\usbser002", "COM8"},
      {"\\Device\\Xvcp\\Device\\VCP9", "COM9"}},
     {},
     {},
     {"COM1", "COM5   (CBX-7)", "COM7   (CBX-7)", "COM8", "COM9   (CBX-9)", "COM12   (CBX-9)"}},
    {"DuplicatesAreKept",
     {{"\\Device\\Serial0", "COM5"}, {"\\Device\\Serial1", "COM5"}, {"COM5", "COM5"}},
     {},
     {},
     {"COM5", "COM5", "COM5"}},
    {"NoSerialPorts", {}, {}, {}, {}},
    {"NumbersOutsideThreeDigits",
     {{"\\Device\\Serial0", "COM1000"},
      {"\\Device\\Serial1", "COM999"},
      {"\\Device\\Serial2", "COM12345"},
      {"\\Device\\Serial3", "COM-3"},
      {"\\Device\\Serial4", "COM9999"},
      {"\\Device\\Serial5", "COM0"},
      {"\\Device\\VCP0", "COM2000"},
      {"\\Device\\Serial6", "COM5"},
      {"\\Device\\Serial7", "COM2147483648"}},
     {},
     {},
     {"COM0", "COM5", "COM999", "COM1000", "COM2000   (CBX-9)", "COM9999"}},
    {"LeadingZerosKeepTheirNumberOrder",
     {{"\\Device\\Serial0", "COM10"},
      {"\\Device\\Serial1", "COM09"},
      {"\\Device\\Serial2", "COM2"}},
     {},
     {},
     {"COM2", "COM09", "COM10"}},
};

// Each Title becomes the test's name, so titles must be unique and valid gtest names.
INSTANTIATE_TEST_SUITE_P(Table, Discovery, ::testing::ValuesIn(DiscoveryCases),
                         [](const auto& test) { return std::string(test.param.Title); });

// A missing serial-port key counts as success with no ports, and stale entries are still cleared.
TEST(DiscoveryKey, MissingSerialCommKeyGivesAnEmptyList) {
  FakeRegistry registry;
  std::vector<PortOffer> list{{1, "old"}};
  EXPECT_TRUE(EnumerateComPorts(registry, list));
  EXPECT_TRUE(list.empty());
}

// A key that exists but is denied on opening also gives success and an empty list.
TEST(DiscoveryKey, SerialCommKeyThatCannotBeOpenedGivesAnEmptyList) {
  FakeRegistry registry;
  registry.SetText(SerialCommKeyPath, "\\Device\\Serial0", "COM1").DenyOpen(SerialCommKeyPath);
  std::vector<PortOffer> list{{1, "old"}};
  EXPECT_TRUE(EnumerateComPorts(registry, list));
  EXPECT_TRUE(list.empty());
}

// Only a failure to list the value names makes enumeration return false, and the list is emptied
// even then.
TEST(DiscoveryKey, ValueNamesThatCannotBeListedAreReportedAndGiveAnEmptyList) {
  FakeRegistry registry;
  registry.SetText(SerialCommKeyPath, "\\Device\\Serial0", "COM1")
      .FailValueListing(SerialCommKeyPath);
  std::vector<PortOffer> list{{1, "old"}};
  EXPECT_FALSE(EnumerateComPorts(registry, list));
  EXPECT_TRUE(list.empty());
}

// Denying the VEN_1 parent hides its instance, so COM3 is not seen as a modem and is offered as
// {3, "COM3"}. COM4's friendly name under VEN_2 is still read, so COM4 is left out.
TEST(DiscoveryModems, DeviceKeyThatCannotBeOpenedIsPassedOver) {
  FakeRegistry registry;
  registry.SetText(SerialCommKeyPath, "\\Device\\Serial0", "COM3")
      .SetText(SerialCommKeyPath, "\\Device\\Serial1", "COM4")
      .SetText(std::string(Pci) + "\\VEN_1\\I1", "FriendlyName", "Modem (COM3)")
      .DenyOpen(std::string(Pci) + "\\VEN_1")
      .SetText(std::string(Pci) + "\\VEN_2\\I1", "FriendlyName", "Modem (COM4)");
  std::vector<PortOffer> list;
  EnumerateComPorts(registry, list);
  EXPECT_EQ(list, (std::vector<PortOffer>{{3, "COM3"}}));
}

TEST(DiscoveryModems, UnreadableFriendlyNameSkipsOnlyThePortsWhoseLookupReachesIt) {
  FakeRegistry registry;
  registry.SetText(SerialCommKeyPath, "\\Device\\Serial0", "COM3")
      .SetText(SerialCommKeyPath, "\\Device\\Serial1", "COM4")
      .SetText(std::string(Pci) + "\\VEN_1\\I1", "FriendlyName", "Modem (COM3)")
      .SetNonText(std::string(Pci) + "\\VEN_2\\I1", "FriendlyName");
  // COM3 is found before the unreadable value and excluded as a modem; the
  // lookup of COM4 reaches it and fails, which skips COM4 as well.
  EXPECT_EQ(FindPciFriendlyName(registry, "COM3"), std::optional<std::string>("Modem (COM3)"));
  // A failed read gives nullopt rather than an empty string, and IsModemPort passes that on as
  // "unknown". Enumeration skips an unknown port as if it were a modem.
  EXPECT_EQ(FindPciFriendlyName(registry, "COM4"), std::nullopt);
  EXPECT_EQ(IsModemPort(registry, "COM4"), std::nullopt);
  std::vector<PortOffer> list;
  EXPECT_TRUE(EnumerateComPorts(registry, list));
  EXPECT_TRUE(list.empty());
}

// Three outcomes: the matching text, an empty string for "searched and nothing matched", and
// nullopt on a read failure. Only a value named FriendlyName counts, so "(COM3)" under "Other"
// matches nothing.
TEST(DiscoveryModems, LookupsGiveTheMatchingTextOrEmpty) {
  FakeRegistry registry;
  registry.SetText(std::string(Pci) + "\\VEN_1\\I1", "FriendlyName", "Port (COM30)")
      .SetText(std::string(Pci) + "\\VEN_1\\I2", "Other", "(COM3)")
      .SetText(std::string(Wdm) + "\\M\\0", "PORTNAME", "COM7");
  EXPECT_EQ(FindPciFriendlyName(registry, "COM30"), std::optional<std::string>("Port (COM30)"));
  EXPECT_EQ(FindPciFriendlyName(registry, "COM3"), std::optional<std::string>(""));
  EXPECT_EQ(FindWdmModemPort(registry, "COM7"), std::optional<std::string>("COM7"));
  EXPECT_EQ(FindWdmModemPort(registry, "COM70"), std::optional<std::string>(""));
  EXPECT_EQ(IsModemPort(registry, "COM7"), std::optional<bool>(true));
  EXPECT_EQ(IsModemPort(registry, "COM30"), std::optional<bool>(true));
  // "Port (COM30)" does not mark COM3, because the parenthesised name must match the whole port
  // name.
  EXPECT_EQ(IsModemPort(registry, "COM3"), std::optional<bool>(false));
}

// The name rule on its own: a case-sensitive prefix with something after it, and "modem" in any
// case rejects the name.
TEST(DiscoveryNames, SerialValueNames) {
  EXPECT_TRUE(IsSerialValueName("COM1"));
  EXPECT_TRUE(IsSerialValueName("\\Device\\Serial0"));
  EXPECT_FALSE(IsSerialValueName("COM"));
  EXPECT_FALSE(IsSerialValueName("\\Device\\"));
  EXPECT_FALSE(IsSerialValueName("\\device\\Serial0"));
  EXPECT_FALSE(IsSerialValueName("\\Device\\mOdEm0"));
  EXPECT_FALSE(IsSerialValueName(""));
}

// The one rule over entries, as either platform lists them: the device
// follows the tag, or the name, after three blanks; each label comes with its
// port's number, which the dialog hands back.
TEST(OfferPorts, DeviceFollowsTagOrNameAfterThreeBlanks) {
  // LPT1 is dropped because it is not in COM-number form. The rest sort by number; Vcp adds
  // "(CBX-9)" and UsbSer adds "(CBX-7)". The device path follows after three more blanks, and an
  // empty device adds nothing.
  const std::vector<PortEntry> entries{{"COM12", "/dev/ttyUSB0", PortKind::Vcp},
                                       {"COM1", "/dev/ttyS0", PortKind::Serial},
                                       {"COM9", "", PortKind::UsbSer},
                                       {"COM1000", "/dev/pts/7", PortKind::Serial},
                                       {"LPT1", "/dev/lp0", PortKind::Serial}};
  // Each offer carries the number parsed from its name, such as 1000 from "COM1000", alongside the
  // label.
  const std::vector<PortOffer> expected{{1, "COM1   /dev/ttyS0"},
                                        {9, "COM9   (CBX-7)"},
                                        {12, "COM12   (CBX-9)   /dev/ttyUSB0"},
                                        {1000, "COM1000   /dev/pts/7"}};
  EXPECT_EQ(OfferPorts(entries), expected);
}

// The sort is stable: entries with equal numbers keep their input order.
TEST(OfferPorts, DuplicatesKeepTheirOrderWithTheirDevices) {
  const std::vector<PortEntry> entries{{"COM5", "/dev/b", PortKind::Serial},
                                       {"COM5", "/dev/a", PortKind::Serial}};
  EXPECT_EQ(LabelsOf(OfferPorts(entries)),
            (std::vector<std::string>{"COM5   /dev/b", "COM5   /dev/a"}));
}

// The Windows way: the registry's values as entries, their kind from the
// value's name, modems and non-serial values left out.
TEST(ListRegistryPorts, EntriesOfTheSerialPortKey) {
  // The kind comes from the value name: VCP gives Vcp, USBSER gives UsbSer, and anything else
  // gives Serial. The Modem0 value is dropped.
  FakeRegistry registry;
  registry.SetText(SerialCommKeyPath, "\\Device\\VCP0", "COM12")
      .SetText(SerialCommKeyPath, "\\Device\\Serial0", "COM1")
      .SetText(SerialCommKeyPath, "\\Device\\USBSER000", "COM9")
      .SetText(SerialCommKeyPath, "\\Device\\Modem0", "COM4");
  // The seeded COM99 must vanish. The result keeps the registry's order unsorted (COM12 before
  // COM1), and each device is empty because the registry gives no device path.
  std::vector<PortEntry> entries{{"COM99", "", PortKind::Serial}};
  EXPECT_TRUE(ListRegistryPorts(registry, entries));
  EXPECT_EQ(entries, (std::vector<PortEntry>{{"COM12", "", PortKind::Vcp},
                                             {"COM1", "", PortKind::Serial},
                                             {"COM9", "", PortKind::UsbSer}}));
}

}  // namespace
}  // namespace morvel
