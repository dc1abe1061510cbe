/*
 * Start stamps the clock's time; Expired compares elapsed time against interval.
 */
#include "radio/reply_timer.h"

namespace morvel {

void ReplyTimer::Start() {
  started_ = clock_->Now();
  running_ = true;
}

bool ReplyTimer::Expired() const {
  return running_ && clock_->Now() - started_ >= interval_;
}

}  // namespace morvel
