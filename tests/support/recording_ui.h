// A UserInterface for tests: records every call in order as a readable event,
// answers message boxes from a script, moves the attached link's clock by a
// step in every event pump pass (so the reply timer runs out after a counted
// number of passes instead of real time), and presses Cancel at a chosen
// moment of a wait.
//
// Events, one string each:
//   "lamp 2", "guidance Now writing...", "main disabled", "main enabled",
//   "progress range 0..4", "progress position 3", "progress shown",
//   "progress hidden", "window create MORVEL", "window hide", "window release",
//   "box Problem on COM port kind=1 buttons=12 at 150,150",
//   "error report <text>", "cancel", and the write events:
//   "write started COM7 device=/dev/pts/3 file=image.dat bytes=5000 blocks=5",
//   "write block 1/5 bytes=2048" (block index 1 of 5 written, 2048 bytes so
//   far), "write completed checksum=0009C4F8", "write failed <reason>",
//   "write cancelled". The progress events are what a window shows, recorded
//   when a window's fake calls the methods of that name; the write events of
//   the start byte, the replies, silences and driver errors are not recorded.
// Event pump passes are counted, not recorded.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lamp.h"
#include "base/shared_state.h"
#include "base/user_interface.h"
#include "support/manual_clock.h"

namespace morvel {

class RadioLink;

namespace testing_support {

// Where a pump pass happens: which attempt (1 for the first progress window),
// which wait (-1 while the handshake waits, else the block whose reply is
// awaited) and which pass of that wait (1 for the first). Passes are counted
// from the latest progress window, shown progress bar or written block, so the
// passes of a write that waits for the port count with the wait before it.
struct WaitPoint {
  int Attempt = 1;
  int Block = -1;
  int Pass = 1;
  bool operator==(const WaitPoint&) const = default;
};

class RecordingUi : public UserInterface {
 public:
  explicit RecordingUi(SharedState& state) : state_(state) {}

  // Gives the link this interface's clock, which each pump pass moves on.
  void AttachLink(RadioLink* link);
  ManualClock& Clock() { return clock_; }

  // --- Script ---
  // The next box with this text returns result (answers queue up per text).
  // A box without a scripted answer returns OK, or Cancel when it has one.
  void ScriptBoxAnswer(std::string_view text, int result);
  // Each pump pass moves the clock on by the reply timeout / passes, so the
  // timer runs out in the pass that completes `passes` passes since it was
  // last started. Default 300: with a real port each empty pass waits up to
  // 10 ms, so about as long as the real timer.
  void SetTimerFiresAfter(int passes) { timerFiresAfter_ = passes; }
  // That pump pass moves the clock on by a whole reply timeout, so a running
  // timer runs out there: for a wait that is known to stay unanswered.
  void FireTimerAt(WaitPoint point) { tickAt_.push_back(point); }
  // Presses Cancel (sets AbortRequested) in that pump pass.
  void PressCancelAt(WaitPoint point) { cancelAt_.push_back(point); }
  // Called in every pump pass after the timer and Cancel script ran.
  std::function<void(const WaitPoint&)> OnPass;
  // Called when a message box opens, before it is answered.
  std::function<void(std::string_view text)> OnBox;
  // Where the main window's top-left corner is.
  void SetOrigin(ScreenPoint origin) { origin_ = origin; }

  // --- What was recorded ---
  const std::vector<std::string>& Events() const { return events_; }
  // The events that start with prefix, in order.
  std::vector<std::string> EventsStartingWith(std::string_view prefix) const;
  bool HasEvent(std::string_view event) const;
  void ClearEvents() { events_.clear(); }
  // The lamp last set (none before the first call).
  std::optional<morvel::Lamp> LampShown() const { return lamp_; }
  const std::string& Guidance() const { return guidance_; }
  bool MainEnabled() const { return mainEnabled_; }
  bool ProgressBarVisible() const { return progressVisible_; }
  int ProgressMinimum() const { return progressMin_; }
  int ProgressMaximum() const { return progressMax_; }
  int ProgressPosition() const { return progressPos_; }
  // Progress windows created and not yet released, and the most there ever were at once.
  int LiveProgressWindows() const { return liveWindows_; }
  int MostLiveProgressWindows() const { return mostLiveWindows_; }
  bool ProgressWindowShown() const { return windowShown_; }
  int Attempts() const { return attempt_; }
  int PumpPasses() const { return totalPasses_; }

  // --- UserInterface ---
  void SetStatusLamp(Lamp state) override;
  void SetGuidanceText(std::string_view text) override;
  void SetMainWindowEnabled(bool enabled) override;
  ScreenPoint MainWindowOrigin() override { return origin_; }
  void ShowProgressBar(bool visible) override;
  void CreateProgressWindow(std::string_view caption) override;
  void HideProgressWindow() override;
  void ReleaseProgressWindow() override;
  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override;
  void ShowErrorReport(std::string_view text) override;
  void ProcessMessages() override;
  void OnWriteEvent(const WriteEvent& event) override;

  // What a window's progress bar draws (a fake window reports it here).
  void SetProgressRange(int minimum, int maximum);
  void SetProgressPosition(int position);

 private:
  void Record(std::string event) { events_.push_back(std::move(event)); }

  SharedState& state_;
  ManualClock clock_;
  std::vector<std::string> events_;
  std::map<std::string, std::deque<int>, std::less<>> answers_;
  std::vector<WaitPoint> tickAt_;
  std::vector<WaitPoint> cancelAt_;
  ScreenPoint origin_{};
  int timerFiresAfter_ = 300;

  std::optional<morvel::Lamp> lamp_;
  std::string guidance_;
  bool mainEnabled_ = true;
  bool progressVisible_ = false;
  int progressMin_ = 0;
  int progressMax_ = 100;
  int progressPos_ = 0;
  bool rangeSetThisAttempt_ = false;
  int liveWindows_ = 0;
  int mostLiveWindows_ = 0;
  bool windowShown_ = false;
  int attempt_ = 0;
  int passInWait_ = 0;
  int totalPasses_ = 0;
};

}  // namespace testing_support
}  // namespace morvel
