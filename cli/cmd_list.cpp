// morvel-cli list: the firmware files of a folder as the main window lists them.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/shared_state.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "files/file_search.h"
#include "files/firmware_list.h"

namespace morvel::cli {
namespace {

constexpr const char* ListUsage =
    "usage: morvel-cli list [--all] [FOLDER]\n"
    "\n"
    "Lists the firmware files of FOLDER (default: the current directory) in the\n"
    "order of the main window's list: newest first by the time the date text\n"
    "shows, then name descending.\n"
    "One line per file: the name, a tab, the date text (the user's short date\n"
    "format and, unless the time is midnight, the long time format).\n"
    "\n"
    "  --all   every file ending in .dat (as the program's -M switch), not only\n"
    "          names of the form QB318_V????.dat\n"
    "\n"
    "exit status: 0 when at least one file was listed, 1 when none was (the\n"
    "folder holds none, or it is missing or unreadable: then the reason is\n"
    "printed), 2 for a usage error.\n";

// Options and at most one folder can come in any order; the first --help or -h wins at once, even
// after other arguments, with status 0 on standard output.
int RunList(std::span<const std::string_view> args) {
  bool all = false;
  std::optional<std::string> folder;
  for (const std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(ListUsage, stdout);
      return ExitCompleted;
    }
    if (arg == "--all") {
      all = true;
    } else if (arg.size() > 1 && arg.front() == '-') {
      WriteText(stderr,
                "morvel-cli list: unknown option '" + EscapeControlCharacters(arg) + "'\n\n");
      std::fputs(ListUsage, stderr);
      return ExitUsage;
    } else if (folder) {
      std::fputs("morvel-cli list: only one folder can be listed\n\n", stderr);
      std::fputs(ListUsage, stderr);
      return ExitUsage;
    } else {
      folder = std::string(arg);
    }
  }
  if (!folder) {
    // With no FOLDER the current directory is listed, and failing to learn it ends with status 1,
    // as an unreadable folder does.
    folder = GetCurrentFolder();
    if (!folder) {
      std::fputs("morvel-cli list: the current directory cannot be read\n", stderr);
      return ExitFailed;
    }
  }

  // --all reaches the list only through ShowAllDataFiles, so it must be set before the reload
  // fills the rows.
  SharedState state;
  state.ShowAllDataFiles = all;
  FirmwareList list(state, GridHeader::Separate);
  list.SetFirmwareFolder(*folder);
  // The rows come from this reload, so it must follow SetFirmwareFolder.
  list.btnReloadClick();
  // A non-empty FolderFailure means the folder was missing or unreadable, and it ends with status
  // 1 before any line is printed.
  if (const std::string& failure = list.FolderFailure(); !failure.empty()) {
    WriteText(stderr, "morvel-cli list: cannot read the folder " +
                          EscapeControlCharacters(*folder) + ": " +
                          EscapeControlCharacters(failure) + "\n");
    return ExitFailed;
  }
  // Rows come out in the view's own order; column 0 is the name and column 1 the date text.
  for (int i = 0; i < list.ViewRowCount(); ++i) {
    const GridRow& row = list.ViewRow(i);
    // A name may hold any byte but '/' and NUL: shown with its control
    // characters made visible, it can neither forge a line nor reach the terminal.
    WriteText(stdout,
              EscapeControlCharacters(row[0]) + "\t" + EscapeControlCharacters(row[1]) + "\n");
  }
  // The status follows WriteEnabled, not the count of printed rows.
  return list.WriteEnabled() ? ExitCompleted : ExitFailed;
}

// The command is registered during static initialisation, before main looks up "list".
const CommandRegistrar RegisterList(Command{
    "list", "list the firmware files of a folder in the main window's order", RunList});

}  // namespace
}  // namespace morvel::cli
