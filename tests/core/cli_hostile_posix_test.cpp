// Hostile conditions around a write, run end to end on the real programs
// (morvel-cli, and the window where it applies) against the simulated radio:
// closed standard descriptors, a trace that is the image or another image of
// the folder, a trace that is a named pipe or shared by two writes, a signal
// at each phase of the conversation, a dry run that is interrupted or finds
// its port on a first start.
//
// One table, one assertion for every row: a run that ends with status 0 left
// in the simulated radio exactly the image's bytes, zero-filled to whole
// blocks (a dry run: nothing at all), and printed the radio's own sum; any
// other run ended with a reason, and no file of the folder changed. What the
// radio received is compared with the file, never with the program's report.
//
// A row is data: add one to Rows() for a new hostile condition. What a row
// cannot say in its fields (links, pipes, a folder prepared first) goes into
// its Prepare step; the phases of a signal are those of Phase.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "radio/U_Radio.h"
#include "support/cli_child_posix.h"
#include "support/file_contents.h"
#include "support/programs_under_test.h"
#include "support/sim_link_posix.h"
#include "support/subprocess_posix.h"
#include "support/text_checks.h"
#include "tools/sim_radio_posix.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::CliProgram;
using testing_support::Contains;
using testing_support::ExpectedWire;
using testing_support::PatternBytes;
using testing_support::ReadBytes;
using testing_support::SimLinkBench;

// The image every row writes, in the folder the programs run in, and another
// image of that folder.
constexpr const char* Image = "QB318_V0001.dat";
constexpr const char* OtherImage = "QB318_V0002.dat";
// 20 blocks (0 to 19) of 1024 bytes, the last one part zeros.
constexpr std::size_t ImageSize = 19'500;
constexpr std::uint64_t LastBlock = ImageSize / BlockSize;
constexpr std::uint64_t MidBlock = 5;
// A subfolder for traces and links (not a firmware folder).
constexpr const char* Logs = "logs";

enum class Program { Cli, Window };

// When the row's signal is sent.
enum class Phase {
  None,
  AtStart,      // pending when the program starts (sent by the shell that execs it)
  Handshake,    // the start byte arrived, its answer not yet sent
  AfterAnswer,  // the answer to the start byte went out, block 0 not yet in
  MidImage,     // the answer to block MidBlock went out
  LastReply,    // the answer to the last block went out
};

struct HostileRow {
  std::string Name = {};
  Program Runs = Program::Cli;
  // The arguments after the program's name, run in the image's folder.
  std::vector<std::string> Args = {};
  // Standard descriptors the program starts with closed.
  std::vector<int> ClosedFds = {};
  // The radio's behaviour (its port and folder are the bench's).
  sim::SimRadioOptions Radio = {};
  // Makes links, pipes and files in the folder before the run.
  std::function<void(SimLinkBench& bench)> Prepare = {};
  Phase SignalAt = Phase::None;
  int Signal = SIGINT;
  // A second run with the same arguments starts while this one writes; it
  // is held to the same assertion, with SecondStatuses and SecondReason.
  bool Second = false;
  // The statuses the run may end with.
  std::set<int> Statuses = {0};
  // Part of the reason on standard error of a run that does not end with 0.
  std::string Reason = {};
  std::set<int> SecondStatuses = {};
  std::string SecondReason = {};
  // Files of the folder that the run may change (a trace), by their names
  // in it.
  std::set<std::string> MayChange = {};
  // A dry run sends nothing: status 0 leaves the radio without a byte.
  bool DryRun = false;
};

std::vector<std::string> WriteArgs(std::vector<std::string> options) {
  std::vector<std::string> args{"write"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"--port", std::to_string(SimLinkBench::Port), Image});
  return args;
}

std::string Logged(std::string_view name) {
  return std::string(Logs) + "/" + std::string(name);
}

void MakeLogs(SimLinkBench& bench) {
  fs::create_directories(bench.Folder() / Logs);
}

// The trace as the image by every spelling, and as another image.
void LinkTheImage(SimLinkBench& bench) {
  MakeLogs(bench);
  fs::create_symlink(fs::path("..") / Image, bench.Folder() / Logged("symlink.txt"));
  fs::create_hard_link(bench.Folder() / Image, bench.Folder() / Logged("hardlink.txt"));
  fs::create_hard_link(bench.Folder() / OtherImage, bench.Folder() / Logged("other.txt"));
}

void MakeFifo(SimLinkBench& bench) {
  MakeLogs(bench);
  ASSERT_EQ(::mkfifo((bench.Folder() / Logged("fifo")).c_str(), 0600), 0);
}

// COM1 to COM6 lead nowhere, so a first start's search comes to the radio's COM7.
void FirstStart(SimLinkBench& bench) {
  for (int n = 1; n < SimLinkBench::Port; ++n) {
    fs::create_symlink("/nonexistent/tty", bench.PortDir() / ("COM" + std::to_string(n)));
  }
}

std::vector<HostileRow> Rows() {
  std::vector<HostileRow> rows;
  // Every combination of closed standard descriptors, text and JSON: the
  // port must never become one of them.
  for (int mask = 1; mask < 8; ++mask) {
    for (const bool json : {false, true}) {
      HostileRow row;
      row.Name = "closed";
      for (int fd = 0; fd < 3; ++fd) {
        if ((mask & (1 << fd)) == 0) continue;
        row.ClosedFds.push_back(fd);
        row.Name += " " + std::to_string(fd);
      }
      row.Name += json ? ", json" : ", text";
      row.Args = WriteArgs(json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
      rows.push_back(row);
    }
  }
  // Closed descriptors with a trace and a first start's settings file: no
  // file that is opened lands on them either.
  {
    HostileRow row{.Name = "closed 1 2, trace, first start"};
    row.Args = {"write", "--trace", Logged("trace.txt"), Image};
    row.ClosedFds = {1, 2};
    row.Prepare = [](SimLinkBench& bench) {
      MakeLogs(bench);
      FirstStart(bench);
    };
    row.MayChange = {Logged("trace.txt"), "MORVEL.ini"};
    rows.push_back(row);
  }

  // The trace is the image, by four spellings, or another image of the folder.
  const std::string isImage = "cannot write the trace to ";
  for (const std::string& trace : {std::string(Image), "./" + std::string(Image),
                                   Logged("symlink.txt"), Logged("hardlink.txt")}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
      HostileRow row{.Name = "trace " + trace + (options.empty() ? "" : " --json")};
      std::vector<std::string> all = options;
      all.insert(all.end(), {"--trace", trace});
      row.Args = WriteArgs(all);
      row.Prepare = LinkTheImage;
      row.Statuses = {1};
      row.Reason = isImage + trace + ": it is the firmware image " + Image;
      rows.push_back(row);
    }
  }
  {
    HostileRow row{.Name = "trace image with --expect"};
    row.Args = WriteArgs(
        {"--expect", sim::Hex32(ImageChecksum(PatternBytes(ImageSize))), "--trace", Image});
    row.Statuses = {1};
    row.Reason = isImage + Image + ": it is the firmware image";
    rows.push_back(row);
  }
  {
    HostileRow row{.Name = "trace image with --dry-run"};
    row.Args = WriteArgs({"--dry-run", "--trace", Image});
    row.Statuses = {2};
    row.Reason = "--trace traces a write; a --dry-run sends nothing and writes no file";
    rows.push_back(row);
  }
  for (const std::string& trace : {std::string(OtherImage), Logged("other.txt")}) {
    HostileRow row{.Name = "trace another image " + trace};
    row.Args = WriteArgs({"--trace", trace});
    row.Prepare = LinkTheImage;
    row.Statuses = {1};
    row.Reason = isImage + trace + ": ";
    rows.push_back(row);
  }
  {
    // A new .dat file in the folder would be listed as an image: never made.
    HostileRow row{.Name = "trace a new image name"};
    row.Args = WriteArgs({"--trace", "QB318_V0009.dat"});
    row.Statuses = {1};
    row.Reason = isImage + "QB318_V0009.dat: a trace is never a .dat file of the firmware folder";
    rows.push_back(row);
  }
  {
    HostileRow row{.Name = "trace elsewhere (a write with a trace completes)"};
    row.Args = WriteArgs({"--trace", Logged("trace.txt")});
    row.Prepare = MakeLogs;
    row.MayChange = {Logged("trace.txt")};
    rows.push_back(row);
  }

  // A named pipe nobody reads: refused at once, never waited on.
  {
    HostileRow row{.Name = "trace fifo"};
    row.Args = WriteArgs({"--trace", Logged("fifo")});
    row.Prepare = MakeFifo;
    row.Statuses = {1};
    row.Reason = isImage + Logged("fifo") + ": it is a named pipe, not a regular file";
    rows.push_back(row);
  }
  // Two writes given one trace: the second refuses before its port opens.
  {
    HostileRow row{.Name = "two writes share a trace"};
    row.Args = WriteArgs({"--trace", Logged("trace.txt")});
    row.Prepare = MakeLogs;
    // Long enough for the second to start while the first writes.
    row.Radio.ReplyDelay = 100ms;
    row.Second = true;
    row.SecondStatuses = {1};
    row.SecondReason = isImage + Logged("trace.txt") + ": another write is using it as its trace";
    row.MayChange = {Logged("trace.txt")};
    rows.push_back(row);
  }

  // A signal at each phase of the conversation cancels (status 3); after the
  // last reply the write may have completed first.
  const std::map<Phase, std::string> phases{{Phase::Handshake, "handshake"},
                                            {Phase::AfterAnswer, "between answer and block 0"},
                                            {Phase::MidImage, "mid-image"},
                                            {Phase::LastReply, "last reply"}};
  for (const auto& [phase, name] : phases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      HostileRow row{.Name = name + ", " + ::sigabbrev_np(signal)};
      row.Args = WriteArgs({"--trace", Logged("trace.txt")});
      row.Prepare = MakeLogs;
      row.SignalAt = phase;
      row.Signal = signal;
      if (phase == Phase::Handshake) row.Radio.ReplyDelay = 2000ms;
      row.Statuses = phase == Phase::LastReply ? std::set<int>{0, 3} : std::set<int>{3};
      row.Reason = "morvel-cli write: cancelled";
      row.MayChange = {Logged("trace.txt")};
      rows.push_back(row);
    }
  }

  // A dry run changes no file (a first start's is not remembered) and
  // honours an interrupt.
  {
    HostileRow row{.Name = "dry run, first start"};
    row.Args = {"write", "--dry-run", Image};
    row.Prepare = FirstStart;
    row.DryRun = true;
    rows.push_back(row);
  }
  {
    HostileRow row{.Name = "dry run, Ctrl-C at the start"};
    row.Args = {"write", "--dry-run", Image};
    row.Prepare = FirstStart;
    row.SignalAt = Phase::AtStart;
    row.DryRun = true;
    row.Statuses = {3};
    row.Reason = "morvel-cli write: cancelled";
    rows.push_back(row);
  }

  // The window refuses the same traces before it shows.
  for (const std::string& trace :
       {std::string(Image), "./" + std::string(Image), Logged("symlink.txt"),
        Logged("hardlink.txt"), std::string(OtherImage), Logged("fifo")}) {
    HostileRow row{.Name = "window, trace " + trace, .Runs = Program::Window};
    row.Args = {"-platform", "offscreen", "--trace", trace, Image};
    row.Prepare = [](SimLinkBench& bench) {
      LinkTheImage(bench);
      MakeFifo(bench);
    };
    row.Statuses = {1};
    row.Reason = "morvel: cannot write the trace to " + trace + ": ";
    rows.push_back(row);
  }
  return rows;
}

// Every regular file under the folder by its name in it, with its bytes
// (named pipes and links are not read).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!fs::is_regular_file(entry.symlink_status())) continue;
    files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
  }
  return files;
}

std::map<std::string, std::string> Without(std::map<std::string, std::string> files,
                                           const std::set<std::string>& names) {
  for (const std::string& name : names) files.erase(name);
  return files;
}

// The one assertion of every row.
void ExpectSoundEnding(const HostileRow& row, const ChildResult& r, const std::set<int>& statuses,
                       const std::string& reason, const sim::SimRadioReport& radio,
                       const std::vector<std::uint8_t>& image,
                       const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after) {
  ASSERT_FALSE(r.Hung) << "the program did not end";
  ASSERT_TRUE(r.Exited) << "ended by signal " << r.Signal;
  EXPECT_TRUE(statuses.contains(r.ExitCode)) << "status " << r.ExitCode << "\n" << r.Err;
  const bool outOpen =
      std::find(row.ClosedFds.begin(), row.ClosedFds.end(), 1) == row.ClosedFds.end();
  const bool errOpen =
      std::find(row.ClosedFds.begin(), row.ClosedFds.end(), 2) == row.ClosedFds.end();
  if (r.ExitCode == 0) {
    if (row.DryRun) {
      EXPECT_EQ(radio.Sessions, 0u);
      EXPECT_EQ(radio.StrayBytes, 0u);
      EXPECT_EQ(radio.PendingBytes, 0u);
    } else {
      EXPECT_EQ(radio.Sessions, 1u);
      EXPECT_TRUE(radio.Image == ExpectedWire(image)) << radio.Image.size() << " bytes received";
      EXPECT_EQ(radio.StrayBytes, 0u);
      EXPECT_EQ(radio.PendingBytes, 0u);
      if (outOpen) {
        EXPECT_TRUE(Contains(r.Out, sim::Hex32(radio.Sum))) << r.Out;
      }
    }
  } else {
    ASSERT_FALSE(reason.empty()) << "the row names no reason";
    if (errOpen) {
      EXPECT_TRUE(Contains(r.Err, reason)) << r.Err;
    }
  }
  // No image changed, nor any file a row does not allow; none appeared.
  EXPECT_EQ(Without(after, row.MayChange), Without(before, row.MayChange));
}

void PrintTo(const HostileRow& row, std::ostream* out) {
  *out << row.Name;
}

class Hostile : public ::testing::TestWithParam<HostileRow> {};

TEST_P(Hostile, TheRadioGetsTheImageOrTheRunEndsWithAReason) {
  const HostileRow& row = GetParam();
  const std::string_view program =
      row.Runs == Program::Cli ? CliProgram : testing_support::WindowProgram;
  if (program.empty()) {
    GTEST_SKIP() << (row.Runs == Program::Cli ? testing_support::NoCliProgram
                                              : testing_support::NoWindowProgram);
  }
  // The signal's target, known to the radio's thread once the program runs.
  std::atomic<pid_t> target{0};
  std::atomic<bool> sent{false};
  const auto signalNow = [&] {
    const pid_t pid = target.load();
    if (pid > 0 && !sent.exchange(true)) ::kill(pid, row.Signal);
  };
  SimLinkBench bench(row.Radio, [&](const sim::SimEvent& event) {
    const bool now =
        (row.SignalAt == Phase::AfterAnswer && event.Kind == sim::SimEventKind::Session) ||
        (row.SignalAt == Phase::MidImage && event.Kind == sim::SimEventKind::Block &&
         event.Block == MidBlock) ||
        (row.SignalAt == Phase::LastReply && event.Kind == sim::SimEventKind::Block &&
         event.Block == LastBlock);
    if (now) signalNow();
  });
  ASSERT_EQ(bench.Error(), "");
  const std::vector<std::uint8_t> image = PatternBytes(ImageSize);
  bench.SelectFile(Image, image);
  bench.SelectFile(OtherImage, PatternBytes(5000));
  if (row.Prepare) {
    ASSERT_NO_FATAL_FAILURE(row.Prepare(bench));
  }
  const std::map<std::string, std::string> before = Snapshot(bench.Folder());

  ChildOptions options{row.Args, bench.Folder().string(), -1, row.ClosedFds};
  std::string path(program);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigset_t previous;
  if (row.SignalAt == Phase::AtStart) {
    // The shell sends the signal to itself while it is blocked, so that it is
    // pending when the program starts in its place.
    sigaddset(&blocked, row.Signal);
    options.Args = {
        "-c", "kill -" + std::string(::sigabbrev_np(row.Signal)) + " $$ && exec \"$0\" \"$@\"",
        path};
    options.Args.insert(options.Args.end(), row.Args.begin(), row.Args.end());
    path = "/bin/sh";
  }
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  Child child;
  const bool started = child.Start(path, options);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(started) << child.Error();
  target.store(child.Pid());

  if (row.SignalAt == Phase::Handshake) {
    ASSERT_TRUE(bench.Radio().WaitFor(
        [](const sim::SimRadioReport& report) { return report.Sessions >= 1; }, 20s));
    signalNow();
  }
  std::optional<ChildResult> second;
  if (row.Second) {
    ASSERT_TRUE(bench.Radio().WaitFor(
        [](const sim::SimRadioReport& report) { return report.Sessions >= 1; }, 20s));
    second = testing_support::RunCli(row.Args, bench.Folder().string());
  }
  const ChildResult r = child.Wait(20000);
  // The port closed: everything the radio will get is in.
  if (r.Exited && !row.DryRun && bench.Radio().Report().Sessions > 0) {
    EXPECT_TRUE(bench.Radio().WaitFor(
        [](const sim::SimRadioReport& report) { return report.HostCloses >= 1; }, 10s));
  }
  const sim::SimRadioReport radio = bench.Radio().Report();
  const std::map<std::string, std::string> after = Snapshot(bench.Folder());
  ExpectSoundEnding(row, r, row.Statuses, row.Reason, radio, image, before, after);
  if (second) {
    SCOPED_TRACE("the second write");
    ExpectSoundEnding(row, *second, row.SecondStatuses, row.SecondReason, radio, image, before,
                      after);
  }
}

std::string RowName(const ::testing::TestParamInfo<HostileRow>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char c : info.param.Name) {
    name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace morvel
