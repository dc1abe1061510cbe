// Who holds a port: pseudo-terminals held open by child processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "serial/dc_RsDrv.h"
#include "serial/port_holder.h"
#include "support/pty_posix.h"
#include "support/scoped_env_posix.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::PtyPair;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::UniqueFd;

// The holders of the port once the condition holds for them (a child takes a
// moment to become the program it runs), or what was found at the end.
template <typename Condition>
std::vector<PortHolder> WaitForHolders(std::string_view port, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::vector<PortHolder> found = FindPortHolders(port);
    if (condition(found) || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(10ms);
  }
}

class PortHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    slave = pty.OpenSlave();
    ASSERT_TRUE(slave.Valid());
  }
  PtyPair pty;
  UniqueFd slave;  // this process's own descriptor, never reported
};

TEST_F(PortHolderTest, ProgramThatHoldsTheDeviceIsNamed) {
  EXPECT_TRUE(FindPortHolders(pty.SlavePath()).empty());

  Child child;
  ASSERT_TRUE(child.Start("/bin/sleep", ChildOptions{{"30"}, {}, slave.Get()}));
  const PortHolder sleeper{"sleep", child.Pid()};
  EXPECT_EQ(WaitForHolders(pty.SlavePath(),
                           [&](const std::vector<PortHolder>& found) {
                             return found == std::vector<PortHolder>{sleeper};
                           }),
            std::vector<PortHolder>{sleeper});
  EXPECT_EQ(PortHolderText({sleeper}), "held by sleep (pid " + std::to_string(child.Pid()) + ")");

  // By its COM name, through the port map folder.
  TempDir ports;
  std::filesystem::create_symlink(pty.SlavePath(), ports.Path() / "COM3");
  const ScopedEnv env("MORVEL_PORT_DIR", ports.Str());
  EXPECT_EQ(FindPortHolders("COM3"), std::vector<PortHolder>{sleeper});

  static_cast<void>(child.Wait(0));  // ends it
  EXPECT_TRUE(FindPortHolders(pty.SlavePath()).empty());
}

TEST_F(PortHolderTest, BusyPortNamesEveryHolder) {
  // flock(1) locks the device and runs sleep with it open: both hold it, and
  // the driver's own lock is refused.
  Child child;
  ASSERT_TRUE(child.Start("/usr/bin/flock", ChildOptions{{pty.SlavePath(), "/bin/sleep", "30"}}));
  const std::vector<PortHolder> holders =
      WaitForHolders(pty.SlavePath(), [](const std::vector<PortHolder>& found) {
        return std::any_of(found.begin(), found.end(),
                           [](const PortHolder& h) { return h.Program == "sleep"; });
      });
  ASSERT_EQ(holders.size(), 2u) << PortHolderText(holders);
  const PortHolder& flock = holders[0].Program == "flock" ? holders[0] : holders[1];
  const PortHolder& sleeper = holders[0].Program == "flock" ? holders[1] : holders[0];
  EXPECT_EQ(flock, (PortHolder{"flock", child.Pid()}));
  EXPECT_EQ(sleeper.Program, "sleep");

  TCRsDrv port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 1);
  ASSERT_EQ(port.SystemErrorCode(), EBUSY) << port.SystemError();
  EXPECT_EQ(BusyPortHolderText(pty.SlavePath(), port.SystemErrorCode()), PortHolderText(holders));
  // Only a busy port asks who holds it.
  EXPECT_EQ(BusyPortHolderText(pty.SlavePath(), EACCES), "");

  static_cast<void>(child.Wait(0));  // ends flock; its sleep goes by its own id
  if (sleeper.Pid > 0) ::kill(static_cast<pid_t>(sleeper.Pid), SIGKILL);
}

TEST(PortHolder, NothingIsFoundForWhatIsNoHeldDevice) {
  TempDir dir;
  const std::string file = (dir.Path() / "file").string();
  std::ofstream(file) << "x";
  for (const std::string& port : {file, dir.Str() + "/absent", std::string("COM0")}) {
    EXPECT_TRUE(FindPortHolders(port).empty()) << port;
  }
  EXPECT_EQ(PortHolderText({}), "");
  EXPECT_EQ(PortHolderText({{"a", 1}, {"b", 2}}), "held by a (pid 1), b (pid 2)");
}

// A folder laid out like /proc, read by the search in its place: a process is
// a folder named by its id with a comm file and an fd folder of links.
class FakeProcesses {
 public:
  bool Ok() const { return root_.Ok(); }
  std::string Folder() const { return root_.Str(); }
  void Add(std::int64_t pid, const std::string& comm,
           const std::vector<std::pair<int, std::string>>& descriptors) {
    const std::filesystem::path process = root_.Path() / std::to_string(pid);
    std::filesystem::create_directories(process / "fd");
    std::ofstream(process / "comm") << comm << "\n";
    for (const auto& [fd, target] : descriptors) {
      std::filesystem::create_symlink(target, process / "fd" / std::to_string(fd));
    }
  }

 private:
  TempDir root_;
};

class PortHolderSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    ASSERT_TRUE(processes.Ok());
    ASSERT_TRUE(other.Ok());
    search.ProcessFolder = processes.Folder();
  }
  PtyPair pty;
  FakeProcesses processes;
  TempDir other;
  PortHolderSearch search;
};

// Only the text of a descriptor's link counts, and nothing it leads to is
// touched: a link that would lead to the device through another link is not
// the device (the kernel writes the path of what is open into the link), and
// a link to a FIFO that nobody writes (opening it would wait for a writer),
// to a missing file or to a file behind a folder that cannot be searched
// costs nothing.
TEST_F(PortHolderSearchTest, ComparesTheLinkTextAndNeverFollowsTheLink) {
  const std::string device = pty.SlavePath();
  const std::filesystem::path alias = other.Path() / "alias";
  std::filesystem::create_symlink(device, alias);
  const std::filesystem::path fifo = other.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  processes.Add(101, "holder", {{0, "/dev/null"}, {3, device}});
  processes.Add(102, "aliased", {{4, alias.string()}});
  processes.Add(103, "fifo", {{5, fifo.string()}, {6, (other.Path() / "gone").string()}});
  processes.Add(104, "deleted", {{7, device + " (deleted)"}});
  processes.Add(::getpid(), "self", {{8, device}});                   // this process is never named
  std::filesystem::create_directories(other.Path() / "self" / "fd");  // no process id
  processes.Add(105, "second", {{9, device}});

  std::vector<PortHolder> found = FindPortHolders(device, search);
  std::sort(found.begin(), found.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.Pid < b.Pid; });
  EXPECT_EQ(found, (std::vector<PortHolder>{{"holder", 101}, {"second", 105}}));

  // By its COM name through the port map, whose entry is a link of its own:
  // the path it resolves to is what the links are compared with.
  TempDir ports;
  std::filesystem::create_symlink(device, ports.Path() / "COM3");
  const ScopedEnv env("MORVEL_PORT_DIR", ports.Str());
  EXPECT_EQ(FindPortHolders("COM3", search).size(), 2u);
}

// The search as a whole is bounded: what is not found in its time, or before
// it is told to stop (Cancel, Ctrl-C), is not named.
TEST_F(PortHolderSearchTest, EndsAtItsTimeLimitOrWhenToldToStop) {
  const std::string device = pty.SlavePath();
  for (std::int64_t pid = 200; pid < 240; ++pid) processes.Add(pid, "holder", {{3, device}});
  EXPECT_EQ(FindPortHolders(device, search).size(), 40u);

  search.TimeLimit = std::chrono::milliseconds(0);
  EXPECT_TRUE(FindPortHolders(device, search).empty());

  // The limit is measured on the search's clock: one that moves 10 ms at
  // every look ends the search part-way through the processes.
  class TickingClock final : public MonotonicClock {
   public:
    TimePoint Now() const override { return now_ += std::chrono::milliseconds(10); }

   private:
    mutable TimePoint now_{};
  } ticking;
  search.Clock = &ticking;
  search.TimeLimit = std::chrono::milliseconds(200);
  const std::size_t inTime = FindPortHolders(device, search).size();
  EXPECT_GE(inTime, 1u);
  EXPECT_LT(inTime, 40u);
  search.Clock = &SteadyClock();

  search.TimeLimit = PortHolderSearchLimit;
  int asked = 0;
  search.Stop = [&asked] { return ++asked > 5; };
  const std::size_t found = FindPortHolders(device, search).size();
  EXPECT_GE(found, 1u);
  EXPECT_LT(found, 40u);
  search.Stop = [] { return true; };
  EXPECT_TRUE(FindPortHolders(device, search).empty());
}

}  // namespace
}  // namespace morvel
