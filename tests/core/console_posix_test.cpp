// Signals that end morvel-cli while it holds a port: the port's line settings
// and exclusive mark are put back before the program goes, whatever the
// signal. Each case runs in a child process (a death test) that opens the
// port, takes the interrupts as a write does and raises the signals; the test
// then reads the port as the child left it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <vector>

#include "cli/console.h"
#include "serial/dc_RsDrv.h"
#include "support/pty_posix.h"

namespace morvel {
namespace {

using testing_support::PtyPair;
using testing_support::UniqueFd;

struct SignalCase {
  const char* Title;
  std::vector<int> Signals;  // raised in this order
  int EndsBy;                // the signal that ends the child; 0: it goes on
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.Title;
}

class SignalsWhileAPortIsOpen : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalsWhileAPortIsOpen, PutThePortBackFirst) {
  const SignalCase& c = GetParam();
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  const UniqueFd watcher = pty.OpenSlave();
  ASSERT_TRUE(watcher.Valid());
  // A terminal's settings, which the driver's raw mode changes.
  termios cooked{};
  ASSERT_EQ(::tcgetattr(watcher.Get(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG;
  cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  cooked.c_cc[VMIN] = 1;
  ASSERT_EQ(::tcsetattr(watcher.Get(), TCSANOW, &cooked), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(watcher.Get(), &before), 0);

  const auto run = [&] {
    // A signal whose default action dumps core (SIGQUIT) leaves no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    TCRsDrv driver;
    if (driver.Open(pty.SlavePath()) != 0) ::_exit(10);
    ByteFlag cancel{0};
    const cli::InterruptToFlag interrupts(cancel);
    for (const int signal : c.Signals) ::raise(signal);
    // Still here: the signals were one cancel of the hang-up that came first.
    const bool oneCancel = cancel.load() == 1 && interrupts.Received() == cli::Interrupt::HangUp;
    ::_exit(oneCancel ? 0 : 11);
  };
  if (c.EndsBy == 0) {
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    return;  // the port was never left: nothing to put back
  }
  EXPECT_EXIT(run(), ::testing::KilledBySignal(c.EndsBy), "");

  testing_support::ExpectLineSettingsAsBefore(watcher.Get(), before);
#ifdef TIOCGEXCL
  int exclusive = -1;
  ASSERT_EQ(::ioctl(watcher.Get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalsWhileAPortIsOpen,
    ::testing::Values(SignalCase{"SecondCtrlC", {SIGINT, SIGINT}, SIGINT},
                      SignalCase{"CtrlCAfterAHangUp", {SIGHUP, SIGINT}, SIGINT},
                      SignalCase{"HangUpAndTerminationAreOneCancel", {SIGHUP, SIGTERM, SIGHUP}, 0},
                      SignalCase{"Quit", {SIGQUIT}, SIGQUIT},
                      SignalCase{"UnhandledUserSignal", {SIGUSR1}, SIGUSR1}),
    [](const auto& test) { return std::string(test.param.Title); });

}  // namespace
}  // namespace morvel
