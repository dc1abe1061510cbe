// A monotonic clock that moves only when a test moves it: the reply timer of a
// link under test then runs out after a known number of event pump passes, and
// no test waits for real time.
#pragma once

#include "base/clock.h"

namespace morvel::testing_support {

class ManualClock final : public MonotonicClock {
 public:
  TimePoint Now() const override { return now_; }
  void Advance(Duration step) { now_ += step; }

 private:
  TimePoint now_{};
};

}  // namespace morvel::testing_support
