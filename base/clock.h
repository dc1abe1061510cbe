// The one monotonic clock of the program. Everything that measures time (the
// reply timer, the write log, the stall limit of a port write, the progress
// rates of the command line) asks a MonotonicClock, so tests hand in a clock
// they move by hand and no test waits for real time.
#pragma once

#include <chrono>

namespace morvel {

class MonotonicClock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  virtual TimePoint Now() const = 0;
};

// std::chrono::steady_clock; lives as long as the program.
const MonotonicClock& SteadyClock();

}  // namespace morvel
