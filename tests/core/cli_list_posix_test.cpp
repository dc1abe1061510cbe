// morvel-cli list end to end: the program run as a child process on real folders.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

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

// Runs the program with list followed by args, in the test's own working directory; if the child
// cannot be started, the result is a default-constructed ChildResult.
ChildResult RunList(const std::vector<std::string>& args) {
  Child child;
  std::vector<std::string> words{"list"};
  words.insert(words.end(), args.begin(), args.end());
  if (!child.Start(std::string(CliProgram), {words})) return {};
  return child.Wait();
}

// Each case expects status 1 and nothing on standard output, including the empty folder; only
// standard error differs, naming the folder with the system's reason or, for the empty folder,
// staying silent.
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
  // Root reads a folder whatever its permissions, so the locked case only means something for
  // another user.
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
  // Gives the folder its permissions back so the temporary directory can be removed; the error is
  // ignored because under root the folder was never made.
  std::error_code ignored;
  std::filesystem::permissions(dir.Path() / "locked", std::filesystem::perms::owner_all, ignored);
}

// The newest image comes first whatever the locale's date format: in the C
// locale's month/day/year with a two-digit year, January 2027 is newer than
// December 2026, and 14:20 on a day newer than 9:05.
TEST(CliList, NewestImageFirstWhateverTheDateFormat) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  TempDir dir;
  struct Dated {
    const char* Name;
    int Year, Month, Day, Hour, Minute;
  };
  const Dated files[] = {
      {"QB318_V0001.dat", 2026, 12, 9, 14, 20},
      {"QB318_V0002.dat", 2026, 12, 16, 9, 5},
      {"QB318_V0003.dat", 2026, 12, 16, 14, 20},
      {"QB318_V0004.dat", 2027, 1, 5, 8, 0},
  };
  // Each file gets the same access and modification time, built from local calendar fields;
  // tm_isdst -1 lets mktime decide whether daylight saving applies on that date.
  for (const Dated& f : files) {
    const std::string path = dir.Str() + "/" + f.Name;
    std::ofstream(path) << "x";
    std::tm local{};
    local.tm_year = f.Year - 1900;
    local.tm_mon = f.Month - 1;
    local.tm_mday = f.Day;
    local.tm_hour = f.Hour;
    local.tm_min = f.Minute;
    local.tm_isdst = -1;
    const ::timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
  }
  const ChildResult r = RunList({dir.Str()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::string> names;
  // Takes each line's name as the text before its first tab; the last line may lack a line feed,
  // and a trailing line feed ends the loop without adding an empty name.
  for (std::size_t at = 0; at < r.Out.size();) {
    const std::size_t end = r.Out.find('\n', at);
    const std::string line = r.Out.substr(at, end - at);
    names.push_back(line.substr(0, line.find('\t')));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Sorted by time, V0004 (January 2027) comes before V0003 (14:20 on 16 December), which comes
  // before V0002 (9:05 that day).
  EXPECT_EQ(names, (std::vector<std::string>{"QB318_V0004.dat", "QB318_V0003.dat",
                                             "QB318_V0002.dat", "QB318_V0001.dat"}))
      << r.Out;
}

}  // namespace
}  // namespace morvel
