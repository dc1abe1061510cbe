#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "cli/console.h"

namespace morvel::cli {
namespace {

// The flag the handler sets. Both the pointer and the flag are lock-free
// atomics, so touching them from a signal handler is safe.
std::atomic<ByteFlag*> InterruptFlag{nullptr};
static_assert(std::atomic<ByteFlag*>::is_always_lock_free);

struct sigaction PreviousAction {};

extern "C" void OnInterrupt(int) {
  if (ByteFlag* flag = InterruptFlag.load()) flag->store(1);
}

// Waits until standard input can be read (it may be non-blocking, or a
// terminal whose reads return at once). False when Ctrl-C came, before the
// wait or during it: SIGINT stays blocked until ppoll unblocks it, so an
// interrupt cannot slip in between the test of the flag and the wait.
bool WaitForInput() {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  const ByteFlag* flag = InterruptFlag.load();
  bool ready = flag == nullptr || flag->load() == 0;
  if (ready) {
    pollfd item{STDIN_FILENO, POLLIN, 0};
    ready = ::ppoll(&item, 1, nullptr, &previous) > 0;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ready;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) == 1;
}

InterruptToFlag::InterruptToFlag(ByteFlag& flag) {
  InterruptFlag.store(&flag);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting for an answer returns with EINTR.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, &PreviousAction);
}

InterruptToFlag::~InterruptToFlag() {
  ::sigaction(SIGINT, &PreviousAction, nullptr);
  InterruptFlag.store(nullptr);
}

std::optional<std::string> ReadAnswerLine() {
  std::string line;
  for (;;) {
    if (!WaitForInput()) return std::nullopt;
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      if (c != '\r') line.push_back(c);
      continue;
    }
    if (n < 0 && errno == EAGAIN) continue;
    if (n == 0 && !line.empty()) return line;
    return std::nullopt;  // end of input, or an error
  }
}

}  // namespace morvel::cli
