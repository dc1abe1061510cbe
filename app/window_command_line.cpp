// The window program's command line before the window starts.
#include "app/window_command_line.h"

#include <array>
#include <vector>

#include "app/startup.h"
#include "base/text.h"

namespace morvel {
namespace {

// These count as a request only when they are the first argument left after the trace option is
// removed.
bool IsHelpRequest(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "/?";
}

constexpr std::string_view DesktopHelp =
    "usage: morvel [-M] [--trace TRACEFILE] [--] [FOLDER | FILE]\n"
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
    "  FILE       start in the folder of FILE (a firmware image), FILE selected\n"
    "  --         every argument after it is a path, one that begins with '-' too\n"
    "  --trace TRACEFILE\n"
    "             write a trace of the writes for support into TRACEFILE: one\n"
    "             line per event with the time in microseconds (see\n"
    "             morvel-cli write --help); TRACEFILE is replaced. A trace that\n"
    "             is no regular file, the image given or a .dat file of the\n"
    "             folder listed, or one another write is using, is refused\n"
    "  --help     print this help and end (also -h)\n"
    "  --version  print the version (\"MORVEL Ver.2.00\") and end\n"
    "\n"
    "Without FOLDER the window starts in the current folder. Started in the home\n"
    "folder, as the desktop menu starts it, it opens the folder last chosen with\n"
    "Browse, which is remembered in $XDG_STATE_HOME/morvel (by default\n"
    "~/.local/state/morvel); the home folder when there is none. The file\n"
    "manager's \"Open with MORVEL\" on a folder or a firmware image starts it\n"
    "there. A FOLDER or FILE that cannot be opened is told in a box, and the\n"
    "window starts where it would from the menu.\n"
    "\n"
    "The window needs a display: without one, or when the display that DISPLAY\n"
    "or WAYLAND_DISPLAY names does not answer, it says so and ends. morvel-cli\n"
    "writes firmware from a terminal without one: 'morvel-cli --help' tells how.\n";

// Shown for every flavour other than Desktop, by WindowHelpText.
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
    "             morvel-cli write --help); TRACEFILE is replaced. A trace that\n"
    "             is no regular file, the image given or a .dat file of the\n"
    "             folder listed, or one another write is using, is refused\n"
    "  --help     show this help and end (also -h or /?)\n"
    "  --version  show the version (\"MORVEL Ver.2.00\") and end\n"
    "\n"
    "morvel-cli.exe writes firmware from a Command Prompt or PowerShell:\n"
    "'morvel-cli --help' tells how.\n";

// An unset variable and an empty one count the same: neither names anything.
bool NotEmpty(const EnvironmentLookup& environment, std::string_view name) {
  const std::optional<std::string> value = environment(name);
  return value && !value->empty();
}

// The toolkit's options that take a value (also written "-style=fusion") and
// those that stand alone.
constexpr std::array<std::string_view, 15> ToolkitValueOptions = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "qwindowicon",
                                                                  "qwindowtitle",
                                                                  "display",
                                                                  "geometry",
                                                                  "title",
                                                                  "name",
                                                                  "session",
                                                                  "style",
                                                                  "stylesheet",
                                                                  "qmljsdebugger"};
// These stand alone: the argument after them is not taken as their value.
constexpr std::array<std::string_view, 6> ToolkitFlagOptions = {
    "reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view known : names) {
    if (known == name) return true;
  }
  return false;
}

// The value of a platform list's entry without its options ("xcb:x=y" is xcb).
std::string_view PlatformName(std::string_view entry) {
  // An entry with no ':' is returned whole, because find then gives npos.
  return entry.substr(0, entry.find(':'));
}

}  // namespace

// "-style=fusion" gives {true, false}, since the value is attached; "-style" gives {true, true},
// so the next argument is its value; "-reverse" gives {true, false}. "--" leaves an empty name,
// which matches neither list, so it is not an option.
ToolkitOption ToolkitOptionOf(std::string_view argument) {
  // Having at least two characters makes name non-empty, so front() below is valid.
  if (argument.size() < 2 || argument.front() != '-') return {};
  std::string_view name = argument.substr(1);
  if (name.front() == '-') name.remove_prefix(1);  // "--reverse" reads as "-reverse"
  if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
    return ToolkitOption{Among(ToolkitValueOptions, name.substr(0, equals)), false};
  }
  if (Among(ToolkitValueOptions, name)) return ToolkitOption{true, true};
  if (Among(ToolkitFlagOptions, name)) return ToolkitOption{true, false};
  return {};
}

// Works in two passes. The first removes --trace and --trace=FILE when they come before "--" and
// keeps everything else in order. The second reads a request, the -M switch and, on Desktop only,
// the toolkit options and the path.
WindowCommandLine ParseWindowCommandLine(std::span<const std::string> arguments,
                                         WindowFlavour flavour) {
  WindowCommandLine parsed;
  // The trace option is taken out first, wherever it stands before "--";
  // after "--" every argument is a path, one named "--trace" too.
  bool afterDashes = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // The "--" itself is not removed: it falls through to Arguments, so the second pass sees it
    // too.
    if (!afterDashes && argument == "--") afterDashes = true;
    if (!afterDashes && argument == "--trace") {
      // A missing or empty file name stops parsing at once, leaving Arguments incomplete;
      // AnswerBeforeWindow reports Problem before it reads anything else.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        parsed.Problem = "--trace needs a file name";
        return parsed;
      }
      // The ++i uses up the file name so that it is not also read as a path; a later --trace
      // replaces an earlier one.
      parsed.TraceFile = arguments[++i];
    } else if (!afterDashes && argument.starts_with("--trace=")) {
      // 8 is the length of "--trace=", so the value after it is empty here.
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
  // Help or version counts only as the first argument; elsewhere it starts no request.
  if (IsHelpRequest(first)) {
    parsed.Request = WindowRequest::Help;
    return parsed;
  }
  if (first == "--version") {
    parsed.Request = WindowRequest::Version;
    return parsed;
  }
  const std::vector<std::string_view> views(rest.begin(), rest.end());
  // When the switch is set, the first argument is its own and the path scan below starts after it.
  parsed.ShowAllDataFiles = ParseShowAllSwitch(views);
  // Other flavours take no path or toolkit options here; the rest stays unread in Arguments.
  if (flavour != WindowFlavour::Desktop) return parsed;
  bool pathsOnly = false;
  for (std::size_t at = parsed.ShowAllDataFiles ? 1 : 0; at < rest.size(); ++at) {
    const std::string& argument = rest[at];
    // Only the first "--" is dropped; after it a second "--" is read as a path like any other
    // argument.
    if (!pathsOnly && argument == "--") {
      pathsOnly = true;
      continue;
    }
    if (!pathsOnly) {
      // A request is read only as the first argument; elsewhere it is no path either.
      if (IsHelpRequest(argument) || argument == "--version") continue;
      if (const ToolkitOption option = ToolkitOptionOf(argument); option.IsOption) {
        parsed.ToolkitArguments.push_back(argument);
        // In "-style fusion" both words go to ToolkitArguments; an option that is the last
        // argument goes alone.
        if (option.TakesValue && at + 1 < rest.size()) {
          parsed.ToolkitArguments.push_back(rest[++at]);
        }
        continue;
      }
    }
    // The first path counts; an empty one names nothing.
    if (!parsed.Path && !argument.empty()) parsed.Path = argument;
  }
  return parsed;
}

std::string WindowHelpText(WindowFlavour flavour) {
  return std::string(flavour == WindowFlavour::Desktop ? DesktopHelp : WindowsHelp);
}

// A quick test that anything names a display: one of the three variables is non-empty, or a
// -platform or -display option has an argument after it. The loop stops one short of the end, so a
// trailing option does not count.
bool DisplayGiven(std::span<const std::string> arguments, const EnvironmentLookup& environment) {
  if (NotEmpty(environment, "DISPLAY") || NotEmpty(environment, "WAYLAND_DISPLAY") ||
      NotEmpty(environment, "QT_QPA_PLATFORM")) {
    return true;
  }
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    if (option == "-platform" || option == "--platform" || option == "-display" ||
        option == "--display") {
      return true;
    }
  }
  return false;
}

// Works out whether a named display answers. Options on the command line override the environment,
// and a later option wins over an earlier one.
DisplayFinding FindDisplay(std::span<const std::string> toolkitArguments,
                           const EnvironmentLookup& environment, const DisplayCheck& answers) {
  std::optional<std::string> platforms = environment("QT_QPA_PLATFORM");
  std::optional<std::string> xDisplay = environment("DISPLAY");
  for (std::size_t i = 0; i + 1 < toolkitArguments.size(); ++i) {
    if (toolkitArguments[i] == "-platform" || toolkitArguments[i] == "--platform") {
      platforms = toolkitArguments[i + 1];
    } else if (toolkitArguments[i] == "-display" || toolkitArguments[i] == "--display") {
      xDisplay = toolkitArguments[i + 1];
    }
  }
  // An empty DISPLAY or WAYLAND_DISPLAY counts as unset.
  if (xDisplay && xDisplay->empty()) xDisplay.reset();
  std::optional<std::string> wayland = environment("WAYLAND_DISPLAY");
  if (wayland && wayland->empty()) wayland.reset();
  // A Wayland session that has no WAYLAND_DISPLAY is assumed to use "wayland-0".
  if (!wayland && environment("XDG_SESSION_TYPE") == std::optional<std::string>("wayland")) {
    wayland = "wayland-0";
  }

  bool tryX = xDisplay.has_value();
  bool tryWayland = wayland.has_value();
  if (platforms && !platforms->empty()) {
    // Named platforms: one that needs no display server (offscreen, a frame
    // buffer, a remote one) is taken as it is.
    tryX = false;
    tryWayland = false;
    // With "wayland;xcb" both servers are tried, and "xcb:x=y;" tries X only, since the empty
    // entry is skipped. "offscreen" returns Answers at once, with no probe.
    std::string_view list = *platforms;
    while (!list.empty()) {
      const std::size_t end = list.find(';');
      const std::string_view name = PlatformName(list.substr(0, end));
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
      if (name == "xcb") {
        tryX = true;
      } else if (name.starts_with("wayland")) {
        tryWayland = true;
      } else if (!name.empty()) {
        return DisplayFinding{DisplayStatus::Answers, {}};
      }
    }
  }
  // Nothing left to probe: the default finding, which AnswerBeforeWindow treats as no display.
  if ((!tryX || !xDisplay) && (!tryWayland || !wayland)) return DisplayFinding{};

  // An empty DisplayCheck from the caller means the real DisplayAnswers probe is used.
  const DisplayCheck& check = answers ? answers : DisplayCheck(DisplayAnswers);
  DisplayFinding finding{DisplayStatus::NoneAnswers, {}};
  if (tryX && xDisplay) {
    if (check(DisplayServer::X11, *xDisplay)) return DisplayFinding{DisplayStatus::Answers, {}};
    // Tried collects each name that did not answer, escaped, for the message, for example
    // "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0".
    finding.Tried = "DISPLAY=" + EscapeControlCharacters(*xDisplay);
  }
  if (tryWayland && wayland) {
    // A relative name lies in the user's runtime folder.
    std::optional<std::string> socket;
    // front() is valid here because an empty WAYLAND_DISPLAY was reset above.
    if (wayland->front() == '/') {
      socket = wayland;
    } else if (const std::optional<std::string> runtime = environment("XDG_RUNTIME_DIR");
               runtime && !runtime->empty() && runtime->front() == '/') {
      socket = *runtime + "/" + *wayland;
    }
    if (socket && check(DisplayServer::Wayland, *socket)) {
      return DisplayFinding{DisplayStatus::Answers, {}};
    }
    if (!finding.Tried.empty()) finding.Tried += ", ";
    finding.Tried += "WAYLAND_DISPLAY=" + EscapeControlCharacters(*wayland);
  }
  return finding;
}

std::string DisplayNotAnsweringText(std::string_view tried) {
  return "morvel: the window needs a display, and the one named here does not answer\n(" +
         std::string(tried) + ").\n" +
         "morvel-cli writes firmware without one: 'morvel-cli --help' tells how.\n";
}

// Checks run in this order: a parse problem, reported on error output with the help after it, then
// help, then version, and, for Desktop only, the display checks. nullopt means the window may
// start.
std::optional<EarlyAnswer> AnswerBeforeWindow(const WindowCommandLine& commandLine,
                                              WindowFlavour flavour,
                                              const EnvironmentLookup& environment,
                                              const VersionSource& version,
                                              const DisplayCheck& answers) {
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
  if (flavour != WindowFlavour::Desktop) return std::nullopt;
  // When nothing names a display, no probe is made at all.
  if (!DisplayGiven(commandLine.ToolkitArguments, environment)) {
    return EarlyAnswer{WindowExitFailed, {}, std::string(NoDisplayText)};
  }
  const DisplayFinding display = FindDisplay(commandLine.ToolkitArguments, environment, answers);
  switch (display.Status) {
    case DisplayStatus::Answers:
      return std::nullopt;
    case DisplayStatus::NoneAnswers:
      return EarlyAnswer{WindowExitFailed, {}, DisplayNotAnsweringText(display.Tried)};
    case DisplayStatus::None:
      break;
  }
  // Reached when displays are named but none can be probed: for example, QT_QPA_PLATFORM=wayland
  // with no WAYLAND_DISPLAY and no Wayland session.
  return EarlyAnswer{WindowExitFailed, {}, std::string(NoDisplayText)};
}

std::optional<EarlyAnswer> CreateWindowTrace(const WindowCommandLine& commandLine,
                                             const MonotonicClock& clock, const TraceGuard& guard,
                                             std::unique_ptr<WriteTraceFile>& trace) {
  // The trace is reset first so that it is null on every path that returns an answer or no trace
  // file; when creation fails, CreateGuardedTrace's message goes to error output with
  // WindowExitFailed.
  trace.reset();
  if (!commandLine.TraceFile) return std::nullopt;
  std::string failure;
  trace = CreateGuardedTrace(*commandLine.TraceFile, clock, "morvel", guard, failure);
  if (trace) return std::nullopt;
  return EarlyAnswer{WindowExitFailed, {}, "morvel: " + failure + "\n"};
}

}  // namespace morvel
