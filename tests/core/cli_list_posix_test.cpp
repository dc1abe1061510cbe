// morvel-cli list end to end: the program run as a child process on real folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/programs_under_test.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::CliProgram;
using testing_support::NoCliProgram;

using testing_support::Child;
using testing_support::ChildResult;
using testing_support::TempDir;

ChildResult RunList(const std::vector<std::string>& args) {
  Child child;
  std::vector<std::string> words{"list"};
  words.insert(words.end(), args.begin(), args.end());
  if (!child.Start(std::string(CliProgram), {words})) return {};
  return child.Wait();
}

TEST(CliList, FolderThatCannotBeReadIsNamedWithTheReason) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  TempDir dir;
  std::ofstream(dir.Path() / "plain.dat") << "x";
  std::filesystem::create_directory(dir.Path() / "empty");
  struct Case {
    std::string Folder;
    std::string Err;
  };
  std::vector<Case> cases = {
      {dir.Str() + "/absent", "morvel-cli list: cannot read the folder " + dir.Str() +
                                  "/absent: No such file or directory\n"},
      {dir.Str() + "/plain.dat",
       "morvel-cli list: cannot read the folder " + dir.Str() + "/plain.dat: Not a directory\n"},
      // A folder that was read and holds no firmware file: nothing to say.
      {dir.Str() + "/empty", ""},
  };
  if (::geteuid() != 0) {
    std::filesystem::create_directory(dir.Path() / "locked");
    std::filesystem::permissions(dir.Path() / "locked", std::filesystem::perms::none);
    cases.push_back({dir.Str() + "/locked", "morvel-cli list: cannot read the folder " + dir.Str() +
                                                "/locked: Permission denied\n"});
  }
  for (const Case& c : cases) {
    const ChildResult r = RunList({c.Folder});
    EXPECT_EQ(r.ExitCode, 1) << c.Folder;
    EXPECT_EQ(r.Out, "") << c.Folder;
    EXPECT_EQ(r.Err, c.Err) << c.Folder;
  }
  std::error_code ignored;
  std::filesystem::permissions(dir.Path() / "locked", std::filesystem::perms::owner_all, ignored);
}

}  // namespace
}  // namespace morvel
