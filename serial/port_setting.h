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

// The ports that the first-start probe tries, in this order, and its line settings.
inline constexpr std::int32_t FirstProbedPort = 1;
inline constexpr std::int32_t LastProbedPort = 10;
inline constexpr std::uint32_t ProbeBaudRate = 4800;

// What the main window's port label shows before the number.
inline constexpr std::string_view PortLabelPrefix = "COM Port:COM";

// The integer conversion of the settings file's first line; nullopt where it
// fails. Leading blanks (spaces) are skipped; an optional "+" or "-" follows;
// then either decimal digits whose value fits 32 signed bits, or one to eight
// hexadecimal digits (either case) after "$", "x", "X", "0x" or "0X", taken as
// a 32-bit pattern ("$FFFFFFFF" is -1; "-$A" is -10). The number must take up
// the whole rest of the text: a trailing blank makes it fail.
std::optional<std::int32_t> ConvertPortText(std::string_view line);

// The settings file's path: SettingsFileName in StartDirectory (the folder the
// program was started in, captured at start-up), or in the current directory
// when StartDirectory is empty. Browse moving the current directory does not
// move the file.
std::string SettingsFilePath(const SharedState& state);

// False when the file cannot be opened for reading (PortNumber unchanged);
// otherwise true, with PortNumber set from its first line (1 when it holds no
// number). An input/output failure after the file was opened leaves PortNumber
// unchanged, is put into *failure (when failure is given) and gives true: the
// file exists, so no probe follows.
bool LoadPortSetting(SharedState& state, std::optional<IoFailure>* failure = nullptr);
// False when the file cannot be created or may not be written (a read-only
// file is left as it is); otherwise true, with the decimal text of PortNumber
// written ("-" before a negative number) and nothing else, no line break. The
// file is replaced whole, never left truncated or empty. A failure while
// writing gives false, leaves the old file and no temporary file, and is put
// into *failure.
bool SavePortSetting(const SharedState& state, std::optional<IoFailure>* failure = nullptr);
// True when COM<n> opens at 4800 baud, 8 data bits, no parity, two stop bits.
// Borrows link.RadioPort and sets link.RadioPortName; sends nothing and holds
// no open port when it returns.
bool ProbePort(RadioLink& link, std::int32_t n);
// PortNumber := the first of COM1..COM10 that opens, saved; 0 and nothing saved when none does.
void RunFirstStartProbe(RadioLink& link, std::optional<IoFailure>* failure = nullptr);
// The start-up step: LoadPortSetting, else the first-start probe.
void LoadOrProbePort(RadioLink& link, std::optional<IoFailure>* failure = nullptr);

// "COM Port:COM" followed by the number, as the main window's port label shows it.
std::string PortLabelText(std::int32_t portNumber);

}  // namespace morvel
