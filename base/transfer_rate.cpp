#include "base/transfer_rate.h"

#include <cmath>

namespace morvel {

TransferRate MeasureTransferRate(std::uint64_t bytesSent, std::uint64_t totalBytes,
                                 double elapsedSeconds) {
  if (bytesSent == 0 || !(elapsedSeconds > 0.0) || !std::isfinite(elapsedSeconds)) return {};
  const double rate = static_cast<double>(bytesSent) / elapsedSeconds;
  const std::uint64_t left = bytesSent < totalBytes ? totalBytes - bytesSent : 0;
  return TransferRate{true, rate, static_cast<double>(left) / rate};
}

}  // namespace morvel
