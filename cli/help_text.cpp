/*
 * Builds the help texts of the write, info, ports and doctor commands as strings: fixed English
 * text with the parts that differ by platform spliced in from the PlatformHelp that
 * ThisPlatformHelp returns. WriteHelpText and DoctorHelpText fetch it once and use several of its
 * fields, PortsHelpText uses one field, and InfoHelpText has no platform part at all. The pieces
 * are joined by plain appends with no separator added. So each field has to fit the sentence and
 * layout around it, bringing its own spaces, line breaks and punctuation where the surrounding
 * literals leave them out.
 */
#include "cli/help_text.h"

namespace morvel::cli {

// Each append follows the previous one, so the order of the steps below is the order of the text.
// WriteSynopsis is used twice, in the plain and the --dry-run usage lines. The multi-port usage
// line is fixed text.
std::string WriteHelpText() {
  const PlatformHelp& p = ThisPlatformHelp();
  // The 24 spaces match the width of "usage: morvel-cli write " (7 + 11 + 6 characters), so a
  // WriteSynopsis that runs onto this line lines up under the first option above.
  std::string text =
      "usage: morvel-cli write [--json] [--expect CHECKSUM] [--trace TRACEFILE]\n"
      "                        ";
  text += p.WriteSynopsis;
  // The leading " FILE\n" closes the first usage line. The seven spaces that follow match the
  // width of "usage: ", so the next usage line starts under "morvel-cli".
  text += " FILE\n       morvel-cli write --dry-run [--json] ";
  text += p.WriteSynopsis;
  text +=
      " FILE\n"
      "       morvel-cli write [--json] [--expect CHECKSUM] [--receipt RECEIPT]\n"
      "                        --port P --port P... FILE\n"
      "\n"
      "Writes the firmware image FILE into the radio: the start byte, then the\n"
      "image in 1024-byte blocks, each answered by the radio. Prepare the radio\n"
      "first: DC cable off, USB cable in, then power on while holding [POWER]\n"
      "with [F] + [MEMU] + [BAND]. At most the first 262,144 bytes of FILE are\n"
      "written; a shorter file is completed with zero bytes. 'morvel-cli info FILE'\n"
      "tells beforehand what a write of FILE sends and its checksum.\n"
      "\n"
      "A bench of radios: with --port given more than once, FILE is read once and\n"
      "written through every port at once, each an independent write with its own\n"
      "ending and no try-again question; each line on standard error begins with\n"
      "its port (\"COM5: block 26 of 257 (10%)\"), standard output gets one line\n"
      "per port at the end, and every JSON line names its port. Status 0 only when\n"
      "every radio completed, 3 when cancelled, else 1.\n"
      "\n"
      "options:\n";
  // PortOptions opens the options list. The lines appended next are indented 18 columns, the
  // column where every option's description starts here ("  --dry-run" is 11 characters plus 7
  // spaces). They therefore read as the continuation of the entry PortOptions ends with.
  text += p.PortOptions;
  text +=
      "                  without --port: the port remembered in the settings file\n"
      "                  of the current directory, else the first of COM1 to COM10\n"
      "                  that opens (remembered from then on), as the program does\n"
      "  --expect CHECKSUM\n"
      "                  the checksum published with the image, eight hexadecimal\n"
      "                  digits as a completed write shows them (0009C4F8, either\n"
      "                  case), or its SHA-256, 64 hexadecimal digits: a file that\n"
      "                  sums or hashes to another is refused before any port is\n"
      "                  opened, with both values (status 1)\n"
      "  --dry-run       everything up to the first byte to the radio, and nothing\n"
      "                  sent: the file is read and checked, the port is found as\n"
      "                  for a write, opened with the write's settings (a serial\n"
      "                  port no other program holds) and closed again with its\n"
      "                  settings restored; status 0 when a write would start\n"
      "                  (with --expect, the checksum is checked first). It changes\n"
      "                  no file: a port the first-start search finds is not\n"
      "                  remembered; Ctrl-C cancels it (status 3)\n"
      "  --json          standard output carries JSON Lines only, one object per\n"
      "                  step with an \"event\" field: \"start\" (port, device, file,\n"
      "                  bytes, blocks), \"block\" (block, bytes, bytes_per_second,\n"
      "                  seconds_left), \"waiting\" (an answer more than a second\n"
      "                  late: index, seconds, limit, text), then one of \"done\"\n"
      "                  (checksum), \"failed\" (reason; a refused --expect adds\n"
      "                  checksum or sha256, and expected), \"ready\" (a --dry-run:\n"
      "                  port, device, file, bytes, blocks, checksum) or\n"
      "                  \"cancelled\"; a failed attempt is not retried\n"
      "  --receipt RECEIPT\n"
      "                  append one JSON line per radio to RECEIPT when its write\n"
      "                  ends: time, port, device, usb_serial, image, size, sha256,\n"
      "                  checksum, outcome (completed, failed, cancelled), reason,\n"
      "                  seconds; RECEIPT may not be FILE (status 1, nothing sent)\n"
      "  --trace TRACEFILE\n"
      "                  write a trace for support into TRACEFILE: one line per event\n"
      "                  (port opened, start byte, each block, each reply byte with\n"
      "                  its latency, silences, driver errors, the ending), each with\n"
      "                  the time in microseconds; TRACEFILE is replaced. A trace\n"
      "                  is a regular file (never a named pipe or a device), never\n"
      "                  FILE by any name (a link too) nor a .dat file of FILE's\n"
      "                  folder or of the current one, and one write's alone: such\n"
      "                  a trace, or one another write is using, is refused before\n"
      "                  any port is opened (status 1). Not with --dry-run, which\n"
      "                  writes no file (status 2)\n"
      "  -h, --help      show this text\n"
      "\n"
      "Progress goes to standard error; the checksum and the closing steps to\n"
      "standard output. An answer more than a second late is said while it is\n"
      "awaited (\"waiting for the radio's answer to block 37: 2 s of 3\").\n"
      "After a failed attempt the command asks whether to try again when it runs\n";
  // OnAConsole starts a line of its own, because the literal before ends in a line break. It must
  // end without punctuation, since ", and gives up otherwise" follows it directly.
  text += p.OnAConsole;
  text +=
      ", and gives up otherwise. Output that\n"
      "cannot be written (a reader that went away) is dropped; the write goes on.\n"
      "A checksum that standard output refuses is given on standard error.\n"
      "\n";
  // Cancelling stands between the blank line above and the exit status line. Whether a blank line
  // separates it from that status line depends on whether the field itself ends with a line break.
  text += p.Cancelling;
  text +=
      "\n"
      "exit status: 0 written, 1 failed, 2 usage error, 3 cancelled.\n";
  return text;
}

// Returns one literal with no platform part. The 262,144-byte limit and the 1024-byte blocks are
// written out here and again in WriteHelpText, so a change to either must be made in both texts.
// They agree with that text's progress example: 262,144 / 1024 = 256 blocks plus the closing zero
// block gives 257, and block 26 of 257 is shown as 10%.
std::string InfoHelpText() {
  return "usage: morvel-cli info [--json] FILE...\n"
         "\n"
         "Tells for each FILE what a write of it sends, without opening any port: its\n"
         "size, the 1024-byte blocks that go out (the closing zero block included),\n"
         "the checksum as a completed write shows it, the SHA-256 of the bytes read\n"
         "(the file's first 262,144 bytes at most: for a file no longer, the file's\n"
         "own SHA-256), and the time the blocks take on the line at 38400 baud.\n"
         "It warns when a file is empty (it cannot be written), longer than 262,144\n"
         "bytes (the rest is not written), not a whole number of blocks (the last\n"
         "block is completed with zero bytes), or has the same value in every byte\n"
         "(a blank or truncated download).\n"
         "\n"
         "options:\n"
         "  --json          one JSON object per FILE on its own line: file, size,\n"
         "                  bytes (written), blocks, checksum, sha256, seconds,\n"
         "                  warnings (empty, too_long, partial_block, all_bytes_same);\n"
         "                  or file and error\n"
         "  -h, --help      show this text\n"
         "\n"
         "exit status: 0 when every FILE could be read, 1 when one could not (the\n"
         "reason is printed), 2 for a usage error.\n";
}

// The fixed part names the two cable tags.
std::string PortsHelpText() {
  std::string text =
      "usage: morvel-cli ports\n"
      "\n"
      "Lists the serial ports as the configuration dialog offers them, one label\n"
      "per line in port-number order: the port name (COM5) and the interface tag\n"
      "\"(CBX-7)\" or \"(CBX-9)\" of the two kinds of USB interface cable";
  // PortsDevice is appended right after "cable", and the next literal starts with ".\n". The field
  // is therefore a clause with its own leading space and no closing full stop, or it is empty.
  text += ThisPlatformHelp().PortsDevice;
  text +=
      ".\nModems are left out.\n"
      "\n"
      "exit status: 0 when the list could be read (also when it is empty), 1 when\n"
      "the system's list of serial ports could not be read, 2 for a usage error.\n";
  return text;
}

// Built like WriteHelpText. WriteSynopsis completes the first usage line after "usage: morvel-cli
// doctor [--json] ", and the --all usage line is fixed text.
std::string DoctorHelpText() {
  const PlatformHelp& p = ThisPlatformHelp();
  std::string text = "usage: morvel-cli doctor [--json] ";
  text += p.WriteSynopsis;
  text +=
      "\n"
      "       morvel-cli doctor [--json] --all\n"
      "\n"
      "Looks at a port for what would keep a write from opening it, and says each\n"
      "problem in one sentence with one exact fix. It changes nothing, opens no\n"
      "port and needs no administrator. It looks at:\n";
  // DoctorChecks starts on a new line, after "It looks at:" and its line break. It ends just
  // before the "options:" heading, so a blank line appears between them only if the field ends
  // with a line break.
  text += p.DoctorChecks;
  text +=
      "\n"
      "options:\n";
  // Like PortOptions for write, DoctorPortOptions opens the options list. The 18-column lines
  // appended next continue its last entry, describing what happens without --port.
  text += p.DoctorPortOptions;
  text +=
      "                  without --port: the port remembered in the settings file\n"
      "                  of the current directory, else every port (--all)\n"
      "  --all           every serial port the system lists, and the USB adapters\n"
      "                  that have no port\n"
      "  --json          one JSON object per port on its own line: port, device,\n"
      "                  findings (each with check, problem and fix)\n"
      "  -h, --help      show this text\n"
      "\n"
      "exit status: 0 when no problem was found, 1 when one was (or no port was\n"
      "found), 2 for a usage error.\n";
  return text;
}

}  // namespace morvel::cli
