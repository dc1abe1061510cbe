// morvel-cli ports: the serial ports that the configuration dialog offers.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/help_text.h"
#include "serial/port_discovery.h"

namespace morvel::cli {
namespace {

int RunPorts(std::span<const std::string_view> args) {
  if (!args.empty()) {
    const bool help = args.front() == "--help" || args.front() == "-h";
    if (!help) {
      WriteText(stderr, "morvel-cli ports: unexpected argument '" +
                            EscapeControlCharacters(args.front()) + "'\n\n");
    }
    WriteText(help ? stdout : stderr, PortsHelpText());
    return help ? ExitCompleted : ExitUsage;
  }
  std::vector<PortOffer> ports;
  const bool complete = EnumerateComPorts(ports);
  // Labels carry device paths (a port map entry names any path it likes).
  for (const PortOffer& port : ports) {
    WriteText(stdout, EscapeControlCharacters(port.Label) + "\n");
  }
  if (!complete) {
    std::fputs("morvel-cli ports: the list of serial ports could not be read\n", stderr);
    return ExitFailed;
  }
  if (ports.empty()) std::fputs("morvel-cli ports: no serial port found\n", stderr);
  return ExitCompleted;
}

const CommandRegistrar RegisterPorts(Command{"ports", "list the serial ports (COM names)",
                                             RunPorts});

}  // namespace
}  // namespace morvel::cli
