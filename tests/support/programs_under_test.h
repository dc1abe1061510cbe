// The programs that end-to-end tests run, as the build names them. A path is
// empty when the build made no such program; a test that needs it then skips
// with the reason. The paths are compiled into programs_under_test.cpp alone,
// so every other test source compiles the same in any build folder (and a
// build elsewhere finds it in the compiler cache).
#pragma once

#include <string_view>

namespace morvel::testing_support {

extern const std::string_view CliProgram;
constexpr const char* NoCliProgram = "this build made no morvel-cli to run";

extern const std::string_view WindowProgram;
constexpr const char* NoWindowProgram = "this build made no window program to run";

}  // namespace morvel::testing_support
