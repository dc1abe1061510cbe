// The window program's command line, read before any window exists: --help and
// --version are answered on the spot, a start without a display (or with one
// that does not answer) is refused with a word about morvel-cli, and otherwise
// the switch that lists every .dat file and (on the desktop) the folder or file
// to start with are handed to the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/display.h"
#include "app/trace_target.h"
#include "app/version.h"
#include "base/clock.h"
#include "radio/write_trace.h"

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
  // Desktop: the folder to start in, or a file whose folder to start in with
  // that file selected: the first argument after the switch that is no option
  // of the toolkit's (such as -platform offscreen). After "--" every argument
  // is a path, so "-- -M" and "-- -platform" name folders.
  std::optional<std::string> Path;
  // Desktop: the toolkit's own options among the arguments before "--", each
  // with its value, in their order. Only these are handed to the toolkit,
  // which would otherwise take a path for one of its options.
  std::vector<std::string> ToolkitArguments;
};

// Reads the arguments after the program's name. --trace and its file name are
// taken out first; of the rest only the first argument is read for a request
// ("--help", "-h", "/?"; "--version") and for the switch.
WindowCommandLine ParseWindowCommandLine(std::span<const std::string> arguments,
                                         WindowFlavour flavour);

// Whether an argument is one of the toolkit's options ("-platform",
// "-style=fusion"; "--reverse" as the toolkit reads "-reverse"), and whether
// it takes the next argument as its value.
struct ToolkitOption {
  bool IsOption = false;
  bool TakesValue = false;
};
ToolkitOption ToolkitOptionOf(std::string_view argument);

// The text of --help, ending in a line break.
std::string WindowHelpText(WindowFlavour flavour);

// Whether the desktop window has somewhere to show itself: DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM set and not empty, or the toolkit's
// -platform or -display option among the arguments.
bool DisplayGiven(std::span<const std::string> arguments, const EnvironmentLookup& environment);

// Asks whether a display server takes a connection (DisplayAnswers by default).
using DisplayCheck = std::function<bool(DisplayServer server, const std::string& name)>;

// Where the toolkit would show the window, as it looks for it: the platform
// named by -platform or QT_QPA_PLATFORM (a list of them separated by ';'), or
// else X11 by DISPLAY (or -display) and Wayland by WAYLAND_DISPLAY (or
// "wayland-0" in a Wayland session), its socket in XDG_RUNTIME_DIR.
enum class DisplayStatus {
  None,         // nothing names a display
  Answers,      // a display named answers, or a platform that needs none is named
  NoneAnswers,  // displays are named, but none of them answers
};
struct DisplayFinding {
  DisplayStatus Status = DisplayStatus::None;
  // NoneAnswers: what was tried, as "DISPLAY=:77, WAYLAND_DISPLAY=wayland-0"
  // (control characters made visible).
  std::string Tried;
};
DisplayFinding FindDisplay(std::span<const std::string> toolkitArguments,
                           const EnvironmentLookup& environment, const DisplayCheck& answers);

inline constexpr std::string_view NoDisplayText =
    "morvel: the window needs a display, and there is none here (neither DISPLAY nor\n"
    "WAYLAND_DISPLAY is set).\n"
    "morvel-cli writes firmware without one: 'morvel-cli --help' tells how.\n";
// The same for displays that are named but do not answer (a DISPLAY left from
// a session that ended, a Wayland socket without its compositor).
std::string DisplayNotAnsweringText(std::string_view tried);

// What the program says and how it ends when it ends before the window starts.
struct EarlyAnswer {
  int ExitCode = 0;
  std::string Out;  // for standard output
  std::string Err;  // for standard error
};

inline constexpr int WindowExitFailed = 1;

// The answer for a command line that does not start the window: the help, the
// version label (as morvel-cli --version prints it), a problem with the
// command line, or, for the desktop window, no display or none that answers.
// nullopt: start the window. answers: asked about the displays named
// (DisplayAnswers when empty).
std::optional<EarlyAnswer> AnswerBeforeWindow(const WindowCommandLine& commandLine,
                                              WindowFlavour flavour,
                                              const EnvironmentLookup& environment,
                                              const VersionSource& version,
                                              const DisplayCheck& answers = {});

// Creates the write trace that the command line asks for (--trace FILE) in
// trace, before the window, so that a trace that cannot be written is said at
// once: then the answer to end with. Without a request trace stays empty. The
// trace is never a file that the guard keeps (the firmware folder's images,
// the image the window was opened on): such a trace is refused with the reason.
std::optional<EarlyAnswer> CreateWindowTrace(const WindowCommandLine& commandLine,
                                             const MonotonicClock& clock, const TraceGuard& guard,
                                             std::unique_ptr<WriteTraceFile>& trace);

}  // namespace morvel
