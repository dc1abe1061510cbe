/*
 * Records each UserInterface call as a text event and keeps the state the tests query. Window
 * creation, a shown progress bar and block events set the attempt and block that make up a
 * WaitPoint and restart the count of passes in the current wait. ProcessMessages builds the
 * WaitPoint of each pump pass, moves the manual clock on by a share of the reply timeout or by a
 * whole one at scripted points, and sets AbortRequested at scripted cancel points. Write events
 * set the progress range and position from the link's own reports.
 */
#include "support/recording_ui.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "radio/U_Radio.h"

namespace morvel::testing_support {

// A null link is ignored.
void RecordingUi::AttachLink(RadioLink* link) {
  if (link != nullptr) link->SetClock(clock_);
}

// Answers queue per text and ShowMessageAt uses them first in, first out.
void RecordingUi::ScriptBoxAnswer(std::string_view text, int result) {
  answers_[std::string(text)].push_back(result);
}

// substr clamps to the event's length, so an event shorter than prefix compares unequal and
// nothing throws.
std::vector<std::string> RecordingUi::EventsStartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& e : events_) {
    if (std::string_view(e).substr(0, prefix.size()) == prefix) found.push_back(e);
  }
  return found;
}

bool RecordingUi::HasEvent(std::string_view event) const {
  return std::find(events_.begin(), events_.end(), event) != events_.end();
}

void RecordingUi::SetStatusLamp(Lamp state) {
  // The lamp is recorded by its numeric value, as in "lamp 2".
  const int code = static_cast<int>(state);
  Record("lamp " + std::to_string(code));
  lamp_ = state;
}

void RecordingUi::SetGuidanceText(std::string_view text) {
  Record("guidance " + std::string(text));
  guidance_ = std::string(text);
}

void RecordingUi::SetMainWindowEnabled(bool enabled) {
  Record(enabled ? "main enabled" : "main disabled");
  mainEnabled_ = enabled;
}

void RecordingUi::SetProgressRange(int minimum, int maximum) {
  Record("progress range " + std::to_string(minimum) + ".." + std::to_string(maximum));
  progressMin_ = minimum;
  progressMax_ = maximum;
}

void RecordingUi::SetProgressPosition(int position) {
  Record("progress position " + std::to_string(position));
  progressPos_ = position;
  // A new position starts a new wait, so the next pump pass is pass 1 of it.
  passInWait_ = 0;
}

void RecordingUi::ShowProgressBar(bool visible) {
  Record(visible ? "progress shown" : "progress hidden");
  progressVisible_ = visible;
  if (visible) {
    // The blocks begin: a write that waits for the port counts as block 0's.
    rangeSetThisAttempt_ = true;
    progressPos_ = 0;
    passInWait_ = 0;
  }
}

void RecordingUi::CreateProgressWindow(std::string_view caption) {
  Record("window create " + std::string(caption));
  // Each window creation starts a new attempt, 1 for the first; until the bar is shown in it,
  // passes count as handshake waits with Block -1.
  ++attempt_;
  ++liveWindows_;
  mostLiveWindows_ = std::max(mostLiveWindows_, liveWindows_);
  windowShown_ = true;
  rangeSetThisAttempt_ = false;
  passInWait_ = 0;
}

void RecordingUi::HideProgressWindow() {
  Record("window hide");
  windowShown_ = false;
}

void RecordingUi::ReleaseProgressWindow() {
  Record("window release");
  // A release without a live window leaves the count at zero, never negative.
  if (liveWindows_ > 0) --liveWindows_;
  windowShown_ = false;
}

int RecordingUi::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) {
  Record("box " + std::string(text) + " kind=" + std::to_string(kind) + " buttons=" +
         std::to_string(buttons) + " at " + std::to_string(x) + "," + std::to_string(y));
  if (OnBox) OnBox(text);
  // Only a queue with entries left is used; once a text's answers are used up, later boxes with it
  // fall back to the default.
  if (auto it = answers_.find(text); it != answers_.end() && !it->second.empty()) {
    const int answer = it->second.front();
    it->second.pop_front();
    return answer;
  }
  // Default answer: Cancel when the box offers a Cancel button, else OK.
  return (buttons & ButtonBit(mbCancel)) != 0 ? mrCancel : mrOk;
}

void RecordingUi::ShowErrorReport(std::string_view text) {
  Record("error report " + std::string(text));
}

void RecordingUi::ProcessMessages() {
  ++totalPasses_;
  ++passInWait_;
  // Block stays -1 until the progress bar was shown in this attempt, so handshake passes match
  // WaitPoints with Block -1.
  const WaitPoint here{attempt_, rangeSetThisAttempt_ ? progressPos_ : -1, passInWait_};
  const auto at = [&here](const std::vector<WaitPoint>& points) {
    return std::find(points.begin(), points.end(), here) != points.end();
  };
  const std::chrono::nanoseconds timeout = std::chrono::milliseconds(ReplyTimeoutMs);
  if (at(tickAt_)) {
    clock_.Advance(timeout);
  } else {
    // The step is rounded up and fewer than one pass counts as one: with a 1000 ms timeout and 300
    // passes each pass moves 3333334 ns, so 299 passes stay short of the timeout and the 300th
    // reaches it.
    const auto passes = std::max(timerFiresAfter_, 1);
    clock_.Advance((timeout + std::chrono::nanoseconds(passes - 1)) / passes);
  }
  // Cancel comes after the clock moved, so a point in both lists sees the timer run out and Cancel
  // pressed in the same pass.
  if (at(cancelAt_)) {
    Record("cancel");
    state_.AbortRequested = 1;
  }
  if (OnPass) OnPass(here);
}

void RecordingUi::OnWriteEvent(const WriteEvent& event) {
  switch (event.Kind) {
    case WriteEventKind::Started:
      // Started sets the range to the last block index without recording a range event: blocks=5
      // gives 0..4.
      progressMin_ = 0;
      progressMax_ = event.BlockCount - 1;
      Record("write started " + std::string(event.Port) + " device=" + std::string(event.Device) +
             " file=" + std::filesystem::path(event.File).filename().string() + " bytes=" +
             std::to_string(event.Bytes) + " blocks=" + std::to_string(event.BlockCount));
      break;
    case WriteEventKind::Block:
      Record("write block " + std::to_string(event.Block) + "/" + std::to_string(event.BlockCount) +
             " bytes=" + std::to_string(event.Bytes));
      // The position follows the written block, and the pass count restarts so the next pump pass
      // is pass 1 of that block's reply wait.
      progressPos_ = event.Block;
      passInWait_ = 0;
      break;
    case WriteEventKind::Waiting:
      Record("write " + WaitingText(event));
      break;
    // These kinds leave no event.
    case WriteEventKind::StartByte:
    case WriteEventKind::Reply:
    case WriteEventKind::Silence:
    case WriteEventKind::DriverError:
      break;
    case WriteEventKind::Completed:
      Record("write completed checksum=" + std::string(event.Checksum));
      break;
    case WriteEventKind::Failed:
      Record("write failed " + std::string(event.Reason));
      break;
    case WriteEventKind::Cancelled:
      Record("write cancelled");
      break;
  }
}

}  // namespace morvel::testing_support
