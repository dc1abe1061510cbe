/*
 * Turns the link's write events into two texts: a growing log of write attempts and the single
 * line under the progress bar. WriteLog keeps an attempt counter, a flag saying whether the
 * running attempt's heading is out, and the attempt's optional start time read from the clock it
 * was given. Add writes one heading per attempt. Any ending event (completed, failed, cancelled),
 * or Interrupted, clears the flag and the start, so the next event opens a new numbered attempt.
 * RateLine keeps the latest block line so that a reply can restore it after a waiting text
 * replaced it, and reports only real changes.
 */
#include "app/write_log.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "base/text.h"
#include "radio/U_Radio.h"

namespace morvel {

std::string ElapsedText(MonotonicClock::Duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char text[32];
  // A negative duration is clamped, so a clock reading before the start prints "0.0 s"; 4.23 s
  // elapsed prints "4.2 s".
  std::snprintf(text, sizeof text, "%.1f s", seconds > 0.0 ? seconds : 0.0);
  return text;
}

// --- WriteLog ---

void WriteLog::Clear() {
  text_.clear();
  attempts_ = 0;
  headingWritten_ = false;
  began_.reset();
}

std::vector<std::string> WriteLog::Head(std::vector<std::string> lines) {
  std::vector<std::string> added;
  for (std::string& line : lines) Append(added, std::move(line));
  return added;
}

void WriteLog::AttemptBegan() {
  headingWritten_ = false;
  began_ = clock_->Now();
}

void WriteLog::Append(std::vector<std::string>& added, std::string line) {
  // CR LF goes only between lines, so the text never starts with a separator, also after Clear.
  if (!text_.empty()) text_ += "\r\n";
  text_ += line;
  added.push_back(std::move(line));
}

void WriteLog::Heading(std::vector<std::string>& added, std::string_view file) {
  if (headingWritten_) return;
  headingWritten_ = true;
  // The number counts headings written since Clear, so "Write 2" is the second attempt that put
  // any line in the log.
  ++attempts_;
  Append(added, "Write " + std::to_string(attempts_) + ": " + std::string(file));
}

std::string WriteLog::Took(std::string_view word) const {
  // An ending with no Started or AttemptBegan before it carries no time at all.
  if (!began_) return {};
  return " " + std::string(word) + " " + ElapsedText(clock_->Now() - *began_);
}

std::vector<std::string> WriteLog::Add(const WriteEvent& event) {
  std::vector<std::string> added;
  switch (event.Kind) {
    case WriteEventKind::Started: {
      // A start without a progress window of its own is a new attempt too.
      if (headingWritten_ || !began_) AttemptBegan();
      // When AttemptBegan came first, its start time is kept; a second Started in one attempt
      // restarts the time and gets a fresh numbered heading.
      Heading(added, event.File);
      Append(added, "  " + CountText(event.Bytes, "byte", "bytes") + " in " +
                        CountText(static_cast<std::uint64_t>(event.BlockCount), "block", "blocks"));
      std::string port = "  port " + std::string(event.Port);
      // The device is shown only when it differs from the port, e.g. "port COM7 (/dev/pts/3)";
      // "port COM7" when it is empty or the same.
      if (!event.Device.empty() && event.Device != event.Port) {
        port += " (" + std::string(event.Device) + ")";
      }
      Append(added, std::move(port));
      return added;
    }
    case WriteEventKind::StartByte:
    case WriteEventKind::Block:
    case WriteEventKind::Reply:
    case WriteEventKind::Silence:
    case WriteEventKind::Waiting:
    case WriteEventKind::DriverError:
      // Returning here skips the attempt-ending reset below, so the heading flag and start time
      // survive these in-progress events.
      return added;
    case WriteEventKind::Completed:
      Heading(added, event.File);
      Append(added, "  completed" + Took("in") + ", checksum " + std::string(event.Checksum));
      break;
    case WriteEventKind::Failed: {
      Heading(added, event.File);
      const std::string reason =
          event.Reason.empty() ? std::string("the attempt failed") : std::string(event.Reason);
      Append(added, "  failed" + Took("after") + ": " + reason);
      break;
    }
    case WriteEventKind::Cancelled:
      Heading(added, event.File);
      Append(added, "  cancelled" + Took("after"));
      break;
  }
  // The attempt is over: the next one needs a heading of its own.
  headingWritten_ = false;
  began_.reset();
  return added;
}

std::vector<std::string> WriteLog::Interrupted(std::string_view what) {
  std::vector<std::string> added;
  // With no heading, the running attempt has shown nothing, so nothing is added and any start time
  // is kept.
  if (!headingWritten_) return added;
  Append(added, "  stopped" + Took("after") + " by an error: " + std::string(what));
  headingWritten_ = false;
  began_.reset();
  return added;
}

// --- RateLine ---

std::string RateLineText(int block, int blockCount, const TransferRate& rate) {
  std::string text = "Block " + std::to_string(block) + " of " + std::to_string(blockCount);
  if (rate.Known) {
    text += ", " + BytesPerSecondText(rate.BytesPerSecond) + ", " +
            MinutesSecondsText(rate.SecondsLeft) + " left";
  }
  return text;
}

bool RateLine::Add(const WriteEvent& event) {
  std::string text;
  switch (event.Kind) {
    case WriteEventKind::Started:
      // Started resets the stored progress line to block 0, so a reply before the first block
      // shows that line again.
      progress_ = RateLineText(0, event.BlockCount, TransferRate{});
      text = progress_;
      break;
    case WriteEventKind::Block:
      // Event blocks count from zero and the line counts from one, so the event for block 11 reads
      // "Block 12 of N".
      progress_ = RateLineText(event.Block + 1, event.BlockCount, event.Rate);
      text = progress_;
      break;
    case WriteEventKind::Waiting:
      // A late answer is said in place of the progress until it comes.
      text = WaitingText(event);
      break;
    case WriteEventKind::Reply:
      // A reply puts back the last progress line in place of the waiting text.
      text = progress_;
      break;
    case WriteEventKind::StartByte:
    case WriteEventKind::Silence:
    case WriteEventKind::DriverError:
    case WriteEventKind::Completed:
    case WriteEventKind::Failed:
    case WriteEventKind::Cancelled:
      // The last line stays until the bar is hidden with it.
      return false;
  }
  // Unchanged text returns false so the caller can skip a redraw, e.g. for repeated replies after
  // the same block.
  if (text == text_) return false;
  text_ = std::move(text);
  return true;
}

}  // namespace morvel
