// The remembered port: the settings file (SettingsFileName, "MORVEL.ini") that
// holds the decimal digits of PortNumber, and the first-start probe that finds a
// port when there is no such file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.h"

namespace morvel {

class RadioLink;

// An input/output failure after the settings file was opened. The core reports
// it to its caller in this form instead of throwing; the caller shows Text (an
// error box in the window, a message on the command line) and goes on.
struct IoFailure {
  std::string Text;
};

// The integer conversion of the settings file's first line; nullopt where it fails.
std::optional<std::int32_t> ConvertPortText(std::string_view line);

// The settings file's path: SettingsFileName in StartDirectory (the folder the
// program was started in), or in the current directory when StartDirectory is empty.
std::string SettingsFilePath(const SharedState& state);

// False when the file cannot be opened for reading (PortNumber unchanged);
// otherwise true, with PortNumber set from its first line (1 when it holds no number).
bool LoadPortSetting(SharedState& state, std::optional<IoFailure>* failure = nullptr);
// False when the file cannot be created or replaced; otherwise true, with the
// decimal text of PortNumber written and nothing else. The file is replaced
// whole, never left truncated.
bool SavePortSetting(const SharedState& state, std::optional<IoFailure>* failure = nullptr);
// True when COM<n> opens at 4800 baud, 8 data bits, no parity, two stop bits.
bool ProbePort(RadioLink& link, std::int32_t n);
// PortNumber := the first of COM1..COM10 that opens, saved; 0 and nothing saved when none does.
void RunFirstStartProbe(RadioLink& link, std::optional<IoFailure>* failure = nullptr);
// The start-up step: LoadPortSetting, else the first-start probe.
void LoadOrProbePort(RadioLink& link, std::optional<IoFailure>* failure = nullptr);

// "COM Port:COM" followed by the number, as the main window's port label shows it.
std::string PortLabelText(std::int32_t portNumber);

}  // namespace morvel
