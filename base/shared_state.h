// The state that the main window owns and every part of the program reaches:
// the Cancel flag of the reply wait, the command-line switch, the product
// title, the settings file name, the firmware folder, the selected file and the
// port number.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace morvel {

// A byte flag that a signal handler (Ctrl-C on the command line) or a console
// handler thread may set while the user-interface thread polls it.
using ByteFlag = std::atomic<std::uint8_t>;
static_assert(ByteFlag::is_always_lock_free,
              "the cancel flag must be safe to set from a signal handler");

struct SharedState {
  // Stop the running receive, transfer or writing procedure (the progress window's Cancel).
  ByteFlag AbortRequested{0};
  // "-M", "-m", "/M" or "/m" as the first argument: list every .dat file.
  bool ShowAllDataFiles = false;
  // The version data's ProductName without its trailing NUL ("MORVEL").
  std::string ProductTitle;
  // ProductTitle followed by ".ini".
  std::string SettingsFileName;
  // The folder that the program was started in; the settings file lives there.
  std::string StartDirectory;
  // The folder whose firmware files are listed (also the current directory).
  std::string FirmwareFolder;
  // The bare name of the selected firmware file, resolved against the current directory.
  std::string SelectedFile;
  // The COM port number used for writing; no range is enforced.
  std::int32_t PortNumber = 0;
};

}  // namespace morvel
