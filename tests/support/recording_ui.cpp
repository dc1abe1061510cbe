#include "support/recording_ui.h"

#include <algorithm>

#include "radio/U_Radio.h"

namespace morvel::testing_support {

void RecordingUi::ScriptBoxAnswer(std::string_view text, int result) {
  answers_[std::string(text)].push_back(result);
}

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

void RecordingUi::SetStatusLamp(int state) {
  Record("lamp " + std::to_string(state));
  if (state == 2 || state == 4 || state == 5) lamp_ = state;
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
  rangeSetThisAttempt_ = true;
}

void RecordingUi::SetProgressPosition(int position) {
  Record("progress position " + std::to_string(position));
  progressPos_ = position;
}

void RecordingUi::ShowProgressBar(bool visible) {
  Record(visible ? "progress shown" : "progress hidden");
  progressVisible_ = visible;
}

void RecordingUi::CreateProgressWindow(std::string_view caption) {
  Record("window create " + std::string(caption));
  ++attempt_;
  ++liveWindows_;
  mostLiveWindows_ = std::max(mostLiveWindows_, liveWindows_);
  windowShown_ = true;
  rangeSetThisAttempt_ = false;
}

void RecordingUi::HideProgressWindow() {
  Record("window hide");
  windowShown_ = false;
}

void RecordingUi::ReleaseProgressWindow() {
  Record("window release");
  if (liveWindows_ > 0) --liveWindows_;
  windowShown_ = false;
}

int RecordingUi::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) {
  Record("box " + std::string(text) + " kind=" + std::to_string(kind) + " buttons=" +
         std::to_string(buttons) + " at " + std::to_string(x) + "," + std::to_string(y));
  if (OnBox) OnBox(text);
  if (auto it = answers_.find(text); it != answers_.end() && !it->second.empty()) {
    const int answer = it->second.front();
    it->second.pop_front();
    return answer;
  }
  return (buttons & ButtonBit(mbCancel)) != 0 ? mrCancel : mrOk;
}

void RecordingUi::ShowErrorReport(std::string_view text) {
  Record("error report " + std::string(text));
}

void RecordingUi::SetReplyTimerInterval(int milliseconds) {
  Record("timer interval " + std::to_string(milliseconds));
  timerInterval_ = milliseconds;
  passInWait_ = 0;
}

void RecordingUi::SetReplyTimerEnabled(bool enabled) {
  Record(enabled ? "timer on" : "timer off");
  timerEnabled_ = enabled;
  if (enabled) passesSinceTimerOn_ = 0;
}

void RecordingUi::Tick() {
  Record("timer tick");
  if (link_ != nullptr) {
    link_->TimerComTimer();
  } else {
    SetReplyTimerEnabled(false);
    state_.ReplyTimedOut = 1;
  }
}

void RecordingUi::ProcessMessages() {
  ++totalPasses_;
  ++passInWait_;
  const WaitPoint here{attempt_, rangeSetThisAttempt_ ? progressPos_ : -1, passInWait_};
  const auto at = [&here](const std::vector<WaitPoint>& points) {
    return std::find(points.begin(), points.end(), here) != points.end();
  };
  if (timerEnabled_ && (++passesSinceTimerOn_ >= timerFiresAfter_ || at(tickAt_))) Tick();
  if (at(cancelAt_)) {
    Record("cancel");
    state_.AbortRequested = 1;
  }
  if (OnPass) OnPass(here);
}

}  // namespace morvel::testing_support
