#include <array>
#include <string>

#include "base/file_name.h"
#include "base/text.h"

namespace morvel {

bool IsWindowsDeviceName(std::string_view name) {
  // The last part of the path.
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // The part before the first dot or colon, without the spaces before it.
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper;
  for (const char c : name) upper += AsciiUpper(c);
  static constexpr std::array<std::string_view, 6> Plain{"CON", "PRN",    "AUX",
                                                         "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : Plain) {
    if (upper == device) return true;
  }
  if (upper.size() < 4 || (upper.substr(0, 3) != "COM" && upper.substr(0, 3) != "LPT")) {
    return false;
  }
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // ¹ ² ³ in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace morvel
