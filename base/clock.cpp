/*
 * Provides the program's steady clock as one function-local static, built on its first use.
 */
#include "base/clock.h"

namespace morvel {
namespace {

class Steady final : public MonotonicClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const MonotonicClock& SteadyClock() {
  static const Steady clock;
  return clock;
}

}  // namespace morvel
