#include "cli/wildcard_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

namespace morvel::cli {
namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

// A folder as a user keeps images: two of them (one in capitals), a text
// file, a folder whose name ends in .dat, and a folder of older images.
class WildcardArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"QB318_V0210.dat", "QB318_V0211.DAT", "notes.txt", "old/QB318_V0100.dat"}) {
      const std::filesystem::path path = dir.Path() / name;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
    std::filesystem::create_directory(dir.Path() / "folder.dat");
  }
  TempDir dir;
};

TEST_F(WildcardArguments, FilePatternsBecomeTheFilesTheyMatch) {
  const ScopedCurrentDir here(dir.Path());
  struct Case {
    std::vector<std::string> Typed;
    std::vector<std::string> Given;
  };
  const Case cases[] = {
      // Letters without regard to case, in name order; a folder is no file.
      {{"info", "*.dat"}, {"info", "QB318_V0210.dat", "QB318_V0211.DAT"}},
      {{"info", "QB318_V021?.dat"}, {"info", "QB318_V0210.dat", "QB318_V0211.DAT"}},
      // The folder part is kept as typed.
      {{"info", "old/*.dat"}, {"info", "old/QB318_V0100.dat"}},
      // Nothing matches: the pattern stays, and the command names it.
      {{"info", "*.bin"}, {"info", "*.bin"}},
      // Options and names without wildcards are never touched.
      {{"write", "--trace=*.dat", "--port", "5", "notes.txt"},
       {"write", "--trace=*.dat", "--port", "5", "notes.txt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandFileWildcards(c.Typed), c.Given) << c.Typed.back();
  }
}

}  // namespace
}  // namespace morvel::cli
