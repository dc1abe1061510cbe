// The speed of a transfer and the time it still needs. The radio link measures
// it once, from one start, and tells it with every block's write event; the
// front ends show what it told.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace morvel {

struct TransferRate {
  // False until some bytes went out over a time that can be measured; the two
  // numbers are 0 then.
  bool Known = false;
  double BytesPerSecond = 0.0;
  // The bytes still to send at that speed; 0 once all of them went out.
  double SecondsLeft = 0.0;
};

// bytesSent above totalBytes counts as all of them.
TransferRate MeasureTransferRate(std::uint64_t bytesSent, std::uint64_t totalBytes,
                                 double elapsedSeconds);

// The rate of one transfer: started when its first byte is about to go out,
// asked after each part of it.
class TransferMeter {
 public:
  void Start(MonotonicClock::TimePoint at, std::uint64_t totalBytes) {
    started_ = at;
    totalBytes_ = totalBytes;
  }
  TransferRate At(MonotonicClock::TimePoint now, std::uint64_t bytesSent) const;

 private:
  MonotonicClock::TimePoint started_{};
  std::uint64_t totalBytes_ = 0;
};

// A speed as people read it: "512 B/s" below 1 KB/s, else "3.2 KB/s" (1 KB is
// 1024 bytes).
std::string BytesPerSecondText(double bytesPerSecond);

// A time rounded to whole seconds as minutes and seconds: "0:07", "4:05".
std::string MinutesSecondsText(double seconds);

}  // namespace morvel
