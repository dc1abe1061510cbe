#include "app/qt/signals_qt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <cerrno>

#include "app/qt/fw_qt.h"
#include "serial/dc_RsDrv.h"

namespace morvel::qt {
namespace {

constexpr std::array<int, 4> WindowCancelSignals{SIGHUP, SIGTERM, SIGINT, SIGQUIT};
// The signals that end the program without being asked to: the ports are put
// back before they take their course.
constexpr std::array<int, 12> WindowEndingSignals{SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
                                                  SIGILL,  SIGSYS,  SIGALRM, SIGUSR1,
                                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM};

// What the handlers touch: lock-free atomics and the pipe's descriptors.
std::atomic<ByteFlag*> WindowCancelFlag{nullptr};
std::atomic<int> SignalsSeen{0};
std::atomic<int> PipeWriteEnd{-1};
static_assert(std::atomic<ByteFlag*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, WindowCancelSignals.size()> PreviousCancelActions{};
std::array<struct sigaction, WindowEndingSignals.size()> PreviousEndActions{};
std::array<bool, WindowEndingSignals.size()> EndCaught{};

void EndWithSignal(int signal, const struct sigaction& action) {
  RestoreOpenPortsNow();
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

extern "C" void OnWindowSignal(int signal) {
  const int savedErrno = errno;
  if (SignalsSeen.fetch_add(1) > 0 && signal == SIGINT) {
    // A second Ctrl-C: the user will not wait for the port to be closed.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    EndWithSignal(signal, fallback);
  }
  if (ByteFlag* flag = WindowCancelFlag.load()) flag->store(1);
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (const int fd = PipeWriteEnd.load(); fd >= 0) {
    // A full pipe already holds a signal for the window to read.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

extern "C" void OnWindowEndingSignal(int signal) {
  const int savedErrno = errno;
  for (std::size_t i = 0; i < WindowEndingSignals.size(); ++i) {
    if (WindowEndingSignals[i] == signal) EndWithSignal(signal, PreviousEndActions[i]);
  }
  errno = savedErrno;
}

}  // namespace

SignalsToWindow::SignalsToWindow(TfrmMain& window) : window_(window) {
  std::array<int, 2> fds{-1, -1};
  if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
  PipeWriteEnd.store(fds[1]);
  SignalsSeen.store(0);
  WindowCancelFlag.store(&window_.State().AbortRequested);
  notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalsToWindow::SignalArrived);
  closing_ = new QTimer(this);
  closing_->setInterval(50);
  connect(closing_, &QTimer::timeout, this, &SignalsToWindow::CloseWhenIdle);

  struct sigaction action {};
  action.sa_handler = OnWindowSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : WindowCancelSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < WindowCancelSignals.size(); ++i) {
    ::sigaction(WindowCancelSignals[i], &action, &PreviousCancelActions[i]);
  }
  struct sigaction ending {};
  ending.sa_handler = OnWindowEndingSignal;
  sigemptyset(&ending.sa_mask);
  for (std::size_t i = 0; i < WindowEndingSignals.size(); ++i) {
    EndCaught[i] = ::sigaction(WindowEndingSignals[i], nullptr, &PreviousEndActions[i]) == 0 &&
                   PreviousEndActions[i].sa_handler != SIG_IGN;
    if (EndCaught[i]) ::sigaction(WindowEndingSignals[i], &ending, nullptr);
  }
  // A program started with them blocked would never see them.
  sigset_t cancel;
  sigemptyset(&cancel);
  for (const int signal : WindowCancelSignals) sigaddset(&cancel, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &cancel, nullptr);
}

SignalsToWindow::~SignalsToWindow() {
  if (notifier_ == nullptr) return;
  for (std::size_t i = 0; i < WindowCancelSignals.size(); ++i) {
    ::sigaction(WindowCancelSignals[i], &PreviousCancelActions[i], nullptr);
  }
  for (std::size_t i = 0; i < WindowEndingSignals.size(); ++i) {
    if (EndCaught[i]) ::sigaction(WindowEndingSignals[i], &PreviousEndActions[i], nullptr);
  }
  WindowCancelFlag.store(nullptr);
  const int writeEnd = PipeWriteEnd.exchange(-1);
  const int readEnd = static_cast<int>(notifier_->socket());
  delete notifier_;
  notifier_ = nullptr;
  ::close(writeEnd);
  ::close(readEnd);
}

void SignalsToWindow::SignalArrived() {
  unsigned char bytes[16];
  while (::read(static_cast<int>(notifier_->socket()), bytes, sizeof bytes) > 0) {
  }
  // The handler set the Cancel flag already; the window's Cancel is pressed
  // as well, so the write ends as cancelled whatever moment it is at.
  if (window_.Writing()) window_.Logic().btnWCancelClick();
  CloseWhenIdle();
  if (!closing_->isActive()) closing_->start();
}

void SignalsToWindow::CloseWhenIdle() {
  if (window_.Writing()) {
    // A box of the write that waits for an answer (a failed attempt's) is
    // given its cancelling answer: nobody is there to give one.
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
    return;
  }
  closing_->stop();
  QApplication::closeAllWindows();
}

}  // namespace morvel::qt
