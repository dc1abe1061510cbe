// morvel-cli --version: the version label of the main window.
#include <cstdio>
#include <string>

#include "app/version.h"
#include "cli/cli.h"
#include "cli/console.h"

namespace morvel::cli {
namespace {

// Any argument prints the usage: only "--help" goes to standard output with status 0, while "-h"
// or anything else goes to standard error as a usage error.
int RunVersion(std::span<const std::string_view> args) {
  if (!args.empty()) {
    std::fputs(
        "usage: morvel-cli --version\n\n"
        "Prints the product name and version as the main window's version label\n"
        "shows them (\"MORVEL Ver.2.00\"; with RELEASEVERSION=NO in the\n"
        "environment, three numbers).\n",
        args.front() == "--help" ? stdout : stderr);
    return args.front() == "--help" ? ExitCompleted : ExitUsage;
  }
  VersionLabel label;
  // The label is printed only when DeriveVersionLabel reports no failure; a failure gives status
  // 1.
  if (std::optional<VersionFailure> failure = DeriveVersionLabel(label)) {
    WriteText(stderr, "morvel-cli: " + failure->Text + "\n");
    return ExitFailed;
  }
  WriteText(stdout, label.LabelText + "\n");
  return ExitCompleted;
}

// It is registered under the name "--version", so the option itself is looked up as the command.
const CommandRegistrar RegisterVersion(Command{"--version", "print the product name and version",
                                               RunVersion});

}  // namespace
}  // namespace morvel::cli
