#include "base/user_interface.h"

#include <chrono>

namespace morvel {

std::string WaitingText(const WriteEvent& event) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const std::string what =
      event.Block < 0 ? std::string("the start byte") : "block " + std::to_string(event.Block);
  // The limit in whole seconds, rounded up: a wait of 2.5 s reads "of 3".
  const auto limit = std::chrono::ceil<seconds>(event.Limit);
  return "waiting for the radio's answer to " + what + ": " +
         std::to_string(duration_cast<seconds>(event.Latency).count()) + " s of " +
         std::to_string(limit.count());
}

}  // namespace morvel
