#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "cli/console.h"

namespace morvel::cli {
namespace {

// The signals that cancel, in the order of PreviousActions.
constexpr std::array<int, 3> CancelSignals{SIGINT, SIGTERM, SIGHUP};

// The flag the handler sets, and the first signal that came. Lock-free
// atomics, so touching them from a signal handler is safe.
std::atomic<ByteFlag*> InterruptFlag{nullptr};
std::atomic<int> FirstSignal{0};
static_assert(std::atomic<ByteFlag*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, CancelSignals.size()> PreviousActions{};

extern "C" void OnInterrupt(int signal) {
  int none = 0;
  if (!FirstSignal.compare_exchange_strong(none, signal)) {
    // The second interrupt: the clean-up is taking too long for the user.
    // The signal is blocked while its handler runs, so raising it again
    // delivers it, with its default action, as soon as the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    return;
  }
  if (ByteFlag* flag = InterruptFlag.load()) flag->store(1);
}

sigset_t CancelSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : CancelSignals) sigaddset(&set, signal);
  return set;
}

// Waits until standard input can be read (it may be non-blocking, or a
// terminal whose reads return at once). False when an interrupt came, before
// the wait or during it: the signals stay blocked until ppoll unblocks them,
// so one cannot slip in between the test of the flag and the wait.
bool WaitForInput() {
  const sigset_t cancel = CancelSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &cancel, &previous);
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

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

InterruptToFlag::InterruptToFlag(ByteFlag& flag) {
  FirstSignal.store(0);
  InterruptFlag.store(&flag);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // While one of them is handled, the others wait: the first to come is the
  // one that cancels.
  action.sa_mask = CancelSignalSet();
  // No SA_RESTART: a read waiting for an answer returns with EINTR.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < CancelSignals.size(); ++i) {
    ::sigaction(CancelSignals[i], &action, &PreviousActions[i]);
  }
}

InterruptToFlag::~InterruptToFlag() {
  for (std::size_t i = 0; i < CancelSignals.size(); ++i) {
    ::sigaction(CancelSignals[i], &PreviousActions[i], nullptr);
  }
  InterruptFlag.store(nullptr);
}

Interrupt InterruptToFlag::Received() const {
  switch (FirstSignal.load()) {
    case 0:
      return Interrupt::None;
    case SIGTERM:
      return Interrupt::Terminate;
    case SIGHUP:
      return Interrupt::HangUp;
    default:
      return Interrupt::CtrlC;
  }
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
