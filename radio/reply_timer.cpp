#include "radio/reply_timer.h"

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

void ReplyTimer::Start() {
  started_ = clock_->Now();
  running_ = true;
}

bool ReplyTimer::Expired() const {
  return running_ && clock_->Now() - started_ >= interval_;
}

}  // namespace morvel
