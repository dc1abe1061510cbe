#include <io.h>
#include <windows.h>

#include <atomic>

#include "cli/console.h"

namespace morvel::cli {
namespace {

std::atomic<ByteFlag*> InterruptFlag{nullptr};
std::atomic<int> FirstEvent{-1};

// Set when InterruptToFlag ends: the clean-up after an interrupt is done.
// Manual-reset, made once and kept for the life of the process, since a
// handler thread may still wait on it while the program ends.
HANDLE CleanUpDone() {
  static const HANDLE done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return done;
}

// The system ends the process a few seconds after these events whatever the
// handler does; the clean-up gets this long of it.
constexpr DWORD CloseGraceMs = 4000;

bool EndsTheSession(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !EndsTheSession(event)) return FALSE;
  ByteFlag* flag = InterruptFlag.load();
  if (flag == nullptr) return FALSE;
  int none = -1;
  // A second interrupt: the system's own handling ends the process at once.
  if (!FirstEvent.compare_exchange_strong(none, static_cast<int>(event))) return FALSE;
  flag->store(1);
  // When this handler returns from these events, the process ends: hold it
  // until the port has been closed.
  if (EndsTheSession(event)) ::WaitForSingleObject(CleanUpDone(), CloseGraceMs);
  return TRUE;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
  return ::_isatty(::_fileno(stream)) != 0;
}

void IgnoreBrokenPipe() {
  // A write to a pipe whose reader has gone fails with an error code; there
  // is no signal to ignore.
}

InterruptToFlag::InterruptToFlag(ByteFlag& flag) {
  FirstEvent.store(-1);
  ::ResetEvent(CleanUpDone());
  InterruptFlag.store(&flag);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptToFlag::~InterruptToFlag() {
  InterruptFlag.store(nullptr);
  ::SetEvent(CleanUpDone());
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

Interrupt InterruptToFlag::Received() const {
  const int event = FirstEvent.load();
  if (event < 0) return Interrupt::None;
  if (event == CTRL_CLOSE_EVENT) return Interrupt::HangUp;
  if (event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) return Interrupt::Terminate;
  return Interrupt::CtrlC;
}

std::optional<std::string> ReadAnswerLine() {
  std::string line;
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == EOF) {
      if (line.empty() || std::ferror(stdin)) return std::nullopt;
      return line;
    }
    if (c == '\n') return line;
    if (c != '\r') line.push_back(static_cast<char>(c));
  }
}

}  // namespace morvel::cli
