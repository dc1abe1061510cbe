// The desktop entry that the package installs: valid, and offered for folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/programs_under_test.h"
#include "support/subprocess_posix.h"

namespace morvel {
namespace {

const std::string EntryFile(testing_support::DesktopEntry);

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> ReadEntry(const std::string& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  bool inGroup = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (inGroup && equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
  const std::string validate = FindProgram("desktop-file-validate");
  if (validate.empty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  testing_support::Child child;
  ASSERT_TRUE(child.Start(validate, {.Args = {EntryFile}})) << child.Error();
  const testing_support::ChildResult result = child.Wait();
  ASSERT_TRUE(result.Exited);
  EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  // Hints (ways to extend a category) are no fault; errors and warnings are.
  const std::string said = result.Out + result.Err;
  EXPECT_EQ(said.find("error:"), std::string::npos) << said;
  EXPECT_EQ(said.find("warning:"), std::string::npos) << said;
}

TEST(DesktopEntry, OpensOneFolderFromTheFileManager) {
  const std::map<std::string, std::string> keys = ReadEntry(EntryFile);
  ASSERT_TRUE(keys.contains("Exec")) << EntryFile;
  // One folder at a time (%f; %F or %U would hand over several), as the window's
  // first argument, which it reads as the folder to start in.
  EXPECT_EQ(keys.at("Exec"), "morvel %f");
  EXPECT_EQ(keys.at("MimeType"), "inode/directory;");
  // The name under which the package installs the icon and the window sets it.
  EXPECT_EQ(keys.at("Icon"), "morvel");
}

}  // namespace
}  // namespace morvel
