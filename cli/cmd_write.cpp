// morvel-cli write: the writing procedure from a terminal, or for a program
// that reads its progress (--json).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/json_ui.h"
#include "cli/terminal_ui.h"
#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"
#include "serial/port_name.h"
#include "serial/port_setting.h"

namespace morvel::cli {
namespace {

constexpr std::string_view WriteUsage =
    "usage: morvel-cli write [--json] [--port N|DEVICE] FILE\n"
    "\n"
    "Writes the firmware image FILE into the radio: the start byte, then the\n"
    "image in 1024-byte blocks, each answered by the radio. Prepare the radio\n"
    "first: DC cable off, USB cable in, then power on while holding [POWER]\n"
    "with [F] + [MEMU] + [BAND]. At most the first 262,144 bytes of FILE are\n"
    "written; a shorter file is completed with zero bytes.\n"
    "\n"
    "options:\n"
    "  --port N        write through COMN, N from 1 up (also --port COMN)\n"
    "  --port DEVICE   write through a device path such as /dev/ttyUSB0\n"
    "                  without --port: the port remembered in the settings file\n"
    "                  of the current directory, else the first of COM1 to COM10\n"
    "                  that opens (remembered from then on), as the program does\n"
    "  --json          standard output carries JSON Lines only, one object per\n"
    "                  step with an \"event\" field: \"start\" (port, device, file,\n"
    "                  bytes, blocks), \"block\" (block, bytes, bytes_per_second,\n"
    "                  seconds_left), then one of \"done\" (checksum), \"failed\"\n"
    "                  (reason) or \"cancelled\"; a failed attempt is not retried\n"
    "  -h, --help      show this text\n"
    "\n"
    "Progress goes to standard error; the checksum and the closing steps to\n"
    "standard output. After a failed attempt the command asks whether to try\n"
    "again when it runs on a terminal, and gives up otherwise. Output that\n"
    "cannot be written (a reader that went away) is dropped; the write goes on.\n"
    "\n"
    "Ctrl-C, SIGTERM and SIGHUP (the terminal closing) cancel: the port is\n"
    "closed the normal way and the command ends with status 3. A second one\n"
    "while it is still closing ends it at once.\n"
    "\n"
    "exit status: 0 written, 1 failed, 2 usage error, 3 cancelled.\n";

int UsageError(std::string_view problem) {
  std::fprintf(stderr, "morvel-cli write: %.*s\n\n%.*s", static_cast<int>(problem.size()),
               problem.data(), static_cast<int>(WriteUsage.size()), WriteUsage.data());
  return ExitUsage;
}

// The port a --port value names: a COM port number (N or COMN, from 1 up), or
// a device path (it begins with '/'). Anything else is no port.
struct PortChoice {
  std::int32_t Number = 0;
  std::string Device;
};

std::optional<PortChoice> ParsePortValue(std::string_view value) {
  if (value.starts_with('/')) return PortChoice{0, std::string(value)};
  if (std::optional<std::int32_t> number = ParseDecimal<std::int32_t>(value); number >= 1) {
    return PortChoice{*number, {}};
  }
  if (std::optional<std::int32_t> com = ParseComName(value)) return PortChoice{*com, {}};
  return std::nullopt;
}

struct WriteArguments {
  std::optional<PortChoice> Port;
  std::string File;
  bool Json = false;
};

// Parses the arguments; the exit status of a usage error or of --help when
// the command ends there.
std::optional<int> ParseWriteArguments(std::span<const std::string_view> args,
                                       WriteArguments& parsed) {
  bool haveFile = false;
  const auto takePort = [&](std::string_view value) -> std::optional<int> {
    if (value.empty()) return UsageError("--port needs a value");
    parsed.Port = ParsePortValue(value);
    if (parsed.Port) return std::nullopt;
    return UsageError("--port " + std::string(value) +
                      ": a port is a COM port number from 1 up (7 or COM7) or a device path "
                      "(/dev/ttyUSB0)");
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(WriteUsage.data(), stdout);
      return ExitCompleted;
    }
    if (arg == "--port") {
      if (i + 1 >= args.size()) return UsageError("--port needs a value");
      if (std::optional<int> status = takePort(args[++i])) return status;
    } else if (arg.substr(0, 7) == "--port=") {
      if (std::optional<int> status = takePort(arg.substr(7))) return status;
    } else if (arg == "--json") {
      parsed.Json = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      if (arg == "--") {
        if (++i >= args.size()) break;
      }
      if (haveFile) return UsageError("only one FILE can be written");
      parsed.File = std::string(args[i]);
      haveFile = true;
    }
  }
  if (!haveFile || parsed.File.empty()) return UsageError("no FILE given");
  return std::nullopt;
}

void PrintCancelled(Interrupt interrupt) {
  switch (interrupt) {
    case Interrupt::Terminate:
      std::fputs("morvel-cli write: cancelled (termination request)\n", stderr);
      return;
    case Interrupt::HangUp:
      std::fputs("morvel-cli write: cancelled (the terminal went away)\n", stderr);
      return;
    case Interrupt::None:
    case Interrupt::CtrlC:
      std::fputs("morvel-cli write: cancelled\n", stderr);
      return;
  }
}

int RunWrite(std::span<const std::string_view> args) {
  WriteArguments parsed;
  if (std::optional<int> status = ParseWriteArguments(args, parsed)) return *status;

  SharedState state;
  if (!PrepareStartState("write", state)) return ExitFailed;
  state.FirmwareFolder = state.StartDirectory;
  state.SelectedFile = parsed.File;

  // In JSON mode nobody is asked anything and no bar is drawn.
  std::optional<TerminalUi> terminal;
  std::optional<JsonUi> json;
  if (parsed.Json) {
    json.emplace(state);
  } else {
    terminal.emplace(state, IsTerminal(stdin) && IsTerminal(stderr), IsTerminal(stderr));
  }
  UserInterface& ui = json ? static_cast<UserInterface&>(*json) : *terminal;
  RadioLink link(state, ui);

  // From here on an interrupt cancels; the first-start probe opens ports too.
  const InterruptToFlag interrupt(state.AbortRequested);

  if (parsed.Port) {
    state.PortNumber = parsed.Port->Number;
    if (!parsed.Port->Device.empty()) link.SetDeviceOverride(parsed.Port->Device);
  } else {
    std::optional<IoFailure> failure;
    const PortSource source = LoadOrProbePort(link, &failure);
    if (source == PortSource::ProbedNotRemembered) {
      std::fprintf(stderr, "morvel-cli write: warning: %s\n",
                   PortNotRememberedText(state, failure).c_str());
    } else if (failure) {
      std::fprintf(stderr, "morvel-cli write: %s\n", failure->Text.c_str());
    }
  }
  const std::string portName =
      link.DeviceOverride().empty() ? ComName(state.PortNumber) : link.DeviceOverride();
  std::fprintf(stderr, "writing %s through %s (Ctrl-C cancels)\n", parsed.File.c_str(),
               portName.c_str());

  // An interrupt that came before the write began ends the command before
  // the write clears the Cancel flag.
  if (interrupt.Received() == Interrupt::None) link.RunWriteProcedure();
  if (terminal) terminal->EndLine();

  if (link.BytesRead() == ImageCapacity && link.FileLength() > link.BytesRead()) {
    std::fprintf(stderr,
                 "morvel-cli write: warning: %s holds %ju bytes; only its first 262,144 bytes "
                 "are written\n",
                 parsed.File.c_str(), static_cast<std::uintmax_t>(link.FileLength()));
  }
  // Cancelled during an attempt, before the write began, or at the question
  // after a failed attempt.
  const bool cancelled =
      link.LastOutcome() == WriteOutcome::Cancelled ||
      (link.LastOutcome() == WriteOutcome::None && interrupt.Received() != Interrupt::None) ||
      (link.LastOutcome() == WriteOutcome::GaveUp && terminal && terminal->QuestionInterrupted());
  if (json) {
    if (link.LastOutcome() == WriteOutcome::None && cancelled) {
      WriteEvent event;
      event.Kind = WriteEventKind::Cancelled;
      json->OnWriteEvent(event);
    }
    json->Finish(link);
  }
  if (link.LastOutcome() == WriteOutcome::Completed) return ExitCompleted;
  if (cancelled) {
    PrintCancelled(interrupt.Received());
    return ExitCancelled;
  }
  std::fputs("morvel-cli write: the firmware was not written\n", stderr);
  return ExitFailed;
}

const CommandRegistrar Registrar(Command{"write", "write a firmware image into the radio",
                                         RunWrite});

}  // namespace
}  // namespace morvel::cli
