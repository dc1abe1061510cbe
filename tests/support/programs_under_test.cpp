/*
 * Defines the program paths from macros the build supplies; where a macro is absent the path stays
 * empty, which tests treat as no such program.
 */
#include "support/programs_under_test.h"

namespace morvel::testing_support {

#ifdef MORVEL_CLI_PATH
const std::string_view CliProgram = MORVEL_CLI_PATH;
#else
const std::string_view CliProgram;
#endif

#ifdef MORVEL_PROGRAM_PATH
const std::string_view WindowProgram = MORVEL_PROGRAM_PATH;
#else
const std::string_view WindowProgram;
#endif

}  // namespace morvel::testing_support
