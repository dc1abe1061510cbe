// The trace of a write: the line of each write event, with its time on the
// test's clock, and the trace of whole writes of the radio link on a port
// that fails on purpose.
#include "radio/write_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "radio/U_Radio.h"
#include "support/fault_port.h"
#include "support/file_contents.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using namespace std::chrono_literals;
using testing_support::FaultRadio;
using testing_support::ManualClock;
using testing_support::RecordingUi;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

// The heading that every WriteTrace writes before any event, naming the title passed to its
// constructor ("test"); Traced() in the fixture below drops it.
const std::string Heading =
    "# MORVEL write trace (test): times in microseconds since the trace began";

// Sets only the kind and the time; every other field keeps its default, which is why the lines in
// the second test show device=- file="" bytes=0 blocks=0 and latency=0.
WriteEvent Event(WriteEventKind kind, MonotonicClock::TimePoint at) {
  WriteEvent event;
  event.Kind = kind;
  event.At = at;
  return event;
}

// TraceLine prints each time as microseconds after the origin it is given: the origin is taken at
// 5 s and the events at 5 s + 1234 us, so every expected line begins with 1234.
TEST(TraceLine, EachEventWithItsTimeSinceTheOrigin) {
  ManualClock clock;
  // Moving the clock before the origin is taken shows that the clock's own reading is never
  // printed, only the difference.
  clock.Advance(5s);  // the trace began here
  const MonotonicClock::TimePoint origin = clock.Now();
  clock.Advance(1234us);
  const MonotonicClock::TimePoint at = clock.Now();

  WriteEvent opened = Event(WriteEventKind::Started, at);
  opened.Port = "COM7";
  opened.Device = "/dev/ttyUSB0";
  // Printed as baud, data bits, parity and stop bits: "38400,8,N,1".
  opened.Settings = LineSettings{38400, 8, 'N', "1"};
  // Quotes inside a quoted value come out with a backslash before them, and the non-ASCII name
  // passes through unchanged.
  opened.File = "ファーム \"v2\".dat";
  opened.Bytes = 5000;
  opened.BlockCount = 5;
  WriteEvent noDevice = opened;
  // An empty device prints as a bare "-", not as "".
  noDevice.Device = "";
  // The escape character comes out as the four characters \x1b in the line, not as the raw byte.
  noDevice.File = "a\x1b[2J.dat";
  WriteEvent start = Event(WriteEventKind::StartByte, at);
  start.Value = StartByte;
  WriteEvent block = Event(WriteEventKind::Block, at);
  block.Block = 4;
  // The line shows bytes=1024 first=4096 last=5119: the block's offsets are index 4 times the
  // 1024-byte block size, through one byte short of block 5.
  block.Bytes = 5 * BlockSize;
  WriteEvent startReply = Event(WriteEventKind::Reply, at);
  // Block -1 stands for the start byte and prints as to=start; a block index prints as to=block-N,
  // as the next reply shows.
  startReply.Block = -1;
  startReply.Value = AckByte;
  startReply.Latency = 1705us;
  WriteEvent blockReply = startReply;
  blockReply.Block = 4;
  blockReply.Value = NakByte;
  // A reply's latency prints in microseconds; a silence's latency prints as waited=.
  blockReply.Latency = 268478us;
  WriteEvent silence = Event(WriteEventKind::Silence, at);
  silence.Block = 2;
  silence.Latency = 3001240us;
  WriteEvent error = Event(WriteEventKind::DriverError, at);
  error.Reason = "Port Open Error: COM7 (Device or resource busy)";
  // The code prints before the reason.
  error.ErrorCode = 16;
  WriteEvent completed = Event(WriteEventKind::Completed, at);
  completed.Checksum = "0009C4F8";
  WriteEvent failed = Event(WriteEventKind::Failed, at);
  failed.Reason = "no reply to block 2 within 3 s";

  struct Case {
    WriteEvent Event;
    std::string Line;
  };
  const Case cases[] = {
      {opened,
       "1234 open port=\"COM7\" device=\"/dev/ttyUSB0\" settings=38400,8,N,1 "
       "file=\"ファーム \\\"v2\\\".dat\" bytes=5000 blocks=5"},
      {noDevice,
       "1234 open port=\"COM7\" device=- settings=38400,8,N,1 file=\"a\\x1b[2J.dat\" bytes=5000 "
       "blocks=5"},
      {start, "1234 send-start value=0x07"},
      {block, "1234 send-block index=4 bytes=1024 first=4096 last=5119"},
      {startReply, "1234 reply to=start value=0x06 latency=1705"},
      {blockReply, "1234 reply to=block-4 value=0x15 latency=268478"},
      {silence, "1234 silence to=block-2 waited=3001240"},
      {error,
       "1234 driver-error code=16 reason=\"Port Open Error: COM7 (Device or resource busy)\""},
      {completed, "1234 completed checksum=0009C4F8"},
      {failed, "1234 failed reason=\"no reply to block 2 within 3 s\""},
      {Event(WriteEventKind::Cancelled, at), "1234 cancelled"},
  };
  // Each event is formatted on its own, with no WriteTrace and so no heading.
  for (const Case& c : cases) EXPECT_EQ(TraceLine(c.Event, origin), c.Line);
}

// A Failed or Cancelled line gets a last-reply suffix: the value, what it answered and its time,
// or "none" when no reply has been traced.
TEST(WriteTrace, TheEndingTellsWhatTheRadioLastSaidAndWhen) {
  ManualClock clock;
  Lines lines;
  // The writer returns whether the line was written; true here for every line.
  WriteTrace trace(
      [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      clock, "test");
  // Times are built up from the zero time point, and the manual clock is never moved, so at(10us)
  // prints as 10.
  const auto at = [](std::chrono::microseconds t) { return MonotonicClock::TimePoint{} + t; };
  WriteEvent opened = Event(WriteEventKind::Started, at(10us));
  opened.Port = "COM7";
  opened.Settings = LineSettings{38400, 8, 'N', "1"};
  WriteEvent reply = Event(WriteEventKind::Reply, at(500us));
  reply.Value = AckByte;
  reply.Block = 0;
  WriteEvent failed = Event(WriteEventKind::Failed, at(3000600us));
  failed.Reason = "no reply to block 1 within 3 s";

  // An attempt that heard nothing, then one whose radio went quiet after block 0.
  trace.OnWriteEvent(opened);
  trace.OnWriteEvent(failed);
  trace.OnWriteEvent(opened);
  trace.OnWriteEvent(reply);
  trace.OnWriteEvent(failed);
  // The Cancelled line that follows a Failed one still names the reply at 500, so a Failed ending
  // does not clear the remembered reply.
  trace.OnWriteEvent(Event(WriteEventKind::Cancelled, at(3000700us)));
  EXPECT_EQ(lines,
            (Lines{Heading,
                   "10 open port=\"COM7\" device=- settings=38400,8,N,1 file=\"\" bytes=0 "
                   "blocks=0",
                   "3000600 failed reason=\"no reply to block 1 within 3 s\" last-reply=none",
                   "10 open port=\"COM7\" device=- settings=38400,8,N,1 file=\"\" bytes=0 "
                   "blocks=0",
                   "500 reply to=block-0 value=0x06 latency=0",
                   "3000600 failed reason=\"no reply to block 1 within 3 s\" "
                   "last-reply=0x06 to=block-0 at=500",
                   "3000700 cancelled last-reply=0x06 to=block-0 at=500"}));
  // Every write returned true, so no output is reported lost.
  EXPECT_FALSE(trace.OutputLost());
}

// The writer is called once, for the heading; that write fails, and the trace calls the writer for
// nothing after it.
TEST(WriteTrace, ALineThatCannotBeWrittenStopsTheTrace) {
  ManualClock clock;
  int calls = 0;
  WriteTrace trace(
      [&calls](std::string_view) {
        ++calls;
        return false;
      },
      clock, "test");
  // The heading is written in the constructor, so the loss shows before any event is given.
  EXPECT_TRUE(trace.OutputLost());
  trace.OnWriteEvent(Event(WriteEventKind::Cancelled, clock.Now()));
  EXPECT_EQ(calls, 1);
}

// The radio link's own events, traced on the test's clock: each pump pass of
// a wait moves it on by a third of the reply timeout.
class LinkTrace : public ::testing::Test {
 protected:
  // Sets up a 1500-byte file of 0x01 bytes, which the link sends as two 1024-byte blocks.
  LinkTrace() {
    state.ProductTitle = "MORVEL";
    state.PortNumber = 7;
    // A bare name in the current folder, as the window selects it.
    state.SelectedFile = "image.dat";
    testing_support::WriteBytes((dir.Path() / "image.dat").string(), std::string(1500, '\x01'));
    ui.AttachLink(&link);
    // With each pass moving the clock by a third of the reply timeout, the third pass reaches 3
    // 000 000 us, where the silence lines below appear.
    ui.SetTimerFiresAfter(3);
    // Registers the trace, so the link's events reach trace.OnWriteEvent.
    link.AddWriteEventReader(trace);
  }
  // The lines after the heading.
  Lines Traced() const { return Lines(lines.begin() + 1, lines.end()); }

  // Members are built in the order written: the folder exists before the current directory moves
  // into it, the state before ui and link take it, and the trace last, from ui.Clock().
  TempDir dir;
  testing_support::ScopedCurrentDir inside{dir.Path()};
  FaultRadio radio;
  SharedState state;
  RecordingUi ui{state};
  RadioLink link{state, ui, radio.Factory()};
  Lines lines;
  WriteTrace trace{[this](std::string_view line) {
                     lines.emplace_back(line);
                     return true;
                   },
                   ui.Clock(), "test"};
};

// COM7 comes from PortNumber 7, and the 1500 bytes need two blocks; the time is 0 because nothing
// moves the clock before the open.
const std::string Opened =
    "0 open port=\"COM7\" device=\"/dev/fault0\" settings=38400,8,N,1 file=\"image.dat\" "
    "bytes=1500 blocks=2";

// Every answer comes without a pump pass, so every line stays at time 0; block 1 is reported as a
// full 1024 bytes, 1024..2047, though only 476 bytes of the file remain.
TEST_F(LinkTrace, ACompletedWrite) {
  link.RunWriteProcedure();
  ASSERT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  EXPECT_EQ(Traced(),
            (Lines{Opened, "0 send-start value=0x07", "0 reply to=start value=0x06 latency=0",
                   "0 send-block index=0 bytes=1024 first=0 last=1023",
                   "0 reply to=block-0 value=0x06 latency=0",
                   "0 send-block index=1 bytes=1024 first=1024 last=2047",
                   "0 reply to=block-1 value=0x06 latency=0",
                   "0 completed checksum=" + link.Checksum()}));
  // 1500 bytes of 0x01 sum to 1500, which is 0x5DC.
  EXPECT_EQ(link.Checksum(), "000005DC");
}

// The notice at pass two (2 s) says the reply is late, the silence comes at pass three (3 s), and
// the failure names block 0's reply at time 0 as the last.
TEST_F(LinkTrace, ARadioThatFallsSilentAfterBlockZero) {
  radio.Script().SilentFrom = 1;
  link.RunWriteProcedure();
  ASSERT_EQ(link.LastOutcome(), WriteOutcome::GaveUp);
  EXPECT_EQ(Traced(),
            (Lines{Opened, "0 send-start value=0x07", "0 reply to=start value=0x06 latency=0",
                   "0 send-block index=0 bytes=1024 first=0 last=1023",
                   "0 reply to=block-0 value=0x06 latency=0",
                   "0 send-block index=1 bytes=1024 first=1024 last=2047",
                   "2000000 waiting to=block-1 waited=2000000 limit=3000000",
                   "3000000 silence to=block-1 waited=3000000",
                   "3000000 failed reason=\"no reply to block 1 within 3 s\" last-reply=0x06 "
                   "to=block-0 at=0"}));
}

TEST_F(LinkTrace, AWrongAnswerToTheStartByte) {
  // Answers are keyed by block as in the events, -1 being the start byte; a NAK to it ends the
  // write before any block is sent.
  radio.Script().Answers[-1] = {NakByte};
  link.RunWriteProcedure();
  ASSERT_EQ(link.LastOutcome(), WriteOutcome::GaveUp);
  EXPECT_EQ(Traced(),
            (Lines{Opened, "0 send-start value=0x07", "0 reply to=start value=0x15 latency=0",
                   "0 failed reason=\"wrong answer 0x15 to the start byte\" "
                   "last-reply=0x15 to=start at=0"}));
}

// A port that cannot open produces no open line, only the driver error and the failure with
// last-reply=none, and the outcome is NotStarted.
TEST_F(LinkTrace, ThePortsErrorWithItsCode) {
  radio.Script().FailOpen = true;
  radio.Script().OpenSystemError = "Device or resource busy";
  radio.Script().OpenSystemCode = 16;
  link.RunWriteProcedure();
  ASSERT_EQ(link.LastOutcome(), WriteOutcome::NotStarted);
  ASSERT_EQ(Traced().size(), 2u);
  EXPECT_TRUE(Traced()[0].starts_with(
      "0 driver-error code=16 reason=\"Port Open Error: COM7 (Device or resource busy)"))
      << Traced()[0];
  EXPECT_TRUE(
      Traced()[1].starts_with("0 failed reason=\"Port Open Error: COM7 (Device or resource busy)"))
      << Traced()[1];
  EXPECT_TRUE(Traced()[1].ends_with("\" last-reply=none")) << Traced()[1];
}

TEST_F(LinkTrace, TheRateIsCountedFromTheFirstBlockNotFromTheHandshake) {
  // The start byte's answer comes after two pump passes (2 s on this clock),
  // block 0's after one (1 s).
  radio.Script().Answers[-1] = {};
  ui.OnPass = [this](const testing_support::WaitPoint& at) {
    if ((at.Block == -1 && at.Pass == 2) || (at.Block == 0 && at.Pass == 1)) {
      // Start byte sent at 0 and answered at pass 2 (2 s); block 0 sent at 2 s and answered at
      // pass 1 of its wait (3 s).
      radio.Send({AckByte});
    }
  };
  // Block 0 too waits for the hook; block 1 keeps its scripted answer.
  radio.Script().Answers[0] = {};
  std::vector<WriteEvent> blocks;
  // Keeps only the Block events, which carry the transfer rate.
  struct Blocks final : WriteEventReader {
    std::vector<WriteEvent>* Seen;
    void OnWriteEvent(const WriteEvent& event) override {
      if (event.Kind == WriteEventKind::Block) Seen->push_back(event);
    }
  } reader;
  reader.Seen = &blocks;
  link.AddWriteEventReader(reader);
  link.RunWriteProcedure();
  // Removed after the run, while the local reader still exists.
  link.RemoveWriteEventReader(reader);

  ASSERT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_FALSE(blocks[0].Rate.Known);  // no time passed since the transfer began
  ASSERT_TRUE(blocks[1].Rate.Known);
  // Block 0 answered 1 s after it began to go out (not 3 s, from the start
  // byte): 1024 bytes a second, and one block, whose answer is still to come, left.
  EXPECT_DOUBLE_EQ(blocks[1].Rate.BytesPerSecond, 1024.0);
  EXPECT_DOUBLE_EQ(blocks[1].Rate.SecondsLeft, 1.0);
  // The clock jumped 2 s while the answer was awaited: it was said to be late.
  EXPECT_EQ(Traced()[2], "2000000 waiting to=start waited=2000000 limit=3000000");
  // The latency, 2 000 000 us, runs from the start byte's sending at 0 to its answer.
  EXPECT_EQ(Traced()[3], "2000000 reply to=start value=0x06 latency=2000000");
}

}  // namespace
}  // namespace morvel
