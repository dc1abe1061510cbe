// What morvel-cli tells and checks before a byte goes to the radio, end to
// end against the simulated radio: the facts of an image (info), a write
// refused for an unexpected checksum (--expect), a dry run of the port
// (--dry-run), and a write for which no port was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "radio/U_Radio.h"
#include "serial/port_holder.h"
#include "support/cli_child_posix.h"
#include "support/programs_under_test.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"

namespace morvel {
namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::CliProgram;
using testing_support::Contains;
using testing_support::ExpectedWire;
using testing_support::NoCliProgram;
using testing_support::PatternBytes;
using testing_support::RunCli;
using testing_support::ScopedEnv;
using testing_support::SimLinkBench;
using testing_support::TempDir;

// The byte sum of the first 262,144 bytes, as eight upper-case hex digits,
// summed here rather than by the program.
std::string SumDigits(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 262144; ++i) sum += bytes[i];
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(sum));
  return digits;
}

// The info line of the SHA-256 of the bytes (the library's, checked against
// the published vectors in sha256_test.cpp).
std::string ShaLine(const std::vector<std::uint8_t>& bytes) {
  return "  SHA-256 " + Sha256Hex(Sha256(bytes).value()) + "\n";
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The line settings of a terminal, as far as a port's driver changes them.
struct LineSettings {
  tcflag_t Input = 0, Output = 0, Control = 0, Local = 0;
  cc_t Min = 0, Time = 0;
  speed_t Speed = 0;
  bool operator==(const LineSettings&) const = default;
};

std::optional<LineSettings> SettingsOf(const std::string& tty) {
  const UniqueFd fd(::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  termios t{};
  if (!fd.Valid() || ::tcgetattr(fd.Get(), &t) != 0) return std::nullopt;
  return LineSettings{t.c_iflag,    t.c_oflag,     t.c_cflag,        t.c_lflag,
                      t.c_cc[VMIN], t.c_cc[VTIME], ::cfgetospeed(&t)};
}

// Gives the terminal settings a write would never leave: 9600 baud, cooked,
// echoing, a read that waits for one byte.
bool MakeCooked(const std::string& tty) {
  const UniqueFd fd(::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  termios t{};
  if (!fd.Valid() || ::tcgetattr(fd.Get(), &t) != 0) return false;
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  return ::tcsetattr(fd.Get(), TCSANOW, &t) == 0;
}

class CliBeforeWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
    bench = std::make_unique<SimLinkBench>();
    ASSERT_EQ(bench->Error(), "");
  }
  // Writes the bytes to name in the bench's folder; returns its path.
  std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    bench->SelectFile(name, bytes);
    return bench->State.SelectedFile;
  }
  std::unique_ptr<SimLinkBench> bench;
};

// info tells for each file what a write sends; a write of one of them then
// sends exactly that and ends with the checksum info gave.
TEST_F(CliBeforeWrite, InfoTellsWhatTheWriteSends) {
  const std::string partial = "partial.dat";
  const std::vector<std::uint8_t> partialBytes = PatternBytes(5000);
  const std::vector<std::uint8_t> longBytes = PatternBytes(300000);
  const std::vector<std::uint8_t> blankBytes(2048, 0xFF);
  const std::vector<std::uint8_t> twoBytes{0x41, 0x82};
  const std::string folder = bench->Folder().string();
  Put(partial, partialBytes);
  Put("long.dat", longBytes);
  Put("blank.dat", blankBytes);
  Put("\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat", twoBytes);  // a name outside ASCII
  Put("empty.dat", {});
  const std::string warnPartial =
      "  warning: not a whole number of blocks: the last block is completed with zero bytes\n";

  const ChildResult r = RunCli({"info", partial, "long.dat", "blank.dat",
                                "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat", "empty.dat"},
                               folder);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out,
            "Image partial.dat\n"
            "  5000 bytes, sent as 5 blocks\n"
            "  checksum " +
                SumDigits(partialBytes) + " (PC)\n" + ShaLine(partialBytes) +
                "  1.3 s on the line at 38400 baud\n" + warnPartial +
                "Image long.dat\n"
                "  300000 bytes, sent as 257 blocks\n"
                "  checksum " +
                SumDigits(longBytes) + " (PC)\n" +
                ShaLine(std::vector<std::uint8_t>(longBytes.begin(), longBytes.begin() + 262144)) +
                "  68.5 s on the line at 38400 baud\n"
                "  warning: longer than 262,144 bytes: the rest is not written\n"
                "Image blank.dat\n"
                "  2048 bytes, sent as 3 blocks\n"
                "  checksum 0007F800 (PC)\n"
                "  SHA-256 d0ff1b294b5288d1ae1421eadf5b2d38a8752b76d472ff30bed9028e25b1c5b8\n"
                "  0.8 s on the line at 38400 baud\n"
                "  warning: every byte is 0xFF: a blank or truncated download?\n"
                "Image \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat\n"
                "  2 bytes, sent as 1 block\n"
                "  checksum 000000C3 (PC)\n" +
                ShaLine(twoBytes) + "  0.3 s on the line at 38400 baud\n" + warnPartial +
                "Image empty.dat\n"
                "  0 bytes\n"
                "  warning: the file is empty: there is nothing to write\n");

  const ChildResult json = RunCli({"info", "--json", partial, "empty.dat", "gone.dat"}, folder);
  EXPECT_EQ(json.ExitCode, 1) << json.Err;
  EXPECT_EQ(
      json.Out,
      R"({"file":"partial.dat","size":5000,"bytes":5000,"blocks":5,"checksum":")" +
          SumDigits(partialBytes) + R"(","sha256":")" + Sha256Hex(Sha256(partialBytes).value()) +
          R"(","seconds":1.3,"warnings":["partial_block"]})"
          "\n"
          R"({"file":"empty.dat","size":0,"bytes":0,"blocks":0,"checksum":"00000000",)"
          R"("sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",)"
          R"("seconds":0.0,"warnings":["empty"]})"
          "\n"
          R"j({"file":"gone.dat","error":"cannot open the file gone.dat (No such file or directory)"})j"
          "\n");
  EXPECT_EQ(json.Err,
            "morvel-cli info: cannot open the file gone.dat (No such file or directory)\n");

  const ChildResult written = RunCli({"write", "--port", "7", partial}, folder);
  ASSERT_EQ(written.ExitCode, 0) << written.Err;
  EXPECT_TRUE(written.Out.starts_with("CHECKSUM\n        " + SumDigits(partialBytes) + " (PC)\n"))
      << written.Out;
  EXPECT_EQ(bench->Radio().Report().Blocks, 5u);
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(partialBytes));
}

TEST(CliInfoUsage, FilesAreNeeded) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info"}, {"info", "--json"}, {"info", "--size", "x.dat"}}) {
    const ChildResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "usage: morvel-cli info [--json] FILE...")) << r.Err;
  }
}

// A file that is not the image the checksum belongs to is refused before any
// port is looked for: no session, and no port probed (a first start would
// have remembered the radio's COM7). The right checksum, in either case, writes.
TEST_F(CliBeforeWrite, UnexpectedChecksumRefusesTheWriteBeforeThePort) {
  const std::vector<std::uint8_t> bytes = PatternBytes(3000);
  const std::string file = Put("image.dat", bytes);
  const std::string folder = bench->Folder().string();
  const std::string sum = SumDigits(bytes);
  std::string other = sum;
  other[7] = other[7] == '0' ? '1' : '0';

  const ChildResult r = RunCli({"write", "--expect", Lowered(other), "image.dat"}, folder);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(Contains(r.Err,
                       "morvel-cli write: the checksum is not the expected one; nothing "
                       "was written\n  " +
                           sum +
                           " (PC): the file's checksum, as a completed write of it "
                           "would show it\n  " +
                           other + ": the checksum given with --expect"))
      << r.Err;
  EXPECT_FALSE(Contains(r.Err, "writing")) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(bench->Folder() / "MORVEL.ini"));

  const ChildResult json = RunCli({"write", "--json", "--expect=" + other, "image.dat"}, folder);
  EXPECT_EQ(json.ExitCode, 1) << json.Err;
  EXPECT_EQ(json.Out, R"({"event":"failed","reason":"the file image.dat sums to )" + sum +
                          ", not to the expected " + other + R"(","checksum":")" + sum +
                          R"(","expected":")" + other + "\"}\n");
  EXPECT_FALSE(std::filesystem::exists(bench->Folder() / "MORVEL.ini"));
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);

  const ChildResult right = RunCli({"write", "--port", "7", "--expect", Lowered(sum), file});
  EXPECT_EQ(right.ExitCode, 0) << right.Err;
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(bytes));

  for (const std::string& bad : std::vector<std::string>{
           "0009C4F", "0009C4F8A", "0009C4FG", "0x09C4F8", "", std::string(63, 'a'),
           std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    const ChildResult usage = RunCli({"write", "--expect", bad, file});
    EXPECT_EQ(usage.ExitCode, 2) << bad << ": " << usage.Err;
    EXPECT_TRUE(Contains(usage.Err, "a checksum is eight hexadecimal digits")) << usage.Err;
  }
  EXPECT_EQ(bench->Radio().Report().Sessions, 1u);
}

// The SHA-256 catches what the byte sum cannot: two blocks swapped sum alike.
// The file with its blocks swapped is refused with both digests; the file
// itself, its SHA-256 given in upper case, writes.
TEST_F(CliBeforeWrite, UnexpectedSha256RefusesTheWriteBeforeThePort) {
  const std::vector<std::uint8_t> bytes = PatternBytes(3000);
  std::vector<std::uint8_t> swapped = bytes;
  std::swap_ranges(swapped.begin(), swapped.begin() + 1024, swapped.begin() + 1024);
  ASSERT_EQ(SumDigits(swapped), SumDigits(bytes));
  ASSERT_NE(swapped, bytes);
  const std::string file = Put("image.dat", bytes);
  Put("swapped.dat", swapped);
  const std::string folder = bench->Folder().string();
  const std::string digest = Sha256Hex(Sha256(bytes).value());
  const std::string other = Sha256Hex(Sha256(swapped).value());

  const ChildResult r = RunCli({"write", "--expect", digest, "swapped.dat"}, folder);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(Contains(r.Err,
                       "morvel-cli write: the SHA-256 is not the expected one; nothing "
                       "was written\n  " +
                           other + ": the file's SHA-256\n  " + digest +
                           ": the SHA-256 given with --expect"))
      << r.Err;
  const ChildResult json = RunCli({"write", "--json", "--expect=" + digest, "swapped.dat"}, folder);
  EXPECT_EQ(json.ExitCode, 1) << json.Err;
  EXPECT_EQ(json.Out, R"({"event":"failed","reason":"the file swapped.dat has the SHA-256 )" +
                          other + ", not the expected " + digest + R"(","sha256":")" + other +
                          R"(","expected":")" + digest + "\"}\n");
  EXPECT_FALSE(std::filesystem::exists(bench->Folder() / "MORVEL.ini"));
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);

  std::string upper = digest;
  for (char& c : upper) c = AsciiUpper(c);
  const ChildResult right = RunCli({"write", "--port", "7", "--expect", upper, file});
  EXPECT_EQ(right.ExitCode, 0) << right.Err;
  EXPECT_TRUE(bench->Radio().Report().Image == ExpectedWire(bytes));
}

// A dry run finds the port as a write would (given, remembered), opens it with
// the write's settings, closes it with the port's own settings back and
// nothing sent; a port held by another program, a device that is no serial
// port and a missing file each stop it with the reason.
TEST_F(CliBeforeWrite, DryRunOpensThePortAndSendsNothing) {
  const std::vector<std::uint8_t> bytes = PatternBytes(5000);
  const std::string file = Put("image.dat", bytes);
  const std::string folder = bench->Folder().string();
  const std::string slave = bench->Radio().SlavePath();
  ASSERT_TRUE(MakeCooked(slave));
  const std::optional<LineSettings> before = SettingsOf(slave);
  ASSERT_TRUE(before.has_value());

  const ChildResult r = RunCli({"write", "--dry-run", "--port", "7", file});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "a write would start: " + file + " through COM7 (" + slave +
                       "), 5000 bytes in 5 blocks, checksum " + SumDigits(bytes) +
                       " (PC); nothing was sent\n");
  EXPECT_TRUE(Contains(r.Err, "dry run, nothing is sent: checking " + file + " through COM7"))
      << r.Err;
  // The port was opened (the device is known only from an open port) and
  // closed again with its settings as they were.
  EXPECT_EQ(SettingsOf(slave), before);

  // The remembered port, and JSON.
  std::ofstream(bench->Folder() / "MORVEL.ini") << SimLinkBench::Port;
  const ChildResult json = RunCli({"write", "--dry-run", "--json", "image.dat"}, folder);
  EXPECT_EQ(json.ExitCode, 0) << json.Err;
  EXPECT_EQ(json.Out, R"({"event":"ready","port":"COM7","device":")" + slave +
                          R"(","file":"image.dat","bytes":5000,"blocks":5,"checksum":")" +
                          SumDigits(bytes) + "\"}\n");
  EXPECT_EQ(SettingsOf(slave), before);

  const sim::SimRadioReport report = bench->Radio().Report();
  EXPECT_EQ(report.Sessions, 0u);
  EXPECT_EQ(report.StrayBytes, 0u);
  EXPECT_EQ(report.PendingBytes, 0u);

  // A port that another program holds (until the holder is killed at the end of the block).
  {
    Child holder;
    ASSERT_TRUE(holder.Start(
        "/bin/sh", ChildOptions{{"-c", "exec 3<\"$0\" && flock -x -n 3 && exec sleep 30", slave}}));
    const std::string held = "sleep (pid " + std::to_string(holder.Pid()) + ")";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (PortHolderText(FindPortHolders(slave)).find(held) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never took the port";
      std::this_thread::sleep_for(10ms);
    }
    const ChildResult busy = RunCli({"write", "--dry-run", "--port", "7", file});
    EXPECT_EQ(busy.ExitCode, 1) << busy.Err;
    EXPECT_EQ(busy.Out, "");
    EXPECT_TRUE(Contains(busy.Err,
                         "morvel-cli write: dry run: a write would not start: Port Open "
                         "Error: COM7 (Device or resource busy), held by " +
                             held))
        << busy.Err;
  }

  struct Case {
    std::vector<std::string> Args;
    std::string Reason;
  };
  for (const Case& c : {
           Case{{"write", "--dry-run", "--port", "/dev/null", file},
                "a write would not start: Port Open Error: /dev/null (/dev/null is not a serial "
                "port)"},
           Case{{"write", "--dry-run", "--port", "7", file + ".gone"},
                "a write would not start: cannot open the file " + file +
                    ".gone (No such file or directory)"},
       }) {
    const ChildResult failed = RunCli(c.Args);
    EXPECT_EQ(failed.ExitCode, 1) << failed.Err;
    EXPECT_TRUE(Contains(failed.Err, c.Reason)) << failed.Err;
  }
  EXPECT_EQ(bench->Radio().Report().Sessions, 0u);
}

// No settings file and none of COM1 to COM10 opens: the command says that no
// port was found, never that it writes through a COM0.
TEST(CliNoPort, TheWriteSaysThatNoPortWasFound) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  const TempDir dir;
  const std::filesystem::path ports = dir.Path() / "ports";
  const std::filesystem::path images = dir.Path() / "images";
  std::filesystem::create_directories(ports);
  std::filesystem::create_directories(images);
  for (int n = 1; n <= 10; ++n) {
    std::filesystem::create_symlink("/nonexistent/tty", ports / ("COM" + std::to_string(n)));
  }
  std::ofstream(images / "image.dat") << "firmware";
  const ScopedEnv env("MORVEL_PORT_DIR", ports.string());
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "write");
    std::vector<std::string> args{"write", "image.dat"};
    if (dryRun) args.insert(args.begin() + 1, "--dry-run");
    const ChildResult r = RunCli(args, images.string());
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "image.dat: no port was found (Ctrl-C cancels)\n")) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "COM0")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, std::string(NoPortFoundText))) << r.Err;
  }
}

}  // namespace
}  // namespace morvel
