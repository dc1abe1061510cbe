// The radio link and the writing procedure on a port that fails on purpose:
// refused opens, short, failed and stalled writes, failed reads, a line that
// hangs up, a radio that answers with extra bytes, output that never leaves the
// port. Also what a front end is told of a write, and the reply timer on the
// test's clock.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/lamp.h"
#include "base/message_box.h"
#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"
#include "support/fault_port.h"
#include "support/file_contents.h"
#include "support/manual_clock.h"
#include "support/recording_ui.h"
#include "support/scoped_current_dir.h"
#include "support/settings_path.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::SettingsPathOf;

using namespace std::chrono_literals;
using testing_support::FaultRadio;
using testing_support::FaultScript;
using testing_support::ManualClock;
using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WaitPoint;

const std::string ProblemBox = "box Problem on COM port kind=1 buttons=12 at 150,150";

std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 1024 * 13) % 251 + 1);
  return bytes;
}

// The events from the last "progress hidden" on.
std::vector<std::string> Tail(const std::vector<std::string>& events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (*it == "progress hidden") return {std::prev(it.base()), events.end()};
  }
  return {};
}

const std::vector<std::string> GaveUpTail = {
    "progress hidden", "lamp 4", "window hide",  "guidance " + std::string(FailureText),
    ProblemBox,        "lamp 5", "main enabled", "window release"};

// A write that failed before its start byte: the failure and its reason, none
// of the radio's recovery steps, the lamp left on "failed", no retry; the
// port's box when the port failed (the file's came before).
std::vector<std::string> NotStartedTail(NotStartedCause cause, const std::string& reason) {
  std::vector<std::string> tail = {"progress hidden", "lamp 4", "window hide",
                                   "guidance " + NotStartedGuidance(cause, reason)};
  if (cause == NotStartedCause::Port) {
    tail.push_back("box " + std::string(PortNotOpenedText) + " kind=1 buttons=4 at 150,150");
  }
  tail.insert(tail.end(), {"main enabled", "window release"});
  return tail;
}

// A link on the fault-injecting port, COM7, with a 5000-byte image (blocks 0 to 4).
class FaultBench : public ::testing::Test {
 protected:
  FaultBench() {
    state.ProductTitle = "MORVEL";
    state.PortNumber = 7;
    ui.AttachLink(&link);
    SelectFile(Pattern(5000));
  }
  void SelectFile(const std::string& bytes) {
    state.SelectedFile = (dir.Path() / "image.dat").string();
    testing_support::WriteBytes(state.SelectedFile, bytes);
  }

  TempDir dir;
  FaultRadio radio;
  SharedState state;
  RecordingUi ui{state};
  RadioLink link{state, ui, radio.Factory()};
};

// --- The port seam ----------------------------------------------------------

TEST_F(FaultBench, TheWriteLinkOpensAFactoryPortAt38400EightNOne) {
  link.RunWriteProcedure();

  ASSERT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  ASSERT_EQ(radio.Sessions().size(), 1u);
  const auto& s = radio.Last();
  EXPECT_EQ(s.Name, "COM7");
  EXPECT_EQ(s.BaudRate, 38400u);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.Parity, ParityNone);
  EXPECT_EQ(s.StopBits, StopBitsOne);
  EXPECT_TRUE(s.WriteWaitSet);
  EXPECT_TRUE(s.Closed);
  EXPECT_EQ(s.Writes.front(), std::vector<std::uint8_t>{StartByte});
  const std::string file = Pattern(5000);
  const auto blocks = radio.Blocks();
  ASSERT_EQ(blocks.size(), 5u);
  std::vector<std::uint8_t> wire;
  for (const auto& b : blocks) {
    EXPECT_EQ(b.size(), BlockSize);
    wire.insert(wire.end(), b.begin(), b.end());
  }
  std::vector<std::uint8_t> expected(file.begin(), file.end());
  expected.resize(5 * BlockSize, 0);
  EXPECT_EQ(wire, expected);
  EXPECT_EQ(link.RadioPort(), nullptr);
}

TEST_F(FaultBench, TheFirstStartProbeTakesItsPortsFromTheSameFactory) {
  TempDir start;
  ASSERT_TRUE(start.Ok());
  state.SettingsFileName = "MORVEL.ini";
  state.StartDirectory = start.Str();
  radio.Script().Missing = {"COM1", "COM2", "COM3"};

  RunFirstStartProbe(link);

  EXPECT_EQ(state.PortNumber, 4);
  ASSERT_EQ(radio.Sessions().size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(radio.Sessions()[i].Opened) << i;
  const auto& s = radio.Last();
  EXPECT_EQ(s.Name, "COM4");
  EXPECT_EQ(s.BaudRate, ProbeBaudRate);
  EXPECT_EQ(s.StopBits, StopBitsTwo);
  EXPECT_TRUE(s.Closed);
  EXPECT_TRUE(s.Writes.empty());
  EXPECT_EQ(link.RadioPort(), nullptr);
  EXPECT_EQ(testing_support::ReadBytes(start.Path() / "MORVEL.ini"), "4");
}

// The image is read before the port opens: a file that cannot be read wakes
// no radio; its own box says so, and nothing offers to try again.
TEST_F(FaultBench, ARefusedImageOpensNoPort) {
  state.SelectedFile = (dir.Path() / "missing.dat").string();

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::NotStarted);
  EXPECT_FALSE(link.StartByteSent());
  EXPECT_TRUE(radio.Sessions().empty());
  EXPECT_EQ(
      ui.EventsStartingWith("box "),
      (std::vector<std::string>{FormatMessage(
          "box File read error  File Name = %s kind=1 buttons=4 at -1,-1", state.SelectedFile)}));
  EXPECT_TRUE(link.LastFailureReason().starts_with("cannot open the file "))
      << link.LastFailureReason();
  EXPECT_EQ(Tail(ui.Events()), NotStartedTail(NotStartedCause::File, link.LastFailureReason()));
}

// A port that does not open: the radio heard nothing, so the failure is told
// with its reason in the port's box and the guidance, without the radio's
// recovery steps or a retry.
TEST_F(FaultBench, APortThatDoesNotOpenIsNoRadioFailure) {
  radio.Script().FailOpen = true;
  radio.Script().OpenSystemError = "Permission denied";
  radio.Script().OpenSystemCode = 13;

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::NotStarted);
  EXPECT_EQ(link.LastFailureReason(), "Port Open Error: COM7 (Permission denied)");
  EXPECT_EQ(Tail(ui.Events()),
            NotStartedTail(NotStartedCause::Port, "Port Open Error: COM7 (Permission denied)"));
  EXPECT_EQ(ui.EventsStartingWith("write failed"),
            std::vector<std::string>{"write failed Port Open Error: COM7 (Permission denied)"});
  EXPECT_EQ(ui.Guidance().find("Disconnect"), std::string::npos) << ui.Guidance();
  EXPECT_EQ(link.RadioPort(), nullptr);
  EXPECT_TRUE(ui.MainEnabled());
  EXPECT_EQ(ui.LampShown(), LampTrouble);
}

// --- Faults of the link: each attempt fails, is reported as a silent radio
// would be, and leaves the port closed ------------------------------------------

struct LinkFault {
  const char* Name;
  FaultScript Script;
  std::size_t BlocksTaken;  // whole or part blocks the port took
  const char* Reason;
};

void PrintTo(const LinkFault& c, std::ostream* os) {
  *os << c.Name;
}

FaultScript Script(void (*edit)(FaultScript&)) {
  FaultScript s;
  edit(s);
  return s;
}

class LinkFaults : public FaultBench, public ::testing::WithParamInterface<LinkFault> {};

TEST_P(LinkFaults, EndInTheProblemBoxWithThePortClosed) {
  const LinkFault& c = GetParam();
  radio.Script() = c.Script;
  ui.SetTimerFiresAfter(5);

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::GaveUp);
  EXPECT_EQ(link.LastFailureReason(), c.Reason);
  EXPECT_EQ(Tail(ui.Events()), GaveUpTail);
  EXPECT_EQ(ui.EventsStartingWith("write failed"),
            std::vector<std::string>{"write failed " + std::string(c.Reason)});
  EXPECT_TRUE(ui.EventsStartingWith("write completed").empty());
  EXPECT_EQ(link.RadioPort(), nullptr);
  ASSERT_EQ(radio.Sessions().size(), 1u);
  EXPECT_EQ(radio.Last().Opened, radio.Last().Closed);
  EXPECT_EQ(radio.Blocks().size(), c.BlocksTaken);
  EXPECT_TRUE(ui.MainEnabled());
  EXPECT_EQ(ui.LampShown(), LampReady);
}

INSTANTIATE_TEST_SUITE_P(
    Port, LinkFaults,
    ::testing::Values(
        LinkFault{"start_byte_write_fails", Script([](FaultScript& s) { s.FailWriteAt = -1; }), 0,
                  "the start byte could not be sent: WriteFile Error [0]"},
        LinkFault{"early_nak_before_the_start_byte",
                  Script([](FaultScript& s) { s.EarlyBytes = {NakByte}; }), 0,
                  "wrong answer 0x15 to the start byte"},
        LinkFault{"line_gone_after_the_start_byte",
                  Script([](FaultScript& s) { s.HangUpAfter = -1; }), 0,
                  "reading the answer to the start byte failed: ReadFile Error"},
        LinkFault{"short_block_write", Script([](FaultScript& s) { s.ShortWriteAt = 2; }), 3,
                  "block 2 could not be sent: WriteFile Error [512]"},
        LinkFault{"block_write_fails", Script([](FaultScript& s) { s.FailWriteAt = 3; }), 3,
                  "block 3 could not be sent: WriteFile Error [0]"},
        LinkFault{"stalled_write_hits_the_stall_limit", Script([](FaultScript& s) {
                    s.StallWriteAt = 1;
                    s.StallLimit = std::chrono::milliseconds(200);
                  }),
                  1, "block 1 could not be sent: WriteFile Error [0]"},
        LinkFault{"reply_read_fails", Script([](FaultScript& s) { s.FailReadAt = 1; }), 2,
                  "reading the reply to block 1 failed: ReadFile Error"},
        LinkFault{"line_hangs_up_after_block_2", Script([](FaultScript& s) { s.HangUpAfter = 2; }),
                  3, "reading the reply to block 2 failed: ReadFile Error"},
        LinkFault{"radio_silent_from_block_2", Script([](FaultScript& s) { s.SilentFrom = 2; }), 3,
                  "no reply to block 2 within 3 s"},
        // Every block was answered, but the bytes never left the port.
        LinkFault{"output_never_drains", Script([](FaultScript& s) { s.Drains = false; }), 5,
                  "the image did not leave the port"}),
    [](const auto& test) { return std::string(test.param.Name); });

// --- Image bytes thrown away at close ------------------------------------------

// A radio that answers the first block with three bytes lets the next two
// blocks go out on the stale answers, so the program runs ahead of the line.
// The write is reported completed only once the port says its output is empty.
TEST_F(FaultBench, ExtraAnswersLetTheWriterRunAheadAndTheImageIsDrainedBeforeSuccess) {
  radio.Script().Answers[0] = {AckByte, AckByte, AckByte};
  bool drainedBeforeBox = false;
  ui.OnBox = [&](std::string_view text) {
    if (text == ConfirmText) drainedBeforeBox = radio.Last().DrainCalls > 0;
  };

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  EXPECT_TRUE(drainedBeforeBox);
  EXPECT_EQ(radio.Blocks().size(), 5u);
  EXPECT_EQ(radio.PendingInput(), 2u);  // the stale answers were never taken as more
  EXPECT_TRUE(radio.Last().Closed);
}

// The drain is bounded by the image's time on the line plus two seconds, on
// the link's clock, and the window stays alive meanwhile.
TEST_F(FaultBench, OutputThatNeverDrainsFailsAfterTheImagesLineTimePlusTwoSeconds) {
  radio.Script().Drains = false;
  ui.SetTimerFiresAfter(3000);  // 1 ms a pump pass
  int passesAtLastBlock = -1;
  ui.OnPass = [&](const WaitPoint&) {
    if (passesAtLastBlock < 0 && radio.Blocks().size() == 5)
      passesAtLastBlock = ui.PumpPasses() - 1;
  };

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::GaveUp);
  EXPECT_EQ(link.LastFailureReason(), "the image did not leave the port");
  const int limitMs = static_cast<int>(DrainTimeMs(5 * BlockSize, WriteBaudRate));
  EXPECT_EQ(limitMs, 1334 + 2000);
  EXPECT_EQ(ui.PumpPasses() - passesAtLastBlock, limitMs);
  EXPECT_EQ(radio.Last().DrainCalls, limitMs);
}

// --- A write that cannot leave the port -------------------------------------------

TEST_F(FaultBench, CancelDuringAStalledWriteEndsTheAttemptAtOnceAsCancelled) {
  radio.Script().StallWriteAt = 2;
  radio.Script().StallLimit = std::chrono::hours(1);  // far beyond any test's patience
  ui.PressCancelAt({1, 1, 3});                        // the third pass of the stalled block 2

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::Cancelled);
  EXPECT_EQ(link.LastFailureReason(), "cancelled while block 2 was being sent");
  EXPECT_EQ(radio.Last().WriteWaitCalls, 3);
  EXPECT_EQ(radio.Blocks().size(), 2u);
  EXPECT_TRUE(radio.Last().Closed);
  // The radio's loader holds part of an image: it must be prepared again.
  EXPECT_EQ(ui.Guidance(), CancelledGuidance(true));
  EXPECT_TRUE(ui.EventsStartingWith("box ").empty());
  EXPECT_EQ(ui.EventsStartingWith("write cancelled").size(), 1u);
  EXPECT_EQ(Tail(ui.Events()), (std::vector<std::string>{"progress hidden", "lamp 5",
                                                         "guidance " + CancelledGuidance(true),
                                                         "main enabled", "window release"}));
}

TEST_F(FaultBench, AWriteThatWaitsForThePortKeepsTheWindowAliveAndGoesOn) {
  radio.Script().StallWriteAt = 0;
  radio.Script().StallTakesAfter = 7;

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  EXPECT_EQ(radio.Last().WriteWaitCalls, 7);
  EXPECT_EQ(ui.PumpPasses(), 7);
  EXPECT_EQ(radio.Blocks().size(), 5u);
}

// --- Write events --------------------------------------------------------------

TEST_F(FaultBench, ACompletedWriteIsToldStepByStep) {
  const std::string file = Pattern(2500);
  SelectFile(file);
  std::uint32_t sum = 0;
  for (char c : file) sum += static_cast<unsigned char>(c);
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(sum));

  link.RunWriteProcedure();

  ASSERT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  EXPECT_EQ(ui.EventsStartingWith("write "),
            (std::vector<std::string>{
                "write started COM7 device=/dev/fault0 file=image.dat bytes=2500 blocks=3",
                "write block 0/3 bytes=1024", "write block 1/3 bytes=2048",
                "write block 2/3 bytes=3072", "write completed checksum=" + std::string(digits)}));
}

TEST_F(FaultBench, EachAttemptOfARetryIsToldAndCancelInTheHandshakeToo) {
  radio.Script().SilentFrom = -1;
  ui.FireTimerAt({1, -1, 1});
  ui.ScriptBoxAnswer(ComProblemText, mrOk);
  ui.PressCancelAt({2, -1, 2});

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::Cancelled);
  EXPECT_EQ(ui.EventsStartingWith("write "),
            (std::vector<std::string>{
                "write started COM7 device=/dev/fault0 file=image.dat bytes=5000 blocks=5",
                "write failed no answer to the start byte within 3 s",
                "write started COM7 device=/dev/fault0 file=image.dat bytes=5000 blocks=5",
                "write cancelled"}));
  EXPECT_EQ(radio.Sessions().size(), 2u);
}

// A whole write whose writer is stopped past the reply timeout while block 2
// waits for its answer, which comes meanwhile: the write completes.
TEST_F(FaultBench, AWriterStoppedPastTheTimeoutFindsTheReplyAndGoesOn) {
  radio.Script().Answers[2] = {};  // the answer comes while the writer is stopped
  ui.FireTimerAt({1, 2, 1});
  ui.OnPass = [&](const WaitPoint& at) {
    if (at == WaitPoint{1, 2, 1}) radio.Send({AckByte});
  };
  link.RunWriteProcedure();
  EXPECT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  EXPECT_EQ(radio.Blocks().size(), 5u);
  EXPECT_FALSE(ui.HasEvent("write failed no reply to block 2 within 3 s"));
}

// The first-start probe opened none of COM1 to COM10: port 0 is kept (the
// label says COM0), but a write says that no port was found, never a COM0.
TEST_F(FaultBench, AWriteAfterTheProbeFoundNoPortSaysSo) {
  radio.Script().FailOpen = true;
  EXPECT_EQ(RunFirstStartProbe(link), PortSource::NoPortFound);
  EXPECT_EQ(state.PortNumber, 0);
  link.RunWriteProcedure();
  EXPECT_EQ(link.LastOutcome(), WriteOutcome::NotStarted);
  EXPECT_EQ(link.LastFailureReason(), NoPortFoundText);
  EXPECT_TRUE(ui.HasEvent("write failed " + std::string(NoPortFoundText)));
  for (const std::string& event : ui.Events()) {
    EXPECT_EQ(event.find("COM0"), std::string::npos) << event;
  }
  // A port number that a settings file gave is named as it is.
  link.SetNoPortFound(false);
  link.RunWriteProcedure();
  EXPECT_EQ(link.LastFailureReason().rfind("Port Open Error: COM0", 0), 0u)
      << link.LastFailureReason();
}

// The window's first start in a folder whose MORVEL.ini is a folder: COM1
// opens and is used, and the box says why it is not remembered.
TEST_F(FaultBench, AFirstStartThatCannotRememberThePortSaysWhy) {
  state.SettingsFileName = "MORVEL.ini";
  state.StartDirectory = dir.Str();
  std::filesystem::create_directory(dir.Path() / "MORVEL.ini");
  LoadOrProbePortStep(link, ui)(nullptr);
  EXPECT_EQ(state.PortNumber, 1);
  EXPECT_EQ(
      ui.EventsStartingWith("error report"),
      std::vector<std::string>{"error report COM1 is used, but it could not be remembered in " +
                               SettingsPathOf(state) + ": it is a folder"});
}

// --- The reply timer ------------------------------------------------------------

TEST(ReplyTimer, RunsOutAfterExactlyTheIntervalOnItsClock) {
  ManualClock clock;
  ReplyTimer timer(clock);
  EXPECT_FALSE(timer.Expired());  // off
  timer.Start();
  clock.Advance(2999ms);
  EXPECT_FALSE(timer.Expired());
  clock.Advance(1ms);
  EXPECT_TRUE(timer.Expired());
  timer.Start();  // a fresh interval
  EXPECT_FALSE(timer.Expired());
  clock.Advance(1h);
  timer.Stop();
  EXPECT_FALSE(timer.Expired());
}

class ReplyWait : public FaultBench {
 protected:
  void SetUp() override {
    radio.Script().Answers[-1] = {};  // nothing waits after the start byte
    ASSERT_TRUE(link.OpenRadioPort(WriteBaudRate));
    std::array<std::uint8_t, 1> start{StartByte};
    ASSERT_EQ(link.RadioPort()->Write(start, 1), 0);
    ui.SetTimerFiresAfter(3000);  // 1 ms a pump pass
  }
  void TearDown() override { link.CloseRadioPort(); }
  std::array<std::uint8_t, 2> reply{0xAA, 0xAA};
};

// The silence is measured on the link's clock: 3000 passes of 1 ms, not one less.
TEST_F(ReplyWait, SilenceEndsAfterThreeSecondsOnTheClock) {
  EXPECT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 1), 2);
  EXPECT_EQ(ui.PumpPasses(), 3000);
  EXPECT_TRUE(link.ReplyTimedOut());
  EXPECT_FALSE(link.TimerCom().Running());
}

TEST_F(ReplyWait, EachByteStartsAFreshInterval) {
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass == 1000) radio.Send({0x06});
  };
  EXPECT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 2), 2);
  EXPECT_EQ(ui.PumpPasses(), 1000 + 3000);
}

TEST_F(ReplyWait, AnAnswerBeforeTheLimitIsTaken) {
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass == 2999) radio.Send({0x42});
  };
  EXPECT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 1), 0);
  EXPECT_EQ(reply[0], 0x42);
  EXPECT_FALSE(link.ReplyTimedOut());
}

// The writer was stopped (Ctrl-Z, a stalled machine) while the radio
// answered: on its return the 3 s are gone and the answer is there. It counts;
// only a wait that finds nothing when it looks again is silence.
TEST_F(ReplyWait, AnAnswerWaitingWhenTheTimeRunsOutCounts) {
  ui.SetTimerFiresAfter(1000000);
  ui.FireTimerAt({0, -1, 5});
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass == 5) radio.Send({0x42});
  };
  EXPECT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 1), 0);
  EXPECT_EQ(reply[0], 0x42);
  EXPECT_FALSE(link.ReplyTimedOut());
  EXPECT_EQ(ui.PumpPasses(), 5);

  // Nothing there when the time runs out: silence, as ever.
  ui.FireTimerAt({0, -1, 8});
  EXPECT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 1), 2);
  EXPECT_EQ(ui.PumpPasses(), 8);
}

// In a write, the late answer is the awaited block's, counted from the moment
// the block was written; the write goes on when it comes.
TEST_F(FaultBench, ALateBlockAnswerIsToldAndTheWriteGoesOn) {
  radio.Script().Answers[3] = {};
  ui.SetTimerFiresAfter(3000);  // 1 ms a pump pass
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Block == 3 && at.Pass == 2500) radio.Send({AckByte});
  };
  link.RunWriteProcedure();
  ASSERT_EQ(link.LastOutcome(), WriteOutcome::Completed) << link.LastFailureReason();
  EXPECT_EQ(
      ui.EventsStartingWith("write waiting"),
      (std::vector<std::string>{"write waiting for the radio's answer to block 3: 1 s of 3",
                                "write waiting for the radio's answer to block 3: 2 s of 3"}));
}

// A late answer is said once it is more than a second late, then each second,
// until it comes or the wait gives up; an answer within the second says
// nothing. Each pump pass is 1 ms on the link's clock.
TEST_F(ReplyWait, ALateAnswerIsToldEachSecondUntilItComes) {
  const std::string one = "write waiting for the radio's answer to the start byte: 1 s of 3";
  const std::string two = "write waiting for the radio's answer to the start byte: 2 s of 3";
  struct Case {
    std::optional<int> AnswerAtPass;  // none: silence
    std::vector<std::string> Told;
  };
  for (const Case& c :
       {Case{900, {}}, Case{1000, {}}, Case{1001, {one}}, Case{2000, {one}}, Case{2500, {one, two}},
        Case{2999, {one, two}}, Case{std::nullopt, {one, two}}}) {
    ui.ClearEvents();
    const int before = ui.PumpPasses();
    ui.OnPass = [&](const WaitPoint&) {
      if (c.AnswerAtPass && ui.PumpPasses() - before == *c.AnswerAtPass) radio.Send({0x06});
    };
    const int result = link.ReceiveReply(*link.RadioPort(), reply, 1);
    EXPECT_EQ(result, c.AnswerAtPass ? 0 : 2) << c.AnswerAtPass.value_or(-1);
    EXPECT_EQ(ui.EventsStartingWith("write waiting"), c.Told) << c.AnswerAtPass.value_or(-1);
  }
}

TEST_F(ReplyWait, EveryWaitClearsTheTimedOutFlag) {
  ASSERT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 1), 2);
  ASSERT_TRUE(link.ReplyTimedOut());
  radio.Send({0x06});
  EXPECT_EQ(link.ReceiveReply(*link.RadioPort(), reply, 1), 0);
  EXPECT_FALSE(link.ReplyTimedOut());
}

}  // namespace
}  // namespace morvel
