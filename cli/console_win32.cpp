#include <io.h>
#include <windows.h>

#include <atomic>

#include "cli/console.h"

namespace morvel::cli {
namespace {

std::atomic<ByteFlag*> InterruptFlag{nullptr};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (ByteFlag* flag = InterruptFlag.load()) {
    flag->store(1);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
  return ::_isatty(::_fileno(stream)) != 0;
}

InterruptToFlag::InterruptToFlag(ByteFlag& flag) {
  InterruptFlag.store(&flag);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptToFlag::~InterruptToFlag() {
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  InterruptFlag.store(nullptr);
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
