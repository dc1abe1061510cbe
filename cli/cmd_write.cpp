// morvel-cli write: the writing procedure from a terminal.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/terminal_ui.h"
#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"
#include "serial/port_map.h"
#include "serial/port_setting.h"

namespace morvel::cli {
namespace {

constexpr std::string_view WriteUsage =
    "usage: morvel-cli write [--port N|DEVICE] FILE\n"
    "\n"
    "Writes the firmware image FILE into the radio: the start byte, then the\n"
    "image in 1024-byte blocks, each answered by the radio. Prepare the radio\n"
    "first: DC cable off, USB cable in, then power on while holding [POWER]\n"
    "with [F] + [MEMU] + [BAND]. At most the first 262,144 bytes of FILE are\n"
    "written; a shorter file is completed with zero bytes.\n"
    "\n"
    "options:\n"
    "  --port N        write through COMN (also --port COMN)\n"
    "  --port DEVICE   write through a device path such as /dev/ttyUSB0\n"
    "                  without --port: the port remembered in the settings file\n"
    "                  of the current directory, else the first of COM1 to COM10\n"
    "                  that opens (remembered from then on), as the program does\n"
    "  -h, --help      show this text\n"
    "\n"
    "Progress goes to standard error; the checksum and the closing steps to\n"
    "standard output. Ctrl-C cancels. After a failed attempt the command asks\n"
    "whether to try again when it runs on a terminal, and gives up otherwise.\n"
    "\n"
    "exit status: 0 written, 1 failed, 2 usage error, 3 cancelled.\n";

int UsageError(std::string_view problem) {
  std::fprintf(stderr, "morvel-cli write: %.*s\n\n%.*s", static_cast<int>(problem.size()),
               problem.data(), static_cast<int>(WriteUsage.size()), WriteUsage.data());
  return ExitUsage;
}

// N or COMN as a port number.
std::optional<std::int32_t> PortNumberOf(std::string_view value) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error == std::errc() && end == value.data() + value.size()) return number;
  return ParseComName(value);
}

struct WriteArguments {
  std::optional<std::string> port;
  std::string file;
};

int RunWrite(std::span<const std::string_view> args) {
  WriteArguments parsed;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(WriteUsage.data(), stdout);
      return ExitCompleted;
    }
    if (arg == "--port") {
      if (i + 1 >= args.size()) return UsageError("--port needs a value");
      parsed.port = std::string(args[++i]);
    } else if (arg.substr(0, 7) == "--port=") {
      parsed.port = std::string(arg.substr(7));
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      if (arg == "--") {
        if (++i >= args.size()) break;
      }
      if (haveFile) return UsageError("only one FILE can be written");
      parsed.file = std::string(args[i]);
      haveFile = true;
    }
  }
  if (!haveFile || parsed.file.empty()) return UsageError("no FILE given");
  if (parsed.port && parsed.port->empty()) return UsageError("--port needs a value");

  SharedState state;
  if (!PrepareStartState("write", state)) return ExitFailed;
  state.FirmwareFolder = state.StartDirectory;
  state.SelectedFile = parsed.file;

  TerminalUi ui(state, IsTerminal(stdin) && IsTerminal(stderr), IsTerminal(stderr));
  RadioLink link(state, ui);
  ui.AttachLink(&link);

  if (parsed.port) {
    if (std::optional<std::int32_t> number = PortNumberOf(*parsed.port)) {
      state.PortNumber = *number;
    } else {
      link.SetDeviceOverride(*parsed.port);
    }
  } else {
    std::optional<IoFailure> failure;
    LoadOrProbePort(link, &failure);
    if (failure) std::fprintf(stderr, "morvel-cli write: %s\n", failure->Text.c_str());
  }
  const std::string portName = link.DeviceOverride().empty()
                                   ? "COM" + std::to_string(state.PortNumber)
                                   : link.DeviceOverride();
  std::fprintf(stderr, "writing %s through %s (Ctrl-C cancels)\n", parsed.file.c_str(),
               portName.c_str());

  {
    const InterruptToFlag interrupt(state.AbortRequested);
    link.RunWriteProcedure();
  }
  ui.EndLine();

  if (link.BytesRead() == ImageCapacity && link.FileLength() > link.BytesRead()) {
    std::fprintf(stderr,
                 "morvel-cli write: warning: %s holds %ju bytes; only its first 262,144 bytes "
                 "are written\n",
                 parsed.file.c_str(), static_cast<std::uintmax_t>(link.FileLength()));
  }
  switch (link.LastOutcome()) {
    case WriteOutcome::Completed:
      return ExitCompleted;
    case WriteOutcome::Cancelled:
      std::fputs("morvel-cli write: cancelled\n", stderr);
      return ExitCancelled;
    case WriteOutcome::GaveUp:
    case WriteOutcome::None:
      break;
  }
  if (ui.QuestionInterrupted()) {
    std::fputs("morvel-cli write: cancelled\n", stderr);
    return ExitCancelled;
  }
  std::fputs("morvel-cli write: the firmware was not written\n", stderr);
  return ExitFailed;
}

const CommandRegistrar registrar(Command{"write", "write a firmware image into the radio",
                                         RunWrite});

}  // namespace
}  // namespace morvel::cli
