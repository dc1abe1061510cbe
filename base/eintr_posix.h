// System calls that a signal may interrupt: a call that fails with EINTR did
// nothing and is made again. Any signal can interrupt one (a window
// manager's, a debugger's, a timer's), not only those that mean stop, so an
// interrupted call is never taken for a failure of the port or the file.
#pragma once

#include <cerrno>
#include <utility>

namespace morvel {

// The result of call(), called again for as long as it fails with EINTR.
// Only for calls that return at once (no wait that a signal should end).
template <typename Call>
auto RetryInterrupted(Call&& call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace morvel
