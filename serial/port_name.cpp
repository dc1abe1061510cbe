/*
 * Builds and parses "COMn" port names and the Windows device path; ParsePortNumber sends any text
 * starting with "COM" to ParseComName and reads other text as bare decimal.
 */
#include "serial/port_name.h"

#include "base/text.h"

namespace morvel {

namespace {
constexpr std::string_view ComPrefix = "COM";
}  // namespace

std::string ComName(std::int32_t number) {
  return std::string(ComPrefix) + std::to_string(number);
}

std::optional<std::int32_t> ParseComName(std::string_view name) {
  if (!name.starts_with(ComPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(ComPrefix.size());
  // Refusing a leading zero ("COM03", "COM0") gives each number one spelling; digits and range are
  // left to ParseDecimal.
  if (digits.starts_with('0')) return std::nullopt;
  return ParseDecimal<std::int32_t>(digits);
}

std::optional<std::int32_t> ParsePortNumber(std::string_view text) {
  if (text.starts_with(ComPrefix)) return ParseComName(text);
  const std::optional<std::int32_t> number = ParseDecimal<std::int32_t>(text);
  if (!number || *number < 1) return std::nullopt;
  return number;
}

std::string WindowsDevicePath(std::string_view comName) {
  return "\\\\.\\" + std::string(comName);
}

}  // namespace morvel
