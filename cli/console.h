// The console around a command: whether a stream is a terminal, Ctrl-C turned
// into the Cancel flag, and reading the answer to a question. One
// implementation per platform (console_posix.cpp, console_win32.cpp).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/shared_state.h"

namespace morvel::cli {

// True when the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// While it lives, Ctrl-C sets flag to 1 instead of ending the program (POSIX:
// a SIGINT handler; Windows: a console control handler, which runs on a
// thread of its own). The previous handling comes back when it ends. One at a time.
class InterruptToFlag {
 public:
  explicit InterruptToFlag(ByteFlag& flag);
  ~InterruptToFlag();
  InterruptToFlag(const InterruptToFlag&) = delete;
  InterruptToFlag& operator=(const InterruptToFlag&) = delete;
};

// One line from standard input without its line end; nullopt at the end of
// the input, on a read error, or when Ctrl-C interrupted the read.
std::optional<std::string> ReadAnswerLine();

}  // namespace morvel::cli
