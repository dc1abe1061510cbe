// The write log of the memo and the rate line under the progress bar, fed
// write events and read against a clock the test moves.
#include "app/write_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/manual_clock.h"

namespace morvel {
namespace {

using namespace std::chrono_literals;
using testing_support::ManualClock;
using Lines = std::vector<std::string>;

WriteEvent Started(int blocks = 5, std::string_view device = "/dev/pts/3") {
  WriteEvent event;
  event.Kind = WriteEventKind::Started;
  event.Port = "COM7";
  event.Device = device;
  event.File = "QB318_V0100.dat";
  event.Bytes = 5000;
  event.BlockCount = blocks;
  return event;
}

// Block index `block` written, with the rate the link measured.
WriteEvent Block(int block, int blocks = 5, TransferRate rate = {}) {
  WriteEvent event;
  event.Kind = WriteEventKind::Block;
  event.File = "QB318_V0100.dat";
  event.Block = block;
  event.BlockCount = blocks;
  event.Bytes = static_cast<std::uint64_t>(block + 1) * 1024;
  event.Rate = rate;
  return event;
}

WriteEvent Ended(WriteEventKind kind, std::string_view reason = {}) {
  WriteEvent event;
  event.Kind = kind;
  event.Port = "COM3";
  event.File = "QB318_V0100.dat";
  event.Checksum = kind == WriteEventKind::Completed ? "0009C4F8" : "";
  event.Reason = reason;
  return event;
}

class WriteLogTest : public ::testing::Test {
 protected:
  ManualClock clock;
  WriteLog log{clock};
};

TEST_F(WriteLogTest, EachAttemptWithItsPortItsEndingAndItsTime) {
  log.AttemptBegan();
  clock.Advance(200ms);  // reading the image, opening the port
  EXPECT_EQ(log.Add(Started()), (Lines{"Write 1: QB318_V0100.dat", "  5000 bytes in 5 blocks",
                                       "  port COM7 (/dev/pts/3)"}));
  clock.Advance(1s);
  EXPECT_EQ(log.Add(Block(1)), Lines{});
  clock.Advance(2800ms);
  EXPECT_EQ(log.Add(Ended(WriteEventKind::Failed, "no reply to block 1 within 3 s")),
            Lines{"  failed after 4.0 s: no reply to block 1 within 3 s"});

  // The retry: the same port by its device path (no device shown twice).
  log.AttemptBegan();
  EXPECT_EQ(log.Add(Started(5, "")),
            (Lines{"Write 2: QB318_V0100.dat", "  5000 bytes in 5 blocks", "  port COM7"}));
  clock.Advance(4210ms);
  EXPECT_EQ(log.Add(Ended(WriteEventKind::Completed)),
            Lines{"  completed in 4.2 s, checksum 0009C4F8"});

  EXPECT_EQ(log.Text(),
            "Write 1: QB318_V0100.dat\r\n  5000 bytes in 5 blocks\r\n  port COM7 (/dev/pts/3)\r\n"
            "  failed after 4.0 s: no reply to block 1 within 3 s\r\n"
            "Write 2: QB318_V0100.dat\r\n  5000 bytes in 5 blocks\r\n  port COM7\r\n"
            "  completed in 4.2 s, checksum 0009C4F8");
}

TEST_F(WriteLogTest, AttemptThatNeverStartedHasItsHeadingAndItsReason) {
  log.AttemptBegan();
  EXPECT_EQ(log.Add(Ended(WriteEventKind::Failed, "Port Open Error: COM3 (Access is denied)")),
            (Lines{"Write 1: QB318_V0100.dat",
                   "  failed after 0.0 s: Port Open Error: COM3 (Access is denied)"}));
  // Without a progress window, without a reason: still one line that says so.
  EXPECT_EQ(log.Add(Ended(WriteEventKind::Failed)),
            (Lines{"Write 2: QB318_V0100.dat", "  failed: the attempt failed"}));
  log.AttemptBegan();
  clock.Advance(1500ms);
  EXPECT_EQ(log.Add(Ended(WriteEventKind::Cancelled)),
            (Lines{"Write 3: QB318_V0100.dat", "  cancelled after 1.5 s"}));
}

// The selected file's facts head the log; the attempts follow them, and a
// count of one is singular.
TEST_F(WriteLogTest, FactsHeadTheLogAndOneIsSingular) {
  EXPECT_EQ(log.Head({"Image QB318_V0100.dat", "  1 byte, sent as 1 block"}),
            (Lines{"Image QB318_V0100.dat", "  1 byte, sent as 1 block"}));
  log.AttemptBegan();
  WriteEvent one = Started(1);
  one.Bytes = 1;
  EXPECT_EQ(log.Add(one),
            (Lines{"Write 1: QB318_V0100.dat", "  1 byte in 1 block", "  port COM7 (/dev/pts/3)"}));
  WriteEvent two = Started(2);
  two.Bytes = 2;
  log.AttemptBegan();
  EXPECT_EQ(log.Add(two)[1], "  2 bytes in 2 blocks");
  EXPECT_TRUE(
      log.Text().starts_with("Image QB318_V0100.dat\r\n  1 byte, sent as 1 block\r\n"
                             "Write 1: QB318_V0100.dat\r\n  1 byte in 1 block\r\n"))
      << log.Text();
  log.Clear();
  EXPECT_EQ(log.Text(), "");
}

TEST_F(WriteLogTest, ClearForgetsTheAttemptsAndAnErrorEndsTheRunningOne) {
  log.AttemptBegan();
  log.Add(Started());
  log.Clear();
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(log.Interrupted("the window broke"), Lines{});  // nothing runs now

  log.AttemptBegan();
  EXPECT_EQ(log.Add(Started()).front(), "Write 1: QB318_V0100.dat");
  clock.Advance(300ms);
  EXPECT_EQ(log.Interrupted("the window broke"),
            Lines{"  stopped after 0.3 s by an error: the window broke"});
  EXPECT_EQ(log.Interrupted("again"), Lines{});
  // A start without a progress window of its own is timed from itself.
  EXPECT_EQ(log.Add(Started()).front(), "Write 2: QB318_V0100.dat");
  clock.Advance(2s);
  EXPECT_EQ(log.Add(Ended(WriteEventKind::Cancelled)), Lines{"  cancelled after 2.0 s"});
}

TEST(RateLineText, BlockSpeedAndTimeLeft) {
  EXPECT_EQ(RateLineText(0, 257, TransferRate{}), "Block 0 of 257");
  EXPECT_EQ(RateLineText(12, 257, TransferRate{true, 5734.4, 43.4}),
            "Block 12 of 257, 5.6 KB/s, 0:43 left");
  EXPECT_EQ(RateLineText(3, 5, TransferRate{true, 512.0, 125.0}),
            "Block 3 of 5, 512 B/s, 2:05 left");
  EXPECT_EQ(RateLineText(5, 5, TransferRate{true, 2048.0, 0.0}),
            "Block 5 of 5, 2.0 KB/s, 0:00 left");
}

TEST(RateLine, ShowsTheBlocksWrittenWithTheLinksRateAndKeepsTheLastLineAtTheEnd) {
  RateLine line;
  EXPECT_EQ(line.Text(), "");
  EXPECT_TRUE(line.Add(Started(4)));
  EXPECT_EQ(line.Text(), "Block 0 of 4");
  // No rate told yet: no speed to show.
  EXPECT_TRUE(line.Add(Block(0, 4)));
  EXPECT_EQ(line.Text(), "Block 1 of 4");
  EXPECT_TRUE(line.Add(Block(1, 4, TransferRate{true, 2048.0, 1.0})));
  EXPECT_EQ(line.Text(), "Block 2 of 4, 2.0 KB/s, 0:01 left");
  // The replies, silences and driver errors leave the line alone.
  for (const WriteEventKind kind : {WriteEventKind::StartByte, WriteEventKind::Reply,
                                    WriteEventKind::Silence, WriteEventKind::DriverError}) {
    EXPECT_FALSE(line.Add(Ended(kind)));
  }
  EXPECT_TRUE(line.Add(Block(3, 4, TransferRate{true, 2048.0, 0.0})));
  EXPECT_EQ(line.Text(), "Block 4 of 4, 2.0 KB/s, 0:00 left");
  EXPECT_FALSE(line.Add(Ended(WriteEventKind::Completed)));
  EXPECT_EQ(line.Text(), "Block 4 of 4, 2.0 KB/s, 0:00 left");
  // The next attempt starts over.
  EXPECT_TRUE(line.Add(Started(4)));
  EXPECT_EQ(line.Text(), "Block 0 of 4");
}

// A late answer is said in place of the progress while it is awaited, and the
// block's line comes back with the answer.
TEST(RateLine, ALateAnswerIsSaidUntilItComes) {
  RateLine line;
  line.Add(Started(40));
  line.Add(Block(37, 40, TransferRate{true, 2048.0, 1.0}));
  const std::string progress = line.Text();
  WriteEvent waiting;
  waiting.Kind = WriteEventKind::Waiting;
  waiting.Block = 37;
  waiting.Latency = std::chrono::seconds(2);
  waiting.Limit = std::chrono::milliseconds(3000);
  EXPECT_TRUE(line.Add(waiting));
  EXPECT_EQ(line.Text(), "waiting for the radio's answer to block 37: 2 s of 3");
  EXPECT_TRUE(line.Add(Ended(WriteEventKind::Reply)));
  EXPECT_EQ(line.Text(), progress);
  waiting.Block = -1;
  waiting.Latency = std::chrono::seconds(1);
  waiting.Limit = std::chrono::milliseconds(2500);
  EXPECT_TRUE(line.Add(waiting));
  EXPECT_EQ(line.Text(), "waiting for the radio's answer to the start byte: 1 s of 3");
}

}  // namespace
}  // namespace morvel
