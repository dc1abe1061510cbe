// A program run as a child process for end-to-end tests: standard output and
// standard error collected through pipes (or standard input and error put on
// a terminal the test holds), the exit status, and a hang guard that kills a
// child that does not end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morvel::testing_support {

struct ChildOptions {
  std::vector<std::string> Args;  // after the program's own name
  std::string Folder = {};        // the working folder; empty: the test's own
  // When >= 0, the child's standard input and standard error are this
  // descriptor (a terminal's slave side, say) instead of /dev/null and a pipe.
  int TerminalFd = -1;
  // Standard descriptors (0, 1, 2) that the child starts with closed, as a
  // launcher or `2>&-` leaves them; what it writes to one is not collected.
  std::vector<int> ClosedFds = {};
};

struct ChildResult {
  bool Exited = false;  // ended by exit(); false when a signal ended it
  int ExitCode = -1;
  int Signal = 0;
  bool Hung = false;  // the hang guard killed it
  std::string Out;
  std::string Err;  // empty when standard error was the terminal
};

class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // False (with Error()) when the child could not be started.
  bool Start(const std::string& program, const ChildOptions& options);
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  // Collects the output until the child ends. A child still running after
  // hangGuardMs is killed (hung set).
  ChildResult Wait(int hangGuardMs = 30000);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string error_;
};

}  // namespace morvel::testing_support
