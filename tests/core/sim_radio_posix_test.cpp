// The simulated radio, driven like a host would drive the radio: a raw file
// descriptor opened on the published COMn link, with no line settings of its
// own (the radio must make the line binary-clean itself).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_posix.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel::sim {
namespace {

using testing_support::PtyPair;
using testing_support::TempDir;
using testing_support::UniqueFd;
using testing_support::WaitReadable;

// The radio is published as COM9 under the test's own ports folder, never a system one.
constexpr int Port = 9;
// The radio counts and answers in blocks of 1024 bytes. Fewer bytes stay pending and get no
// answer.
constexpr std::size_t Block = 1024;
// Only guards against a hang: every wait ends as soon as its bytes are there.
constexpr int HangGuardMs = 5000;
// The same guard as a duration, for the radio's WaitFor calls.
constexpr std::chrono::milliseconds HangGuard{HangGuardMs};
// How long a test listens for a byte that must not come. A correct radio
// passes however slow the machine is; a wrong one is caught when it is quick.
constexpr int QuietMs = 150;

// Bytes a terminal in its default mode would eat or change (CR, LF, XON,
// XOFF, Ctrl-C, Ctrl-D, DEL, 0xFF) mixed with a pattern that differs per block.
std::vector<std::uint8_t> BlockBytes(std::size_t index) {
  // Every fifth byte, where i % 5 == 0, is taken from Special, rotated by the block index so
  // blocks differ. The other bytes are (i * 7 + index * 31 + 1) % 256. For example, block 0 gives
  // 8 at i = 1 and 0x0A at i = 5.
  static constexpr std::uint8_t Special[] = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x04, 0x7F, 0xFF};
  std::vector<std::uint8_t> bytes(Block);
  for (std::size_t i = 0; i < Block; ++i) {
    bytes[i] = (i % 5 == 0) ? Special[(i / 5 + index) % std::size(Special)]
                            : static_cast<std::uint8_t>((i * 7 + index * 31 + 1) % 256);
  }
  // For the indices used here, 0 to 5, the first byte runs from 0x40 to 0x45.
  bytes[0] = static_cast<std::uint8_t>(0x40 + index);  // never 0x07 at a block's start
  return bytes;
}

// The uint32_t start value makes the sum run in 32 bits. Three full blocks of 0xFF come to 783360
// and stay far below overflow.
std::uint32_t Sum(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

// The host's fd is non-blocking, so a full buffer gives EAGAIN. The loop then polls for POLLOUT up
// to the guard and gives up on a timeout or poll error. EINTR retries, while a write of 0 or any
// other error returns false.
bool SendAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd item{fd, POLLOUT, 0};
      if (::poll(&item, 1, HangGuardMs) <= 0) return false;
    } else if (!(written < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// The span covers the local byte, which lives for the whole call.
bool SendByte(int fd, std::uint8_t byte) {
  return SendAll(fd, std::span(&byte, 1));
}

// The next byte from the radio, or nothing within the time.
std::optional<std::uint8_t> ReadByte(int fd, int timeoutMs = HangGuardMs) {
  // The fd is non-blocking, so a read without this wait would fail at once with EAGAIN. A read of
  // 0 bytes or an error gives nothing, the same as a timeout.
  if (!WaitReadable(fd, timeoutMs)) return std::nullopt;
  std::uint8_t byte = 0;
  if (::read(fd, &byte, 1) != 1) return std::nullopt;
  return byte;
}

// Each line is split at its first '=', so a value may itself hold '='. Lines with no '=' are
// skipped and a repeated key keeps its last value. A missing file gives an empty map.
std::map<std::string, std::string> ReadKeyValues(const std::filesystem::path& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// The istreambuf_iterator pair copies every byte, whitespace included. A missing file gives an
// empty vector.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Dir is a fresh folder per test. The ports subfolder does not exist until a radio makes it.
class SimRadioTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.Ok()); }

  std::string PortDir() const { return Dir.Str() + "/ports"; }
  std::filesystem::path Link() const { return PortDir() + "/COM" + std::to_string(Port); }

  // Starts a radio published as COM9 in the test's own folder.
  SimRadio& StartRadio(SimRadioOptions options = {}) {
    // The port number and folder are always overwritten, so a caller's values for them are
    // ignored.
    options.PortNumber = Port;
    options.PortDir = PortDir();
    Radio = std::make_unique<SimRadio>(std::move(options));
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
    // radio is returned even if Start failed, and the test's later steps fail instead.
    EXPECT_TRUE(Radio->Start()) << Radio->Error();
    return *Radio;
  }

  // Opens the port as the host does, through the published link.
  UniqueFd OpenHost() const {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK is why
    // SendAll and ReadByte poll before acting.
    UniqueFd fd(::open(Link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(fd.Valid()) << Link() << ": " << std::strerror(errno);
    return fd;
  }

  // Sends the start byte and returns the answer.
  std::optional<std::uint8_t> Handshake(int fd) {
    // 0x07 is the start byte. Nothing comes back if the send fails or no answer arrives within the
    // guard.
    if (!SendByte(fd, 0x07)) return std::nullopt;
    return ReadByte(fd);
  }

  TempDir Dir;
  // Radio is declared after Dir, so it is destroyed first and the radio is gone before its folder
  // is removed.
  std::unique_ptr<SimRadio> Radio;
};

// BlockReplies gives blocks 1 and 2 their own answers, so the three blocks answer 0x06, 0x15 and
// 0x13. Each list of pieces sums to 1024; for example, 1 + 7 + 333 + 682 + 1 = 1024.
TEST_F(SimRadioTest, AnswersEachWholeBlockOnceWhateverPiecesItComesIn) {
  SimRadioOptions options;
  options.BlockReplies = {{1, 0x15}, {2, 0x13}};
  SimRadio& radio = StartRadio(options);
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());
  EXPECT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));

  std::vector<std::uint8_t> sent;
  const std::vector<std::vector<std::size_t>> pieces = {
      {1, 7, 333, 682, 1}, {1023, 1}, {512, 511, 1}};
  const std::uint8_t answers[] = {0x06, 0x15, 0x13};
  for (std::size_t b = 0; b < pieces.size(); ++b) {
    const std::vector<std::uint8_t> block = BlockBytes(b);
    std::size_t offset = 0;
    for (const std::size_t piece : pieces[b]) {
      ASSERT_TRUE(SendAll(host.Get(), std::span(block).subspan(offset, piece)));
      offset += piece;
      // After each piece that leaves the block unfinished, the test waits until PendingBytes
      // equals the bytes sent so far. The Blocks check then sees the radio's state after that
      // piece, not before it.
      if (offset < Block) {
        // Collected, not answered: no block counted until all 1024 bytes came.
        ASSERT_TRUE(radio.WaitFor(
            [offset](const SimRadioReport& r) { return r.PendingBytes == offset; }, HangGuard));
        EXPECT_EQ(radio.Report().Blocks, b);
      }
    }
    ASSERT_EQ(offset, Block);
    // Distinct answers per block: a second answer to a block would show here.
    EXPECT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(answers[b])) << "block " << b;
    sent.insert(sent.end(), block.begin(), block.end());
  }
  // Listening for QuietMs catches a second answer to any of the three blocks.
  EXPECT_FALSE(WaitReadable(host.Get(), QuietMs)) << "an answer too many";

  const SimRadioReport report = radio.Report();
  EXPECT_EQ(report.Sessions, 1u);
  EXPECT_EQ(report.StartReply, 0x06);
  EXPECT_EQ(report.Blocks, 3u);
  EXPECT_EQ(report.Bytes, 3 * Block);
  EXPECT_EQ(report.PendingBytes, 0u);
  EXPECT_EQ(report.StrayBytes, 0u);
  EXPECT_EQ(report.Replies, (std::vector<int>{0x06, 0x15, 0x13}));
  EXPECT_TRUE(report.Image == sent) << "the image is not the bytes sent";
  EXPECT_EQ(report.Sum, Sum(sent));
}

// NoReply in either field means the radio must send nothing at that point.
struct AnswerCase {
  const char* Name;
  SimRadioOptions Options;
  int StartAnswer;                // NoReply: none
  std::vector<int> BlockAnswers;  // per block; NoReply: none
};

// Google Test finds this PrintTo through argument-dependent lookup and prints only the case's name
// for a parameter, not its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.Name;
}

class SimRadioAnswers : public SimRadioTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SimRadioAnswers, AnswersAsTold) {
  const AnswerCase& c = GetParam();
  SimRadio& radio = StartRadio(c.Options);
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());

  ASSERT_TRUE(SendByte(host.Get(), 0x07));
  // A silent radio gives nothing to read, so the test waits until the report counts the session.
  // The block bytes then are not sent before the start byte has been handled.
  if (c.StartAnswer != NoReply) {
    EXPECT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(c.StartAnswer));
  } else {
    ASSERT_TRUE(radio.WaitFor([](const SimRadioReport& r) { return r.Sessions == 1; }, HangGuard));
  }
  for (std::size_t b = 0; b < c.BlockAnswers.size(); ++b) {
    ASSERT_TRUE(SendAll(host.Get(), BlockBytes(b)));
    if (c.BlockAnswers[b] != NoReply) {
      EXPECT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(c.BlockAnswers[b]))
          << "block " << b;
    } else {
      // Without an answer to mark the block, WaitForBlocks confirms the radio took all 1024 bytes
      // before the next block is sent.
      ASSERT_TRUE(radio.WaitForBlocks(b + 1, HangGuard));
    }
  }
  EXPECT_FALSE(WaitReadable(host.Get(), QuietMs)) << "an answer that should not be there";

  const SimRadioReport report = radio.Report();
  EXPECT_EQ(report.Sessions, 1u);
  EXPECT_EQ(report.StartReply, c.StartAnswer);
  EXPECT_EQ(report.Replies, c.BlockAnswers);
  EXPECT_EQ(report.Blocks, c.BlockAnswers.size());
  EXPECT_EQ(report.FailedReplies, 0u);
}

SimRadioOptions WrongAck() {
  SimRadioOptions o;
  o.StartReply = 0x15;
  return o;
}
SimRadioOptions Silent() {
  SimRadioOptions o;
  o.Silent = true;
  return o;
}
SimRadioOptions ReplyAt(std::uint64_t block, std::uint8_t byte) {
  SimRadioOptions o;
  o.BlockReplies[block] = byte;
  return o;
}
SimRadioOptions SilentFrom(std::uint64_t block) {
  SimRadioOptions o;
  o.SilentFromBlock = block;
  return o;
}
SimRadioOptions SilentFromWithReplyAfter() {
  SimRadioOptions o = SilentFrom(1);
  o.BlockReplies[2] = 0x15;  // silence wins
  return o;
}
// Pacing and a 5 ms reply delay must still yield one answer per block, in order, including the
// 0x15 at block 1.
SimRadioOptions PacedAndDelayed() {
  SimRadioOptions o;
  o.Pace = true;
  o.ReplyDelay = std::chrono::milliseconds(5);
  o.BlockReplies[1] = 0x15;
  return o;
}

// The last argument names each instance after its Name, which Google Test accepts only if it has
// letters, digits and underscores. ReplyAtBlock2 shows that an override affects its one block:
// block 3 is back to 0x06.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, SimRadioAnswers,
    ::testing::Values(
        AnswerCase{"Acks", {}, 0x06, {0x06, 0x06, 0x06}},
        AnswerCase{"WrongAck", WrongAck(), 0x15, {0x06}},
        AnswerCase{"Silent", Silent(), NoReply, {NoReply, NoReply}},
        AnswerCase{"ReplyAtBlock2", ReplyAt(2, 0x15), 0x06, {0x06, 0x06, 0x15, 0x06}},
        AnswerCase{"SilentFromBlock2", SilentFrom(2), 0x06, {0x06, 0x06, NoReply, NoReply}},
        AnswerCase{"SilentFromBlock0", SilentFrom(0), 0x06, {NoReply}},
        AnswerCase{
            "SilenceWinsOverReplyAt", SilentFromWithReplyAfter(), 0x06, {0x06, NoReply, NoReply}},
        AnswerCase{"PacedAndDelayed", PacedAndDelayed(), 0x06, {0x06, 0x15}}),
    [](const ::testing::TestParamInfo<AnswerCase>& test) { return test.param.Name; });

// After two blocks, a lone 0x07 restarts: the session count rises to 2, and Blocks and Image start
// over. TotalBlocks keeps the 2 from the earlier session.
TEST_F(SimRadioTest, LoneStartByteBetweenBlocksBeginsANewSession) {
  SimRadio& radio = StartRadio();
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());
  ASSERT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));
  for (std::size_t b = 0; b < 2; ++b) {
    ASSERT_TRUE(SendAll(host.Get(), BlockBytes(b)));
    ASSERT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(0x06));
  }

  // A retry on the same open port: 0x07 alone, then the host waits.
  EXPECT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));
  SimRadioReport report = radio.Report();
  EXPECT_EQ(report.Sessions, 2u);
  EXPECT_EQ(report.Blocks, 0u);
  EXPECT_TRUE(report.Image.empty());
  EXPECT_EQ(report.TotalBlocks, 2u);

  const std::vector<std::uint8_t> block = BlockBytes(5);
  ASSERT_TRUE(SendAll(host.Get(), block));
  ASSERT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(0x06));
  report = radio.Report();
  EXPECT_EQ(report.Blocks, 1u);
  EXPECT_TRUE(report.Image == block) << "the image holds more than the new session's block";
  EXPECT_EQ(report.Sum, Sum(block));
}

// The two 0x07 bytes open a block mid-session and are sent together with the rest. One session and
// one block in the report show that they were taken as data.
TEST_F(SimRadioTest, BlockThatBeginsWithTheStartByteIsData) {
  SimRadio& radio = StartRadio();
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());
  ASSERT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));

  std::vector<std::uint8_t> block = BlockBytes(0);
  block[0] = 0x07;
  block[1] = 0x07;
  ASSERT_TRUE(SendAll(host.Get(), block));
  ASSERT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(0x06));

  const SimRadioReport report = radio.Report();
  EXPECT_EQ(report.Sessions, 1u);
  EXPECT_EQ(report.Blocks, 1u);
  EXPECT_TRUE(report.Image == block);
}

TEST_F(SimRadioTest, HostClosingThePortEndsTheSessionAndDropsAPartBlock) {
  SimRadio& radio = StartRadio();
  std::vector<std::uint8_t> first = BlockBytes(0);
  {
    const UniqueFd host = OpenHost();
    ASSERT_TRUE(host.Valid());
    // These two bytes come before any start byte and are counted as StrayBytes.
    ASSERT_TRUE(SendAll(host.Get(), std::vector<std::uint8_t>{0x00, 0x55}));  // before any start
    ASSERT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));
    ASSERT_TRUE(SendAll(host.Get(), first));
    ASSERT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(0x06));
    // 100 bytes of a second block, then a wait until the radio holds them as pending. The close at
    // the brace below thus comes after the radio has them.
    ASSERT_TRUE(SendAll(host.Get(), std::span(first).first(100)));
    ASSERT_TRUE(
        radio.WaitFor([](const SimRadioReport& r) { return r.PendingBytes == 100; }, HangGuard));
  }
  // The host's fd closes at the end of the inner scope. The close drops the 100 pending bytes, but
  // the finished block and the image stay in the report.
  ASSERT_TRUE(radio.WaitFor([](const SimRadioReport& r) { return r.HostCloses == 1; }, HangGuard));
  SimRadioReport report = radio.Report();
  EXPECT_EQ(report.StrayBytes, 2u);
  EXPECT_EQ(report.PendingBytes, 0u);
  EXPECT_EQ(report.Blocks, 1u) << "the session's blocks stay in the report";
  EXPECT_TRUE(report.Image == first);

  // The next host's first 0x07 starts a session at once, and the 100 bytes of
  // the unfinished block are not part of it.
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());
  ASSERT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));
  const std::vector<std::uint8_t> second = BlockBytes(1);
  ASSERT_TRUE(SendAll(host.Get(), second));
  ASSERT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(0x06));
  report = radio.Report();
  EXPECT_EQ(report.Sessions, 2u);
  EXPECT_TRUE(report.Image == second);
}

// After each answer, the report and image files must already reflect that block, so they are read
// right after ReadByte without any wait.
TEST_F(SimRadioTest, ReportAndImageFilesAreCurrentWhenTheAnswerArrives) {
  SimRadioOptions options;
  options.ReportFile = Dir.Str() + "/report.txt";
  options.ImageFile = Dir.Str() + "/image.bin";
  options.BlockReplies[1] = 0x15;
  SimRadio& radio = StartRadio(options);
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());
  ASSERT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));

  std::vector<std::uint8_t> sent;
  for (std::size_t b = 0; b < 2; ++b) {
    const std::vector<std::uint8_t> block = BlockBytes(b);
    ASSERT_TRUE(SendAll(host.Get(), block));
    ASSERT_TRUE(ReadByte(host.Get()).has_value());
    sent.insert(sent.end(), block.begin(), block.end());

    std::map<std::string, std::string> values = ReadKeyValues(options.ReportFile);
    EXPECT_EQ(values["blocks"], std::to_string(b + 1));
    EXPECT_EQ(values["bytes"], std::to_string(sent.size()));
    char sum[9];
    // Nine chars hold the eight digits and the terminator. %08X gives zero-padded upper-case hex;
    // for example, 255 prints as 000000FF.
    std::snprintf(sum, sizeof sum, "%08X", static_cast<unsigned>(Sum(sent)));
    EXPECT_EQ(values["sum"], sum);
    EXPECT_TRUE(ReadFileBytes(options.ImageFile) == sent) << "after block " << b;
  }
  std::map<std::string, std::string> values = ReadKeyValues(options.ReportFile);
  EXPECT_EQ(values["port"], "COM9");
  EXPECT_EQ(values["slave"], radio.SlavePath());
  EXPECT_EQ(values["sessions"], "1");
  EXPECT_EQ(values["start_reply"], "06");
  EXPECT_EQ(values["replies"], "06,15");
  EXPECT_EQ(values["last_reply"], "15");

  // A new session empties the image file.
  EXPECT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));
  EXPECT_TRUE(ReadFileBytes(options.ImageFile).empty());
  values = ReadKeyValues(options.ReportFile);
  EXPECT_EQ(values["sessions"], "2");
  EXPECT_EQ(values["blocks"], "0");
  EXPECT_EQ(values["replies"], "");
  EXPECT_EQ(values["last_reply"], "-");
}

// Each expected line ends in "\n", so "sessions=3" cannot match a longer value such as
// "sessions=30".
TEST(SimRadioReportText, NamesNoAnswerWithADash) {
  SimRadioReport report;
  report.Sessions = 3;
  report.StartReply = NoReply;
  report.Replies = {0x06, NoReply, 0x15};
  report.Sum = 255;
  const std::string text = FormatReport(report, 12, "/dev/pts/4");
  EXPECT_NE(text.find("port=COM12\n"), std::string::npos) << text;
  EXPECT_NE(text.find("slave=/dev/pts/4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("sessions=3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("start_reply=-\n"), std::string::npos) << text;
  EXPECT_NE(text.find("replies=06,-,15\n"), std::string::npos) << text;
  EXPECT_NE(text.find("last_reply=15\n"), std::string::npos) << text;
  EXPECT_NE(text.find("sum=000000FF\n"), std::string::npos) << text;
}

// With no samples, the report carries no turnaround lines at all.
TEST(SimRadioReportText, SummarizesTheTurnarounds) {
  SimRadioReport report;
  EXPECT_EQ(FormatReport(report, 5, "/dev/pts/4").find("turnaround"), std::string::npos);
  // 1 to 20 microseconds, out of order: median 10, 90th percentile 18.
  for (int us : {20, 1, 19, 2, 18, 3, 17, 4, 16, 5, 15, 6, 14, 7, 13, 8, 12, 9, 11, 10}) {
    // The extra 400 ns must not show in the whole-microsecond figures.
    report.Turnarounds.push_back(std::chrono::microseconds(us) + std::chrono::nanoseconds(400));
  }
  const std::string text = FormatReport(report, 5, "/dev/pts/4");
  EXPECT_NE(text.find("turnarounds=20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("turnaround_p50_us=10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("turnaround_p90_us=18\n"), std::string::npos) << text;
  EXPECT_NE(text.find("turnaround_max_us=20\n"), std::string::npos) << text;
  // With a single sample, the median and the 90th percentile are both that sample.
  const auto one = SummarizeTurnarounds({std::chrono::microseconds(7)});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->P50, std::chrono::microseconds(7));
  EXPECT_EQ(one->P90, std::chrono::microseconds(7));
}

// TakeTurnarounds hands over the samples gathered so far and clears them, so the second call
// returns none.
TEST_F(SimRadioTest, TurnaroundIsTakenFromEachAnswerToTheNextBlock) {
  SimRadio& radio = StartRadio();
  const UniqueFd host = OpenHost();
  ASSERT_TRUE(host.Valid());
  ASSERT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06));
  for (std::size_t b = 0; b < 4; ++b) {
    ASSERT_TRUE(SendAll(host.Get(), BlockBytes(b)));
    ASSERT_EQ(ReadByte(host.Get()), std::optional<std::uint8_t>(0x06));
  }
  // Blocks 1 to 3 each follow an answer; block 0 follows the start byte's.
  const std::vector<std::chrono::nanoseconds> samples = radio.TakeTurnarounds();
  ASSERT_EQ(samples.size(), 3u);
  for (const auto sample : samples) EXPECT_GT(sample.count(), 0);
  EXPECT_TRUE(radio.TakeTurnarounds().empty());
}

TEST_F(SimRadioTest, PublishesAsTheComLinkAndRemovesItOnStop) {
  // The folder does not exist yet: the radio makes it.
  SimRadio& radio = StartRadio();
  // The published path is the COM9 link, and its symlink target is the radio's pty slave.
  EXPECT_EQ(radio.PublishedPath(), Link().string());
  EXPECT_EQ(std::filesystem::read_symlink(Link()).string(), radio.SlavePath());
  radio.Stop();
  EXPECT_FALSE(std::filesystem::is_symlink(Link()));
  radio.Stop();  // a second Stop does nothing
}

// Two stale targets: a pts path with no device behind it, and a live pty that belongs to another.
// Both must be replaced by the new radio's slave.
TEST_F(SimRadioTest, ReplacesAStaleLink) {
  PtyPair other;  // a live pseudo-terminal of someone else
  ASSERT_TRUE(other.Ok()) << other.Error();
  for (const std::string& stale : {std::string("/dev/pts/999999"), other.SlavePath()}) {
    std::filesystem::create_directories(PortDir());
    // std::filesystem::remove returns false, without throwing, when there is no link yet.
    std::filesystem::remove(Link());
    std::filesystem::create_symlink(stale, Link());

    SimRadio& radio = StartRadio();
    EXPECT_EQ(std::filesystem::read_symlink(Link()).string(), radio.SlavePath()) << stale;
    const UniqueFd host = OpenHost();
    ASSERT_TRUE(host.Valid());
    EXPECT_EQ(Handshake(host.Get()), std::optional<std::uint8_t>(0x06)) << stale;
    // The radio is destroyed before the next stale link is laid down.
    Radio.reset();
  }
}

// Stop removes the link only while it still names this radio's slave. A link someone else has laid
// there stays.
TEST_F(SimRadioTest, LeavesALinkThatNoLongerNamesIt) {
  SimRadio& radio = StartRadio();
  // Another radio took the name over in the meantime.
  std::filesystem::remove(Link());
  std::filesystem::create_symlink("/dev/pts/999999", Link());
  radio.Stop();
  EXPECT_EQ(std::filesystem::read_symlink(Link()).string(), "/dev/pts/999999");
}

// A link to /dev/null is not replaced: Start fails and names the target in its error. The link
// stays as it was, and no slave is made.
TEST_F(SimRadioTest, RefusesANameThatStandsForSomethingElse) {
  std::filesystem::create_directories(PortDir());
  std::filesystem::create_symlink("/dev/null", Link());
  SimRadioOptions options;
  options.PortNumber = Port;
  options.PortDir = PortDir();
  SimRadio radio(options);
  EXPECT_FALSE(radio.Start());
  EXPECT_NE(radio.Error().find("/dev/null"), std::string::npos) << radio.Error();
  EXPECT_EQ(std::filesystem::read_symlink(Link()).string(), "/dev/null");
  EXPECT_TRUE(radio.SlavePath().empty());
}

// A connection to the radio's socket, as a virtual machine's serial line makes it.
UniqueFd ConnectTo(const std::string& path) {
  // If socket fails, the || short-circuits, so connect is never called on a bad fd. ADD_FAILURE is
  // non-fatal and allowed in a function that returns a value; callers check Valid.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address and the copy limit of size minus 1 keep the path NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (!fd.Valid() ||
      ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect to " << path << ": " << std::strerror(errno);
    return UniqueFd();
  }
  return fd;
}

// Binding and then closing a socket leaves its file on disk, the leftover that Start must replace.
TEST_F(SimRadioTest, ServesAUnixSocketAsTheLine) {
  const std::string path = Dir.Str() + "/radio.sock";
  {
    // A socket left behind by an earlier radio is replaced.
    const UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  SimRadioOptions options;
  options.SocketPath = path;
  options.PortDir = PortDir();
  SimRadio radio(options);
  ASSERT_TRUE(radio.Start()) << radio.Error();
  // On a socket, SlavePath is the socket's path, and nothing is published under the ports folder.
  EXPECT_EQ(radio.SlavePath(), path);
  EXPECT_TRUE(radio.PublishedPath().empty());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Link())))
      << "a radio on a socket publishes no port";

  const std::vector<std::uint8_t> first = BlockBytes(0);
  {
    const UniqueFd line = ConnectTo(path);
    ASSERT_TRUE(line.Valid());
    ASSERT_EQ(Handshake(line.Get()), std::optional<std::uint8_t>(0x06));
    ASSERT_TRUE(SendAll(line.Get(), first));
    ASSERT_EQ(ReadByte(line.Get()), std::optional<std::uint8_t>(0x06));
  }
  // The connection's end is the host closing the port.
  ASSERT_TRUE(radio.WaitFor([](const SimRadioReport& r) { return r.HostCloses == 1; }, HangGuard));
  // The first session's sum survives the close.
  EXPECT_EQ(radio.Report().Sum, Sum(first));

  // The next connection is served; a new one in its place ends it (an unplugged
  // adapter's connection stays open in QEMU) and is served in turn.
  const UniqueFd kept = ConnectTo(path);
  ASSERT_EQ(Handshake(kept.Get()), std::optional<std::uint8_t>(0x06));
  // Three sessions in all: the first connection, the kept one and its replacement. There are two
  // host closes: the first connection's own close and the replacement of the kept one.
  const UniqueFd next = ConnectTo(path);
  ASSERT_EQ(Handshake(next.Get()), std::optional<std::uint8_t>(0x06));
  const std::vector<std::uint8_t> second = BlockBytes(1);
  ASSERT_TRUE(SendAll(next.Get(), second));
  ASSERT_EQ(ReadByte(next.Get()), std::optional<std::uint8_t>(0x06));
  const SimRadioReport report = radio.Report();
  EXPECT_EQ(report.HostCloses, 2u);
  EXPECT_EQ(report.Sessions, 3u);
  EXPECT_TRUE(report.Image == second);
  // The replaced connection must stay silent; QuietMs bounds the listen.
  EXPECT_EQ(ReadByte(kept.Get(), QuietMs), std::nullopt) << "the replaced line got an answer";

  radio.Stop();
  // Stop removes the socket file as well.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

TEST_F(SimRadioTest, RefusesASocketPathThatIsSomethingElse) {
  const std::string path = Dir.Str() + "/radio.sock";
  // The temporary ofstream writes "keep" and closes at the end of the statement.
  std::ofstream(path) << "keep";
  SimRadioOptions options;
  options.SocketPath = path;
  SimRadio radio(options);
  EXPECT_FALSE(radio.Start());
  EXPECT_NE(radio.Error().find("not a socket"), std::string::npos) << radio.Error();
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

// Runs in a child process: it must start a new session, which the test
// program itself must not do.
int ControllingTerminalChild(const std::string& portDir) {
  ::signal(SIGHUP, SIG_IGN);  // closing the terminal hangs it up
  // The child cannot report through Google Test's assertions, so each failing step returns its own
  // exit code from 10 to 17 for the parent to see.
  SimRadioOptions options;
  options.PortNumber = Port;
  options.PortDir = portDir;
  options.ControllingTerminal = true;
  {
    // Not a session leader yet: refused, and nothing published.
    SimRadio radio(options);
    if (radio.Start()) return 10;
    if (std::filesystem::exists(std::filesystem::symlink_status(portDir + "/COM9"))) return 11;
  }
  // A forked child does not lead a process group, so setsid succeeds. The child then leads a new
  // session with no terminal, which a pty can then become.
  if (::setsid() < 0) return 12;
  SimRadio radio(options);
  if (!radio.Start()) return 13;
  // The terminal's session is this process's own.
  const int slave = ::open(radio.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return 14;
  // tcgetsid gives the session the terminal controls. A session's ID is its leader's pid, so it
  // must equal getpid.
  const pid_t session = ::tcgetsid(slave);
  ::close(slave);
  if (session != ::getpid()) return 15;
  // Served as usual.
  const int host = ::open(radio.PublishedPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (host < 0) return 16;
  const std::optional<std::uint8_t> ack = SendByte(host, 0x07) ? ReadByte(host) : std::nullopt;
  ::close(host);
  if (ack != std::optional<std::uint8_t>(0x06)) return 17;
  radio.Stop();
  return 0;
}

TEST_F(SimRadioTest, MakesTheSlaveTheControllingTerminalOfANewSession) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running exit handlers or flushing stdio buffers inherited from
  // the test process.
  if (child == 0) ::_exit(ControllingTerminalChild(PortDir()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED is false when the child died by a signal. The next check's code then names which
  // step failed.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace morvel::sim
