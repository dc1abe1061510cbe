// The desktop entry that the package installs: valid, and offered for folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/programs_under_test.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

const std::string EntryFile(testing_support::DesktopEntry);
constexpr std::string_view FirmwareType = "application/x-morvel-firmware";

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
  // One folder or firmware image at a time (%f; %F or %U would hand over
  // several), after "--", so that no name is ever read as an option.
  EXPECT_EQ(keys.at("Exec"), "morvel -- %f");
  // Folders, and firmware images by their own type, never every binary file.
  EXPECT_EQ(keys.at("MimeType"), "inode/directory;" + std::string(FirmwareType) + ";");
  // The name under which the package installs the icon and the window sets it.
  EXPECT_EQ(keys.at("Icon"), "morvel");
}

// The type the entry claims is the one the package gives the images: the
// database that shared-mime-info builds from it matches their names, in any
// case, and nothing else.
TEST(DesktopEntry, TheFirmwareImagesHaveATypeOfTheirOwn) {
  const std::string update = FindProgram("update-mime-database");
  if (update.empty()) GTEST_SKIP() << "update-mime-database is not installed";
  testing_support::TempDir mime;
  ASSERT_TRUE(mime.Ok());
  std::filesystem::create_directories(mime.Path() / "packages");
  std::filesystem::copy_file(std::string(testing_support::MimePackage),
                             mime.Path() / "packages" / "morvel.xml");
  testing_support::Child child;
  ASSERT_TRUE(child.Start(update, {.Args = {mime.Str()}})) << child.Error();
  const testing_support::ChildResult result = child.Wait();
  ASSERT_TRUE(result.Exited);
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  std::ifstream globs(mime.Path() / "globs2");
  std::vector<std::string> ours;
  for (std::string line; std::getline(globs, line);) {
    if (line.empty() || line.front() == '#') continue;
    ours.push_back(line);
  }
  EXPECT_EQ(ours, std::vector<std::string>{"50:" + std::string(FirmwareType) + ":qb318_v????.dat"});
  std::ifstream types(mime.Path() / "types");
  std::string type;
  std::getline(types, type);
  EXPECT_EQ(type, FirmwareType);
}

}  // namespace
}  // namespace morvel
