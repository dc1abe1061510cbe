// The writing procedure against the simulated radio: what goes on the wire for
// files of every size class, and what each ending leaves behind. The reply
// timer runs on the recording interface's clock: it runs out where a test
// expects silence, once the radio has taken everything the program sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/lamp.h"
#include "base/message_box.h"
#include "base/text.h"
#include "radio/U_Radio.h"
#include "radio/write_trace.h"
#include "serial/dc_RsDrv.h"
#include "support/sim_link_posix.h"
#include "support/text_checks.h"

namespace morvel {
namespace {

using namespace std::chrono_literals;
using testing_support::ExpectedWire;
using testing_support::PatternBytes;
using testing_support::SimLinkBench;
using testing_support::WaitPoint;

// Window origin handed to the recording interface; OkBox and ProblemBox below are the exact box
// lines the tests expect with the window placed here.
constexpr ScreenPoint Origin{100, 40};
// Recorded line of the box shown after a completed write; the completed ending compares it inside
// the tail of events.
const std::string OkBox = "box Ok ? kind=3 buttons=4 at 350,190";
// Recorded line of the box shown when a write gives up; the gave-up endings expect it in their
// tail, and the retry test finds it to read what follows the box.
const std::string ProblemBox = "box Problem on COM port kind=1 buttons=12 at 250,190";

// The index of the last block written in the latest attempt, or -1 when no
// block went out.
int LastBlockWritten(const std::vector<std::string>& events) {
  // Starts at -1, so a run with no "write block" event returns -1, the LastBlock that cases ending
  // before any block expect.
  int last = -1;
  for (const std::string& e : events) {
    // rfind with position 0 is a prefix test; each "window create" opens a new attempt, so earlier
    // attempts' blocks are forgotten and only the latest attempt counts.
    if (e.rfind("window create", 0) == 0) last = -1;
    // The prefix "write block " is 12 characters long, so the substring from 12 up to the first
    // '/' holds the block index, e.g. "write block 3/..." gives 3; text that does not parse as a
    // decimal gives -1.
    if (e.rfind("write block ", 0) == 0) {
      const std::size_t slash = e.find('/');
      last = ParseDecimal<int>(e.substr(12, slash - 12)).value_or(-1);
    }
  }
  return last;
}

// The events from the last "progress hidden" on.
std::vector<std::string> Tail(const std::vector<std::string>& events) {
  // Walks backwards so the last "progress hidden" is found; a reverse iterator's base points one
  // past its element, so std::prev(it.base()) is that element and the returned tail starts with
  // it.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (*it == "progress hidden") return {std::prev(it.base()), events.end()};
  }
  // No "progress hidden" at all gives an empty tail, so any comparison against an expected tail
  // fails.
  return {};
}

// Blocks the program sends before an expected silence are answered or not
// as the radio's options say; this waits until the radio holds them, so that
// what it recorded does not depend on when the link closes.
void WaitForRadio(SimLinkBench& bench, std::uint64_t blocks) {
  // Holds until the radio has seen a session and at least `blocks` blocks, bounded by 5 s so a
  // radio that never gets them fails the assertion rather than hanging; ASSERT here returns only
  // from this helper.
  ASSERT_TRUE(bench.Radio().WaitFor(
      [blocks](const sim::SimRadioReport& r) { return r.Sessions >= 1 && r.Blocks >= blocks; },
      5s));
}

// One file size for WriteSizes; Name becomes the test's name through the name generator below and
// PrintTo.
struct SizeCase {
  const char* Name;
  std::size_t Size;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.Name;
}

class WriteSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WriteSizes, RadioReceivesThePaddedImageAndTheSumIsShown) {
  SimLinkBench bench;
  ASSERT_EQ(bench.Error(), "");
  // The one-byte file is set to 0xFF so its checksum text has the known value checked further
  // down.
  std::vector<std::uint8_t> file = PatternBytes(GetParam().Size);
  if (file.size() == 1) file[0] = 0xFF;
  bench.SelectFile("image.dat", file);
  bench.Ui.SetOrigin(Origin);

  bench.Link.RunWriteProcedure();

  ASSERT_EQ(bench.Link.LastOutcome(), WriteOutcome::Completed) << bench.Link.LastFailureReason();
  // ExpectedWire gives the padded image the radio should hold, so the block count is its length
  // divided by BlockSize and must match both the radio's count and the "write block" events.
  const std::vector<std::uint8_t> wire = ExpectedWire(file);
  const std::size_t blocks = wire.size() / BlockSize;
  const sim::SimRadioReport report = bench.Radio().Report();
  EXPECT_EQ(report.Sessions, 1u);
  EXPECT_EQ(report.Blocks, blocks);
  // No bytes left over on the radio's side: every block it got was whole.
  EXPECT_EQ(report.PendingBytes, 0u);
  EXPECT_TRUE(report.Image == wire);

  // Only the first ImageCapacity bytes are read and summed, which matters for the 300000-byte case
  // when the file is longer than the capacity.
  const std::size_t used = std::min(file.size(), ImageCapacity);
  // Sums the used bytes as an unsigned 32-bit value; the program's checksum text and the radio's
  // own Sum must both agree with it.
  const std::uint32_t sum =
      std::accumulate(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(used), 0u);
  EXPECT_EQ(bench.Link.ChecksumText(), FormatChecksumText(sum));
  EXPECT_EQ(report.Sum, sum);
  if (file.size() == 1) {
    // One byte of 0xFF sums to 255, shown as 000000FF.
    EXPECT_EQ(bench.Link.ChecksumText(), "CHECKSUM\r\n        000000FF (PC)");
  }
  // After completion the guidance holds the checksum text followed by CompletionText.
  EXPECT_EQ(bench.Ui.Guidance(), bench.Link.ChecksumText() + std::string(CompletionText));

  // BytesRead counts only the used part while FileLength reports the whole file, so the two differ
  // for a file longer than the image.
  EXPECT_EQ(bench.Link.BytesRead(), used);
  EXPECT_EQ(bench.Link.FileLength(), file.size());
  EXPECT_EQ(bench.Ui.EventsStartingWith("write block ").size(), blocks);
  // Block indices are zero based, so the last one written is blocks - 1.
  EXPECT_EQ(LastBlockWritten(bench.Ui.Events()), static_cast<int>(blocks - 1));
}

// Sizes run from one byte to past a full image; each case's Name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Files, WriteSizes,
                         ::testing::Values(SizeCase{"one_byte", 1}, SizeCase{"part_block", 1023},
                                           SizeCase{"one_block", 1024},
                                           SizeCase{"two_blocks", 2048},
                                           SizeCase{"five_thousand", 5000},
                                           SizeCase{"full_image", 262144},
                                           SizeCase{"longer_than_image", 300000}),
                         [](const auto& test) { return std::string(test.param.Name); });

// Which outcome and which tail of events a WriteEndings case expects.
enum class Ending { Completed, Cancelled, GaveUp, NotStarted };

// Positional initializers in the case list follow this field order; the defaults describe a
// completed write of a 5000-byte file on the bench's own port with OK answered.
struct EndingCase {
  const char* Name;
  sim::SimRadioOptions Radio;
  std::optional<WaitPoint> TickAt = std::nullopt;    // the silence the timer ends
  std::optional<WaitPoint> CancelAt = std::nullopt;  // where Cancel is pressed
  // Answer scripted for the ConfirmText box.
  int OkBoxAnswer = mrOk;
  // Port number put into the shared state; one other than the bench's port makes the open fail.
  std::int32_t Port = SimLinkBench::Port;
  Ending Outcome = Ending::Completed;
  int LastBlock = 4;  // of a 5000-byte file: blocks 0 to 4
  // Prefix the failure reason must start with; it may carry more text after it.
  const char* Reason = "";
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.Name;
}

sim::SimRadioOptions Radio() {
  return {};
}
// Radio that never replies, so the start byte goes unanswered.
sim::SimRadioOptions Silent() {
  sim::SimRadioOptions o;
  o.Silent = true;
  return o;
}
// Radio that stops replying from the given block index on.
sim::SimRadioOptions SilentFrom(std::uint64_t block) {
  sim::SimRadioOptions o;
  o.SilentFromBlock = block;
  return o;
}
// Radio that answers the start byte with the given byte.
sim::SimRadioOptions StartReply(std::uint8_t reply) {
  sim::SimRadioOptions o;
  o.StartReply = reply;
  return o;
}

class WriteEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WriteEndings, LeaveTheLinkClosedAndTheWindowUsable) {
  const EndingCase& c = GetParam();
  SimLinkBench bench(c.Radio);
  ASSERT_EQ(bench.Error(), "");
  bench.SelectFile("image.dat", PatternBytes(5000));
  // Set before the run, so the procedure opens this port number.
  bench.State.PortNumber = c.Port;
  bench.Ui.SetOrigin(Origin);
  bench.Ui.ScriptBoxAnswer(ConfirmText, c.OkBoxAnswer);
  // The reply timer fires at this wait point, standing for the silence running out there.
  if (c.TickAt) bench.Ui.FireTimerAt(*c.TickAt);
  if (c.CancelAt) bench.Ui.PressCancelAt(*c.CancelAt);
  // On the first pass of a wait point, waits until the radio holds block + 1 blocks (a wait on the
  // start byte has Block -1, so only a session is needed), so the radio's record does not race the
  // closing link.
  bench.Ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass == 1) WaitForRadio(bench, static_cast<std::uint64_t>(at.Block + 1));
  };
  // Snapshot taken when any box appears: whether the link is still open, which lamp shows, and
  // that the progress window is already gone.
  bool linkOpenAtBox = false;
  std::optional<Lamp> lampAtBox;
  bench.Ui.OnBox = [&](std::string_view) {
    linkOpenAtBox = bench.Link.RadioPort() != nullptr;
    lampAtBox = bench.Ui.LampShown();
    EXPECT_FALSE(bench.Ui.ProgressWindowShown());
  };

  bench.Link.RunWriteProcedure();

  // Whatever the ending, the link is closed once the procedure returns.
  EXPECT_EQ(bench.Link.RadioPort(), nullptr);
  // The cancel flag is left set after every ending; WriteAgain shows a second write still
  // completes with it set.
  EXPECT_EQ(bench.State.AbortRequested.load(), 1);
  // A write that never started leaves the lamp on "failed" beside its reason.
  EXPECT_EQ(bench.Ui.LampShown(), c.Outcome == Ending::NotStarted ? LampTrouble : LampReady);
  // The main window is usable again, no progress window lives, one was ever live at a time, and
  // only one attempt ran.
  EXPECT_TRUE(bench.Ui.MainEnabled());
  EXPECT_FALSE(bench.Ui.ProgressBarVisible());
  EXPECT_EQ(bench.Ui.LiveProgressWindows(), 0);
  EXPECT_EQ(bench.Ui.MostLiveProgressWindows(), 1);
  EXPECT_EQ(bench.Ui.Attempts(), 1);
  EXPECT_EQ(LastBlockWritten(bench.Ui.Events()), c.LastBlock);
  // The main window is disabled and enabled exactly once each, whatever the ending.
  EXPECT_EQ(bench.Ui.EventsStartingWith("main "),
            (std::vector<std::string>{"main disabled", "main enabled"}));

  const std::vector<std::string> events = bench.Ui.Events();
  // Guards the slice of the first four events below.
  ASSERT_GE(events.size(), 4u);
  // Every attempt opens the same way: main disabled, lamp, guidance, then the progress window.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
            (std::vector<std::string>{"main disabled", "lamp 2", "guidance Now writing...",
                                      "window create MORVEL"}));

  switch (c.Outcome) {
    case Ending::Completed:
      EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::Completed);
      EXPECT_EQ(bench.Link.LastFailureReason(), "");
      // On completion the link is still open while the OK box shows, with the ready lamp.
      EXPECT_TRUE(linkOpenAtBox);
      EXPECT_EQ(lampAtBox, LampReady);
      EXPECT_EQ(Tail(events), (std::vector<std::string>{"progress hidden", "lamp 5", "window hide",
                                                        "guidance " + bench.Link.ChecksumText() +
                                                            std::string(CompletionText),
                                                        OkBox, "main enabled", "window release"}));
      break;
    case Ending::Cancelled:
      EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::Cancelled);
      // The start byte went out: the radio's loader must be prepared again.
      EXPECT_EQ(bench.Ui.Guidance(), CancelledGuidance(true));
      // A cancel shows no box at all; only the guidance says what to do.
      EXPECT_TRUE(bench.Ui.EventsStartingWith("box ").empty());
      EXPECT_EQ(Tail(events), (std::vector<std::string>{"progress hidden", "lamp 5",
                                                        "guidance " + CancelledGuidance(true),
                                                        "main enabled", "window release"}));
      break;
    case Ending::NotStarted:
      EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::NotStarted);
      // Prefix test: the reason may go on with the system's error text, as in WritePortInUse.
      EXPECT_EQ(bench.Link.LastFailureReason().rfind(c.Reason, 0), 0u)
          << bench.Link.LastFailureReason();
      EXPECT_EQ(lampAtBox, LampTrouble);
      EXPECT_EQ(Tail(events),
                (std::vector<std::string>{
                    "progress hidden", "lamp 4", "window hide",
                    "guidance " +
                        NotStartedGuidance(NotStartedCause::Port, bench.Link.LastFailureReason()),
                    "box " + std::string(PortNotOpenedText) + " kind=1 buttons=4 at 250,190",
                    "main enabled", "window release"}));
      break;
    case Ending::GaveUp:
      EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::GaveUp);
      EXPECT_EQ(bench.Link.LastFailureReason().rfind(c.Reason, 0), 0u)
          << bench.Link.LastFailureReason();
      // On giving up the link is closed before the problem box appears, and the lamp moves on
      // after the box.
      EXPECT_FALSE(linkOpenAtBox);
      EXPECT_EQ(lampAtBox, LampTrouble);
      EXPECT_EQ(Tail(events),
                (std::vector<std::string>{"progress hidden", "lamp 4", "window hide",
                                          "guidance " + std::string(FailureText), ProblemBox,
                                          "lamp 5", "main enabled", "window release"}));
      break;
  }
  // The radio report is read only for the bench's port; the missing_port case opens port 9, which
  // the simulated radio never sees.
  if (c.Port == SimLinkBench::Port) {
    const sim::SimRadioReport report = bench.Radio().Report();
    EXPECT_EQ(report.Sessions, 1u);
    if (c.Outcome != Ending::Cancelled) {
      EXPECT_EQ(report.Blocks, static_cast<std::uint64_t>(c.LastBlock + 1));
    }
  }
}

// Each case's name becomes the test name; positional fields follow EndingCase: radio options,
// timer point, cancel point, box answer, port, ending, last block, reason.
INSTANTIATE_TEST_SUITE_P(Procedure, WriteEndings,
                         ::testing::Values(EndingCase{"completed", Radio()},
                                           EndingCase{"completed_ok_box_closed", Radio(),
                                                      std::nullopt, std::nullopt, mrCancel},
                                           EndingCase{
                                               "nak_reply_goes_on",
                                               [] {
                                                 sim::SimRadioOptions o;
                                                 // Blocks 1 and 4 are answered with NakByte, yet the
                                                 // case expects the write to complete with all five
                                                 // blocks.
                                                 o.BlockReplies = {{1, NakByte}, {4, NakByte}};
                                                 return o;
                                               }()},
                                           EndingCase{"cancel_in_handshake",
                                                      Silent(),
                                                      {},
                                                      WaitPoint{1, -1, 1},
                                                      mrOk,
                                                      SimLinkBench::Port,
                                                      Ending::Cancelled,
                                                      -1},
                                           EndingCase{"cancel_in_block_wait",
                                                      SilentFrom(1),
                                                      {},
                                                      WaitPoint{1, 1, 1},
                                                      mrOk,
                                                      SimLinkBench::Port,
                                                      Ending::Cancelled,
                                                      2},
                                           EndingCase{"cancel_in_last_block_wait",
                                                      SilentFrom(4),
                                                      {},
                                                      WaitPoint{1, 4, 1},
                                                      mrOk,
                                                      SimLinkBench::Port,
                                                      Ending::Cancelled,
                                                      4},
                                           EndingCase{"silent_radio",
                                                      Silent(),
                                                      WaitPoint{1, -1, 1},
                                                      {},
                                                      mrOk,
                                                      SimLinkBench::Port,
                                                      Ending::GaveUp,
                                                      -1,
                                                      "no answer to the start byte within 3 s"},
                                           EndingCase{"wrong_answer",
                                                      StartReply(NakByte),
                                                      {},
                                                      {},
                                                      mrOk,
                                                      SimLinkBench::Port,
                                                      Ending::GaveUp,
                                                      -1,
                                                      "wrong answer 0x15 to the start byte"},
                                           EndingCase{"missing_block_reply",
                                                      SilentFrom(2),
                                                      WaitPoint{1, 2, 1},
                                                      {},
                                                      mrOk,
                                                      SimLinkBench::Port,
                                                      Ending::GaveUp,
                                                      2,
                                                      "no reply to block 2 within 3 s"},
                                           EndingCase{"missing_port",
                                                      Radio(),
                                                      {},
                                                      {},
                                                      mrOk,
                                                      9,
                                                      Ending::NotStarted,
                                                      -1,
                                                      "Port Open Error: COM9"}),
                         [](const auto& test) { return std::string(test.param.Name); });

// The image is read and checked before the port opens: a file that cannot be
// used never wakes the radio (no session, not even the start byte).
TEST(WriteRefusedFile, NothingIsSentAndTheAttemptFails) {
  // Box and Reason hold %s, filled with the file's path by FormatMessage.
  struct Case {
    const char* Name;
    const char* Box;  // %s: the file's path
    const char* Reason;
  };
  const Case cases[] = {
      {"empty",
       "box The file cannot be opened.\r\nThe file format is not correct. kind=1 "
       "buttons=4 at -1,-1",
       "the file %s is empty"},
      {"missing", "box File read error  File Name = %s kind=1 buttons=4 at -1,-1",
       "cannot open the file %s (No such file or directory)"},
      {"folder", "box File read error  File Name = %s kind=1 buttons=4 at -1,-1",
       "cannot read the file %s (Is a directory)"},
      // A named pipe with no writer: opening it for reading would block for good.
      {"fifo", "box File read error  File Name = %s kind=1 buttons=4 at -1,-1",
       "cannot read the file %s (not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimLinkBench bench;
    ASSERT_EQ(bench.Error(), "");
    bench.Ui.SetOrigin(Origin);
    // Path in the bench's folder named after the case; for "missing" nothing is created there.
    const std::string path = (bench.Folder() / c.Name).string();
    // The empty file is made through SelectFile with no bytes.
    if (std::string_view(c.Name) == "empty") bench.SelectFile(c.Name, {});
    if (std::string_view(c.Name) == "folder") std::filesystem::create_directory(path);
    if (std::string_view(c.Name) == "fifo") {
      // A named pipe with mode 0600 that no process writes to.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // Every case points the selection straight at the path, whether or not anything exists there.
    bench.State.SelectedFile = path;

    bench.Link.RunWriteProcedure();

    // The file's own box, then the guidance with the reason: no retry, none
    // of the radio's steps.
    EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::NotStarted);
    // Exactly one box: the file's own, with no COM problem box after it.
    EXPECT_EQ(bench.Ui.EventsStartingWith("box "),
              (std::vector<std::string>{FormatMessage(c.Box, path)}));
    EXPECT_EQ(bench.Link.LastFailureReason(), FormatMessage(c.Reason, path));
    EXPECT_EQ(
        Tail(bench.Ui.Events()),
        (std::vector<std::string>{
            "progress hidden", "lamp 4", "window hide",
            "guidance " + NotStartedGuidance(NotStartedCause::File, FormatMessage(c.Reason, path)),
            "main enabled", "window release"}));
    // No block and no start event, only a single failure event carrying the reason.
    EXPECT_TRUE(bench.Ui.EventsStartingWith("write block").empty());
    EXPECT_TRUE(bench.Ui.EventsStartingWith("write started").empty());
    EXPECT_EQ(bench.Ui.EventsStartingWith("write failed"),
              std::vector<std::string>{"write failed " + FormatMessage(c.Reason, path)});
    EXPECT_EQ(bench.Link.RadioPortName(), "");  // the port was never opened
    const sim::SimRadioReport report = bench.Radio().Report();
    // The radio saw no session, no block and no stray bytes.
    EXPECT_EQ(report.Sessions, 0u);
    EXPECT_EQ(report.Blocks, 0u);
    EXPECT_EQ(report.PendingBytes, 0u);
  }
}

TEST(WriteRetry, OkInTheErrorBoxStartsAFreshAttempt) {
  // The silent radio leaves the first attempt's start byte unanswered; the timer fires on that
  // wait and OK is scripted for the COM problem box, so a second attempt follows.
  SimLinkBench bench(Silent());
  ASSERT_EQ(bench.Error(), "");
  const std::vector<std::uint8_t> file = PatternBytes(3000);
  bench.SelectFile("image.dat", file);
  bench.Ui.SetOrigin(Origin);
  bench.Ui.FireTimerAt({1, -1, 1});
  bench.Ui.ScriptBoxAnswer(ComProblemText, mrOk);
  std::uint64_t firstRadioSessions = 0;
  // While the COM problem box is up, notes the first radio's sessions and swaps in a radio that
  // answers, before the box's OK is given; ASSERT here returns only from the lambda.
  bench.Ui.OnBox = [&](std::string_view text) {
    if (text != ComProblemText) return;
    // The user prepares the radio again before answering.
    firstRadioSessions = bench.Radio().Report().Sessions;
    ASSERT_TRUE(bench.ReplaceRadio({}));
  };

  bench.Link.RunWriteProcedure();

  // The retry runs against the new radio and completes.
  EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::Completed);
  // Each radio saw exactly one session: the old one the failed attempt, the new one the retry.
  EXPECT_EQ(firstRadioSessions, 1u);
  const sim::SimRadioReport report = bench.Radio().Report();
  EXPECT_EQ(report.Sessions, 1u);
  EXPECT_TRUE(report.Image == ExpectedWire(file));
  // Two attempts, but never more than one progress window alive at once.
  EXPECT_EQ(bench.Ui.Attempts(), 2);
  EXPECT_EQ(bench.Ui.MostLiveProgressWindows(), 1);
  EXPECT_EQ(bench.Ui.LiveProgressWindows(), 0);
  EXPECT_EQ(bench.Ui.EventsStartingWith("main "),
            (std::vector<std::string>{"main disabled", "main enabled"}));
  const std::vector<std::string>& events = bench.Ui.Events();
  // After the problem box the old window is released before the new attempt opens with its usual
  // first steps.
  const auto box = std::find(events.begin(), events.end(), ProblemBox);
  ASSERT_NE(box, events.end());
  EXPECT_EQ(std::vector<std::string>(box + 1, box + 5),
            (std::vector<std::string>{"window release", "lamp 2", "guidance Now writing...",
                                      "window create MORVEL"}));
}

TEST(WriteAgain, ASecondWriteStartsClearedAfterACompletedOne) {
  SimLinkBench bench;
  ASSERT_EQ(bench.Error(), "");
  bench.SelectFile("image.dat", PatternBytes(1500));
  bench.Link.RunWriteProcedure();
  ASSERT_EQ(bench.Link.LastOutcome(), WriteOutcome::Completed);
  // The completed write leaves the cancel flag set; the second run below completing shows that a
  // leftover flag does not stop a fresh write.
  ASSERT_EQ(bench.State.AbortRequested.load(), 1);
  // Cleared so the window count below is the second run's alone.
  bench.Ui.ClearEvents();

  bench.Link.RunWriteProcedure();

  EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::Completed);
  // Waits for the radio to record the second session before its report is read.
  ASSERT_TRUE(
      bench.Radio().WaitFor([](const sim::SimRadioReport& r) { return r.Sessions >= 2; }, 5s));
  EXPECT_EQ(bench.Radio().Report().Blocks, 2u);
  EXPECT_EQ(bench.Ui.EventsStartingWith("window create").size(), 1u);
  EXPECT_EQ(bench.Ui.MostLiveProgressWindows(), 1);
}

// Another driver holds the port, so the open fails at once.
TEST(WritePortInUse, FailsWithoutAWaitAndSaysWhy) {
  SimLinkBench bench;
  ASSERT_EQ(bench.Error(), "");
  bench.SelectFile("image.dat", PatternBytes(10));
  TCRsDrv holder;
  // Open returns 0 on success; the holder keeps COM7 busy for the whole run.
  ASSERT_EQ(holder.Open("COM7"), 0) << holder.LastError();

  bench.Link.RunWriteProcedure();
  holder.Close();

  EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::NotStarted);
  // No wait loop ran: the failure comes at once, without waiting for the radio.
  EXPECT_EQ(bench.Ui.PumpPasses(), 0);
  EXPECT_EQ(bench.Link.LastFailureReason(), "Port Open Error: COM7 (Device or resource busy)");
  EXPECT_EQ(bench.Radio().Report().Sessions, 0u);
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// A user interface that presses Cancel as the progress bar appears: after
// the radio answered the start byte, before block 0 goes out.
class CancelAsTheBarShows final : public testing_support::RecordingUi {
 public:
  // Keeps the shared state so the cancel flag can be set from inside the interface.
  explicit CancelAsTheBarShows(SharedState& state) : RecordingUi(state), cancelled_(state) {}
  void ShowProgressBar(bool visible) override {
    RecordingUi::ShowProgressBar(visible);
    // Setting the flag as the bar becomes visible lands the cancel after the start byte was
    // answered and before block 0 goes out.
    if (visible) cancelled_.AbortRequested = 1;
  }

 private:
  // The state shared with the link, whose AbortRequested the link reads.
  SharedState& cancelled_;
};

// A cancel is never lost: one between the handshake and block 0 stops the
// write before any block, and one that came before the write began (the
// command line's interrupts come at any moment) ends it before the start byte.
TEST(CancelKept, BetweenTheAnswerAndBlockZeroAndBeforeTheWriteBegan) {
  SimLinkBench bench;
  ASSERT_EQ(bench.Error(), "");
  bench.SelectFile("image.dat", PatternBytes(5000));
  CancelAsTheBarShows ui(bench.State);
  // A link built over this interface, and the interface given the link back, so the cancel comes
  // from inside the write.
  RadioLink link(bench.State, ui);
  ui.AttachLink(&link);
  link.RunWriteProcedure();
  EXPECT_EQ(link.LastOutcome(), WriteOutcome::Cancelled);
  // Waits until the radio saw the host close, so the report read below is final.
  ASSERT_TRUE(bench.Radio().WaitFor(
      [](const sim::SimRadioReport& report) { return report.HostCloses >= 1; }, 10s));
  EXPECT_EQ(bench.Radio().Report().Sessions, 1u);
  // No block went out in any session.
  EXPECT_EQ(bench.Radio().Report().TotalBlocks, 0u);
  EXPECT_EQ(bench.Radio().Report().PendingBytes, 0u);

  // The cancel is set before the write begins; RunWriteProcedureKeepingCancel keeps it, so the
  // write ends before the start byte and the radio's session count stays at one.
  bench.State.AbortRequested = 1;
  bench.Link.RunWriteProcedureKeepingCancel();
  EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::Cancelled);
  EXPECT_TRUE(bench.Ui.HasEvent("write cancelled")) << ::testing::PrintToString(bench.Ui.Events());
  EXPECT_EQ(bench.Radio().Report().Sessions, 1u);
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// The window's trace stays open while another folder is browsed: a trace
// named like an image there is listed, but a write of it is refused and
// sends nothing.
using testing_support::Contains;

TEST(TraceNeverAnImage, TheFileTheTraceWritesIntoIsNotWritten) {
  SimLinkBench bench;
  ASSERT_EQ(bench.Error(), "");
  bench.SelectFile("QB318_V0009.dat", PatternBytes(5000));
  std::string failure;
  // The trace is created on the path of the selected image, so the file the trace writes into is
  // the one a write would send.
  std::unique_ptr<WriteTraceFile> trace =
      WriteTraceFile::Create(bench.State.SelectedFile, SteadyClock(), "morvel", {}, failure);
  ASSERT_NE(trace, nullptr) << failure;
  // The trace reads the link's write events; it is removed before it goes out of scope at the end.
  bench.Link.AddWriteEventReader(trace->Trace());
  // Cancel is scripted for the COM problem box so that, if one appeared, no second attempt would
  // start.
  bench.Ui.ScriptBoxAnswer(ComProblemText, mrCancel);
  bench.Link.RunWriteProcedure();
  // The radio heard nothing: no retry is offered.
  EXPECT_EQ(bench.Link.LastOutcome(), WriteOutcome::NotStarted);
  // The reason names the selected file as the trace of the writes.
  EXPECT_TRUE(Contains(bench.Link.LastFailureReason(), "is the trace of the writes"))
      << bench.Link.LastFailureReason();
  EXPECT_EQ(bench.Radio().Report().Sessions, 0u);
  bench.Link.RemoveWriteEventReader(trace->Trace());
}

}  // namespace
}  // namespace morvel
