#include "cli/help_text.h"

namespace morvel::cli {

std::string WriteHelpText() {
  const PlatformHelp& p = ThisPlatformHelp();
  std::string text = "usage: morvel-cli write [--json] [--trace TRACEFILE] ";
  text += p.WriteSynopsis;
  text +=
      " FILE\n"
      "\n"
      "Writes the firmware image FILE into the radio: the start byte, then the\n"
      "image in 1024-byte blocks, each answered by the radio. Prepare the radio\n"
      "first: DC cable off, USB cable in, then power on while holding [POWER]\n"
      "with [F] + [MEMU] + [BAND]. At most the first 262,144 bytes of FILE are\n"
      "written; a shorter file is completed with zero bytes.\n"
      "\n"
      "options:\n";
  text += p.PortOptions;
  text +=
      "                  without --port: the port remembered in the settings file\n"
      "                  of the current directory, else the first of COM1 to COM10\n"
      "                  that opens (remembered from then on), as the program does\n"
      "  --json          standard output carries JSON Lines only, one object per\n"
      "                  step with an \"event\" field: \"start\" (port, device, file,\n"
      "                  bytes, blocks), \"block\" (block, bytes, bytes_per_second,\n"
      "                  seconds_left), then one of \"done\" (checksum), \"failed\"\n"
      "                  (reason) or \"cancelled\"; a failed attempt is not retried\n"
      "  --trace TRACEFILE\n"
      "                  write a trace for support into TRACEFILE: one line per event\n"
      "                  (port opened, start byte, each block, each reply byte with\n"
      "                  its latency, silences, driver errors, the ending), each with\n"
      "                  the time in microseconds; TRACEFILE is replaced\n"
      "  -h, --help      show this text\n"
      "\n"
      "Progress goes to standard error; the checksum and the closing steps to\n"
      "standard output. After a failed attempt the command asks whether to try\n"
      "again when it runs ";
  text += p.OnAConsole;
  text +=
      ", and gives up otherwise. Output that\n"
      "cannot be written (a reader that went away) is dropped; the write goes on.\n"
      "\n";
  text += p.Cancelling;
  text +=
      "\n"
      "exit status: 0 written, 1 failed, 2 usage error, 3 cancelled.\n";
  return text;
}

std::string PortsHelpText() {
  std::string text =
      "usage: morvel-cli ports\n"
      "\n"
      "Lists the serial ports as the configuration dialog offers them, one label\n"
      "per line in port-number order: the port name (COM5) and the interface tag\n"
      "\"(CBX-7)\" or \"(CBX-9)\" of the two kinds of USB interface cable";
  text += ThisPlatformHelp().PortsDevice;
  text +=
      ".\nModems are left out.\n"
      "\n"
      "exit status: 0 when the list could be read (also when it is empty), 1 when\n"
      "the system's list of serial ports could not be read, 2 for a usage error.\n";
  return text;
}

}  // namespace morvel::cli
