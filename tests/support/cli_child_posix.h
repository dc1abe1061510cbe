// The command-line program under test, run to its end as a child process.
#pragma once

#include <string>
#include <vector>

#include "support/programs_under_test.h"
#include "support/subprocess_posix.h"

namespace morvel::testing_support {

// Runs morvel-cli with args in folder (empty: the test's own) and waits for
// its end; a result with Exited false when it could not be started.
inline ChildResult RunCli(const std::vector<std::string>& args, const std::string& folder = {}) {
  Child child;
  if (!child.Start(std::string(CliProgram), {args, folder})) return {};
  return child.Wait();
}

}  // namespace morvel::testing_support
