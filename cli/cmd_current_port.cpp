// morvel-cli current-port: the remembered port, as the main window's port label shows it.
#include <cstdio>
#include <optional>
#include <string>

#include "base/shared_state.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "serial/port_setting.h"

namespace morvel::cli {
namespace {

// Printed for --help and after an unexpected argument.
constexpr const char* CurrentPortUsage =
    "usage: morvel-cli current-port\n"
    "\n"
    "Prints the port label of the main window (\"COM Port:COM3\") for the port\n"
    "remembered in the settings file of the current directory. Nothing is\n"
    "changed: no port is tried and nothing is saved. A file that holds no\n"
    "number gives port 1, as at the program's start.\n"
    "\n"
    "exit status: 0 when the settings file was read, 1 when there is none (or\n"
    "it cannot be read), 2 for a usage error.\n";

int RunCurrentPort(std::span<const std::string_view> args) {
  // Only the first argument is looked at. --help or -h prints the usage to stdout with status 0;
  // anything else prints an error and the usage to stderr with status 2.
  if (!args.empty()) {
    const bool help = args.front() == "--help" || args.front() == "-h";
    if (!help) {
      WriteText(stderr, "morvel-cli current-port: unexpected argument '" +
                            EscapeControlCharacters(args.front()) + "'\n\n");
    }
    std::fputs(CurrentPortUsage, help ? stdout : stderr);
    return help ? ExitCompleted : ExitUsage;
  }

  SharedState state;
  // PrepareStartState prints its own reason on failure.
  if (!PrepareStartState("current-port", state)) return ExitFailed;

  std::optional<IoFailure> failure;
  // A false return is reported as a missing settings file. A true return that still sets failure
  // means the file exists but its reading failed, which the next branch reports.
  if (!LoadPortSetting(SettingsFilePath(state.StartDirectory, state.SettingsFileName),
                       state.PortNumber, &failure)) {
    WriteText(stderr,
              "morvel-cli current-port: no settings file " + state.SettingsFileName + " in " +
                  (state.StartDirectory.empty() ? std::string("the current directory")
                                                : EscapeControlCharacters(state.StartDirectory)) +
                  "\n");
    return ExitFailed;
  }
  if (failure) {
    WriteText(stderr, "morvel-cli current-port: " + EscapeControlCharacters(failure->Text) + "\n");
    return ExitFailed;
  }
  // PortNumber now holds the number from the file, which the usage text says is 1 when the file
  // holds none.
  WriteText(stdout, PortLabelText(state.PortNumber) + "\n");
  return ExitCompleted;
}

// Built during static initialization, which adds the command to the registry before main
// dispatches.
const CommandRegistrar RegisterCurrentPort(Command{
    "current-port", "print the remembered port (the settings file)", RunCurrentPort});

}  // namespace
}  // namespace morvel::cli
