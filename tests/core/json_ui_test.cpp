// The JSON Lines face of a write, fed with write events directly.
#include "cli/json_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "radio/U_Radio.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

namespace morvel::cli {
namespace {

using namespace std::string_literals;

// Each test gets its own fixture, so the state, the collected lines, the call count and the accept
// switch start fresh every time.
class JsonUiTest : public ::testing::Test {
 protected:
  // The sink counts every call before it looks at accept; when accept is false it keeps nothing
  // and returns false, so a test can tell lines that were offered from lines that were kept.
  JsonUi MakeUi() {
    return JsonUi(state, [this](std::string_view line) {
      ++calls;
      if (!accept) return false;
      lines.emplace_back(line);
      return true;
    });
  }
  // The port, file and byte count are fixed; only the block count and the device vary. An empty
  // device is shown as null in the start line.
  static WriteEvent Started(int blocks, std::string_view device = "/dev/ttyUSB0") {
    WriteEvent event;
    event.Kind = WriteEventKind::Started;
    event.Port = "COM7";
    event.Device = device;
    event.File = "QB318_V0211.dat";
    event.Bytes = 2048;
    event.BlockCount = blocks;
    return event;
  }
  // Block index `block` written, with the rate the link measured.
  static WriteEvent Block(int block, std::uint64_t bytes, TransferRate rate = {}) {
    WriteEvent event;
    event.Kind = WriteEventKind::Block;
    event.Block = block;
    event.Bytes = bytes;
    event.Rate = rate;
    return event;
  }
  // One text fills both Checksum and Reason, so a single helper serves Completed, where the
  // checksum is shown, and Failed, where the reason is shown; Cancelled and Reply are given no
  // text.
  static WriteEvent Closing(WriteEventKind kind, std::string_view text = {}) {
    WriteEvent event;
    event.Kind = kind;
    event.Checksum = text;
    event.Reason = text;
    return event;
  }

  SharedState state;
  std::vector<std::string> lines;
  int calls = 0;
  bool accept = true;
};

TEST_F(JsonUiTest, CompletedWriteIsOneLinePerStep) {
  JsonUi ui = MakeUi();
  ui.OnWriteEvent(Started(3));
  // The link's rate: 1024 bytes every half second, from the first block on.
  for (int block = 0; block < 3; ++block) {
    // Bytes written once block index `block` is done: 1024, 2048, 3072 for indexes 0, 1, 2.
    const auto bytes = static_cast<std::uint64_t>(block + 1) * BlockSize;
    TransferMeter meter;
    // A fresh meter each pass, started at time zero with 3072 bytes to send. At 500 ms and 1024
    // bytes it gives 1024 / 0.5 = 2048 bytes a second and (3072 - 1024) / 2048 = 1.0 s left; then
    // 0.5 s and 0.0 s.
    meter.Start(MonotonicClock::TimePoint{}, 3 * BlockSize);
    const TransferRate rate =
        meter.At(MonotonicClock::TimePoint{} + std::chrono::milliseconds(500) * (block + 1), bytes);
    ui.OnWriteEvent(Block(block, bytes, rate));
    // The replies and the like are the trace's, not this stream's.
    ui.OnWriteEvent(Closing(WriteEventKind::Reply));
  }
  // The start line, three block lines and this one make five lines; the three Reply events add
  // none.
  ui.OnWriteEvent(Closing(WriteEventKind::Completed, "0009B9B4"));
  // Block indexes 0 to 2 come out as "block" 1 to 3.
  const std::vector<std::string> expected = {
      R"({"event":"start","port":"COM7","device":"/dev/ttyUSB0","file":"QB318_V0211.dat","bytes":2048,"blocks":3})",
      R"({"event":"block","block":1,"bytes":1024,"bytes_per_second":2048,"seconds_left":1.0})",
      R"({"event":"block","block":2,"bytes":2048,"bytes_per_second":2048,"seconds_left":0.5})",
      R"({"event":"block","block":3,"bytes":3072,"bytes_per_second":2048,"seconds_left":0.0})",
      R"({"event":"done","checksum":"0009B9B4"})",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(JsonUiTest, UnknownFiguresAreNull) {
  JsonUi ui = MakeUi();
  // 257 blocks and an empty device: the device field comes out as null.
  ui.OnWriteEvent(Started(257, ""));
  // A default TransferRate leaves both the rate and the time left as null.
  ui.OnWriteEvent(Block(0, BlockSize));  // no rate told
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      R"({"event":"start","port":"COM7","device":null,"file":"QB318_V0211.dat","bytes":2048,"blocks":257})");
  EXPECT_EQ(
      lines[1],
      R"({"event":"block","block":1,"bytes":1024,"bytes_per_second":null,"seconds_left":null})");
}

TEST_F(JsonUiTest, FailedAndCancelledEndTheAttempt) {
  JsonUi ui = MakeUi();
  // The reason is copied whole into the JSON string, with its quotes and newline escaped.
  ui.OnWriteEvent(Closing(WriteEventKind::Failed, "Port Open Error: COM7 (\"busy\")\n"));
  ui.OnWriteEvent(Closing(WriteEventKind::Cancelled));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"event":"failed","reason":"Port Open Error: COM7 (\"busy\")\n"})",
                       R"({"event":"cancelled"})",
                   }));
}

// A late answer is one line a second while it is awaited: the block's index
// (null for the start byte), the whole seconds waited, the limit and the words.
TEST_F(JsonUiTest, ALateAnswerIsALineWhileItIsAwaited) {
  JsonUi ui = MakeUi();
  WriteEvent waiting;
  waiting.Kind = WriteEventKind::Waiting;
  waiting.Block = 37;
  waiting.Latency = std::chrono::seconds(2);
  waiting.Limit = std::chrono::milliseconds(3000);
  ui.OnWriteEvent(waiting);
  // An index of -1 stands for the start byte and is shown as null; the 3000 ms limit is shown as 3
  // whole seconds.
  waiting.Block = -1;
  waiting.Latency = std::chrono::seconds(1);
  ui.OnWriteEvent(waiting);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"event":"waiting","index":37,"seconds":2,"limit":3,)"
                       R"("text":"waiting for the radio's answer to block 37: 2 s of 3"})",
                       R"({"event":"waiting","index":null,"seconds":1,"limit":3,)"
                       R"("text":"waiting for the radio's answer to the start byte: 1 s of 3"})"}));
}

TEST(JsonString, EscapesWhatJsonCannotCarryAsItIs) {
  struct Case {
    std::string Text;
    std::string Json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\MORVEL)", R"("C:\\MORVEL")"},
      {"a\nb\r\tc\b\f", R"("a\nb\r\tc\b\f")"},
      {"\x01\x1f\x7f"s, R"("\u0001\u001f\u007f")"},
      {"nul\0here"s, R"("nul\u0000here")"},
      {"\xe6\x83\x85\xe5\xa0\xb1", "\"\xe6\x83\x85\xe5\xa0\xb1\""},  // well-formed UTF-8 stays
      {"\xf0\x9f\x93\xbb", "\"\xf0\x9f\x93\xbb\""},
      {"\xff", R"("\ufffd")"},
      {"\x83\x5c", R"("\ufffd\\")"},                          // a code page 932 byte pair
      {"\xe6\x83", R"("\ufffd\ufffd")"},                      // cut short
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // a surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.Text), c.Json) << c.Json;
  }
}

TEST(FormatChecksumDigits, EightUpperCaseDigitsAsTheChecksumTextShowsThem) {
  EXPECT_EQ(FormatChecksumDigits(0x0009B9B4), "0009B9B4");
  EXPECT_EQ(FormatChecksumDigits(0xDEADBEEF), "DEADBEEF");
  EXPECT_EQ(FormatChecksumDigits(0xFF), "000000FF");
  EXPECT_EQ(FormatChecksumText(0xDEADBEEF),
            "CHECKSUM\r\n        " + FormatChecksumDigits(0xDEADBEEF) + " (PC)");
}

// The sink refuses the start line, so OutputLost is set at once and later events never reach the
// sink: calls stays at 1.
TEST_F(JsonUiTest, OutputThatCannotBeWrittenIsDropped) {
  accept = false;
  JsonUi ui = MakeUi();
  ui.OnWriteEvent(Started(3));
  EXPECT_TRUE(ui.OutputLost());
  ui.OnWriteEvent(Block(0, BlockSize));
  ui.OnWriteEvent(Closing(WriteEventKind::Completed, "0009B9B4"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lines.empty());
}

// A port that does not open: no question is asked, the write gives up, and
// exactly one closing line says why.
TEST_F(JsonUiTest, FailedAttemptIsNotRetriedAndEndsWithFailed) {
  // The image file sits in a temporary current directory, so the bare SelectedFile name opens from
  // there.
  testing_support::TempDir folder;
  ASSERT_TRUE(folder.Ok());
  testing_support::ScopedCurrentDir inFolder(folder.Path());
  std::ofstream(folder.Path() / "image.dat") << "firmware";
  JsonUi ui = MakeUi();
  RadioLink link(state, ui);
  state.PortNumber = 0;  // COM0 names no port
  state.SelectedFile = "image.dat";
  link.RunWriteProcedure();
  ui.Finish(link);
  // The port never opens, so the outcome is NotStarted rather than a failure partway through a
  // write.
  EXPECT_EQ(link.LastOutcome(), WriteOutcome::NotStarted);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind(R"({"event":"failed","reason":"Port Open Error: COM0)", 0), 0u)
      << lines.back();
  // Exactly one of failed, done or cancelled may close the attempt, with Finish's own output
  // counted.
  int closing = 0;
  for (const std::string& line : lines) {
    closing += line.starts_with(R"({"event":"failed")") || line.starts_with(R"({"event":"done")") ||
               line.starts_with(R"({"event":"cancelled")");
  }
  EXPECT_EQ(closing, 1);
}

// After the UI has already seen a closing event, Finish must not add a second closing line of its
// own.
TEST_F(JsonUiTest, FinishAddsNothingAfterAClosingEvent) {
  JsonUi ui = MakeUi();
  RadioLink link(state, ui);
  ui.OnWriteEvent(Closing(WriteEventKind::Cancelled));
  ui.Finish(link);
  EXPECT_EQ(lines, std::vector<std::string>{R"({"event":"cancelled"})"});
}

}  // namespace
}  // namespace morvel::cli
