// morvel-cli write end to end: the program run as a child process against the
// simulated radio, its output, exit status and what the radio received.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "base/text.h"
#include "radio/U_Radio.h"
#include "serial/port_holder.h"
#include "support/cli_child_posix.h"
#include "support/programs_under_test.h"
#include "support/pty_posix.h"
#include "support/sim_link_posix.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tools/sim_replay_posix.h"

namespace morvel {
namespace {

using testing_support::CliProgram;
using testing_support::Contains;
using testing_support::NoCliProgram;
using testing_support::RunCli;
using testing_support::SplitLines;

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::ExpectedWire;
using testing_support::PatternBytes;
using testing_support::PtyPair;
using testing_support::SimLinkBench;
using testing_support::TempDir;
using testing_support::UniqueFd;

// The text as a terminal shows it: CR LF line breaks as line feeds.
std::string Lines(std::string_view text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) != "\r\n") lines.push_back(text[i]);
  }
  return lines;
}

// Reads the terminal's master side until text has appeared (after from), or
// the hang guard runs out; returns everything read so far.
bool ReadUntil(PtyPair& pty, std::string& seen, std::string_view text, std::size_t from = 0) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (seen.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!testing_support::WaitReadable(pty.Master(), 100)) continue;
    char buffer[1024];
    const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Whether the tty at path still carries the exclusive mark of a program that
// held it. Root opens a marked tty all the same and reads the mark; anyone
// else is refused, which shows the mark too.
bool MarkedExclusive(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return errno == EBUSY;
  int exclusive = 0;
  return ::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// The state letter of a process (R running, S sleeping, ...), or 0.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether the process has a handler for the signal (SigCgt in its status).
bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return ((caught >> (signal - 1)) & 1) != 0;
    }
  }
  return false;
}

// Whether the process has ended (it is a zombie its parent has not reaped yet).
bool HasEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos || name + 2 >= stat.size()) return true;
  const char state = stat[name + 2];
  return state == 'Z' || state == 'X';
}

class CliWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  }
  void Start(sim::SimRadioOptions options = {}) {
    bench.reset();  // its port map folder setting goes with it
    bench = std::make_unique<SimLinkBench>(std::move(options));
    ASSERT_EQ(bench->Error(), "");
  }
  std::string File(std::size_t size) {
    file = PatternBytes(size);
    bench->SelectFile("image.dat", file);
    return bench->State.SelectedFile;
  }
  // Starts a child that opens the radio's terminal, locks it and becomes a
  // sleeper that keeps the locked descriptor; `held` is how a failure names
  // it, and the port search sees it when this returns.
  void HoldPort(Child& holder, std::string& held) {
    const std::string slave = bench->Radio().SlavePath();
    ASSERT_TRUE(holder.Start(
        "/bin/sh", ChildOptions{{"-c", "exec 3<\"$0\" && flock -x -n 3 && exec sleep 30", slave}}));
    held = "sleep (pid " + std::to_string(holder.Pid()) + ")";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (PortHolderText(FindPortHolders(slave)).find(held) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never took the port";
      std::this_thread::sleep_for(10ms);
    }
  }
  std::unique_ptr<SimLinkBench> bench;
  std::vector<std::uint8_t> file;
};

TEST_F(CliWrite, CompletedWritePrintsTheChecksumAndTheClosingSteps) {
  Start();
  const std::string path = File(5000);
  const ChildResult r = RunCli({"write", "--port", "7", path});
  ASSERT_TRUE(r.Exited) << r.Err;
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out,
            Lines(FormatChecksumText(ImageChecksum(file)) + std::string(CompletionText)) + "\n");
  EXPECT_TRUE(Contains(r.Err, "writing: block 5 of 5 (100%)")) << r.Err;
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
}

TEST_F(CliWrite, RememberedPortIsUsedWithoutPortOption) {
  Start();
  const std::string path = File(1024);
  std::ofstream(bench->Folder() / "MORVEL.ini") << SimLinkBench::Port;
  const ChildResult r = RunCli({"write", "image.dat"}, bench->Folder().string());
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "through COM7")) << r.Err;
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
}

// The first-start probe finds COM7 in a folder where the settings file
// cannot be written: the port is used, and the command says it is not remembered.
TEST_F(CliWrite, ProbedPortThatCannotBeRememberedIsUsedWithAWarning) {
  Start();
  const std::string path = File(1024);
  // COM1 to COM6 name no device, so the probe comes to COM7.
  for (int n = 1; n < SimLinkBench::Port; ++n) {
    std::filesystem::create_symlink("/nonexistent/tty",
                                    bench->PortDir() / ("COM" + std::to_string(n)));
  }
  struct Case {
    const char* Name;
    void (*Prepare)(const std::filesystem::path& folder);
    std::string Reason;  // after the file's name
  };
  const std::filesystem::path work = bench->Folder() / "work";
  std::vector<Case> cases = {
      {"a folder in the settings file's place",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "MORVEL.ini");
       },
       ": it is a folder"},
  };
  // Root writes into a read-only folder all the same.
  if (::geteuid() != 0) {
    cases.push_back(
        {"a read-only folder",
         [](const std::filesystem::path& folder) {
           std::filesystem::permissions(
               folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         },
         ": no file can be created in the folder " + work.string() + " (Permission denied)"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path& folder = work;
    std::filesystem::create_directory(folder);
    c.Prepare(folder);
    const ChildResult r = RunCli({"write", path}, folder.string());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err,
                         "morvel-cli write: warning: COM7 is used, but it could not be "
                         "remembered in " +
                             (folder / "MORVEL.ini").string() + c.Reason + "\n"))
        << r.Err;
    EXPECT_TRUE(Contains(r.Err, "through COM7")) << r.Err;
  }
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
}

TEST_F(CliWrite, FileLongerThanTheImageIsCutWithAWarning) {
  Start();
  const std::string path = File(300000);
  const ChildResult r = RunCli({"write", "--port=COM7", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "holds 300000 bytes; only its first 262,144 bytes are written"))
      << r.Err;
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
}

TEST_F(CliWrite, FailureWithoutTerminalSaysWhyAndDoesNotRetry) {
  sim::SimRadioOptions options;
  options.StartReply = NakByte;
  Start(options);
  const ChildResult r = RunCli({"write", "--port", "7", File(100)});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(Contains(r.Err, Lines(FailureText))) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: wrong answer 0x15 to the start byte\n")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "error: Problem on COM port\n")) << r.Err;
  EXPECT_EQ(bench->Radio().Report().Sessions, 1u);
}

TEST_F(CliWrite, PortThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  Start();
  const ChildResult r = RunCli({"write", "--port", "/nonexistent/ttyX", File(100)});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: Port Open Error: /nonexistent/ttyX (")) << r.Err;
  // The radio heard nothing: the failure is said, not the radio's recovery
  // steps, and nothing offers to try again.
  EXPECT_TRUE(
      Contains(r.Err, std::string(NotStartedText) + "\nPort Open Error: /nonexistent/ttyX ("))
      << r.Err;
  EXPECT_FALSE(Contains(r.Err, "Disconnect the DC cable")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, ComProblemText)) << r.Err;
}

// A file that cannot be read: the system's own box names it, the guidance
// says that nothing was sent and why, and the radio's steps stay out.
TEST_F(CliWrite, AFileThatCannotBeReadIsNoRadioFailure) {
  Start();
  const std::string gone = (bench->Folder() / "gone.dat").string();
  const ChildResult r = RunCli({"write", "--port", "7", gone});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "error: File read error  File Name = " + gone + "\n")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: cannot open the file " + gone + " (")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: the firmware was not written\n")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, "Disconnect the DC cable")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, ComProblemText)) << r.Err;
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);
}

// A port that another program holds locked: the failure line names it.
TEST_F(CliWrite, BusyPortNamesTheProgramThatHoldsIt) {
  Start();
  Child holder;
  std::string held;
  ASSERT_NO_FATAL_FAILURE(HoldPort(holder, held));

  const ChildResult r = RunCli({"write", "--port", "7", File(100)});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: Port Open Error: COM7 (")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "), held by ")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, held)) << r.Err;
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);
  static_cast<void>(holder.Wait(0));  // ends it
}

// A file system whose server never answers: the kernel's FUSE driver mounted
// on a connection that nobody serves, the way a network mount that stopped
// answering behaves. Any stat() of what lies on it waits for ever (only a
// fatal signal ends the wait); a descriptor of it is held here, in the test's
// own process, for the port holder search to come across. Needs root and
// /dev/fuse: Error() says why when it cannot be made.
class StuckMount {
 public:
  StuckMount() {
    if (::geteuid() != 0) {
      error_ = "mounting a file system needs root";
      return;
    }
    connection_ = UniqueFd(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
    if (!connection_.Valid()) {
      error_ = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
      return;
    }
    point_ = dir_.Path() / "mount";
    std::filesystem::create_directory(point_);
    const std::string options =
        "fd=" + std::to_string(connection_.Get()) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("stuck", point_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error_ = std::string("no FUSE mount here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    // Opening with O_PATH asks the file system nothing; a stat() through
    // /proc/PID/fd/N would.
    held_ = UniqueFd(::open(point_.c_str(), O_PATH | O_CLOEXEC));
    if (!held_.Valid()) error_ = std::string("O_PATH open: ") + std::strerror(errno);
  }
  ~StuckMount() {
    held_ = UniqueFd();
    if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
    // Closing the connection ends every wait on it.
    connection_ = UniqueFd();
  }
  StuckMount(const StuckMount&) = delete;
  StuckMount& operator=(const StuckMount&) = delete;
  const std::string& Error() const { return error_; }

 private:
  TempDir dir_;
  std::filesystem::path point_;
  UniqueFd connection_;
  UniqueFd held_;
  bool mounted_ = false;
  std::string error_;
};

// A busy port while another process has a file open on a mount that stopped
// answering: the failure still comes back at once and names the holder, and
// Ctrl-C right at the start ends the write promptly as well.
TEST_F(CliWrite, BusyPortFailsPromptlyWhateverOtherProgramsHaveOpen) {
  const StuckMount stuck;
  if (!stuck.Error().empty()) GTEST_SKIP() << stuck.Error();
  Start();
  Child holder;
  std::string held;
  ASSERT_NO_FATAL_FAILURE(HoldPort(holder, held));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const std::string path = File(100);

  Child write;
  ASSERT_TRUE(write.Start(std::string(CliProgram), {{"write", "--port", "7", path}}));
  const ChildResult r = write.Wait(20000);
  EXPECT_FALSE(r.Hung) << "the busy port's failure did not come back";
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: Port Open Error: COM7 (")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, held)) << r.Err;

  Child interrupted;
  ASSERT_TRUE(interrupted.Start(std::string(CliProgram), {{"write", "--port", "7", path}}));
  // Once the program catches Ctrl-C (before that, the signal ends it while it
  // is still loaded), or once it has ended: the busy port's failure can come
  // back before the catch is ever seen.
  while (!CatchesSignal(interrupted.Pid(), SIGINT) && !HasEnded(interrupted.Pid())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline + 10s) << "the write never started";
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(::kill(interrupted.Pid(), SIGINT), 0);
  const ChildResult i = interrupted.Wait(20000);
  EXPECT_FALSE(i.Hung) << "Ctrl-C did not end the write";
  // Cancelled, or failed as busy when the interrupt came after the search.
  EXPECT_TRUE(i.Exited) << "signal " << i.Signal;
  EXPECT_TRUE(i.ExitCode == 1 || i.ExitCode == 3) << i.ExitCode << " " << i.Err;
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);
  static_cast<void>(holder.Wait(0));  // ends it
}

// Names that reach the terminal (a file's, a device's, a port holder's) may
// hold any byte; their control characters come out made visible, so that no
// escape sequence in them can clear the screen or retitle the terminal.
TEST_F(CliWrite, NamesReachTheTerminalWithTheirControlCharactersMadeVisible) {
  Start();
  const std::string slave = bench->Radio().SlavePath();
  const std::string clear = "\x1b[2J";       // clears the screen
  const std::string title = "\x1b]0;x\x07";  // retitles the window
  const std::filesystem::path names = bench->Folder() / "names";
  std::filesystem::create_directory(names);
  std::ofstream(names / ("QB318_V" + clear + ".dat")) << "x";
  const std::filesystem::path image = names / ("image" + title + ".dat");
  std::ofstream(image) << std::string(100, 'x');
  // A port map entry that leads to the radio through a link of that name.
  const std::filesystem::path device = names / ("tty" + clear);
  std::filesystem::create_symlink(slave, device);
  std::filesystem::create_symlink(device, bench->PortDir() / "COM3");
  // A holder whose program name carries the sequence.
  const std::filesystem::path program = names / title;
  std::filesystem::create_symlink("/bin/sleep", program);

  const auto expectVisible = [](const ChildResult& r, std::string_view shown) {
    const std::string all = r.Out + r.Err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find('\x07'), std::string::npos) << all;
    EXPECT_TRUE(Contains(all, shown)) << all;
  };
  {
    SCOPED_TRACE("list");
    expectVisible(RunCli({"list", names.string()}), "QB318_V\\x1b[2J.dat\t");
  }
  {
    SCOPED_TRACE("write");
    const ChildResult r = RunCli({"write", "--port", "7", image.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    expectVisible(r, "writing " + names.string() + "/image\\x1b]0;x\\x07.dat through COM7");
  }
  {
    SCOPED_TRACE("ports");
    expectVisible(RunCli({"ports"}), "tty\\x1b[2J");
  }
  {
    SCOPED_TRACE("holder");
    Child holder;
    ASSERT_TRUE(holder.Start("/bin/sh", ChildOptions{{"-c",
                                                      "exec 3<\"$0\" && flock -x -n 3 && exec "
                                                      "\"$1\" 30",
                                                      slave, program.string()}}));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (PortHolderText(FindPortHolders(slave)).find(title) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never took the port";
      std::this_thread::sleep_for(10ms);
    }
    const ChildResult r = RunCli({"write", "--port", "7", image.string()});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    expectVisible(r, "held by \\x1b]0;x\\x07 (pid " + std::to_string(holder.Pid()) + ")");
    static_cast<void>(holder.Wait(0));
  }
}

// A termination request that comes before the program could have set up
// anything (it is started with the signal blocked and already pending): the
// write is cancelled the normal way, with its words and status 3, and nothing
// reaches the radio. A command that does not cancel ends by the signal, as
// it would have.
TEST_F(CliWrite, AnInterruptInTheFirstMomentsCancelsTheWrite) {
  Start();
  const std::string path = File(100);
  struct Case {
    std::vector<std::string> Args;
    bool Cancels;
  };
  for (const Case& c : {Case{{"write", "--port", "7", path}, true},
                        Case{{"write", "--json", "--port", "7", path}, true},
                        Case{{"list", bench->Folder().string()}, false}}) {
    SCOPED_TRACE(c.Args[0] + (c.Args[1] == "--json" ? " --json" : ""));
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t previous;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    // The shell sends the request to itself while it is blocked, so it is
    // pending when the program starts in its place; sent from here, it could
    // come after the program had already opened the port.
    std::vector<std::string> args{"-c", "kill -TERM $$ && exec \"$0\" \"$@\"",
                                  std::string(CliProgram)};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    Child child;
    const bool started = child.Start("/bin/sh", {args});
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(started) << child.Error();
    const ChildResult r = child.Wait();
    EXPECT_FALSE(r.Hung);
    if (c.Cancels) {
      ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
      EXPECT_EQ(r.ExitCode, 3) << r.Err;
      EXPECT_TRUE(Contains(r.Err, "morvel-cli write: cancelled (termination request)")) << r.Err;
      if (c.Args[1] == "--json") {
        EXPECT_EQ(r.Out, "{\"event\":\"cancelled\"}\n");
      }
    } else {
      EXPECT_FALSE(r.Exited);
      EXPECT_EQ(r.Signal, SIGTERM);
    }
  }
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);
}

TEST(CliWriteUsage, BadArgumentsAreUsageErrors) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Message;
  };
  const Case cases[] = {
      {{"write"}, 2, "no FILE given"},
      {{"write", "--port"}, 2, "--port needs a value"},
      {{"write", "--port=", "f.dat"}, 2, "--port needs a value"},
      {{"write", "--speed", "9600", "f.dat"}, 2, "unknown option '--speed'"},
      {{"write", "a.dat", "b.dat"}, 2, "only one FILE can be written"},
      {{"write", "--port", "0", "f.dat"},
       2,
       "--port 0: a port is a COM port number from 1 up (7 or COM7) or a device path"},
      {{"write", "--port", "-1", "f.dat"}, 2, "--port -1: a port is a COM port number from 1 up"},
      {{"write", "--port", "abc", "f.dat"}, 2, "--port abc: a port is a COM port number"},
      {{"write", "--port=COM0", "f.dat"}, 2, "--port COM0: a port is a COM port number"},
      {{"write", "--port", "ttyUSB0", "f.dat"}, 2, "or a device path (/dev/ttyUSB0)"},
      {{"write", "f.dat", "--trace"}, 2, "--trace needs a file name"},
      {{"write", "--trace=", "f.dat"}, 2, "--trace needs a file name"},
  };
  for (const Case& c : cases) {
    const ChildResult r = RunCli(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Message;
    EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "usage: morvel-cli write")) << r.Err;
  }
  const ChildResult help = RunCli({"write", "--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(
      help.Out.rfind("usage: morvel-cli write [--json] [--expect CHECKSUM] [--trace TRACEFILE]\n"
                     "                        [--port N|DEVICE] FILE\n"
                     "       morvel-cli write --dry-run [--json] [--port N|DEVICE] FILE\n",
                     0),
      0u);
}

// --- The trace (--trace) -------------------------------------------------------

// A trace line split into its time and the rest, with the figures that depend
// on real time (latency=, waited=, at=) kept apart.
struct TracedLine {
  long long Time = -1;
  std::string Words;                    // with "latency=N", "waited=N" and "at=N"
  std::map<std::string, long long> Of;  // latency, waited, at
};

std::vector<TracedLine> ReadTrace(const std::filesystem::path& file) {
  std::vector<TracedLine> traced;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "# MORVEL write trace (morvel-cli): times in microseconds since the trace began");
  while (std::getline(in, line)) {
    TracedLine t;
    const std::size_t blank = line.find(' ');
    t.Time = ParseDecimal<long long>(line.substr(0, blank)).value_or(-1);
    t.Words = line.substr(blank + 1);
    for (const char* key : {"latency=", "waited=", " at="}) {
      const std::size_t at = t.Words.find(key);
      if (at == std::string::npos) continue;
      const std::size_t from = at + std::strlen(key);
      const std::size_t end = t.Words.find(' ', from);
      const std::string name = std::string(key).substr(key[0] == ' ' ? 1 : 0);
      t.Of[name.substr(0, name.size() - 1)] =
          ParseDecimal<long long>(t.Words.substr(from, end - from)).value_or(-1);
      t.Words.replace(from, end == std::string::npos ? std::string::npos : end - from, "N");
    }
    traced.push_back(std::move(t));
  }
  return traced;
}

std::vector<std::string> WordsOf(const std::vector<TracedLine>& traced) {
  std::vector<std::string> words;
  for (const TracedLine& t : traced) words.push_back(t.Words);
  return words;
}

// Times never go back, and every figure was read.
void ExpectMonotonic(const std::vector<TracedLine>& traced) {
  long long last = 0;
  for (const TracedLine& t : traced) {
    EXPECT_GE(t.Time, last) << t.Words;
    last = t.Time;
    for (const auto& [name, value] : t.Of) EXPECT_GE(value, 0) << name << " in " << t.Words;
  }
}

TEST_F(CliWrite, TraceOfACompletedWrite) {
  Start();
  const std::string path = File(2500);
  const std::filesystem::path trace = bench->Folder() / "trace ファイル.txt";
  const ChildResult r = RunCli({"write", "--port", "7", "--trace", trace.string(), path});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<TracedLine> traced = ReadTrace(trace);
  ExpectMonotonic(traced);
  ASSERT_FALSE(traced.empty());
  const std::string device = bench->Radio().SlavePath();
  EXPECT_EQ(WordsOf(traced),
            (std::vector<std::string>{
                "open port=\"COM7\" device=\"" + device + "\" settings=38400,8,N,1 file=\"" + path +
                    "\" bytes=2500 blocks=3",
                "send-start value=0x07", "reply to=start value=0x06 latency=N",
                "send-block index=0 bytes=1024 first=0 last=1023",
                "reply to=block-0 value=0x06 latency=N",
                "send-block index=1 bytes=1024 first=1024 last=2047",
                "reply to=block-1 value=0x06 latency=N",
                "send-block index=2 bytes=1024 first=2048 last=3071",
                "reply to=block-2 value=0x06 latency=N",
                "completed checksum=" + sim::Hex32(ImageChecksum(file))}));
  // A reply's latency is the time from its block to it (each figure is cut to
  // whole microseconds on its own).
  EXPECT_LE(std::llabs(traced[4].Time - traced[3].Time - traced[4].Of.at("latency")), 1);
}

// A failed write's trace ends with what the radio said last, and when.
TEST_F(CliWrite, TraceOfAFailedWriteShowsWhatTheRadioLastSaid) {
  struct Case {
    const char* Name;
    sim::SimRadioOptions Radio;
    std::string Port;
    std::vector<std::string> End;  // the last lines
    int LastReply;                 // the line of the last reply, from the end; 0: none
  };
  sim::SimRadioOptions silentFromBlock1;
  silentFromBlock1.SilentFromBlock = 1;
  sim::SimRadioOptions wrongAck;
  wrongAck.StartReply = NakByte;
  const Case cases[] = {
      {"silent after block 0",
       silentFromBlock1,
       "7",
       {"reply to=block-0 value=0x06 latency=N",
        "send-block index=1 bytes=1024 first=1024 last=2047",
        "waiting to=block-1 waited=N limit=3000000", "waiting to=block-1 waited=N limit=3000000",
        "silence to=block-1 waited=N",
        "failed reason=\"no reply to block 1 within 3 s\" last-reply=0x06 to=block-0 at=N"},
       6},
      {"wrong answer to the start byte",
       wrongAck,
       "7",
       {"send-start value=0x07", "reply to=start value=0x15 latency=N",
        "failed reason=\"wrong answer 0x15 to the start byte\" last-reply=0x15 to=start at=N"},
       2},
      {"a device that is no serial port",
       {},
       "/dev/null",
       {"driver-error code=25 reason=\"Port Open Error: /dev/null (/dev/null is not a serial "
        "port)\"",
        "failed reason=\"Port Open Error: /dev/null (/dev/null is not a serial port)\" "
        "last-reply=none"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Radio);
    const std::filesystem::path trace = bench->Folder() / "trace.txt";
    const ChildResult r =
        RunCli({"write", "--port", c.Port, "--trace=" + trace.string(), File(2500)});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    const std::vector<TracedLine> traced = ReadTrace(trace);
    ExpectMonotonic(traced);
    ASSERT_GE(traced.size(), c.End.size());
    const std::vector<std::string> words = WordsOf(traced);
    EXPECT_EQ(std::vector<std::string>(words.end() - static_cast<std::ptrdiff_t>(c.End.size()),
                                       words.end()),
              c.End);
    if (c.LastReply > 0) {
      // "at=" is the time of the reply line.
      const TracedLine& reply = traced[traced.size() - static_cast<std::size_t>(c.LastReply)];
      EXPECT_EQ(traced.back().Of.at("at"), reply.Time);
    }
    if (c.End.size() == 6) {
      EXPECT_GE(traced[traced.size() - 2].Of.at("waited"), 3000000);  // the reply timeout
      // The answer was said to be late at 1 s and 2 s.
      EXPECT_EQ(traced[traced.size() - 4].Of.at("waited"), 1000000);
      EXPECT_EQ(traced[traced.size() - 3].Of.at("waited"), 2000000);
    }

    // Replayed from the trace alone, the radio makes the same write fail the
    // same way after the same replies, with the same delays; a write that
    // failed before its port opened has nothing to replay.
    std::ifstream in(trace);
    std::string failure;
    const std::optional<sim::SimReplay> replay = sim::ReplayFromTrace(in, failure);
    if (c.LastReply == 0) {
      EXPECT_FALSE(replay.has_value());
      EXPECT_EQ(failure,
                "the trace holds no conversation with a radio: the write failed before its port "
                "opened (Port Open Error: /dev/null (/dev/null is not a serial port))");
      continue;
    }
    ASSERT_TRUE(replay.has_value()) << failure;
    Start(replay->Options);
    const std::filesystem::path again = bench->Folder() / "replayed.txt";
    const ChildResult replayed =
        RunCli({"write", "--port", c.Port, "--trace=" + again.string(), File(2500)});
    EXPECT_EQ(replayed.ExitCode, r.ExitCode) << replayed.Err;
    const std::vector<TracedLine> retraced = ReadTrace(again);
    const std::vector<std::string> rewords = WordsOf(retraced);
    // The open line names the replaying radio's device.
    ASSERT_FALSE(rewords.empty());
    EXPECT_EQ(std::vector<std::string>(rewords.begin() + 1, rewords.end()),
              std::vector<std::string>(words.begin() + 1, words.end()));
    ASSERT_EQ(retraced.size(), traced.size());
    for (std::size_t i = 0; i < traced.size(); ++i) {
      if (!traced[i].Of.contains("latency")) continue;
      // Each reply as late as the traced one: the radio waits the traced
      // latency from the moment it read the bytes, which may be a little
      // before the host noted its write (20 ms of slack for a busy machine).
      EXPECT_GE(retraced[i].Of.at("latency") + 20000, traced[i].Of.at("latency"))
          << traced[i].Words;
    }
  }
}

// A bench of radios: one image through three ports at once, each write
// independent. The radio that falls silent fails alone; the others receive
// the file whole. The status is 0 only when every radio completed; the
// receipt gets one line per radio; JSON lines each name their port.
TEST_F(CliWrite, SeveralPortsWriteAtOnceEachWithItsOwnEnding) {
  Start();
  sim::SimRadioOptions silentOptions;
  silentOptions.PortNumber = 8;
  silentOptions.PortDir = bench->PortDir().string();
  silentOptions.SilentFromBlock = 1;
  sim::SimRadio silent(silentOptions);
  ASSERT_TRUE(silent.Start()) << silent.Error();
  sim::SimRadioOptions goodOptions = silentOptions;
  goodOptions.PortNumber = 9;
  goodOptions.SilentFromBlock.reset();
  sim::SimRadio good(goodOptions);
  ASSERT_TRUE(good.Start()) << good.Error();
  const std::string image = File(2500);
  const std::filesystem::path receipt = bench->Folder() / "receipt.jsonl";

  const ChildResult r = RunCli(
      {"write", "--port", "7", "--port", "8", "--port=9", "--receipt", receipt.string(), image});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
  EXPECT_TRUE(good.Report().Image == ExpectedWire(file));
  EXPECT_EQ(silent.Report().Blocks, 2u);
  EXPECT_TRUE(Contains(r.Out, "COM8: failed: no reply to block 1 within 3 s\n")) << r.Out;
  EXPECT_TRUE(Contains(r.Err, "COM8: waiting for the radio's answer to block 1: 2 s of 3\n"))
      << r.Err;
  std::ifstream in(receipt);
  std::map<std::string, std::string> outcomes;
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const std::size_t port = line.find("\"port\":\"COM");
    ASSERT_NE(port, std::string::npos) << line;
    const std::string name = line.substr(port + 8, 4);
    outcomes[name] = line.substr(line.find("\"outcome\":") + 10);
    EXPECT_TRUE(Contains(line, "\"sha256\":\"" + Sha256Hex(Sha256(file).value()) + "\"")) << line;
    EXPECT_TRUE(Contains(line, "\"size\":2500,")) << line;
    // A pseudo-terminal has no USB adapter behind it.
    EXPECT_TRUE(Contains(line, "\"usb_serial\":null,")) << line;
  }
  EXPECT_EQ(lines, 3);
  EXPECT_TRUE(outcomes["COM7"].starts_with("\"completed\",\"reason\":null,")) << outcomes["COM7"];
  EXPECT_TRUE(outcomes["COM9"].starts_with("\"completed\"")) << outcomes["COM9"];
  EXPECT_TRUE(
      outcomes["COM8"].starts_with("\"failed\",\"reason\":\"no reply to block 1 within 3 s\""))
      << outcomes["COM8"];

  // Every radio completed: status 0; every JSON line names its port.
  const ChildResult json = RunCli({"write", "--json", "--port", "7", "--port", "9", image});
  EXPECT_EQ(json.ExitCode, 0) << json.Err;
  int done = 0;
  std::istringstream jsonLines(json.Out);
  while (std::getline(jsonLines, line)) {
    EXPECT_TRUE(Contains(line, "\"port\":\"COM7\"") || Contains(line, "\"port\":\"COM9\"")) << line;
    if (Contains(line, "\"event\":\"done\"")) ++done;
  }
  EXPECT_EQ(done, 2) << json.Out;

  // A receipt that is the image is refused before any port opens.
  const std::uint64_t sessions = good.Report().Sessions;
  const ChildResult refused =
      RunCli({"write", "--port", "7", "--port", "9", "--receipt", image, image});
  EXPECT_EQ(refused.ExitCode, 1) << refused.Err;
  EXPECT_TRUE(
      Contains(refused.Err, "cannot write the receipt to " + image + ": it is the firmware image "))
      << refused.Err;
  EXPECT_EQ(good.Report().Sessions, sessions);
  EXPECT_TRUE(std::filesystem::file_size(image) == 2500u);
  good.Stop();
  silent.Stop();
}

// Each kind of radio a trace can show is replayed as it answered: the values
// and delays of its answers, a silence, and silence after the point where
// the traced write stopped.
TEST(SimReplay, TheTracesRadioIsTheReplayedOne) {
  const std::string heading =
      "# MORVEL write trace (morvel-cli): times in microseconds since the trace began\n";
  const std::string open =
      "100 open port=\"COM7\" device=\"/dev/pts/3\" settings=38400,8,N,1 file=\"a.dat\" "
      "bytes=2500 blocks=3\n";
  struct Case {
    const char* Name;
    std::string Trace;
    bool Silent;
    std::uint8_t StartReply;
    long long StartDelay;  // -1: none
    std::map<std::uint64_t, std::uint8_t> Replies;
    std::map<std::uint64_t, long long> Delays;
    std::optional<std::uint64_t> SilentFrom;
    std::string Summary;
  };
  const Case cases[] = {
      {"silent after block 0",
       heading +
           "1 open port=\"COM1\" device=- settings=38400,8,N,1 file=\"old\" bytes=1 blocks=1\n" +
           "2 failed reason=\"an earlier attempt\" last-reply=none\n" + open +
           "110 send-start value=0x07\n120 reply to=start value=0x06 latency=1700\n"
           "130 send-block index=0 bytes=1024 first=0 last=1023\n"
           "140 reply to=block-0 value=0x06 latency=268452\n"
           "150 send-block index=1 bytes=1024 first=1024 last=2047\n"
           "160 waiting to=block-1 waited=1000000 limit=3000000\n"
           "170 silence to=block-1 waited=3001180\n"
           "180 failed reason=\"no reply to block 1 within 3 s\" last-reply=0x06 to=block-0 "
           "at=140\n",
       false,
       0x06,
       1700,
       {{0, 0x06}},
       {{0, 268452}},
       1,
       "the start byte answered 0x06 after 1.7 ms, block 0 answered, silent from block 1"},
      {"a wrong answer to block 1",
       heading + open +
           "110 send-start value=0x07\n120 reply to=start value=0x06 latency=900\n"
           "140 reply to=block-0 value=0x06 latency=1000\n"
           "140 reply to=block-1 value=0x15 latency=2000\n"
           "180 failed reason=\"wrong answer 0x15 to block 1\" last-reply=0x15 to=block-1 at=140\n",
       false,
       0x06,
       900,
       {{0, 0x06}, {1, 0x15}},
       {{0, 1000}, {1, 2000}},
       2,
       "the start byte answered 0x06 after 0.9 ms, blocks 0 to 1 answered, silent from block 2 "
       "(where the traced write stopped)"},
      {"no answer to the start byte",
       heading + open +
           "110 send-start value=0x07\n3110 silence to=start waited=3000000\n"
           "3120 failed reason=\"no answer to the start byte within 3 s\" last-reply=none\n",
       true,
       0x06,
       -1,
       {},
       {},
       std::nullopt,
       "the start byte not answered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::istringstream in(c.Trace);
    std::string failure;
    const std::optional<sim::SimReplay> replay = sim::ReplayFromTrace(in, failure);
    ASSERT_TRUE(replay.has_value()) << failure;
    const sim::SimRadioOptions& o = replay->Options;
    EXPECT_EQ(o.Silent, c.Silent);
    if (!c.Silent) {
      EXPECT_EQ(o.StartReply, c.StartReply);
    }
    EXPECT_EQ(o.StartReplyDelay ? o.StartReplyDelay->count() : -1, c.StartDelay);
    EXPECT_EQ(o.BlockReplies, c.Replies);
    std::map<std::uint64_t, long long> delays;
    for (const auto& [block, delay] : o.BlockReplyDelays) delays[block] = delay.count();
    EXPECT_EQ(delays, c.Delays);
    EXPECT_EQ(o.SilentFromBlock, c.SilentFrom);
    EXPECT_EQ(replay->Summary, c.Summary);
  }
  std::istringstream notATrace("hello\n");
  std::string failure;
  EXPECT_FALSE(sim::ReplayFromTrace(notATrace, failure).has_value());
  EXPECT_TRUE(failure.starts_with("not a MORVEL write trace")) << failure;
}

TEST_F(CliWrite, ATraceThatCannotBeWrittenEndsTheCommandBeforeThePortOpens) {
  Start();
  const std::filesystem::path trace = bench->Folder() / "no such folder" / "trace.txt";
  const ChildResult r = RunCli({"write", "--port", "7", "--trace", trace.string(), File(100)});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "morvel-cli write: cannot write the trace to " + trace.string() +
                                  " (No such file or directory)\n"))
      << r.Err;
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);
}

// Ctrl-C, SIGTERM and SIGHUP while a block waits for its reply all cancel
// the same way: exit 3, no retry question, the port closed the normal way and
// no exclusive mark left behind.
TEST_F(CliWrite, InterruptTerminateAndHangUpCancelAndCloseThePort) {
  struct Case {
    int Signal;
    const char* Said;  // the closing words on standard error
  };
  for (const Case& c : {Case{SIGINT, "morvel-cli write: cancelled\n"},
                        Case{SIGTERM, "morvel-cli write: cancelled (termination request)"},
                        Case{SIGHUP, "morvel-cli write: cancelled (the terminal went away)"}}) {
    SCOPED_TRACE(::strsignal(c.Signal));
    sim::SimRadioOptions options;
    options.SilentFromBlock = 1;
    Start(options);
    Child child;
    ASSERT_TRUE(child.Start(std::string(CliProgram), {{"write", "--port", "7", File(5000)}}));
    // Block 1 stays unanswered: the program now waits for its reply.
    ASSERT_TRUE(bench->Radio().WaitForBlocks(2, 10s));
    ASSERT_EQ(::kill(child.Pid(), c.Signal), 0);
    const ChildResult r = child.Wait();
    ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(Contains(r.Err, c.Said)) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "Problem on COM port")) << r.Err;
    EXPECT_TRUE(bench->Radio().WaitFor(
        [](const sim::SimRadioReport& report) { return report.HostCloses >= 1; }, 10s));
    EXPECT_FALSE(MarkedExclusive(bench->Radio().SlavePath()));
  }
}

// Closing the terminal window sends a hang-up and a termination request a few
// milliseconds apart. Both are one cancel: the write ends as cancelled, and
// the port (here with a terminal's settings) gets its settings back and loses
// its exclusive mark, every time.
TEST_F(CliWrite, HangUpAndTerminationTogetherAreOneCancelAndPutThePortBack) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    sim::SimRadioOptions options;
    options.SilentFromBlock = 1;
    Start(options);
    const UniqueFd watcher(
        ::open(bench->Radio().SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(watcher.Valid());
    termios cooked{};
    ASSERT_EQ(::tcgetattr(watcher.Get(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
    cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    cooked.c_cc[VMIN] = 1;
    ASSERT_EQ(::tcsetattr(watcher.Get(), TCSANOW, &cooked), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watcher.Get(), &before), 0);

    Child child;
    ASSERT_TRUE(child.Start(std::string(CliProgram), {{"write", "--port", "7", File(5000)}}));
    ASSERT_TRUE(bench->Radio().WaitForBlocks(2, 10s));
    ASSERT_EQ(::kill(child.Pid(), SIGHUP), 0);
    ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
    const ChildResult r = child.Wait();
    ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "morvel-cli write: cancelled (the terminal went away)")) << r.Err;

    testing_support::ExpectLineSettingsAsBefore(watcher.Get(), before);
    EXPECT_FALSE(MarkedExclusive(bench->Radio().SlavePath()));
    if (HasFailure()) break;
  }
}

// Standard output on a full disk: the write itself succeeds, and the checksum
// the user must compare is given on standard error with the reason, instead
// of being lost without a word.
TEST_F(CliWrite, AChecksumThatStandardOutputRefusesIsGivenOnStandardError) {
  struct Case {
    const char* Options;
    const char* Said;
  };
  for (const Case& c :
       {Case{"",
             "morvel-cli write: the checksum could not be written to standard output (No "
             "space left on device); it follows here\n"},
        Case{"--json ",
             "morvel-cli write: the checksum could not be written to standard output; it follows "
             "here\n"}}) {
    SCOPED_TRACE(c.Options);
    Start();
    const std::string path = File(5000);
    Child child;
    ASSERT_TRUE(child.Start(
        "/bin/sh",
        {{"-c", std::string("exec \"$0\" write ") + c.Options + "--port 7 \"$1\" >/dev/full",
          std::string(CliProgram), path}}));
    const ChildResult r = child.Wait();
    ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(
        Contains(r.Err, std::string(c.Said) + Lines(FormatChecksumText(ImageChecksum(file)))))
        << r.Err;
    EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
  }
}

// morvel-cli write 2>&1 | head -n 3: the reader goes away after a few lines
// while the image is still on its way.
TEST_F(CliWrite, ClosedProgressPipeDoesNotStopTheWrite) {
  struct Case {
    const char* Options;
    const char* Pipe;
    std::ptrdiff_t Lines;
  };
  const Case cases[] = {
      {"", "2>&1 | head -n 3", 3},
      {"--json", "| head -n 1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pipe);
    sim::SimRadioOptions options;
    options.ReplyDelay = 2ms;
    Start(options);
    const std::string path = File(ImageCapacity);
    const std::string command = std::string("'") + std::string(CliProgram) + "' write " +
                                c.Options + " --port 7 '" + path + "' " + c.Pipe +
                                "; echo \"status ${PIPESTATUS[0]}\" >&2";
    Child child;
    ASSERT_TRUE(child.Start("/bin/bash", {{"-c", command}}));
    const ChildResult r = child.Wait();
    EXPECT_TRUE(Contains(r.Err, "status 0\n")) << r.Err;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), c.Lines) << r.Out;
    EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
  }
}

// A write that cannot go on (the port takes no more output) is ended at once
// by Ctrl-C: the write waits for the port in short slices and looks at the
// cancel flag in each, so the program ends as cancelled instead of hanging.
TEST(CliWriteStuck, CtrlCEndsAStuckWriteAsCancelled) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  const UniqueFd port = pty.OpenSlave();
  ASSERT_TRUE(port.Valid());
  TempDir dir;
  const std::string path = (dir.Path() / "image.dat").string();
  std::ofstream(path, std::ios::binary) << std::string(5000, 'x');

  Child child;
  ASSERT_TRUE(child.Start(std::string(CliProgram), {{"write", "--port", pty.SlavePath(), path}}));
  ASSERT_EQ(pty.ReadMaster(1, 10000), std::vector<std::uint8_t>{StartByte});
  // The port's output stops before the start byte is answered: block 0 cannot leave.
  ASSERT_EQ(::tcflow(port.Get(), TCOOFF), 0);
  ASSERT_TRUE(pty.WriteMaster(std::vector<std::uint8_t>{AckByte, AckByte}));
  // One answer taken (the other stays queued), and the program asleep in the write.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int queued = -1;
  while ((queued != 1 || ProcessState(child.Pid()) != 'S') &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(::ioctl(port.Get(), FIONREAD, &queued), 0);
  }
  ASSERT_EQ(queued, 1);
  ASSERT_EQ(::kill(child.Pid(), SIGINT), 0);
  const ChildResult r = child.Wait(10000);
  EXPECT_FALSE(r.Hung);
  EXPECT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "cancelled")) << r.Err;
}

// Standard output of --json: JSON objects with an "event" field, one a line.
void ExpectOnlyJsonLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with(R"({"event":")") && line.ends_with("}")) << line;
  }
}

bool HasEvent(const std::vector<std::string>& lines, std::string_view event) {
  const std::string prefix = R"({"event":")" + std::string(event) + "\"";
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

TEST_F(CliWrite, JsonCompletedWriteEndsWithTheRadiosChecksum) {
  Start();
  const std::string path = File(5000);
  const ChildResult r = RunCli({"write", "--json", "--port", "7", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<std::string> lines = SplitLines(r.Out);
  ASSERT_FALSE(lines.empty()) << r.Err;
  ExpectOnlyJsonLines(lines);
  EXPECT_EQ(lines.back(),
            R"({"event":"done","checksum":")" + sim::Hex32(bench->Radio().Report().Sum) + "\"}");
  EXPECT_EQ(lines.back(),
            R"({"event":"done","checksum":")" + sim::Hex32(ImageChecksum(file)) + "\"}");
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(file));
  EXPECT_FALSE(Contains(r.Err, "[y/N]")) << r.Err;

  ASSERT_EQ(lines.size(), 7u) << r.Out;
  EXPECT_TRUE(lines[0].starts_with(R"({"event":"start","port":"COM7","device":)")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(R"(,"blocks":5})")) << lines[0];
  for (int block = 1; block <= 5; ++block) {
    const std::string prefix = R"({"event":"block","block":)" + std::to_string(block) +
                               R"(,"bytes":)" + std::to_string(block * 1024) +
                               R"(,"bytes_per_second":)";
    EXPECT_TRUE(lines[static_cast<std::size_t>(block)].starts_with(prefix))
        << lines[static_cast<std::size_t>(block)];
    EXPECT_TRUE(Contains(lines[static_cast<std::size_t>(block)], R"(,"seconds_left":)"));
  }
}

TEST_F(CliWrite, JsonSilentRadioEndsWithFailedAndAsksNothing) {
  sim::SimRadioOptions options;
  options.Silent = true;
  Start(options);
  const ChildResult r = RunCli({"write", "--json", "--port", "7", File(100)});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const std::vector<std::string> lines = SplitLines(r.Out);
  ASSERT_FALSE(lines.empty()) << r.Err;
  ExpectOnlyJsonLines(lines);
  EXPECT_EQ(lines.back(),
            R"({"event":"failed","reason":"no answer to the start byte within 3 s"})");
  EXPECT_FALSE(HasEvent(lines, "done"));
  EXPECT_EQ(bench->Radio().Report().Sessions, 1u);
}

TEST_F(CliWrite, JsonTerminateEndsWithCancelled) {
  sim::SimRadioOptions options;
  options.SilentFromBlock = 1;
  Start(options);
  Child child;
  ASSERT_TRUE(
      child.Start(std::string(CliProgram), {{"write", "--json", "--port", "7", File(5000)}}));
  ASSERT_TRUE(bench->Radio().WaitForBlocks(2, 10s));
  ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
  const ChildResult r = child.Wait();
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  const std::vector<std::string> lines = SplitLines(r.Out);
  ASSERT_FALSE(lines.empty()) << r.Err;
  ExpectOnlyJsonLines(lines);
  EXPECT_EQ(lines.back(), R"({"event":"cancelled"})");
  EXPECT_FALSE(MarkedExclusive(bench->Radio().SlavePath()));
}

class CliWriteOnTerminal : public CliWrite {
 protected:
  void SetUp() override {
    CliWrite::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    slave = pty.OpenSlave();
    ASSERT_TRUE(slave.Valid());
  }
  PtyPair pty;
  UniqueFd slave;
};

TEST_F(CliWriteOnTerminal, FailedAttemptAsksAndRetriesOnYes) {
  sim::SimRadioOptions options;
  options.StartReply = NakByte;
  Start(options);
  Child child;
  ChildOptions run{{"write", "--port", "7", File(100)}, {}, slave.Get()};
  ASSERT_TRUE(child.Start(std::string(CliProgram), run));
  std::string seen;
  ASSERT_TRUE(ReadUntil(pty, seen, "[y/N] ")) << seen;
  EXPECT_TRUE(Contains(seen, "wrong answer 0x15 to the start byte")) << seen;
  EXPECT_TRUE(Contains(seen, "Problem on COM port")) << seen;
  ASSERT_TRUE(pty.WriteMaster(std::vector<std::uint8_t>{'y', '\n'}));
  const std::size_t first = seen.find("[y/N] ") + 6;
  ASSERT_TRUE(ReadUntil(pty, seen, "[y/N] ", first)) << seen;
  ASSERT_TRUE(pty.WriteMaster(std::vector<std::uint8_t>{'n', '\n'}));
  const ChildResult r = child.Wait();
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(bench->Radio().Report().Sessions, 2u);
}

TEST_F(CliWriteOnTerminal, CtrlCAtTheQuestionCancels) {
  sim::SimRadioOptions options;
  options.StartReply = NakByte;
  Start(options);
  Child child;
  ChildOptions run{{"write", "--port", "7", File(100)}, {}, slave.Get()};
  ASSERT_TRUE(child.Start(std::string(CliProgram), run));
  std::string seen;
  ASSERT_TRUE(ReadUntil(pty, seen, "[y/N] ")) << seen;
  ASSERT_EQ(::kill(child.Pid(), SIGINT), 0);
  const ChildResult r = child.Wait();
  ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(bench->Radio().Report().Sessions, 1u);
}

TEST_F(CliWriteOnTerminal, ProgressIsABarOnTheTerminal) {
  Start();
  Child child;
  ChildOptions run{{"write", "--port", "7", File(5000)}, {}, slave.Get()};
  ASSERT_TRUE(child.Start(std::string(CliProgram), run));
  std::string seen;
  EXPECT_TRUE(ReadUntil(pty, seen, "100%  5/5 blocks")) << seen;
  EXPECT_TRUE(Contains(seen, "\r[##############################] ")) << seen;
  const ChildResult r = child.Wait();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out.rfind("CHECKSUM\n", 0), 0u) << r.Out;
}

// The bar fits the terminal as it is at each block: one column short of its
// width while the bar and its numbers fit, plain lines once the terminal is
// made too narrow for the numbers in the middle of the write.
TEST_F(CliWriteOnTerminal, ProgressFitsTheTerminalAndFollowsAResize) {
  sim::SimRadioOptions options;
  options.ReplyDelay = 150ms;  // time to resize the terminal between blocks
  Start(options);
  const auto setColumns = [&](unsigned short columns) {
    ::winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    return ::ioctl(slave.Get(), TIOCSWINSZ, &size) == 0;
  };
  ASSERT_TRUE(setColumns(60));
  Child child;
  ChildOptions run{{"write", "--port", "7", File(12 * 1024)}, {}, slave.Get()};
  ASSERT_TRUE(child.Start(std::string(CliProgram), run));
  std::string seen;
  ASSERT_TRUE(ReadUntil(pty, seen, "3/13 blocks")) << seen;
  ASSERT_TRUE(setColumns(20));
  ASSERT_TRUE(ReadUntil(pty, seen, "writing: block 13 of 13 (100%)")) << seen;
  const ChildResult r = child.Wait();
  EXPECT_EQ(r.ExitCode, 0);

  // What the terminal was given, cut where the cursor goes back or down.
  std::vector<std::string> pieces;
  std::string piece;
  for (const char c : seen) {
    if (c == '\r' || c == '\n') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  const auto bar = std::find_if(pieces.begin(), pieces.end(),
                                [](const std::string& p) { return p.starts_with("["); });
  ASSERT_NE(bar, pieces.end()) << seen;
  const auto plain = std::find_if(pieces.begin(), pieces.end(), [](const std::string& p) {
    return p.starts_with("writing: block");
  });
  ASSERT_NE(plain, pieces.end()) << seen;
  EXPECT_LT(bar, plain) << seen;
  for (auto p = bar; p != plain; ++p) {
    EXPECT_LE(p->size(), 59u) << *p;
    EXPECT_TRUE(p->starts_with("[") || p->find_first_not_of(' ') == std::string::npos ||
                p->find(" blocks") != std::string::npos)
        << *p;
  }
  // No bar after the resize: plain lines, one for each tenth of the way.
  for (auto p = plain; p != pieces.end(); ++p) EXPECT_FALSE(p->starts_with("[")) << *p;
}

}  // namespace
}  // namespace morvel
