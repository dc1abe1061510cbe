// morvel-cli ports: the serial ports that the configuration dialog offers.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/help_text.h"
#include "serial/port_discovery.h"

namespace morvel::cli {
namespace {

int RunPorts(std::span<const std::string_view> args) {
  if (!args.empty()) {
    const bool help = args.front() == "--help" || args.front() == "-h";
    if (!help) {
      std::fprintf(stderr, "morvel-cli ports: unexpected argument '%.*s'\n\n",
                   static_cast<int>(args.front().size()), args.front().data());
    }
    std::fputs(PortsHelpText().c_str(), help ? stdout : stderr);
    return help ? ExitCompleted : ExitUsage;
  }
  std::vector<std::string> labels;
  const bool complete = EnumerateComPorts(labels);
  for (const std::string& label : labels) std::printf("%s\n", label.c_str());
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
