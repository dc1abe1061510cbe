#include "cli/terminal_ui.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "base/text.h"
#include "base/transfer_rate.h"
#include "cli/console.h"
#include "radio/U_Radio.h"

namespace morvel::cli {

std::string TerminalText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (;;) {
    const std::size_t lineEnd = text.find("\r\n");
    plain += EscapeControlCharacters(text.substr(0, lineEnd));
    if (lineEnd == std::string_view::npos) return plain;
    plain.push_back('\n');
    text.remove_prefix(lineEnd + 2);
  }
}

TerminalUi::TerminalUi(SharedState& state, bool interactive, bool drawBar)
    : state_(state), interactive_(interactive), drawBar_(drawBar) {}

void TerminalUi::EndLine() {
  if (!lineOpen_) return;
  WriteText(stderr, "\n");
  lineOpen_ = false;
  lineLength_ = 0;
}

void TerminalUi::SetGuidanceText(std::string_view text) {
  EndLine();
  // The checksum and the closing steps are the command's result.
  const bool result = resultNext_;
  resultNext_ = false;
  if (!result) {
    WriteText(stderr, TerminalText(text) + "\n");
    return;
  }
  if (WriteText(stdout, TerminalText(text) + "\n")) return;
  // The user must compare the checksum with the published one: when standard
  // output refuses it (a full disk, a closed pipe), it is given here instead.
  const int error = errno;
  WriteText(stderr, "morvel-cli write: the checksum could not be written to standard output" +
                        (error != 0 ? " (" + ErrnoText(error) + ")" : "") + "; it follows here\n" +
                        TerminalText(text) + "\n");
}

void TerminalUi::ShowProgressBar(bool visible) {
  if (!visible) EndLine();
}

void TerminalUi::ShowWaiting(const std::string& text) {
  waitingShown_ = true;
  if (!drawBar_ || lastBlock_.BlockCount == 0) {
    // No bar to add it to (plain lines, or the start byte): a line of its own.
    EndLine();
    WriteText(stderr, text + "\n");
    return;
  }
  DrawProgress(lastBlock_, text);
}

void TerminalUi::DrawProgress(const WriteEvent& block, std::string_view waiting) {
  // Block i has been written: i + 1 of the blocks are done.
  const int total = std::max(block.BlockCount, 1);
  const int done = std::clamp(block.Block + 1, 0, total);
  const int percent = done * 100 / total;
  const TransferRate& rate = block.Rate;

  if (!drawBar_) {
    DrawPlainLine(done, total, percent);
    return;
  }

  // The bar fits the terminal's width as it is now (a resize takes effect at
  // the next block), one column short of it: a line that fills the last
  // column would wrap on some terminals, and "\r" would then redraw only its
  // second row.
  const int columns = TerminalColumns(stderr).value_or(DefaultTerminalColumns);
  std::string numbers;
  char counts[64];
  std::snprintf(counts, sizeof counts, "%3d%%  %d/%d blocks", percent, done, total);
  numbers = counts;
  if (!waiting.empty()) {
    numbers += "  " + std::string(waiting);
  } else if (rate.Known) {
    numbers += "  " + BytesPerSecondText(rate.BytesPerSecond);
    numbers += "  " + MinutesSecondsText(rate.SecondsLeft) + " left";
  }
  const int room = columns - 1;
  const int numbersWidth = static_cast<int>(numbers.size());
  const int barRoom = room - numbersWidth - 3;  // "[", "] "
  if (numbersWidth > room) {
    // Too narrow for even the numbers: plain lines, which wrap harmlessly.
    if (!waiting.empty()) {
      EndLine();
      WriteText(stderr, std::string(waiting) + "\n");
      return;
    }
    DrawPlainLine(done, total, percent);
    return;
  }
  std::string line;
  if (barRoom >= MinimumBarWidth) {
    const int width = std::min(barRoom, MaximumBarWidth);
    const int filled = done * width / total;
    line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
  }
  line += numbers;
  // A narrower terminal than the last line's: that line may have wrapped, so
  // the new one starts on a line of its own rather than over half of it.
  if (lineOpen_ && columns != lineColumns_ && static_cast<int>(lineLength_) >= columns) {
    WriteText(stderr, "\n");
    lineLength_ = 0;
  }
  lineColumns_ = columns;
  const std::size_t length = line.size();
  if (length < lineLength_)
    line.append(std::min(lineLength_, static_cast<std::size_t>(room)) - length, ' ');
  lineLength_ = length;
  WriteText(stderr, "\r" + line);
  lineOpen_ = true;
}

void TerminalUi::DrawPlainLine(int done, int total, int percent) {
  const int tenth = percent / 10;
  if (tenth == lastTenth_ && done != total) return;
  EndLine();
  lastTenth_ = tenth;
  char text[80];
  std::snprintf(text, sizeof text, "writing: block %d of %d (%d%%)\n", done, total, percent);
  WriteText(stderr, text);
}

bool TerminalUi::Ask(std::string_view question) {
  WriteText(stderr, std::string(question) + " [y/N] ");
  const std::optional<std::string> answer = ReadAnswerLine();
  if (state_.AbortRequested != 0 || !answer) {
    questionInterrupted_ = state_.AbortRequested != 0;
    WriteText(stderr, "\n");
    return false;
  }
  return *answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "Yes";
}

int TerminalUi::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int, int) {
  EndLine();
  const std::string shown = TerminalText(text);
  const int escape = EscapeButton(buttons);
  const int escapeResult = escape < 0 ? CloseBoxResult : ButtonResult(MsgButtonBit(escape));
  const int def = DefaultButton(buttons);
  const bool question = def >= 0 && escape >= 0 && def != escape;
  // The question after a failed attempt: whether to try again.
  const bool retry = question && !failureReason_.empty();
  if (retry) {
    WriteText(stderr, "morvel-cli write: " + EscapeControlCharacters(failureReason_) + "\n");
  }
  if (!question || !interactive_) {
    // Nothing to choose, or nobody to ask: the box closes as Esc closes it.
    WriteText(stderr, std::string(KindWord(kind)) + ": " + shown + "\n");
    return escapeResult;
  }
  std::string prompt = std::string(KindWord(kind)) + ": " + shown;
  if (retry) {
    prompt += ". Prepare the radio again as described above, then try again?";
  } else {
    prompt += " Go on?";
  }
  return Ask(prompt) ? ButtonResult(MsgButtonBit(def)) : escapeResult;
}

void TerminalUi::ShowErrorReport(std::string_view text) {
  EndLine();
  WriteText(stderr, "error: " + TerminalText(text) + "\n");
}

void TerminalUi::OnWriteEvent(const WriteEvent& event) {
  switch (event.Kind) {
    case WriteEventKind::Started:
      lastBlock_ = WriteEvent{};
      waitingShown_ = false;
      resultNext_ = false;
      failureReason_.clear();
      lastTenth_ = -1;
      break;
    case WriteEventKind::Completed:
      resultNext_ = true;
      break;
    case WriteEventKind::Failed:
      // A failure always has a reason to show, even when none was given.
      failureReason_ =
          event.Reason.empty() ? std::string("the attempt failed") : std::string(event.Reason);
      break;
    case WriteEventKind::Cancelled:
      resultNext_ = false;
      failureReason_.clear();
      break;
    case WriteEventKind::Block:
      lastBlock_ = WriteEvent{};
      lastBlock_.Block = event.Block;
      lastBlock_.BlockCount = event.BlockCount;
      lastBlock_.Rate = event.Rate;
      waitingShown_ = false;
      DrawProgress(event, {});
      break;
    case WriteEventKind::Waiting:
      ShowWaiting(WaitingText(event));
      break;
    case WriteEventKind::Reply:
      // The late answer came: the bar without the waiting text.
      if (waitingShown_ && drawBar_ && lastBlock_.BlockCount > 0) DrawProgress(lastBlock_, {});
      waitingShown_ = false;
      break;
    case WriteEventKind::StartByte:
    case WriteEventKind::Silence:
    case WriteEventKind::DriverError:
      break;
  }
}

void TerminalUi::ProcessMessages() {}

}  // namespace morvel::cli
