// The program's version data where the program file carries no version
// resource: the same values, built into the program.
#include <cstdlib>

#include "app/version.h"
#include "version_data.h"

namespace morvel {

const VersionInfoSource& ProgramVersionInfo() {
  static const InMemoryVersionInfo info = [] {
    constexpr std::uint16_t English = 0x0409;
    constexpr std::uint16_t Western = 0x04E4;
    InMemoryVersionInfo built;
    built.AddTranslation(English, Western)
        .AddString(English, Western, "FileDescription", version_data::ProductName)
        .AddString(English, Western, "FileVersion", version_data::FileVersion)
        .AddString(English, Western, "InternalName", version_data::ProductName)
        .AddString(English, Western, "ProductName", version_data::ProductName)
        .AddString(English, Western, "ProductVersion", version_data::FileVersion);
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
