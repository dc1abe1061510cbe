// The remembered port: the settings file (SettingsFileName, "MORVEL.ini") that
// holds the decimal digits of PortNumber. The first-start probe that finds a
// port when there is no such file is in radio/first_start_probe.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvel {

// An input/output failure after the settings file was opened, or a save that
// was refused for safety (the file a link of another user). The core reports
// it to its caller in this form instead of throwing; the caller shows Text (an
// error box in the window, a message on the command line) and goes on.
struct IoFailure {
  std::string Text;
};

// What the main window's port label shows before the number.
inline constexpr std::string_view PortLabelPrefix = "COM Port:COM";

// The integer conversion of the settings file's first line; nullopt where it
// fails. Leading blanks (spaces) are skipped; an optional "+" or "-" follows;
// then either decimal digits whose value fits 32 signed bits, or one to eight
// hexadecimal digits (either case) after "$", "x", "X", "0x" or "0X", taken as
// a 32-bit pattern ("$FFFFFFFF" is -1; "-$A" is -10). The number must take up
// the whole rest of the text: a trailing blank makes it fail.
std::optional<std::int32_t> ConvertPortText(std::string_view line);

// The settings file's path: settingsFileName in startDirectory (the folder the
// program was started in, captured at start-up), or in the current directory
// when startDirectory is empty. Browse moving the current directory does not
// move the file.
std::string SettingsFilePath(std::string_view startDirectory, std::string_view settingsFileName);

// False when the file at settingsPath cannot be opened for reading
// (portNumber unchanged); otherwise true, with portNumber set from its first
// line (1 when it holds no number). An input/output failure after the file was
// opened leaves portNumber unchanged, is put into *failure (when failure is
// given) and gives true: the file exists, so no probe follows.
bool LoadPortSetting(const std::string& settingsPath, std::int32_t& portNumber,
                     std::optional<IoFailure>* failure = nullptr);
// False when the file cannot be created or may not be written (a read-only
// file is left as it is, and so is a settings file that is a symbolic link
// of another user); *failure then says why. Otherwise true, with the decimal text of portNumber
// written ("-" before a negative number) and nothing else, no line break. The
// file is replaced whole, never left truncated or empty. A failure while
// writing gives false, leaves the old file and no temporary file, and is put
// into *failure.
bool SavePortSetting(const std::string& settingsPath, std::int32_t portNumber,
                     std::optional<IoFailure>* failure = nullptr);

// "COM Port:COM" followed by the number, as the main window's port label shows it.
std::string PortLabelText(std::int32_t portNumber);

// What the user is told when portNumber is used but SavePortSetting could not
// keep it: "COM3 is used, but it could not be remembered in <file>", with the
// reason when the save gave one.
std::string PortNotRememberedText(std::int32_t portNumber, std::string_view settingsPath,
                                  const std::optional<IoFailure>& failure);

}  // namespace morvel
