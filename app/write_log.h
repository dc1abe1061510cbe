// What the main window tells of a write beyond the procedure's own texts: the
// log of the selected file's writes (the memo below the file list), and the
// line under the progress bar with the block, the speed and the time left.
// Both are fed the link's write events (the log reads the attempt's time from
// a clock it is given), so the texts do not depend on the toolkit or on real
// time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/transfer_rate.h"
#include "base/user_interface.h"
#include "radio/reply_timer.h"

namespace morvel {

// A time an attempt took: "4.2 s".
std::string ElapsedText(MonotonicClock::Duration elapsed);

// The log of the writes of one file, headed by what a write of it sends (the
// facts of ImageFactsLines, shown when the file is selected), then one attempt
// after another:
//   Image QB318_V0100.dat
//     5000 bytes, sent as 5 blocks
//     ...
//   Write 1: QB318_V0100.dat
//     5000 bytes in 6 blocks
//     port COM7 (/dev/pts/3)
//     failed after 3.0 s: no reply to block 2 within 3 s
//   Write 2: QB318_V0100.dat
//     ...
//     completed in 4.2 s, checksum 0009C4F8
// An attempt that failed before its port was open has only its heading and
// its ending ("failed after 0.0 s: Port Open Error: COM3 (...)").
class WriteLog {
 public:
  explicit WriteLog(const MonotonicClock& clock) : clock_(&clock) {}
  void SetClock(const MonotonicClock& clock) { clock_ = &clock; }

  // Forgets every attempt: another file was selected.
  void Clear();
  // Adds the lines that head the log (the selected file's facts); returns them.
  std::vector<std::string> Head(std::vector<std::string> lines);
  // An attempt begins (its progress window opens): its time is counted from now.
  void AttemptBegan();
  // Adds what the event tells; returns the lines it added, in order (none for
  // a block).
  std::vector<std::string> Add(const WriteEvent& event);
  // An error that cut the running attempt short (the window broke, say):
  // "  stopped after 1.2 s by an error: <what>"; nothing when no attempt runs.
  std::vector<std::string> Interrupted(std::string_view what);
  // The whole log, its lines joined by CR LF.
  const std::string& Text() const { return text_; }

 private:
  void Append(std::vector<std::string>& added, std::string line);
  void Heading(std::vector<std::string>& added, std::string_view file);
  // " after 3.0 s" or " in 3.0 s" (word), or nothing when the start is unknown.
  std::string Took(std::string_view word) const;

  const MonotonicClock* clock_;
  std::string text_;
  int attempts_ = 0;
  bool headingWritten_ = false;
  std::optional<MonotonicClock::TimePoint> began_;
};

// The line under the progress bar: "Block 12 of 257, 5.6 KB/s, 0:43 left",
// or "Block 12 of 257" while the speed is not known yet.
std::string RateLineText(int block, int blockCount, const TransferRate& rate);

// The line under the progress bar for the running attempt: "Block 0 of N" once
// the attempt started, the blocks sent, speed and time left after every block
// (the rate the link measured and told, the one the command line shows); the
// end of an attempt leaves the last line, since the bar that the line goes
// with is hidden right after it.
class RateLine {
 public:
  // Follows the event; true when the text changed.
  bool Add(const WriteEvent& event);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::string progress_;  // the line of the latest block, shown again after a late answer
};

}  // namespace morvel
