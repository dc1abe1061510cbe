/*
 * Runs a program as a child process with fork and execv. Standard output goes to a pipe. Standard
 * input and standard error go either to /dev/null and a second pipe, or to the caller's terminal
 * descriptor. Wait drains the pipes with poll until both close or the hang guard runs out, then
 * reaps the child. The destructor kills and reaps a child that was started but never waited for.
 */
#include "support/subprocess_posix.h"

#include "base/system_error_text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace morvel::testing_support {
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  CloseFd(outFd_);
  CloseFd(errFd_);
}

bool Child::Start(const std::string& program, const ChildOptions& options) {
  int out[2];
  int err[2] = {-1, -1};
  // The error pipe is made only when no terminal is given; otherwise err stays {-1, -1}. O_CLOEXEC
  // keeps the pipe ends out of the executed program, while the dup2 copies stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || (options.TerminalFd < 0 && ::pipe2(err, O_CLOEXEC) != 0)) {
    error_ = std::string("pipe: ") + SystemErrorText(errno);
    return false;
  }
  const int devNull = options.TerminalFd < 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;

  // Everything the child needs is made before fork: after it, only calls
  // that are safe in the child of a threaded process.
  std::vector<std::string> words{program};
  words.insert(words.end(), options.Args.begin(), options.Args.end());
  std::vector<char*> argv;
  // argv points into words, which must outlive execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const char* folder = options.Folder.empty() ? nullptr : options.Folder.c_str();
  const int inFd = options.TerminalFd >= 0 ? options.TerminalFd : devNull;
  const int errTarget = options.TerminalFd >= 0 ? options.TerminalFd : err[1];

  pid_ = ::fork();
  if (pid_ < 0) {
    error_ = std::string("fork: ") + SystemErrorText(errno);
    return false;
  }
  if (pid_ == 0) {
    ::dup2(inFd, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(errTarget, STDERR_FILENO);
    // This runs after the dup2 calls, so closing 2 leaves the child without a standard error even
    // when a pipe was set up.
    for (const int fd : options.ClosedFds) ::close(fd);
    // Exit codes 126 (chdir failed) and 127 (execv failed) tell the two failures apart in
    // ExitCode.
    if (folder != nullptr && ::chdir(folder) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  outFd_ = out[0];
  // The parent closes its write ends so that a read returns 0 once the child's copies are gone.
  if (err[1] >= 0) ::close(err[1]);
  errFd_ = err[0];
  if (devNull >= 0) ::close(devNull);
  return true;
}

ChildResult Child::Wait(int hangGuardMs) {
  ChildResult result;
  using GuardClock = std::chrono::steady_clock;
  const GuardClock::time_point deadline =
      GuardClock::now() + std::chrono::milliseconds(hangGuardMs);
  while (outFd_ >= 0 || errFd_ >= 0) {
    // poll ignores an entry with a negative descriptor, so a pipe already closed is skipped.
    pollfd items[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - GuardClock::now());
    // When time is up the child gets SIGKILL. The waitpid below reaps it, and Signal then reads
    // SIGKILL.
    if (left.count() <= 0) {
      result.Hung = true;
      ::kill(pid_, SIGKILL);
      break;
    }
    const int ready = ::poll(items, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    int* fds[2] = {&outFd_, &errFd_};
    std::string* texts[2] = {&result.Out, &result.Err};
    for (int i = 0; i < 2; ++i) {
      if (*fds[i] < 0 || items[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(*fds[i], buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseFd(*fds[i]);
      }
    }
  }
  CloseFd(outFd_);
  CloseFd(errFd_);
  int status = 0;
  // If waitpid fails, the defaults stay: Exited false, ExitCode -1.
  if (::waitpid(pid_, &status, 0) == pid_) {
    result.Exited = WIFEXITED(status);
    result.ExitCode = result.Exited ? WEXITSTATUS(status) : -1;
    result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // Resets pid_ so the destructor does not signal a pid that has already been reaped.
  pid_ = -1;
  return result;
}

}  // namespace morvel::testing_support
