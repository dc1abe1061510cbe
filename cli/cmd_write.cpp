// morvel-cli write: the writing procedure from a terminal, or for a program
// that reads its progress (--json).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "cli/json_ui.h"
#include "cli/terminal_ui.h"
#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"
#include "radio/write_trace.h"
#include "serial/port_name.h"
#include "serial/port_setting.h"

namespace morvel::cli {
namespace {

int UsageError(std::string_view problem) {
  WriteText(stderr,
            "morvel-cli write: " + EscapeControlCharacters(problem) + "\n\n" + WriteHelpText());
  return ExitUsage;
}

// The port a --port value names: a COM port number (N or COMN, from 1 up), or
// where the platform takes one, a device path. Anything else is no port.
struct PortChoice {
  std::int32_t Number = 0;
  std::string Device;
};

std::optional<PortChoice> ParsePortValue(std::string_view value) {
  if (IsDevicePath(value)) return PortChoice{0, std::string(value)};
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
  std::optional<std::string> TraceFile;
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
    return UsageError("--port " + std::string(value) + ": a port is " +
                      std::string(ThisPlatformHelp().PortValues));
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      WriteText(stdout, WriteHelpText());
      return ExitCompleted;
    }
    if (arg == "--port") {
      if (i + 1 >= args.size()) return UsageError("--port needs a value");
      if (std::optional<int> status = takePort(args[++i])) return status;
    } else if (arg.substr(0, 7) == "--port=") {
      if (std::optional<int> status = takePort(arg.substr(7))) return status;
    } else if (arg == "--json") {
      parsed.Json = true;
    } else if (arg == "--trace" || arg.substr(0, 8) == "--trace=") {
      std::string_view value = arg.substr(std::min<std::size_t>(arg.size(), 8));
      if (arg == "--trace") {
        if (i + 1 >= args.size()) return UsageError("--trace needs a file name");
        value = args[++i];
      }
      if (value.empty()) return UsageError("--trace needs a file name");
      parsed.TraceFile = std::string(value);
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
      WriteText(stderr, "morvel-cli write: cancelled (termination request)\n");
      return;
    case Interrupt::HangUp:
      WriteText(stderr, "morvel-cli write: cancelled (the terminal went away)\n");
      return;
    case Interrupt::None:
    case Interrupt::CtrlC:
      WriteText(stderr, "morvel-cli write: cancelled\n");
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

  // The trace file is made before any port is opened: a trace that cannot be
  // written ends the command before the radio is woken.
  std::unique_ptr<WriteTraceFile> trace;
  if (parsed.TraceFile) {
    std::string failure;
    trace = WriteTraceFile::Create(*parsed.TraceFile, SteadyClock(), "morvel-cli", failure);
    if (!trace) {
      WriteText(stderr, "morvel-cli write: " + EscapeControlCharacters(failure) + "\n");
      return ExitFailed;
    }
  }
  RadioLink link(state, ui);
  if (trace) link.AddWriteEventReader(trace->Trace());

  // From here on an interrupt cancels; the first-start probe opens ports too.
  const InterruptToFlag interrupt(state.AbortRequested);

  if (parsed.Port) {
    state.PortNumber = parsed.Port->Number;
    if (!parsed.Port->Device.empty()) link.SetDeviceOverride(parsed.Port->Device);
  } else {
    std::optional<IoFailure> failure;
    const PortSource source = LoadOrProbePort(link, &failure);
    if (source == PortSource::ProbedNotRemembered) {
      WriteText(stderr, "morvel-cli write: warning: " +
                            EscapeControlCharacters(PortNotRememberedText(state, failure)) + "\n");
    } else if (failure) {
      WriteText(stderr, "morvel-cli write: " + EscapeControlCharacters(failure->Text) + "\n");
    }
  }
  const std::string portName =
      link.DeviceOverride().empty() ? ComName(state.PortNumber) : link.DeviceOverride();
  WriteText(stderr, "writing " + EscapeControlCharacters(parsed.File) + " through " +
                        EscapeControlCharacters(portName) + " (Ctrl-C cancels)\n");

  // An interrupt that came before the write began ends the command before
  // the write clears the Cancel flag.
  if (interrupt.Received() == Interrupt::None) link.RunWriteProcedure();
  if (terminal) terminal->EndLine();

  if (link.BytesRead() == ImageCapacity && link.FileLength() > link.BytesRead()) {
    WriteText(stderr, "morvel-cli write: warning: " + EscapeControlCharacters(parsed.File) +
                          " holds " + std::to_string(link.FileLength()) +
                          " bytes; only its first 262,144 bytes are written\n");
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
  if (trace && trace->OutputLost()) {
    WriteText(stderr, "morvel-cli write: warning: the trace could not be written whole to " +
                          EscapeControlCharacters(*parsed.TraceFile) + "\n");
  }
  if (link.LastOutcome() == WriteOutcome::Completed) return ExitCompleted;
  if (cancelled) {
    PrintCancelled(interrupt.Received());
    return ExitCancelled;
  }
  WriteText(stderr, "morvel-cli write: the firmware was not written\n");
  return ExitFailed;
}

const CommandRegistrar Registrar(Command{"write", "write a firmware image into the radio", RunWrite,
                                         true});

}  // namespace
}  // namespace morvel::cli
