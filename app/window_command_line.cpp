// The window program's command line before the window starts.
#include "app/window_command_line.h"

#include <vector>

#include "app/startup.h"

namespace morvel {
namespace {

bool IsHelpRequest(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "/?";
}

constexpr std::string_view DesktopHelp =
    "usage: morvel [-M] [--trace TRACEFILE] [FOLDER]\n"
    "       morvel --help | --version\n"
    "\n"
    "MORVEL writes a DSP firmware image into a ZR-484 series transceiver over a\n"
    "serial port. This is its window: it lists the firmware images of a folder\n"
    "(QB318_V????.dat), Configure chooses the serial port, and WRITE writes the\n"
    "selected image into the radio.\n"
    "\n"
    "  -M         list every .dat file, not only QB318_V????.dat (also -m, /M or\n"
    "             /m; read only as the first argument)\n"
    "  FOLDER     start in FOLDER: the window lists it and keeps the port chosen\n"
    "             with Configure in MORVEL.ini there\n"
    "  --trace TRACEFILE\n"
    "             write a trace of the writes for support into TRACEFILE: one\n"
    "             line per event with the time in microseconds (see\n"
    "             morvel-cli write --help); TRACEFILE is replaced\n"
    "  --help     print this help and end (also -h)\n"
    "  --version  print the version (\"MORVEL Ver.2.00\") and end\n"
    "\n"
    "Without FOLDER the window starts in the current folder. Started in the home\n"
    "folder, as the desktop menu starts it, it opens the folder last chosen with\n"
    "Browse, which is remembered in $XDG_STATE_HOME/morvel (by default\n"
    "~/.local/state/morvel); the home folder when there is none. The file\n"
    "manager's \"Open with MORVEL\" on a folder starts it in that folder.\n"
    "\n"
    "The window needs a display. morvel-cli writes firmware from a terminal\n"
    "without one: 'morvel-cli --help' tells how.\n";

constexpr std::string_view WindowsHelp =
    "usage: morvel [-M] [--trace TRACEFILE]\n"
    "       morvel --help | --version\n"
    "\n"
    "MORVEL writes a DSP firmware image into a ZR-484 series transceiver over a\n"
    "COM port. This is its window: it lists the firmware images of the folder it\n"
    "is started in (QB318_V????.dat), Configure chooses the COM port, and WRITE\n"
    "writes the selected image into the radio. Start it in the folder of\n"
    "firmware images (double-click morvel.exe there); the COM port chosen with\n"
    "Configure is kept in MORVEL.ini in that folder, and Browse lists another.\n"
    "\n"
    "  -M         list every .dat file, not only QB318_V????.dat (also -m, /M or\n"
    "             /m; read only as the first argument)\n"
    "  --trace TRACEFILE\n"
    "             write a trace of the writes for support into TRACEFILE: one\n"
    "             line per event with the time in microseconds (see\n"
    "             morvel-cli write --help); TRACEFILE is replaced\n"
    "  --help     show this help and end (also -h or /?)\n"
    "  --version  show the version (\"MORVEL Ver.2.00\") and end\n"
    "\n"
    "morvel-cli.exe writes firmware from a Command Prompt or PowerShell:\n"
    "'morvel-cli --help' tells how.\n";

bool NotEmpty(const EnvironmentLookup& environment, std::string_view name) {
  const std::optional<std::string> value = environment(name);
  return value && !value->empty();
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(std::span<const std::string> arguments,
                                         WindowFlavour flavour) {
  WindowCommandLine parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--trace") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        parsed.Problem = "--trace needs a file name";
        return parsed;
      }
      parsed.TraceFile = arguments[++i];
    } else if (argument.starts_with("--trace=")) {
      if (argument.size() == 8) {
        parsed.Problem = "--trace needs a file name";
        return parsed;
      }
      parsed.TraceFile = std::string(argument.substr(8));
    } else {
      parsed.Arguments.push_back(arguments[i]);
    }
  }
  const std::vector<std::string>& rest = parsed.Arguments;
  if (rest.empty()) return parsed;
  const std::string_view first = rest.front();
  if (IsHelpRequest(first)) {
    parsed.Request = WindowRequest::Help;
    return parsed;
  }
  if (first == "--version") {
    parsed.Request = WindowRequest::Version;
    return parsed;
  }
  const std::vector<std::string_view> views(rest.begin(), rest.end());
  parsed.ShowAllDataFiles = ParseShowAllSwitch(views);
  if (flavour == WindowFlavour::Desktop) {
    const std::size_t at = parsed.ShowAllDataFiles ? 1 : 0;
    if (at < rest.size() && !rest[at].empty() && rest[at].front() != '-') {
      parsed.Folder = rest[at];
    }
  }
  return parsed;
}

std::string WindowHelpText(WindowFlavour flavour) {
  return std::string(flavour == WindowFlavour::Desktop ? DesktopHelp : WindowsHelp);
}

bool DisplayGiven(std::span<const std::string> arguments, const EnvironmentLookup& environment) {
  if (NotEmpty(environment, "DISPLAY") || NotEmpty(environment, "WAYLAND_DISPLAY") ||
      NotEmpty(environment, "QT_QPA_PLATFORM")) {
    return true;
  }
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-platform" || arguments[i] == "-display") return true;
  }
  return false;
}

std::optional<EarlyAnswer> AnswerBeforeWindow(const WindowCommandLine& commandLine,
                                              std::span<const std::string> arguments,
                                              WindowFlavour flavour,
                                              const EnvironmentLookup& environment,
                                              const VersionInfoSource& version) {
  if (!commandLine.Problem.empty()) {
    return EarlyAnswer{
        WindowExitFailed, {}, "morvel: " + commandLine.Problem + "\n\n" + WindowHelpText(flavour)};
  }
  switch (commandLine.Request) {
    case WindowRequest::Help:
      return EarlyAnswer{0, WindowHelpText(flavour), {}};
    case WindowRequest::Version: {
      VersionLabel label;
      if (std::optional<VersionFailure> failure = DeriveVersionLabel(label, version, environment)) {
        return EarlyAnswer{WindowExitFailed, {}, "morvel: " + failure->Text + "\n"};
      }
      return EarlyAnswer{0, label.LabelText + "\n", {}};
    }
    case WindowRequest::Run:
      break;
  }
  if (flavour == WindowFlavour::Desktop && !DisplayGiven(arguments, environment)) {
    return EarlyAnswer{WindowExitFailed, {}, std::string(NoDisplayText)};
  }
  return std::nullopt;
}

}  // namespace morvel
