// The window program's command line, read before any window exists: --help and
// --version are answered on the spot, a start without a display is refused
// with a word about morvel-cli, and otherwise the switch that lists every .dat
// file and (on the desktop) the folder to start in are handed to the window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"

namespace morvel {

// Which window program reads the command line.
enum class WindowFlavour {
  // The Qt window on a Linux desktop: takes a folder to start in, needs a display.
  Desktop,
  // The Win32 window: starts in the current folder, always has a desktop.
  Windows,
};

enum class WindowRequest {
  Run,      // start the window
  Help,     // print the help and end
  Version,  // print the version label and end
};

struct WindowCommandLine {
  WindowRequest Request = WindowRequest::Run;
  // --trace FILE (or --trace=FILE), anywhere: the writes are traced into FILE.
  // It is taken out before the rest is read, and Arguments holds the rest.
  std::optional<std::string> TraceFile;
  std::vector<std::string> Arguments;
  // What is wrong with the command line (--trace without a file name); the
  // window does not start.
  std::string Problem;
  // The first argument is "-M", "-m", "/M" or "/m" (no other position counts).
  bool ShowAllDataFiles = false;
  // Desktop: the folder to start in, the first argument after the switch (or
  // the first argument when there is no switch), unless it begins with '-'
  // (an option of the toolkit's, such as -platform, is no folder).
  std::optional<std::string> Folder;
};

// Reads the arguments after the program's name. --trace and its file name are
// taken out first; of the rest only the first argument is read for a request
// ("--help", "-h", "/?"; "--version") and for the switch.
WindowCommandLine ParseWindowCommandLine(std::span<const std::string> arguments,
                                         WindowFlavour flavour);

// The text of --help, ending in a line break.
std::string WindowHelpText(WindowFlavour flavour);

// Whether the desktop window has somewhere to show itself: DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM set and not empty, or the toolkit's
// -platform or -display option among the arguments.
bool DisplayGiven(std::span<const std::string> arguments, const EnvironmentLookup& environment);

inline constexpr std::string_view NoDisplayText =
    "morvel: the window needs a display, and there is none here (neither DISPLAY nor\n"
    "WAYLAND_DISPLAY is set).\n"
    "morvel-cli writes firmware without one: 'morvel-cli --help' tells how.\n";

// What the program says and how it ends when it ends before the window starts.
struct EarlyAnswer {
  int ExitCode = 0;
  std::string Out;  // for standard output
  std::string Err;  // for standard error
};

inline constexpr int WindowExitFailed = 1;

// The answer for a command line that does not start the window: the help, the
// version label (as morvel-cli --version prints it), a problem with the
// command line, or, for the desktop window, no display. nullopt: start the
// window.
std::optional<EarlyAnswer> AnswerBeforeWindow(const WindowCommandLine& commandLine,
                                              std::span<const std::string> arguments,
                                              WindowFlavour flavour,
                                              const EnvironmentLookup& environment,
                                              const VersionInfoSource& version);

}  // namespace morvel
