#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

// The handling the program started with, kept while the handlers below are in place.
std::array<struct sigaction, CancelSignals.size()> PreviousActions{};
bool Caught = false;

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

void CatchInterrupts() {
  if (Caught) return;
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
  Caught = true;
  // A program started with these signals blocked would never see them (and
  // one sent before this moment waits, blocked, to be delivered now).
  const sigset_t cancel = CancelSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &cancel, nullptr);
}

void RestoreInterrupts() {
  if (!Caught) return;
  for (std::size_t i = 0; i < CancelSignals.size(); ++i) {
    ::sigaction(CancelSignals[i], &PreviousActions[i], nullptr);
  }
  Caught = false;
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
  while (ready) {
    pollfd item{STDIN_FILENO, POLLIN, 0};
    const int result = ::ppoll(&item, 1, nullptr, &previous);
    if (result > 0) break;
    // Interrupted by a signal that does not cancel: wait on.
    ready = result < 0 && errno == EINTR && (flag == nullptr || flag->load() == 0);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ready;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

bool IsTerminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) == 1;
}

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool WriteText(std::FILE* stream, std::string_view text) {
  // What the stream holds goes first; from here on the text goes to the
  // descriptor itself, whose interrupted writes can be taken up again (the
  // C library's buffer is lost when its write is interrupted).
  if (std::fflush(stream) != 0) std::clearerr(stream);
  const int fd = ::fileno(stream);
  const int before = FirstSignal.load();
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR && FirstSignal.load() == before) continue;
    if (written < 0 && errno == EAGAIN) {
      // A non-blocking descriptor (shared with another program): wait for room.
      pollfd item{fd, POLLOUT, 0};
      if (::poll(&item, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return false;
  }
  return true;
}

void CatchInterruptsEarly() {
  FirstSignal.store(0);
  CatchInterrupts();
}

void ReleaseInterrupts() {
  RestoreInterrupts();
  // An interrupt that came while it was caught acts now, as it would have then.
  if (const int signal = FirstSignal.exchange(0); signal != 0) ::raise(signal);
}

InterruptToFlag::InterruptToFlag(ByteFlag& flag) {
  InterruptFlag.store(&flag);
  CatchInterrupts();
  // One that came before (since CatchInterruptsEarly) cancels from the start.
  if (FirstSignal.load() != 0) flag.store(1);
}

InterruptToFlag::~InterruptToFlag() {
  RestoreInterrupts();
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
    // Nothing yet, or a read interrupted by a signal (an interrupt that
    // cancels ends the wait above).
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n == 0 && !line.empty()) return line;
    return std::nullopt;  // end of input, or an error
  }
}

}  // namespace morvel::cli
