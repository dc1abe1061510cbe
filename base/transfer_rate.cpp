/*
 * Turns bytes sent over a time into a speed and the seconds left, and writes both as text;
 * TransferMeter's Start must come before At.
 */
#include "base/transfer_rate.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace morvel {

TransferRate MeasureTransferRate(std::uint64_t bytesSent, std::uint64_t totalBytes,
                                 double elapsedSeconds) {
  // Zero bytes, or a time that is not positive (NaN included) or not finite, leaves the rate
  // unknown.
  if (bytesSent == 0 || !(elapsedSeconds > 0.0) || !std::isfinite(elapsedSeconds)) return {};
  const double rate = static_cast<double>(bytesSent) / elapsedSeconds;
  // Example: 100 of 300 bytes in 2 s gives 50 B/s and 200 bytes left, so 4 s.
  const std::uint64_t left = bytesSent < totalBytes ? totalBytes - bytesSent : 0;
  return TransferRate{true, rate, static_cast<double>(left) / rate};
}

TransferRate TransferMeter::At(MonotonicClock::TimePoint now, std::uint64_t bytesSent) const {
  return MeasureTransferRate(bytesSent, totalBytes_,
                             std::chrono::duration<double>(now - started_).count());
}

std::string BytesPerSecondText(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  }
  return text;
}

std::string MinutesSecondsText(double seconds) {
  // Negative or non-finite times show 0:00; 125.4 s rounds to 125, shown as "2:05".
  const long whole = std::isfinite(seconds) && seconds > 0.0 ? std::lround(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace morvel
