// The program's version data where the program file carries no version
// resource: the same values, built into the program.
#include <cstdlib>

#include "app/version.h"

namespace morvel {

const VersionInfoSource& ProgramVersionInfo() {
  static const InMemoryVersionInfo info = [] {
    constexpr std::uint16_t English = 0x0409;
    constexpr std::uint16_t Western = 0x04E4;
    InMemoryVersionInfo built;
    built.AddTranslation(English, Western)
        .AddString(English, Western, "FileDescription", "MORVEL")
        .AddString(English, Western, "FileVersion", "2.0.0.3")
        .AddString(English, Western, "InternalName", "MORVEL")
        .AddString(English, Western, "ProductName", "MORVEL")
        .AddString(English, Western, "ProductVersion", "2.0.0.3");
    return built;
  }();
  return info;
}

std::optional<std::string> ReadEnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace morvel
