// morvel-cli write: the writing procedure from a terminal, or for a program
// that reads its progress (--json).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/trace_target.h"
#include "base/file_name.h"
#include "base/sha256.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "cli/bench_write.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "cli/json_ui.h"
#include "cli/terminal_ui.h"
#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"
#include "radio/image_file.h"
#include "radio/write_trace.h"
#include "serial/port_name.h"
#include "serial/port_setting.h"

namespace morvel::cli {
namespace {

int WriteUsageError(std::string_view problem) {
  WriteText(stderr,
            "morvel-cli write: " + EscapeControlCharacters(problem) + "\n\n" + WriteHelpText());
  return ExitUsage;
}

// The port a --port value names: a COM port number (N or COMN, from 1 up), or
// where the platform takes one, a device path.
struct PortChoice {
  std::int32_t Number = 0;
  std::string Device;
};

// What --expect names: the checksum as the completion shows it (eight
// hexadecimal digits, either case) or the file's SHA-256 (64 digits).
struct Expectation {
  std::optional<std::uint32_t> Checksum;
  std::optional<Sha256Digest> Sha256;
};

std::optional<Expectation> ParseExpectation(std::string_view value) {
  if (value.size() == 8) {
    std::uint32_t sum = 0;
    for (const char c : value) {
      const char upper = AsciiUpper(c);
      std::uint32_t digit = 0;
      if (upper >= '0' && upper <= '9') {
        digit = static_cast<std::uint32_t>(upper - '0');
      } else if (upper >= 'A' && upper <= 'F') {
        digit = static_cast<std::uint32_t>(upper - 'A' + 10);
      } else {
        return std::nullopt;
      }
      sum = sum * 16 + digit;
    }
    return Expectation{sum, std::nullopt};
  }
  if (const std::optional<Sha256Digest> digest = ParseSha256Hex(value)) {
    return Expectation{std::nullopt, digest};
  }
  return std::nullopt;
}

struct WriteArguments {
  std::optional<PortChoice> Port;
  // Every --port given, in order: more than one writes through all at once.
  std::vector<PortChoice> Ports;
  std::optional<std::string> Receipt;
  std::string File;
  bool Json = false;
  std::optional<std::string> TraceFile;
  std::optional<Expectation> Expect;
  bool DryRun = false;
};

// Parses the arguments; the exit status of a usage error or of --help when
// the command ends there.
std::optional<int> ParseWriteArguments(std::span<const std::string_view> args,
                                       WriteArguments& parsed) {
  bool haveFile = false;
  const auto takePort = [&](std::string_view value) -> std::optional<int> {
    if (value.empty()) return WriteUsageError("--port needs a value");
    if (IsDevicePath(value)) {
      parsed.Port = PortChoice{0, std::string(value)};
      parsed.Ports.push_back(*parsed.Port);
      return std::nullopt;
    }
    if (const std::optional<std::int32_t> number = ParsePortNumber(value)) {
      parsed.Port = PortChoice{*number, {}};
      parsed.Ports.push_back(*parsed.Port);
      return std::nullopt;
    }
    return WriteUsageError("--port " + std::string(value) + ": a port is " +
                           std::string(ThisPlatformHelp().PortValues));
  };
  const auto takeExpect = [&](std::string_view value) -> std::optional<int> {
    parsed.Expect = ParseExpectation(value);
    if (parsed.Expect) return std::nullopt;
    return WriteUsageError("--expect " + std::string(value) +
                           ": a checksum is eight hexadecimal digits, as a completed write shows "
                           "it (0009C4F8), or the file's SHA-256, 64 hexadecimal digits");
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      WriteText(stdout, WriteHelpText());
      return ExitCompleted;
    }
    if (arg == "--port") {
      if (i + 1 >= args.size()) return WriteUsageError("--port needs a value");
      if (std::optional<int> status = takePort(args[++i])) return status;
    } else if (arg.substr(0, 7) == "--port=") {
      if (std::optional<int> status = takePort(arg.substr(7))) return status;
    } else if (arg == "--expect") {
      if (i + 1 >= args.size()) return WriteUsageError("--expect needs a value");
      if (std::optional<int> status = takeExpect(args[++i])) return status;
    } else if (arg.substr(0, 9) == "--expect=") {
      if (std::optional<int> status = takeExpect(arg.substr(9))) return status;
    } else if (arg == "--receipt" || arg.substr(0, 10) == "--receipt=") {
      std::string_view value = arg.substr(std::min<std::size_t>(arg.size(), 10));
      if (arg == "--receipt") {
        if (i + 1 >= args.size()) return WriteUsageError("--receipt needs a file name");
        value = args[++i];
      }
      if (value.empty()) return WriteUsageError("--receipt needs a file name");
      parsed.Receipt = std::string(value);
    } else if (arg == "--dry-run") {
      parsed.DryRun = true;
    } else if (arg == "--json") {
      parsed.Json = true;
    } else if (arg == "--trace" || arg.substr(0, 8) == "--trace=") {
      std::string_view value = arg.substr(std::min<std::size_t>(arg.size(), 8));
      if (arg == "--trace") {
        if (i + 1 >= args.size()) return WriteUsageError("--trace needs a file name");
        value = args[++i];
      }
      if (value.empty()) return WriteUsageError("--trace needs a file name");
      parsed.TraceFile = std::string(value);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      return WriteUsageError("unknown option '" + std::string(arg) + "'");
    } else {
      if (arg == "--") {
        if (++i >= args.size()) break;
      }
      if (haveFile) return WriteUsageError("only one FILE can be written");
      parsed.File = std::string(args[i]);
      haveFile = true;
    }
  }
  if (!haveFile || parsed.File.empty()) return WriteUsageError("no FILE given");
  // A dry run changes no file, and sends nothing that a trace would show.
  if (parsed.TraceFile && parsed.DryRun) {
    return WriteUsageError("--trace traces a write; a --dry-run sends nothing and writes no file");
  }
  if (parsed.DryRun && parsed.Receipt) return WriteUsageError("--dry-run writes no receipt");
  if (parsed.Ports.size() > 1 && parsed.DryRun) {
    return WriteUsageError("--dry-run takes one --port, not several");
  }
  // The trace follows one write of one radio, told as the write goes.
  if ((parsed.Ports.size() > 1 || parsed.Receipt) && parsed.TraceFile) {
    return WriteUsageError("--trace takes one --port and no --receipt");
  }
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

// The file could not be read, or its checksum or SHA-256 is not the expected
// one: the write ends before any port was looked for or opened.
int RefuseBeforeThePort(const RadioLink& link, const Expectation& expected,
                        std::optional<JsonUi>& json) {
  const ImageRead& image = link.Image();
  const bool readWhole = image.Ok() && image.Facts.BytesRead > 0;
  if (readWhole && expected.Checksum && image.Facts.Checksum != *expected.Checksum) {
    const std::string sum = FormatChecksumDigits(image.Facts.Checksum);
    const std::string want = FormatChecksumDigits(*expected.Checksum);
    WriteText(stderr,
              "morvel-cli write: the checksum is not the expected one; nothing was written\n"
              "  " +
                  sum +
                  " (PC): the file's checksum, as a completed write of it would show it\n"
                  "  " +
                  want +
                  ": the checksum given with --expect, published with the image\n"
                  "The file is not the image that checksum belongs to: another version, or a\n"
                  "damaged or incomplete download.\n");
    if (json) json->ChecksumRefused(link.LastFailureReason(), "checksum", sum, want);
    return ExitFailed;
  }
  if (readWhole && expected.Sha256 && image.Facts.Sha256 != expected.Sha256) {
    const std::string digest = ImageSha256Text(image.Facts);
    const std::string want = Sha256Hex(*expected.Sha256);
    WriteText(stderr,
              "morvel-cli write: the SHA-256 is not the expected one; nothing was written\n"
              "  " +
                  digest +
                  ": the file's SHA-256\n"
                  "  " +
                  want +
                  ": the SHA-256 given with --expect, published with the image\n"
                  "The file is not the image that SHA-256 belongs to: another version, or a\n"
                  "damaged or incomplete download.\n");
    if (json) json->ChecksumRefused(link.LastFailureReason(), "sha256", digest, want);
    return ExitFailed;
  }
  WriteText(stderr, "morvel-cli write: " + EscapeControlCharacters(link.LastFailureReason()) +
                        "\nmorvel-cli write: the firmware was not written\n");
  if (json) json->Finish(link);
  return ExitFailed;
}

// --dry-run: everything a write does before its first byte, nothing sent.
int DryRun(RadioLink& link, const InterruptToFlag& interrupt, std::optional<JsonUi>& json) {
  // An interrupt during the dry run cancels it, as it would a write.
  const bool ready = interrupt.Received() == Interrupt::None && link.DryRun() &&
                     interrupt.Received() == Interrupt::None;
  if (ready) {
    if (json) {
      json->DryRunReady(link);
    } else {
      const ImageFacts& facts = link.Image().Facts;
      std::string port = link.RadioPortName();
      if (!link.DryRunDevice().empty() && link.DryRunDevice() != port) {
        port += " (" + link.DryRunDevice() + ")";
      }
      WriteText(stdout,
                "a write would start: " + EscapeControlCharacters(link.State().SelectedFile) +
                    " through " + EscapeControlCharacters(port) + ", " +
                    CountText(facts.BytesRead, "byte", "bytes") + " in " +
                    CountText(facts.Blocks, "block", "blocks") + ", checksum " +
                    FormatChecksumDigits(facts.Checksum) + " (PC); nothing was sent\n");
    }
    return ExitCompleted;
  }
  if (interrupt.Received() != Interrupt::None) {
    if (json) {
      WriteEvent event;
      event.Kind = WriteEventKind::Cancelled;
      json->OnWriteEvent(event);
    }
    PrintCancelled(interrupt.Received());
    return ExitCancelled;
  }
  if (json) json->Finish(link);
  WriteText(stderr, "morvel-cli write: dry run: a write would not start: " +
                        EscapeControlCharacters(link.LastFailureReason()) + "\n");
  return ExitFailed;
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

  // The image is read whole before any file is opened for writing (the
  // trace, the settings file of a first start), and an expected checksum is
  // checked before any port is looked for or opened; each attempt reads the
  // file again.
  if (parsed.Expect) {
    link.SetExpectedChecksum(parsed.Expect->Checksum);
    link.SetExpectedSha256(parsed.Expect->Sha256);
  }
  if ((parsed.Expect || !parsed.DryRun) && !link.ReadImage()) {
    return RefuseBeforeThePort(link, parsed.Expect.value_or(Expectation{}), json);
  }

  // The trace file is made before any port is opened: a trace that cannot be
  // written, or that is the image or another image of the folder, ends the
  // command before the radio is woken.
  TraceGuard guard;
  guard.Images.push_back(parsed.File);
  guard.Folders.push_back(state.StartDirectory.empty() ? std::string(".") : state.StartDirectory);
  const std::filesystem::path imageFolder = PathFromText(parsed.File).parent_path();
  guard.Folders.push_back(imageFolder.empty() ? std::string(".") : TextFromPath(imageFolder));
  std::unique_ptr<WriteTraceFile> trace;
  if (parsed.TraceFile) {
    std::string failure;
    trace = CreateGuardedTrace(*parsed.TraceFile, SteadyClock(), "morvel-cli", guard, failure);
    if (!trace) {
      WriteText(stderr, "morvel-cli write: " + EscapeControlCharacters(failure) +
                            "\nmorvel-cli write: the firmware was not written\n");
      return ExitFailed;
    }
    link.AddWriteEventReader(trace->Trace());
  }

  // Several ports (or a receipt): every radio at once, from this one read of the image.
  if (parsed.Ports.size() > 1 || parsed.Receipt) {
    // The receipt, like a trace, is never the image nor another image of the
    // folder, and never a named pipe or a device (opening one could wait).
    if (parsed.Receipt) {
      std::optional<std::string> refusal = OutputNameRefusal(*parsed.Receipt, guard);
      std::error_code error;
      const std::filesystem::file_status status =
          std::filesystem::status(PathFromText(*parsed.Receipt), error);
      if (!refusal && !error && status.type() != std::filesystem::file_type::regular) {
        refusal = "it is not a regular file";
      }
      if (refusal) {
        WriteText(stderr, "morvel-cli write: cannot write the receipt to " +
                              EscapeControlCharacters(*parsed.Receipt) + ": " +
                              EscapeControlCharacters(*refusal) + "; nothing was written\n");
        return ExitFailed;
      }
    }
    BenchWrite bench;
    for (const PortChoice& port : parsed.Ports) bench.Ports.push_back({port.Number, port.Device});
    if (bench.Ports.empty()) {
      // One port, from MORVEL.ini or the first-start search as ever.
      std::optional<IoFailure> failure;
      LoadOrProbePort(link, &failure);
      if (link.WritesWithoutPort()) {
        WriteText(stderr, "morvel-cli write: " + std::string(NoPortFoundText) + "\n");
        return ExitFailed;
      }
      bench.Ports.push_back({state.PortNumber, {}});
    }
    bench.File = parsed.File;
    bench.Json = parsed.Json;
    bench.ReceiptFile = parsed.Receipt.value_or(std::string());
    bench.ProductTitle = state.ProductTitle;
    bench.StartDirectory = state.StartDirectory;
    return RunBenchWrite(bench, link.Image(), link.ImageBytes(), state.AbortRequested);
  }

  if (parsed.Port) {
    state.PortNumber = parsed.Port->Number;
    if (!parsed.Port->Device.empty()) link.SetDeviceOverride(parsed.Port->Device);
  } else {
    std::optional<IoFailure> failure;
    // A dry run changes no file: a port its probe finds is not remembered.
    const PortSource source =
        LoadOrProbePort(link, &failure, parsed.DryRun ? PortMemory::Forget : PortMemory::Remember);
    if (source == PortSource::ProbedNotRemembered) {
      WriteText(stderr,
                "morvel-cli write: warning: " +
                    EscapeControlCharacters(PortNotRememberedText(
                        state.PortNumber,
                        SettingsFilePath(state.StartDirectory, state.SettingsFileName), failure)) +
                    "\n");
    } else if (failure) {
      WriteText(stderr, "morvel-cli write: " + EscapeControlCharacters(failure->Text) + "\n");
    }
  }
  const std::string portName =
      link.DeviceOverride().empty() ? ComName(state.PortNumber) : link.DeviceOverride();
  // Port 0 is the probe's "none found", never a port of its own.
  const std::string through = link.WritesWithoutPort()
                                  ? std::string(": no port was found")
                                  : " through " + EscapeControlCharacters(portName);
  WriteText(stderr,
            std::string(parsed.DryRun ? "dry run, nothing is sent: checking " : "writing ") +
                EscapeControlCharacters(parsed.File) + through + " (Ctrl-C cancels)\n");
  if (parsed.DryRun) return DryRun(link, interrupt, json);

  // An interrupt that came before the write began ends it at once as cancelled.
  link.RunWriteProcedureKeepingCancel();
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
    if (json->OutputLost() && link.LastOutcome() == WriteOutcome::Completed) {
      // Nobody could read the result: the checksum goes where a person sees it.
      WriteText(stderr,
                "morvel-cli write: the checksum could not be written to standard output; it "
                "follows here\n" +
                    TerminalText(link.ChecksumText()) + "\n");
    }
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
  // The file or the port failed before the radio heard anything: the reason
  // closes the output, as a failed attempt's does before its question.
  if (link.LastOutcome() == WriteOutcome::NotStarted && !link.LastFailureReason().empty()) {
    WriteText(stderr,
              "morvel-cli write: " + EscapeControlCharacters(link.LastFailureReason()) + "\n");
  }
  WriteText(stderr, "morvel-cli write: the firmware was not written\n");
  return ExitFailed;
}

const CommandRegistrar RegisterWrite(Command{"write", "write a firmware image into the radio",
                                             RunWrite, true});

}  // namespace
}  // namespace morvel::cli
