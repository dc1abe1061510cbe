// The command line's terminal face, fed with a write's events directly: where
// the result goes and when the failure's reason is shown follow the events,
// not the texts.
#include "cli/terminal_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/message_box.h"
#include "radio/U_Radio.h"

namespace morvel {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

struct Output {
  std::string Out;
  std::string Err;
};

class TerminalUiTest : public ::testing::Test {
 protected:
  // Runs the steps with standard output and error captured.
  template <class Steps>
  Output Run(Steps steps) {
    std::fflush(stdout);
    CaptureStdout();
    CaptureStderr();
    steps();
    std::fflush(stdout);
    std::fflush(stderr);
    Output o;
    o.Err = GetCapturedStderr();
    o.Out = GetCapturedStdout();
    return o;
  }

  void Event(WriteEventKind kind, std::string_view reason = {}) {
    WriteEvent event;
    event.Kind = kind;
    event.Reason = reason;
    event.Checksum = "0009B9B4";
    ui.OnWriteEvent(event);
  }

  SharedState state;
  cli::TerminalUi ui{state, /*interactive=*/false, /*drawBar=*/false};
};

// A late answer is said on the terminal while it is awaited: on the bar in
// place of the rate, and the bar comes back without it when the answer comes;
// as a line of its own where no bar is drawn.
TEST_F(TerminalUiTest, ALateAnswerIsSaidWhileItIsAwaited) {
  WriteEvent block;
  block.Kind = WriteEventKind::Block;
  block.Block = 37;
  block.BlockCount = 40;
  WriteEvent waiting;
  waiting.Kind = WriteEventKind::Waiting;
  waiting.Block = 37;
  waiting.Latency = std::chrono::seconds(2);
  waiting.Limit = std::chrono::milliseconds(3000);
  WriteEvent reply;
  reply.Kind = WriteEventKind::Reply;
  const std::string text = "waiting for the radio's answer to block 37: 2 s of 3";

  cli::TerminalUi bar{state, /*interactive=*/false, /*drawBar=*/true};
  const Output drawn = Run([&] {
    bar.OnWriteEvent(block);
    bar.OnWriteEvent(waiting);
    bar.OnWriteEvent(reply);
    bar.EndLine();
  });
  // Standard error is no terminal here: the default 80 columns, in which the
  // waiting text takes the bar's room and the numbers stay.
  const std::string plainBar = "[" + std::string(28, '#') + "..]  95%  38/40 blocks";
  const std::string withText = " 95%  38/40 blocks  " + text;
  EXPECT_EQ(drawn.Err, "\r" + plainBar + "\r" + withText + "\r" + plainBar +
                           std::string(withText.size() - plainBar.size(), ' ') + "\n");

  const Output plain = Run([&] {
    ui.OnWriteEvent(block);
    ui.OnWriteEvent(waiting);
    ui.OnWriteEvent(reply);
  });
  EXPECT_TRUE(plain.Err.ends_with(text + "\n")) << plain.Err;
}

TEST_F(TerminalUiTest, TheGuidanceAfterCompletedIsTheResultOnStandardOutput) {
  const std::string checksum = FormatChecksumText(0x0009B9B4);
  const Output o = Run([&] {
    Event(WriteEventKind::Started);
    ui.SetGuidanceText(NowWritingText);
    Event(WriteEventKind::Completed);
    ui.SetGuidanceText(checksum + std::string(CompletionText));
    ui.ShowMessageAt(ConfirmText, mtConfirmation, mbOKOnly, 250, 150);
  });
  EXPECT_EQ(o.Out, cli::TerminalText(checksum + std::string(CompletionText)) + "\n");
  EXPECT_EQ(o.Err, "Now writing...\nconfirmation: Ok ?\n");
}

TEST_F(TerminalUiTest, AChecksumLikeTextWithoutCompletedStaysOnStandardError) {
  const Output o = Run([&] {
    Event(WriteEventKind::Started);
    ui.SetGuidanceText("CHECKSUM\r\n        00000000 (PC)");
    Event(WriteEventKind::Cancelled);
    ui.SetGuidanceText("CHECKSUM again");
  });
  EXPECT_EQ(o.Out, "");
  EXPECT_EQ(o.Err, "CHECKSUM\n        00000000 (PC)\nCHECKSUM again\n");
}

TEST_F(TerminalUiTest, TheRetryQuestionAfterAFailureShowsItsReason) {
  int answer = 0;
  const Output o = Run([&] {
    Event(WriteEventKind::Started);
    Event(WriteEventKind::Failed, "wrong answer 0x15 to the start byte");
    ui.SetGuidanceText(FailureText);
    answer = ui.ShowMessageAt(ComProblemText, mtError, mbOKCancel, 150, 150);
  });
  EXPECT_EQ(answer, mrCancel);  // nobody to ask: the box closes as Esc closes it
  EXPECT_EQ(o.Out, "");
  EXPECT_EQ(o.Err, cli::TerminalText(FailureText) +
                       "\nmorvel-cli write: wrong answer 0x15 to the start byte\n"
                       "error: Problem on COM port\n");
}

TEST_F(TerminalUiTest, TheReasonWaitsForTheQuestionAndANewAttemptForgetsIt) {
  const Output o = Run([&] {
    // The file box of a failed attempt tells its own story; the reason goes
    // with the question that follows it.
    Event(WriteEventKind::Started);
    Event(WriteEventKind::Failed, "cannot open the file x.dat");
    ui.ShowMessageAt("File read error  File Name = x.dat", mtError, mbOKOnly, -1, -1);
    ui.ShowMessageAt("Problem on COM port", mtError, mbOKCancel, 150, 150);
    // A new attempt that fails without a reason still shows that it failed.
    Event(WriteEventKind::Started);
    Event(WriteEventKind::Failed);
    ui.ShowMessageAt("Problem on COM port", mtError, mbOKCancel, 150, 150);
    // A question with no failure before it shows no reason.
    Event(WriteEventKind::Started);
    ui.ShowMessageAt("Problem on COM port", mtError, mbOKCancel, 150, 150);
  });
  EXPECT_EQ(o.Err,
            "error: File read error  File Name = x.dat\n"
            "morvel-cli write: cannot open the file x.dat\n"
            "error: Problem on COM port\n"
            "morvel-cli write: the attempt failed\n"
            "error: Problem on COM port\n"
            "error: Problem on COM port\n");
}

// A name inside a text (the file of a box, a port holder in a reason) comes
// out with its control characters made visible; the texts' own CR LF line
// breaks stay line breaks.
TEST_F(TerminalUiTest, NamesInTheTextsReachTheTerminalMadeVisible) {
  const Output o = Run([&] {
    ShowMessageFmt(ui, FileReadErrorFormat, "a\x1b]0;x\x07.dat", mtError, mbOKOnly);
    Event(WriteEventKind::Failed, "Port Open Error: COM3 (busy), held by \x1b[2J (pid 5)");
    ShowMessageBox(ui, ComProblemText, mtError, mbOKCancel);
    ui.SetGuidanceText("one\r\ntwo\x9b");
  });
  EXPECT_EQ(o.Err,
            "error: File read error  File Name = a\\x1b]0;x\\x07.dat\n"
            "morvel-cli write: Port Open Error: COM3 (busy), held by \\x1b[2J (pid 5)\n"
            "error: Problem on COM port\n"
            "one\ntwo\\x9b\n");
}

}  // namespace
}  // namespace morvel
