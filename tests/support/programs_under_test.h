// The programs and files that end-to-end tests run or read, as the build names
// them. A path is empty when the build made no such program; a test that needs
// it then skips with the reason.
//
// The paths are defined in a source the build writes for each test program
// (morvel_programs_under_test in tests/CMakeLists.txt), not passed to every
// compile as definitions: they name the build folder, and kept out of the other
// sources' compile commands they let a compiler cache share those objects
// between clones in different folders.
#pragma once

#include <string_view>

namespace morvel::testing_support {

extern const std::string_view CliProgram;
constexpr const char* NoCliProgram = "this build made no morvel-cli to run";

extern const std::string_view WindowProgram;
constexpr const char* NoWindowProgram = "this build made no window program to run";

// The desktop entry that the package installs, in the source tree.
extern const std::string_view DesktopEntry;
// The firmware images' type for shared-mime-info, in the source tree.
extern const std::string_view MimePackage;

// The script that reads the window program's tree through AT-SPI, in the
// source tree (tests/qt/accessibility_tree.py).
extern const std::string_view AccessibilityReader;

}  // namespace morvel::testing_support
