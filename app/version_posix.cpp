// The program's version values where the program file carries no version
// resource: the values built into the program, handed over as they are.
#include <cstdlib>
#include <string>

#include "app/version.h"
#include "version_data.h"

namespace morvel {

const VersionSource& ProgramVersion() {
  // With their terminating NULs, as a version lookup would give them.
  static const BuiltInVersion version(VersionValues{std::string(version_data::ProductName) + '\0',
                                                    std::string(version_data::FileVersion) + '\0'});
  return version;
}

std::optional<std::string> ReadEnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace morvel
