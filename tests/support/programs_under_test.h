// The programs that end-to-end tests run, as the build names them. A path is
// empty when the build made no such program; a test that needs it then skips
// with the reason.
#pragma once

#include <string_view>

namespace morvel::testing_support {

#ifdef MORVEL_CLI_PATH
constexpr std::string_view CliProgram = MORVEL_CLI_PATH;
#else
constexpr std::string_view CliProgram;
#endif
constexpr const char* NoCliProgram = "this build made no morvel-cli to run";

#ifdef MORVEL_PROGRAM_PATH
constexpr std::string_view WindowProgram = MORVEL_PROGRAM_PATH;
#else
constexpr std::string_view WindowProgram;
#endif
constexpr const char* NoWindowProgram = "this build made no window program to run";

}  // namespace morvel::testing_support
