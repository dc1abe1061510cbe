// morvel-cli: writes a firmware image into the radio from a terminal, and the
// helpers around it (simulated radio, port list, firmware list, version).
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/standard_streams.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"

namespace morvel::cli {
namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintOverview(std::FILE* out) {
  std::fputs("usage: morvel-cli COMMAND [OPTIONS] [ARGUMENTS]\n\ncommands:\n", out);
  auto commands = Registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.Name < b.Name; });
  for (const Command& c : commands) {
    std::fprintf(out, "  %-14.*s %.*s\n", static_cast<int>(c.Name.size()), c.Name.data(),
                 static_cast<int>(c.Summary.size()), c.Summary.data());
  }
  std::fputs("\n'morvel-cli COMMAND --help' describes a command.\n", out);
}

}  // namespace

CommandRegistrar::CommandRegistrar(const Command& command) {
  Registry().push_back(command);
}

}  // namespace morvel::cli

int main(int argc, char** argv) {
  using namespace morvel::cli;
  // Before anything is opened: a standard stream that was closed (2>&-, as
  // launchers and cron jobs start programs) is the null device, so that no
  // port, image, trace or settings file becomes standard output or error and
  // takes the program's messages.
  morvel::KeepStandardStreamsOpen();
  // Before anything else: an interrupt in the first moments of a write
  // cancels it like any other instead of ending it without a word.
  CatchInterruptsEarly();
  // Output that cannot be written (a reader that went away) is dropped; it
  // never ends a write half-way.
  IgnoreBrokenPipe();
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  std::vector<std::string_view> args(arguments.begin(), arguments.end());
  const Command* command = nullptr;
  for (const Command& c : Registry()) {
    if (!args.empty() && c.Name == args[0]) command = &c;
  }
  if (command == nullptr || !command->TakesInterrupts) ReleaseInterrupts();
  if (command != nullptr) return command->Run(std::span<const std::string_view>(args).subspan(1));
  if (args.empty()) {
    PrintOverview(stderr);
    return ExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOverview(stdout);
    return ExitCompleted;
  }
  WriteText(stderr,
            "morvel-cli: unknown command '" + morvel::EscapeControlCharacters(args[0]) + "'\n\n");
  PrintOverview(stderr);
  return ExitUsage;
}
