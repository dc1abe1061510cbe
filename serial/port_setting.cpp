/*
 * Keeps the remembered port number in the settings file. SettingsFilePath places the file.
 * LoadPortSetting reads its first line through ReadFirstLine and turns it into a number with
 * ConvertPortText. SavePortSetting writes the decimal text through ReplaceFileContents. Failures
 * come back through the optional IoFailure that Report fills, and PortNotRememberedText and
 * PortLabelText build the texts the user sees.
 */
#include "serial/port_setting.h"

#include <filesystem>
#include <limits>

#include "base/file_name.h"
#include "base/text.h"
#include "serial/settings_io.h"

#include "serial/port_name.h"

namespace morvel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Removes a hexadecimal prefix from text; false when it has none.
bool TakeHexPrefix(std::string_view& text) {
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      return true;
    }
  }
  return false;
}

void Report(std::optional<IoFailure>* failure, std::string text) {
  if (failure != nullptr) *failure = IoFailure{std::move(text)};
}

}  // namespace

std::optional<std::int32_t> ConvertPortText(std::string_view line) {
  std::string_view text = line;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  // The prefix is looked for only after the sign, so "-$A" is accepted while "$-A" fails on the
  // '-' digit.
  if (TakeHexPrefix(text)) {
    // At most eight digits keep the shifted pattern within 32 bits; "$" alone or "$123456789"
    // gives nullopt.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t pattern = 0;
    for (char c : text) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
    }
    // Negation is done on the unsigned pattern, where it wraps: "-$A" gives 0xFFFFFFF6, which the
    // cast below reads as -10.
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }

  // Decimal text goes through 64 bits so the range can be checked after the sign: "-2147483648"
  // passes, while "2147483648" fails the check.
  std::optional<std::int64_t> value = ParseDecimal<std::int64_t>(text);
  if (!value) return std::nullopt;
  if (negative) *value = -*value;
  if (*value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::string SettingsFilePath(std::string_view startDirectory, std::string_view settingsFileName) {
  if (startDirectory.empty()) return std::string(settingsFileName);
  return TextFromPath(PathFromText(startDirectory) / PathFromText(settingsFileName));
}

bool LoadPortSetting(const std::string& settingsPath, std::int32_t& portNumber,
                     std::optional<IoFailure>* failure) {
  const FirstLineRead read = ReadFirstLine(settingsPath);
  switch (read.Status) {
    case SettingsIoStatus::NotOpened:
    case SettingsIoStatus::Refused:
      return false;
    case SettingsIoStatus::Failed:
      Report(failure, read.ErrorText);
      return true;
    case SettingsIoStatus::Done:
      break;
  }
  // A file that opened but holds no usable number still counts as loaded, with port 1, so the
  // caller does not probe.
  portNumber = ConvertPortText(read.Line).value_or(1);
  return true;
}

bool SavePortSetting(const std::string& settingsPath, std::int32_t portNumber,
                     std::optional<IoFailure>* failure) {
  const ReplaceResult result = ReplaceFileContents(settingsPath, std::to_string(portNumber));
  // Every save that did not happen says why, where the system tells.
  if (result.Status != SettingsIoStatus::Done && !result.ErrorText.empty()) {
    Report(failure, result.ErrorText);
  }
  return result.Status == SettingsIoStatus::Done;
}

std::string PortNotRememberedText(std::int32_t portNumber, std::string_view settingsPath,
                                  const std::optional<IoFailure>& failure) {
  std::string text = ComName(portNumber) + " is used, but it could not be remembered in " +
                     std::string(settingsPath);
  if (failure && !failure->Text.empty()) text += ": " + failure->Text;
  return text;
}

std::string PortLabelText(std::int32_t portNumber) {
  return std::string(PortLabelPrefix) + std::to_string(portNumber);
}

}  // namespace morvel
