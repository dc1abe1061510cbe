// The command-line front end: each command lives in its own cmd_*.cpp and
// registers itself here; main.cpp dispatches on the first argument.
#pragma once

#include <span>
#include <string_view>

#include "base/shared_state.h"

namespace morvel::cli {

// Exit codes of every command.
inline constexpr int ExitCompleted = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitCancelled = 3;

struct Command {
  std::string_view Name;     // "write", "simulate", "list", ...
  std::string_view Summary;  // one line for the overview
  // args are the arguments after the command name.
  int (*Run)(std::span<const std::string_view> args);
  // True for a command that takes the interrupts over itself (InterruptToFlag,
  // console.h); every other command runs with the handling the program was
  // started with.
  bool TakesInterrupts = false;
};

// Fills state as the program has it at its start in the current directory:
// the product title and settings file name from the version data, and the
// current directory as the start folder. False, with the reason printed for
// the named command, when the version data cannot be read.
bool PrepareStartState(std::string_view command, SharedState& state);

// Registers a command; used through a static CommandRegistrar in each cmd_*.cpp.
struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command);
};

}  // namespace morvel::cli
