// morvel-cli ports: the serial ports that the configuration dialog offers.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "serial/port_discovery.h"

namespace morvel::cli {
namespace {

constexpr const char* PortsUsage =
    "usage: morvel-cli ports\n"
    "\n"
    "Lists the serial ports as the configuration dialog offers them, one label\n"
    "per line in port-number order: the port name (COM5), the interface tag\n"
    "\"(CBX-7)\" or \"(CBX-9)\" of the two kinds of USB interface cable, and where\n"
    "the system names one, the device behind the port (/dev/ttyACM0). Modems\n"
    "are left out.\n"
    "\n"
    "exit status: 0 when the list could be read (also when it is empty), 1 when\n"
    "the system's list of serial ports could not be read, 2 for a usage error.\n";

int RunPorts(std::span<const std::string_view> args) {
  if (!args.empty()) {
    const bool help = args.front() == "--help" || args.front() == "-h";
    if (!help) {
      WriteText(stderr, "morvel-cli ports: unexpected argument '" +
                            EscapeControlCharacters(args.front()) + "'\n\n");
    }
    std::fputs(PortsUsage, help ? stdout : stderr);
    return help ? ExitCompleted : ExitUsage;
  }
  std::vector<std::string> labels;
  const bool complete = EnumerateComPorts(labels);
  // Labels carry device paths (a port map entry names any path it likes).
  for (const std::string& label : labels) {
    WriteText(stdout, EscapeControlCharacters(label) + "\n");
  }
  if (!complete) {
    std::fputs("morvel-cli ports: the list of serial ports could not be read\n", stderr);
    return ExitFailed;
  }
  if (labels.empty()) std::fputs("morvel-cli ports: no serial port found\n", stderr);
  return ExitCompleted;
}

const CommandRegistrar registrar(Command{"ports", "list the serial ports (COM names)", RunPorts});

}  // namespace
}  // namespace morvel::cli
