// morvel-cli doctor: what would keep a write from opening a port, each
// problem with its fix. Only looks: no port is opened, nothing is changed.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "cli/json_ui.h"
#include "serial/port_discovery.h"
#include "serial/port_doctor.h"
#include "serial/port_name.h"
#include "serial/port_setting.h"

namespace morvel::cli {
namespace {

// Every usage error prints the problem, a blank line and the full help text to stderr, then gives
// status 2.
int DoctorUsageError(std::string_view problem) {
  WriteText(stderr,
            "morvel-cli doctor: " + EscapeControlCharacters(problem) + "\n\n" + DoctorHelpText());
  return ExitUsage;
}

// One port's (or, with no port, the system's) findings as the command prints them.
void PrintFindings(std::optional<std::string_view> port, const std::optional<std::string>& device,
                   const std::vector<DoctorFinding>& findings, bool json) {
  // Writes one JSON object per call: port and device, or null for each, and an array of findings
  // with the check's name, the problem and the fix.
  if (json) {
    std::string line = "{\"port\":" + (port ? JsonString(*port) : std::string("null")) +
                       ",\"device\":" + (device ? JsonString(*device) : std::string("null")) +
                       ",\"findings\":[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
      if (i > 0) line += ",";
      line += "{\"check\":" + JsonString(DoctorCheckName(findings[i].Check)) +
              ",\"problem\":" + JsonString(findings[i].Problem) +
              ",\"fix\":" + JsonString(findings[i].Fix) + "}";
    }
    WriteText(stdout, line + "]}\n");
    return;
  }
  // Names and paths come from the system: their control characters are shown escaped.
  std::string text = port ? EscapeControlCharacters(*port) : std::string("USB adapters");
  // The device is shown in brackets only when it differs from the port's own name.
  if (port && device && *device != *port) text += " (" + EscapeControlCharacters(*device) + ")";
  if (findings.empty()) {
    text += ": no problem found\n";
  } else {
    text += "\n";
    for (const DoctorFinding& finding : findings) {
      text += "  problem: " + EscapeControlCharacters(finding.Problem) +
              "\n  fix: " + EscapeControlCharacters(finding.Fix) + "\n";
    }
  }
  WriteText(stdout, text);
}

// Arguments are read left to right. Help returns at once, even after other options.
int RunDoctor(std::span<const std::string_view> args) {
  bool json = false;
  bool all = false;
  std::optional<std::string> port;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      WriteText(stdout, DoctorHelpText());
      return ExitCompleted;
    }
    if (arg == "--json") {
      json = true;
    } else if (arg == "--all") {
      all = true;
    } else if (arg == "--port") {
      if (i + 1 >= args.size()) return DoctorUsageError("--port needs a value");
      const std::string_view value = args[++i];
      // A device path is kept as given. A number becomes its COM name. Anything else is a usage
      // error naming the values this platform accepts.
      if (IsDevicePath(value)) {
        port = std::string(value);
      } else if (const std::optional<std::int32_t> number = ParsePortNumber(value)) {
        port = ComName(*number);
      } else {
        return DoctorUsageError("--port takes " + std::string(ThisPlatformHelp().PortValues) +
                                ", not '" + std::string(value) + "'");
      }
    } else {
      return DoctorUsageError("unexpected argument '" + std::string(arg) + "'");
    }
  }
  // Checked after the whole loop, so the order of the two options does not matter.
  if (all && port) return DoctorUsageError("--all and --port exclude each other");

  // With neither option, the port remembered in the settings file is checked. If the file is
  // missing or cannot be read, every port is checked instead.
  if (!port && !all) {
    SharedState state;
    if (!PrepareStartState("doctor", state)) return ExitFailed;
    std::optional<IoFailure> failure;
    if (LoadPortSetting(SettingsFilePath(state.StartDirectory, state.SettingsFileName),
                        state.PortNumber, &failure) &&
        !failure) {
      port = ComName(state.PortNumber);
    } else {
      all = true;
    }
  }

  const std::unique_ptr<PortSystemView> view = SystemPortView();
  bool problem = false;
  if (port) {
    const std::vector<DoctorFinding> findings = DiagnosePort(*view, *port);
    PrintFindings(*port, DoctorDevice(*view, *port), findings, json);
    problem = !findings.empty();
  } else {
    std::vector<PortEntry> entries;
    (void)ListSystemPorts(entries);
    for (const PortEntry& entry : entries) {
      const std::vector<DoctorFinding> findings = DiagnosePort(*view, entry.Name);
      PrintFindings(entry.Name, DoctorDevice(*view, entry.Name), findings, json);
      problem = problem || !findings.empty();
    }
    const std::vector<DoctorFinding> system = DiagnoseSystem(*view);
    // The system-wide block appears only when it has findings, with both port and device as null.
    if (!system.empty()) PrintFindings(std::nullopt, std::nullopt, system, json);
    problem = problem || !system.empty();
    // Having no serial port at all counts as a problem, so the status is 1.
    if (entries.empty()) {
      std::fputs("morvel-cli doctor: no serial port found\n", stderr);
      problem = true;
    }
  }
  // Status 1 if any port or the system had a finding, otherwise 0.
  return problem ? ExitFailed : ExitCompleted;
}

const CommandRegistrar RegisterDoctor(Command{
    "doctor", "tell what keeps a port from opening, and how to fix it", RunDoctor});

}  // namespace
}  // namespace morvel::cli
