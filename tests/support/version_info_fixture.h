// A version resource like the program's own, built in memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/version.h"

namespace morvel::testing_support {

constexpr std::uint16_t English = 0x0409;
constexpr std::uint16_t Western = 0x04E4;

inline InMemoryVersionInfo ProgramLike(std::string_view fileVersion = "2.0.0.3") {
  InMemoryVersionInfo info;
  info.AddTranslation(English, Western)
      .AddString(English, Western, "ProductName", "MORVEL")
      .AddString(English, Western, "FileVersion", fileVersion);
  return info;
}

}  // namespace morvel::testing_support
