// The command line's face of the writing procedure: guidance texts and boxes
// as lines of text, the progress bar drawn on standard error from the write's
// block events (with the rate the link measured), and questions asked on the
// terminal.
//
// What a text means is told by the write's events, never guessed from the
// text: after a Completed event the next guidance text (the checksum and the
// closing steps) is the command's result and goes to standard output; after a
// Failed event the next question (the retry box) is preceded by the failure's
// reason and asks whether to try again.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "base/user_interface.h"

namespace morvel {
class RadioLink;
}

namespace morvel::cli {

// The width of a terminal that tells none, and the bar's narrowest and
// widest: a terminal too narrow for the numbers gets plain lines.
inline constexpr int DefaultTerminalColumns = 80;
inline constexpr int MinimumBarWidth = 10;
inline constexpr int MaximumBarWidth = 30;

class TerminalUi final : public WindowlessUserInterface {
 public:
  // interactive: questions may be asked (standard input and error are a
  // terminal); otherwise every box takes its escape button. drawBar: the
  // progress bar is redrawn in place on standard error, as wide as the
  // terminal is at each block (without the bar, the numbers alone, where they
  // fit); otherwise, or where not even the numbers fit, progress goes out as
  // plain lines, one every tenth of the way.
  TerminalUi(SharedState& state, bool interactive, bool drawBar);

  // True when Ctrl-C answered a question.
  bool QuestionInterrupted() const { return questionInterrupted_; }
  // Ends a progress line still open on the terminal.
  void EndLine();

  void SetGuidanceText(std::string_view text) override;
  void ShowProgressBar(bool visible) override;
  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override;
  void ShowErrorReport(std::string_view text) override;
  void ProcessMessages() override;
  void OnWriteEvent(const WriteEvent& event) override;

 private:
  // The bar after the block; `waiting` in place of the rate while an answer is late.
  void DrawProgress(const WriteEvent& block, std::string_view waiting);
  void ShowWaiting(const std::string& text);
  // One line of progress for each tenth of the way, never redrawn.
  void DrawPlainLine(int done, int total, int percent);
  bool Ask(std::string_view question);

  SharedState& state_;
  const bool interactive_;
  const bool drawBar_;
  bool questionInterrupted_ = false;
  // A Completed event came: the next guidance text is the result.
  bool resultNext_ = false;
  // The reason of the latest Failed event of this attempt; empty when none.
  std::string failureReason_;

  // The latest block of this attempt (no texts kept), redrawn with a waiting text.
  WriteEvent lastBlock_;
  bool waitingShown_ = false;
  int lastTenth_ = -1;
  std::size_t lineLength_ = 0;
  int lineColumns_ = 0;  // the terminal's width when the open line was drawn
  bool lineOpen_ = false;
};

// The text as the terminal is given it: its CR LF line breaks as plain line
// feeds, every other control character made visible (EscapeControlCharacters),
// so that no name in it can move the cursor, clear the screen or retitle the
// terminal.
std::string TerminalText(std::string_view text);

}  // namespace morvel::cli
