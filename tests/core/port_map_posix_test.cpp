/*
 * Tests how a COM name becomes a device on POSIX systems. It covers parsing a name to its number,
 * choosing the port map folder from MORVEL_PORT_DIR, XDG_CONFIG_HOME or HOME, and the Linux
 * default table. It then checks resolution through folder entries, with a readable reason for
 * every refusal, and folder problems that fail all names instead of falling back. Each
 * PortMapFolderTest points MORVEL_PORT_DIR at its own temporary folder and fills it with symbolic
 * links made in the test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "serial/port_map_posix.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"

namespace morvel {
namespace {

using testing_support::Contains;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Number is the expected result; nullopt means the name is refused.
struct NameCase {
  const char* Name;
  std::optional<std::int32_t> Number;
};

class PortNameParsing : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameParsing, AcceptsOnlyComFollowedByAPositiveNumber) {
  EXPECT_EQ(ParseComName(GetParam().Name), GetParam().Number) << '"' << GetParam().Name << '"';
}

// Only upper-case COM followed by digits without a leading zero is accepted, with values from 1 up
// to 2147483647, the largest int32. 2147483648 overflows and is refused, as are signs, spaces and
// any suffix.
INSTANTIATE_TEST_SUITE_P(
    Names, PortNameParsing,
    ::testing::Values(NameCase{"COM1", 1}, NameCase{"COM10", 10}, NameCase{"COM256", 256},
                      NameCase{"COM2147483647", 2147483647}, NameCase{"COM2147483648", {}},
                      NameCase{"COM0", {}}, NameCase{"COM00", {}}, NameCase{"COM03", {}},
                      NameCase{"COM-1", {}}, NameCase{"COM+1", {}}, NameCase{"COM", {}},
                      NameCase{"", {}}, NameCase{"com3", {}}, NameCase{"Com3", {}},
                      NameCase{"COM3 ", {}}, NameCase{" COM3", {}}, NameCase{"COM3a", {}},
                      NameCase{"COMX", {}}, NameCase{"LPT1", {}}, NameCase{"/dev/ttyS0", {}}));

// A nullopt variable is absent and an empty string is set but empty. Folder is the expected
// choice, with nullopt meaning there is none.
struct FolderCase {
  std::optional<std::string> PortDir;
  std::optional<std::string> ConfigHome;
  std::optional<std::string> Home;
  std::optional<std::string> Folder;
};

class PortMapFolderChoice : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PortMapFolderChoice, FollowsTheEnvironment) {
  const FolderCase& c = GetParam();
  ScopedEnv portDir("MORVEL_PORT_DIR", c.PortDir);
  ScopedEnv configHome("XDG_CONFIG_HOME", c.ConfigHome);
  ScopedEnv home("HOME", c.Home);
  EXPECT_EQ(PortMapFolder(), c.Folder);
}

// A non-empty MORVEL_PORT_DIR is taken as it is. Otherwise an absolute XDG_CONFIG_HOME gets
// /morvel/ports appended. An empty or relative one falls back to HOME plus /.config/morvel/ports,
// and with none of these there is no folder.
INSTANTIATE_TEST_SUITE_P(
    Environments, PortMapFolderChoice,
    ::testing::Values(FolderCase{"/ports", "/config", "/home/u", "/ports"},
                      FolderCase{{}, "/config", "/home/u", "/config/morvel/ports"},
                      FolderCase{"", "/config", "/home/u", "/config/morvel/ports"},
                      FolderCase{{}, {}, "/home/u", "/home/u/.config/morvel/ports"},
                      FolderCase{{}, "", "/home/u", "/home/u/.config/morvel/ports"},
                      FolderCase{{}, "relative/config", "/home/u", "/home/u/.config/morvel/ports"},
                      FolderCase{{}, {}, {}, std::nullopt}));

// On Linux, COM1 to COM8 are ttyUSB0 to ttyUSB7, COM9 to COM16 are ttyACM0 to ttyACM7, and COM17
// to COM48 are ttyS0 to ttyS31 (48 - 17 = 31). Elsewhere the table is empty.
TEST(PortMapDefaults, TableCoversUsbAcmAndOnBoardPorts) {
  const auto table = DefaultPortTable();
#ifdef __linux__
  struct Expected {
    std::int32_t Number;
    const char* Device;
  };
  for (const Expected& e :
       {Expected{1, "/dev/ttyUSB0"}, Expected{8, "/dev/ttyUSB7"}, Expected{9, "/dev/ttyACM0"},
        Expected{16, "/dev/ttyACM7"}, Expected{17, "/dev/ttyS0"}, Expected{48, "/dev/ttyS31"}}) {
    EXPECT_EQ(DefaultPortDevice(e.Number), std::optional<std::string>(e.Device)) << e.Number;
  }
  EXPECT_EQ(DefaultPortDevice(0), std::nullopt);
  EXPECT_EQ(DefaultPortDevice(49), std::nullopt);
  ASSERT_EQ(table.size(), 48u);
  // Index i holds number i + 1, and the table agrees with DefaultPortDevice for every number.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto number = static_cast<std::int32_t>(i + 1);
    EXPECT_EQ(table[i].Number, number);
    EXPECT_EQ(table[i].Name, "COM" + std::to_string(number));
    EXPECT_EQ(table[i].Device, DefaultPortDevice(number));
  }
#else
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(DefaultPortDevice(1), std::nullopt);
#endif
}

// A port map folder named by MORVEL_PORT_DIR.
class PortMapFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.Ok()); }

  // The target text is stored as given, so a relative target stays relative in the link.
  void Link(const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), (Dir.Path() / name).c_str()), 0) << name;
  }
  std::string Entry(const std::string& name) const { return (Dir.Path() / name).string(); }

  TempDir Dir;
  ScopedEnv PortDir{"MORVEL_PORT_DIR", Dir.Str()};
};

TEST_F(PortMapFolderTest, EntryWinsOverTheDefaultTable) {
  Link("COM1", "/dev/null");
  std::string why;
  EXPECT_EQ(ResolvePortDevice("COM1", &why), std::optional<std::string>("/dev/null")) << why;
}

// The relative target is joined to the folder, not to the working directory. The result is the
// folder's "null" entry itself; that second link is not followed on to /dev/null.
TEST_F(PortMapFolderTest, RelativeLinkIsTakenFromTheFolder) {
  Link("null", "/dev/null");
  Link("COM2", "null");
  std::string why;
  EXPECT_EQ(ResolvePortDevice("COM2", &why), std::optional<std::string>(Entry("null"))) << why;
}

TEST_F(PortMapFolderTest, NameWithoutEntryFallsBackToTheDefaultTable) {
  std::string why;
  const std::optional<std::string> device = ResolvePortDevice("COM9", &why);
#ifdef __linux__
  // Whether this machine has the device or not, COM9 stands for /dev/ttyACM0.
  if (device) {
    EXPECT_EQ(*device, "/dev/ttyACM0");
  } else {
    EXPECT_TRUE(Contains(why, "/dev/ttyACM0")) << why;
  }
#else
  EXPECT_EQ(device, std::nullopt);
#endif
  // COM49 is past the 48-entry table, so there is no device on any platform.
  EXPECT_EQ(ResolvePortDevice("COM49", &why), std::nullopt);
  EXPECT_TRUE(Contains(why, "has no default device")) << why;
}

// COM3 is a dangling link, and its reason names both the target and the entry. COM4 leads to a
// file and COM5 to a folder. COM6 is a plain file, not a link, and its reason names the entry.
// Non-port names and missing absolute paths get their own reasons.
TEST_F(PortMapFolderTest, BadEntriesAndNamesAreRefusedWithAReason) {
  { std::ofstream(Dir.Path() / "plain.txt") << "data"; }
  std::filesystem::create_directory(Dir.Path() / "folder");
  Link("COM3", Entry("missing"));
  Link("COM4", Entry("plain.txt"));
  Link("COM5", Entry("folder"));
  std::filesystem::copy_file(Dir.Path() / "plain.txt", Dir.Path() / "COM6");
  struct Case {
    const char* Name;
    std::string Reason;
  };
  for (const Case& c :
       {Case{"COM3", Entry("missing") + " (port map entry " + Entry("COM3") + ") does not exist"},
        Case{"COM4", "is not a character device"}, Case{"COM5", "is not a character device"},
        Case{"COM6", Entry("COM6") + " (port map entry"}, Case{"COM0", "is not a port name"},
        Case{"garbage", "is not a port name"},
        Case{"/no/such/device", "/no/such/device does not exist"}}) {
    std::string why;
    EXPECT_EQ(ResolvePortDevice(c.Name, &why), std::nullopt) << c.Name;
    EXPECT_TRUE(Contains(why, c.Reason)) << c.Name << ": " << why;
  }
}

TEST_F(PortMapFolderTest, EntryThatCannotBeReachedGivesTheSystemsReason) {
  // Resolving a link to itself fails with ELOOP, and the system's text for it is appended to the
  // reason.
  Link("COM3", Entry("COM3"));  // a link to itself
  std::string why;
  EXPECT_EQ(ResolvePortDevice("COM3", &why), std::nullopt);
  EXPECT_TRUE(Contains(why, "cannot be reached: Too many levels of symbolic links")) << why;
}

// MORVEL_PORT_DIR naming something other than a folder is an error for every
// port name, never a reason to take the default table's device.
struct FolderProblemCase {
  const char* Title;
  const char* Target;  // what MORVEL_PORT_DIR names, inside the test's folder
  // The text expected right after the "MORVEL_PORT_DIR (path)" prefix.
  const char* Reason;
};

// Only the title is printed, so failure messages stay short.
void PrintTo(const FolderProblemCase& c, std::ostream* out) {
  *out << c.Title;
}

class PortMapFolderProblems : public ::testing::TestWithParam<FolderProblemCase> {};

// The three names come from the three ranges of the default table. Each must fail with the
// folder's problem instead of getting its default device.
TEST_P(PortMapFolderProblems, FailEveryNameWithAReason) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  std::ofstream(dir.Path() / "file") << "COM1";
  // A link named loop that points at itself.
  ASSERT_EQ(::symlink("loop", (dir.Path() / "loop").c_str()), 0);
  // An absolute Target such as /dev/null replaces the folder path, because std::filesystem's
  // operator/ discards the left side when the right side is absolute.
  const std::string named = (dir.Path() / GetParam().Target).string();
  ScopedEnv portDir("MORVEL_PORT_DIR", named);
  for (const char* name : {"COM1", "COM9", "COM17"}) {
    std::string why;
    EXPECT_EQ(ResolvePortDevice(name, &why), std::nullopt) << name;
    EXPECT_TRUE(Contains(why, "MORVEL_PORT_DIR (" + named + ")")) << why;
    EXPECT_TRUE(Contains(why, GetParam().Reason)) << why;
  }
  EXPECT_EQ(PortMapFolderProblem().value_or(""),
            "MORVEL_PORT_DIR (" + named + ")" + GetParam().Reason);
}

// The title of each case is also its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, PortMapFolderProblems,
    ::testing::Values(FolderProblemCase{"File", "file", " is not a folder"},
                      FolderProblemCase{"Device", "/dev/null", " is not a folder"},
                      FolderProblemCase{"InsideAFile", "file/ports",
                                        " cannot be read: Not a directory"},
                      FolderProblemCase{"LinkLoop", "loop",
                                        " cannot be read: Too many levels of symbolic links"}),
    [](const auto& test) { return std::string(test.param.Title); });

// Neither an existing folder nor a missing one is a problem; only something that is not a folder
// is.
TEST_F(PortMapFolderTest, FolderThatIsMissingOrAFolderIsNoProblem) {
  EXPECT_EQ(PortMapFolderProblem(), std::nullopt);
  ScopedEnv missing("MORVEL_PORT_DIR", Entry("missing"));
  EXPECT_EQ(PortMapFolderProblem(), std::nullopt);
}

TEST_F(PortMapFolderTest, DevicePathIsUsedAsItIs) {
  // A path that is not a COM name resolves to itself, and no reason pointer is needed.
  EXPECT_EQ(ResolvePortDevice("/dev/null", nullptr), std::optional<std::string>("/dev/null"));
}

// Only COM names with a valid number are listed, sorted by number, so COM10 comes after COM3 where
// string order would put it before COM2. COM0, com4 and notes are dropped. Targets need not exist,
// and a relative one is joined to the folder.
TEST_F(PortMapFolderTest, ListingShowsComEntriesInNumberOrder) {
  Link("COM10", "dev10");
  Link("COM2", "/dev/ttyUSB4");
  Link("COM3", "/dev/null");
  Link("COM0", "/dev/null");
  Link("com4", "/dev/null");
  Link("notes", "/dev/null");
  const auto entries = ListPortMap();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Number, 2);
  EXPECT_EQ(entries[0].Name, "COM2");
  EXPECT_EQ(entries[0].Device, "/dev/ttyUSB4");
  EXPECT_EQ(entries[1].Name, "COM3");
  EXPECT_EQ(entries[1].Device, "/dev/null");
  EXPECT_EQ(entries[2].Number, 10);
  EXPECT_EQ(entries[2].Device, Entry("dev10"));
}

TEST(PortMapListing, MissingFolderListsNothing) {
  // A folder that does not exist yields an empty listing, not an error.
  ScopedEnv portDir("MORVEL_PORT_DIR", "/nonexistent/morvel/ports");
  EXPECT_TRUE(ListPortMap().empty());
}

}  // namespace
}  // namespace morvel
