/*
 * Turns port names of the form COMn into port numbers.
 */
#include "serial/port_map.h"

#include <limits>

namespace morvel {

std::optional<std::int32_t> ParseComName(std::string_view name) {
  constexpr std::string_view prefix = "COM";
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // A leading zero is refused so each number has one name: "COM0" and "COM01" fail, "COM10" gives
  // 10.
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  std::int64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
    // Checked after each digit in 64 bits, so the value never overflows: "COM2147483648" fails.
    if (number > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace morvel
