// The first-start probe on pseudo-terminals named through the port map, and
// saves that fail or are cut short.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"
#include "serial/dc_RsDrv.h"
#include "serial/port_setting.h"
#include "support/file_contents.h"
#include "support/pty_posix.h"
#include "support/recording_ui.h"
#include "support/scoped_env_posix.h"
#include "support/settings_path.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::SettingsPathOf;

namespace fs = std::filesystem;
using testing_support::FolderEntries;
using testing_support::PtyPair;
using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// COM1..COM10 all named in a port map folder: each one missing (a link to
// nothing) unless a test points it at a pseudo-terminal.
class FirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start.Ok());
    ASSERT_TRUE(ports.Ok());
    for (int n = 1; n <= 10; ++n) MapPort(n, (ports.Path() / "missing").string());
    state.SettingsFileName = "MORVEL.ini";
    state.StartDirectory = start.Str();
  }

  // Removes any earlier entry first, because create_symlink fails when the name already exists;
  // this lets PtyFor repoint a port that SetUp aimed at the missing target.
  void MapPort(int n, const std::string& device) {
    const fs::path entry = ports.Path() / ("COM" + std::to_string(n));
    fs::remove(entry);
    fs::create_symlink(device, entry);
  }
  // A pseudo-terminal behind COMn.
  PtyPair& PtyFor(int n) {
    // Each PtyPair is held by unique_ptr, so the reference returned below stays valid when the
    // vector grows, and the pseudo-terminal lives as long as the fixture does.
    ptys.push_back(std::make_unique<PtyPair>());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(ptys.back()->Ok()) << ptys.back()->Error();
    MapPort(n, ptys.back()->SlavePath());
    return *ptys.back();
  }
  fs::path File() const { return start.Path() / "MORVEL.ini"; }

  TempDir start;
  TempDir ports;
  // Members are built in declaration order, so ports exists before its Str() is read here; the
  // variable stays set for the fixture's whole life.
  ScopedEnv portDir{"MORVEL_PORT_DIR", ports.Str()};
  std::vector<std::unique_ptr<PtyPair>> ptys;
  SharedState state;
  RecordingUi ui{state};
  // The link is built on state and ui, which are declared above it and so already exist.
  RadioLink link{state, ui};
};

// COM1 links to nothing and COM2 is held by other, so COM3 is the first port that can be opened;
// COM4 would also open, but the probe must stop at COM3.
TEST_F(FirstStart, TakesTheFirstPortThatOpensAndSavesIt) {
  PtyFor(2);
  PtyPair& free = PtyFor(3);
  PtyFor(4);
  TCRsDrv other;
  ASSERT_EQ(other.Open("COM2"), 0) << other.LastError();
  // The master's settings are taken before the probe, so they can be compared once the probe has
  // opened and closed the slave.
  termios before{};
  ASSERT_EQ(::tcgetattr(free.Master(), &before), 0);

  std::optional<IoFailure> failure;
  LoadOrProbePort(link, &failure);

  EXPECT_EQ(state.PortNumber, 3);
  EXPECT_EQ(ReadBytes(File()), "\x33");
  // Only the settings file is in the start folder, so the save left no temporary file behind.
  EXPECT_EQ(FolderEntries(start.Path()), std::set<std::string>{"MORVEL.ini"});
  EXPECT_FALSE(failure.has_value());
  // After the probe the link holds no open port, but it keeps the name of the port it chose.
  EXPECT_EQ(link.RadioPort(), nullptr);
  EXPECT_EQ(link.RadioPortName(), "COM3");

  // COM3 was opened (at 4800 baud, 8N2, which the driver's tests show landing
  // on a tty) and closed with the settings it had before put back ...
  termios after{};
  // Output speed, c_cflag and c_lflag match their earlier values, so the probe restored the tty
  // settings when it closed the port.
  ASSERT_EQ(::tcgetattr(free.Master(), &after), 0);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // ... sent nothing (the first byte at the radio's end is the test's marker) ...
  testing_support::UniqueFd slave = free.OpenSlave();
  ASSERT_TRUE(slave.Valid());
  ASSERT_EQ(::write(slave.Get(), "Z", 1), 1);
  EXPECT_EQ(free.ReadMaster(1), std::vector<std::uint8_t>{'Z'});
  // ... and is closed again, while the other program keeps COM2.
  TCRsDrv again;
  // COM3 opens again, so the probe released it; COM2 still refuses a second driver while other
  // holds it.
  EXPECT_EQ(again.Open("COM3"), 0) << again.LastError();
  again.Close();
  TCRsDrv rival;
  EXPECT_NE(rival.Open("COM2"), 0);
  other.Close();
}

// Only COM5 leads to a pseudo-terminal, and other holds it, so no port opens. The earlier value 7
// must be replaced by 0, not kept.
TEST_F(FirstStart, NoPortOpensGivesZeroAndNoFile) {
  PtyFor(5);
  TCRsDrv other;
  ASSERT_EQ(other.Open("COM5"), 0) << other.LastError();
  state.PortNumber = 7;

  std::optional<IoFailure> failure;
  LoadOrProbePort(link, &failure);

  EXPECT_EQ(state.PortNumber, 0);
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_TRUE(FolderEntries(start.Path()).empty());
  EXPECT_FALSE(failure.has_value());
  EXPECT_EQ(link.RadioPort(), nullptr);
  other.Close();
}

// A first line that is not a number loads as port 1, and the probe is skipped even though COM3
// would open. The file is left as it was.
TEST_F(FirstStart, FileWithoutANumberGivesPortOneWithoutProbe) {
  PtyFor(3);
  std::ofstream(File(), std::ios::binary) << "COM7";

  LoadOrProbePort(link);

  EXPECT_EQ(state.PortNumber, 1);
  EXPECT_EQ(ReadBytes(File()), "COM7");
}

TEST_F(FirstStart, ReadFailureAfterOpenIsReportedAndNothingElseHappens) {
  // A file that opens for reading but cannot be read: the process's own
  // memory, whose first page is never mapped.
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  PtyFor(3);
  // The settings name links to /proc/self/mem. Opening it works, but reading from offset 0 fails,
  // because that page is not mapped.
  fs::create_symlink("/proc/self/mem", File());
  // 55 is a marker: after a read failure the port must still be 55, and the link must not be
  // replaced.
  state.PortNumber = 55;

  std::optional<IoFailure> failure;
  LoadOrProbePort(link, &failure);

  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->Text.find("I/O error"), std::string::npos) << failure->Text;
  EXPECT_NE(failure->Text.find("MORVEL.ini"), std::string::npos) << failure->Text;
  EXPECT_EQ(state.PortNumber, 55);
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(link.RadioPort(), nullptr);
}

// The settings file in a folder that others may also write to.
class SettingsLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start.Ok());
    ASSERT_TRUE(elsewhere.Ok());
    state.SettingsFileName = "MORVEL.ini";
    state.StartDirectory = start.Str();
    // The target lives in another folder and holds "keep", so a test can tell whether a save
    // followed a link into that folder.
    testing_support::WriteBytes(Target(), "keep");
  }
  fs::path File() const { return start.Path() / "MORVEL.ini"; }
  fs::path Target() const { return elsewhere.Path() / "target"; }
  // A link at path, owned by uid.
  static void LinkOwnedBy(const fs::path& path, const fs::path& target, uid_t uid) {
    fs::create_symlink(target, path);
    // lchown changes the owner of the link itself, not its target; a gid of -1 leaves the group as
    // it is. Giving the link another user needs root.
    ASSERT_EQ(::lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0) << path;
  }

  TempDir start;
  TempDir elsewhere;
  SharedState state;
};

// A link owned by the effective user is followed: the target gets "12", and the name in the start
// folder stays a link.
TEST_F(SettingsLink, OwnLinkHasItsTargetReplaced) {
  LinkOwnedBy(File(), Target(), ::geteuid());
  state.PortNumber = 12;
  std::optional<IoFailure> failure;
  EXPECT_TRUE(SavePortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  EXPECT_FALSE(failure.has_value());
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadBytes(Target()), "12");
}

TEST_F(SettingsLink, LinkOfAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another user";
  struct Case {
    const char* Title;
    bool OwnFirstHop;  // the user's own link leads to the other user's link
  };
  // The first case makes the settings name itself the foreign link. The second puts the foreign
  // link one hop further, behind the user's own link. Each pass first removes what the previous
  // pass left.
  for (const Case c : {Case{"direct", false}, Case{"through an own link", true}}) {
    SCOPED_TRACE(c.Title);
    fs::remove(File());
    fs::remove(elsewhere.Path() / "planted");
    fs::path planted = File();
    if (c.OwnFirstHop) {
      planted = elsewhere.Path() / "planted";
      LinkOwnedBy(File(), planted, ::geteuid());
    }
    // 65534 is used only as a uid other than the effective user's, and only the root run calls
    // this.
    LinkOwnedBy(planted, Target(), 65534);
    state.PortNumber = 12;
    std::optional<IoFailure> failure;
    EXPECT_FALSE(SavePortSetting(SettingsPathOf(state), state.PortNumber, &failure));
    ASSERT_TRUE(failure.has_value());
    // The failure text names the foreign link, wherever it sits in the chain, and the target still
    // holds "keep".
    EXPECT_NE(failure->Text.find("was not saved"), std::string::npos) << failure->Text;
    EXPECT_NE(failure->Text.find(planted.string() + " is a symbolic link that belongs to"),
              std::string::npos)
        << failure->Text;
    EXPECT_EQ(ReadBytes(Target()), "keep");
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(FolderEntries(start.Path()), std::set<std::string>{"MORVEL.ini"});
  }
}

// A folder that takes no new file: the save is dropped with the system's
// reason, which the warning then gives.
TEST(UnwritableFolder, TheSaveSaysWhyItWasDropped) {
  struct Case {
    const char* Title;
    const char* Reason;
  };
  std::vector<Case> cases;
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::filesystem::path readOnlyMount = dir.Path() / "mounted";
  std::filesystem::create_directory(readOnlyMount);
  // Root writes into a folder without write permission all the same, but
  // not into a file system mounted read-only.
  bool mounted = false;
  // Root ignores missing write permission on a folder, so as root a read-only tmpfs is mounted.
  // Other users get the folder's write bit removed.
  if (::geteuid() == 0) {
    mounted = ::mount("tmpfs", readOnlyMount.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  } else {
    std::filesystem::permissions(
        readOnlyMount, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  // When running as root and the mount fails, cases stays empty: neither kind of refusal can be
  // built.
  if (mounted) {
    cases.push_back({"read-only file system", "Read-only file system"});
  } else if (::geteuid() != 0) {
    cases.push_back({"folder without write permission", "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    SharedState state;
    state.SettingsFileName = "MORVEL.ini";
    state.StartDirectory = readOnlyMount.string();
    state.PortNumber = 3;
    std::optional<IoFailure> failure;
    EXPECT_FALSE(SavePortSetting(SettingsPathOf(state), state.PortNumber, &failure));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(PortNotRememberedText(state.PortNumber, SettingsPathOf(state), failure),
              "COM3 is used, but it could not be remembered in " + SettingsPathOf(state) +
                  ": no file can be created in the folder " + readOnlyMount.string() + " (" +
                  c.Reason + ")");
  }
  // The mount is undone and write permission is given back before any skip, so TempDir can remove
  // the folder either way.
  if (mounted) ::umount2(readOnlyMount.c_str(), MNT_DETACH);
  std::filesystem::permissions(readOnlyMount, std::filesystem::perms::owner_all);
  if (cases.empty()) GTEST_SKIP() << "root, and no read-only file system could be mounted";
}

TEST(EndlessSettingsFile, IsReadOnlyToTheLimit) {
  TempDir start;
  ASSERT_TRUE(start.Ok());
  // /dev/zero never ends, so the load must stop at its read limit. It finds only NUL bytes,
  // reports success, sets port 1, and gives no failure.
  fs::create_symlink("/dev/zero", start.Path() / "MORVEL.ini");
  SharedState state;
  state.SettingsFileName = "MORVEL.ini";
  state.StartDirectory = start.Str();
  state.PortNumber = 55;
  std::optional<IoFailure> failure;
  EXPECT_TRUE(LoadPortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  EXPECT_EQ(state.PortNumber, 1);  // nothing but NUL bytes: no number
  EXPECT_FALSE(failure.has_value());
}

// Saves in a child process whose files may not grow past zero bytes.
class CutShortSave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start.Ok());
    state.SettingsFileName = "MORVEL.ini";
    state.StartDirectory = start.Str();
    std::ofstream(File(), std::ios::binary) << "7";
  }
  fs::path File() const { return start.Path() / "MORVEL.ini"; }

  static void LimitFileSize() {
    // A file size limit of 0 makes any write that grows a file raise SIGXFSZ. A core limit of 0
    // keeps the killed child from leaving a core file.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &none);
  }

  TempDir start;
  SharedState state;
};

TEST_F(CutShortSave, ProcessKilledWhileWritingLeavesTheOldFile) {
  state.PortNumber = 12;
  // EXPECT_EXIT runs the block in a child process, so the limits and the signal never reach the
  // test process. The child reaches _Exit(0) only if the save returned without being killed.
  EXPECT_EXIT(
      {
        LimitFileSize();
        SavePortSetting(SettingsPathOf(state), state.PortNumber);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  // The interrupted save must leave the old "7" both readable and loadable.
  EXPECT_EQ(ReadBytes(File()), "7");
  SharedState next;
  next.SettingsFileName = state.SettingsFileName;
  next.StartDirectory = state.StartDirectory;
  EXPECT_TRUE(LoadPortSetting(SettingsPathOf(next), next.PortNumber));
  EXPECT_EQ(next.PortNumber, 7);
}

TEST_F(CutShortSave, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
  state.PortNumber = 12;
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        LimitFileSize();
        std::optional<IoFailure> failure;
        const bool saved = SavePortSetting(SettingsPathOf(state), state.PortNumber, &failure);
        const bool reported = failure && failure->Text.find("I/O error") != std::string::npos;
        std::_Exit(!saved && reported ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(File()), "7");
  // Only MORVEL.ini remains, so the failed save removed any temporary file it made.
  EXPECT_EQ(FolderEntries(start.Path()), std::set<std::string>{"MORVEL.ini"});
}

}  // namespace
}  // namespace morvel
