#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_text_win32.h"
#include "cli/console.h"
#include "cli/wildcard_arguments.h"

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

// True while the program takes the interrupts itself (CatchInterruptsEarly
// or an InterruptToFlag).
std::atomic<bool> Caught{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !EndsTheSession(event)) return FALSE;
  if (!Caught.load()) return FALSE;
  int none = -1;
  if (!FirstEvent.compare_exchange_strong(none, static_cast<int>(event))) {
    // A second Ctrl-C: the system's own handling ends the process at once.
    if (!EndsTheSession(event)) return FALSE;
    // The session ending after the first interrupt belongs to the same
    // cancel: hold the process like the first until the port is closed.
    if (InterruptFlag.load() != nullptr) ::WaitForSingleObject(CleanUpDone(), CloseGraceMs);
    return TRUE;
  }
  ByteFlag* flag = InterruptFlag.load();
  // Kept for the command that takes the interrupts over; nothing to clean up yet.
  if (flag == nullptr) return TRUE;
  flag->store(1);
  // When this handler returns from these events, the process ends: hold it
  // until the port has been closed.
  if (EndsTheSession(event)) ::WaitForSingleObject(CleanUpDone(), CloseGraceMs);
  return TRUE;
}

}  // namespace

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
    ::LocalFree(wide);
  }
  // cmd.exe and PowerShell pass "*.dat" as typed: the program expands it, as
  // Windows programs do.
  return ExpandFileWildcards(arguments);
}

bool IsTerminal(std::FILE* stream) {
  return ::_isatty(::_fileno(stream)) != 0;
}

void IgnoreBrokenPipe() {
  // A write to a pipe whose reader has gone fails with an error code; there
  // is no signal to ignore.
}

namespace {

// The console behind a stream, or nullptr when the stream goes to a file, a
// pipe or nowhere.
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = ::_fileno(stream);
  if (fd < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// The console's own wide output, in pieces that it takes at once; a piece
// never ends between the two halves of a surrogate pair.
bool WriteToConsole(HANDLE console, std::wstring_view text) {
  constexpr std::size_t PieceSize = 4096;
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), PieceSize);
    if (size < text.size() && size > 1 && IS_HIGH_SURROGATE(text[size - 1])) --size;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(size), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(std::min<std::size_t>(written, text.size()));
  }
  return true;
}

}  // namespace

std::optional<int> TerminalColumns(std::FILE* stream) {
  HANDLE console = ConsoleOf(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console == nullptr || !::GetConsoleScreenBufferInfo(console, &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return columns;
}

bool WriteText(std::FILE* stream, std::string_view text) {
  // What the stream holds goes first.
  if (std::fflush(stream) != 0) std::clearerr(stream);
  if (const HANDLE console = ConsoleOf(stream)) return WriteToConsole(console, FromUtf8(text));
  // A file or a pipe gets the UTF-8 bytes. Interrupted writes do not happen
  // here: the C library writes it whole or fails.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  if (!written) std::clearerr(stream);
  return written;
}

void CatchInterruptsEarly() {
  FirstEvent.store(-1);
  ::ResetEvent(CleanUpDone());
  if (!Caught.exchange(true)) ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ReleaseInterrupts() {
  if (Caught.exchange(false)) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  // An interrupt that came meanwhile ends the program, as it would have then.
  const int event = FirstEvent.exchange(-1);
  if (event >= 0) ::ExitProcess(0xC000013A);  // STATUS_CONTROL_C_EXIT, as the system would
}

InterruptToFlag::InterruptToFlag(ByteFlag& flag) {
  ::ResetEvent(CleanUpDone());
  InterruptFlag.store(&flag);
  if (!Caught.exchange(true)) ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  // One that came before (since CatchInterruptsEarly) cancels from the start.
  if (FirstEvent.load() >= 0) flag.store(1);
}

InterruptToFlag::~InterruptToFlag() {
  InterruptFlag.store(nullptr);
  ::SetEvent(CleanUpDone());
  if (Caught.exchange(false)) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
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
