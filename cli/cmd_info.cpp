// morvel-cli info: what a write of each file sends, read as the write reads
// it, with no port opened.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "cli/json_ui.h"
#include "radio/image_file.h"

namespace morvel::cli {
namespace {

// Prints the problem, a blank line and the help text to stderr, then gives status 2.
int InfoUsageError(std::string_view problem) {
  WriteText(stderr,
            "morvel-cli info: " + EscapeControlCharacters(problem) + "\n\n" + InfoHelpText());
  return ExitUsage;
}

int RunInfo(std::span<const std::string_view> args) {
  bool json = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      WriteText(stdout, InfoHelpText());
      return ExitCompleted;
    }
    if (arg == "--json") {
      json = true;
    } else if (arg == "--") {
      // Everything after "--" is a file name, even when it starts with "-".
      for (++i; i < args.size(); ++i) files.emplace_back(args[i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      return InfoUsageError("unknown option '" + std::string(arg) + "'");
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return InfoUsageError("no FILE given");
  for (const std::string& file : files) {
    // Every name is checked before any file is read, so one empty name stops the command with
    // nothing printed.
    if (file.empty()) return InfoUsageError("an empty FILE name");
  }

  int status = ExitCompleted;
  // Each file is read on its own, and a failure does not stop the rest. The status becomes 1 if
  // any read fails.
  for (const std::string& file : files) {
    const ImageRead read = ReadImageFacts(file);
    // In JSON mode a line is written for failed reads too. In text mode only successful reads
    // print their facts.
    if (json) {
      WriteText(stdout, ImageFactsJson(file, read) + "\n");
    } else if (read.Ok()) {
      std::string text;
      for (const std::string& line : ImageFactsLines(file, read)) {
        text += EscapeControlCharacters(line) + "\n";
      }
      WriteText(stdout, text);
    }
    if (!read.Ok()) {
      WriteText(stderr, "morvel-cli info: " + EscapeControlCharacters(read.Failure) + "\n");
      status = ExitFailed;
    }
  }
  return status;
}

const CommandRegistrar RegisterInfo(Command{
    "info", "tell what a write of a firmware file sends, and its checksum", RunInfo});

}  // namespace
}  // namespace morvel::cli
