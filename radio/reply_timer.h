// TimerCom, the reply timer of the radio link: the ReplyTimeoutMs of silence after
// which a wait for the radio gives up. It is measured here, on a monotonic
// clock, rather than by each front end's own timer, so the window, the command
// line and the benchmark all give up after the same silence, and never early.
// Tests hand the link a clock they move by hand.
#pragma once

#include <chrono>

#include "base/clock.h"
#include "serial/port.h"

namespace morvel {

class ReplyTimer {
 public:
  explicit ReplyTimer(const MonotonicClock& clock) : clock_(&clock) {}

  void SetClock(const MonotonicClock& clock) { clock_ = &clock; }
  const MonotonicClock& Clock() const { return *clock_; }
  void SetInterval(std::chrono::milliseconds interval) { interval_ = interval; }
  std::chrono::milliseconds Interval() const { return interval_; }

  // Switches the timer on; a fresh interval starts now, also when it ran.
  void Start();
  // Switches it off.
  void Stop() { running_ = false; }
  bool Running() const { return running_; }
  // True when it runs and a whole interval has passed since it was started.
  bool Expired() const;

 private:
  const MonotonicClock* clock_;
  std::chrono::milliseconds interval_{ReplyTimeoutMs};
  MonotonicClock::TimePoint started_{};
  bool running_ = false;
};

}  // namespace morvel
