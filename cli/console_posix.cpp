#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "cli/console.h"
#include "serial/dc_RsDrv.h"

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

// The signals that end the program by default and are not asked to cancel
// (Ctrl-\, abort, a fault, a timer or user signal nobody handles). While a
// command runs, their handler puts the ports back first and then lets the
// signal take the course it would have taken.
constexpr std::array<int, 14> EndingSignals{SIGQUIT, SIGABRT, SIGSEGV,   SIGBUS,  SIGFPE,
                                            SIGILL,  SIGSYS,  SIGALRM,   SIGUSR1, SIGUSR2,
                                            SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The handling the program started with, kept while the handlers below are in place.
std::array<struct sigaction, CancelSignals.size()> PreviousActions{};
std::array<struct sigaction, EndingSignals.size()> PreviousEndingActions{};
std::array<bool, EndingSignals.size()> EndingCaught{};
bool Caught = false;

// Ends the program by signal as its default action would, after the ports
// were put back. The signal is blocked while its handler runs, so raising it
// again delivers it, with the action put in place here, as soon as the
// handler returns.
void EndBySignal(int signal, const struct sigaction& action) {
  RestoreOpenPortsNow();
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  int none = 0;
  if (FirstSignal.compare_exchange_strong(none, signal)) {
    if (ByteFlag* flag = InterruptFlag.load()) flag->store(1);
  } else if (signal == SIGINT) {
    // A second Ctrl-C: the clean-up is taking too long for the user.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    EndBySignal(signal, fallback);
  }
  // A termination request or a hang-up after the first interrupt belongs to
  // the same cancel, which is under way: closing a terminal sends both a few
  // milliseconds apart, and a service manager may repeat its request.
  errno = savedErrno;
}

extern "C" void OnEndingSignal(int signal) {
  const int savedErrno = errno;
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    if (EndingSignals[i] == signal) EndBySignal(signal, PreviousEndingActions[i]);
  }
  errno = savedErrno;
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
  // The others only where they would end the program (not where they are
  // ignored); a handler already in place (a sanitizer's) runs after ours.
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigemptyset(&ending.sa_mask);
  ending.sa_flags = 0;
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    EndingCaught[i] = ::sigaction(EndingSignals[i], nullptr, &PreviousEndingActions[i]) == 0 &&
                      PreviousEndingActions[i].sa_handler != SIG_IGN;
    if (EndingCaught[i]) ::sigaction(EndingSignals[i], &ending, nullptr);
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
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    if (EndingCaught[i]) ::sigaction(EndingSignals[i], &PreviousEndingActions[i], nullptr);
    EndingCaught[i] = false;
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

std::optional<int> TerminalColumns(std::FILE* stream) {
  ::winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return static_cast<int>(size.ws_col);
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
  // The interrupts stay caught (and kept) until the program ends: one that
  // comes after the write, its checksum already given, does not turn its
  // ending into a death by signal.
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
