/*
 * Tests where the program starts browsing and how it remembers the last folder. LastFolderFile
 * finds the remembered-folder file from an environment lookup; RememberLastFolder writes it
 * through a temporary file and ReadLastFolder reads it back, accepting only an absolute folder.
 * EnterStartFolder picks the start folder from a folder or file argument, the folder the program
 * started in, the last browsed folder and the home folder, then changes the process's current
 * folder to it. It reports the source, the folder, a file to select and a reason when the argument
 * could not be opened. The helpers fake the environment from a map and read or write raw bytes,
 * and ScopedCurrentDir sets the starting folder for each case.
 */
#include "app/start_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

EnvironmentLookup FolderEnvironment(std::map<std::string, std::string> values) {
  // The map is moved into the lambda, so the lookup owns its values and outlives the argument; a
  // name not in the map gives nullopt, which differs from a name set to an empty value.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

std::string Slurp(const fs::path& file) {
  // Binary mode keeps line breaks as written; a missing file reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& file, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the next line reads them.
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(LastFolderFile, StateHomeOrTheHomeFolder) {
  struct Case {
    std::map<std::string, std::string> Environment;
    std::optional<fs::path> Expected;
  };
  // Traced: XDG_STATE_HOME "/s" gives /s/morvel/last-folder; otherwise HOME /home/ham gives
  // /home/ham/.local/state/morvel/last-folder; an empty, relative or missing HOME gives no file at
  // all.
  const std::vector<Case> cases = {
      {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/home/ham"}}, fs::path("/s/morvel/last-folder")},
      {{{"HOME", "/home/ham"}}, fs::path("/home/ham/.local/state/morvel/last-folder")},
      // A relative or empty XDG_STATE_HOME is to be ignored.
      {{{"XDG_STATE_HOME", "state"}, {"HOME", "/home/ham"}},
       fs::path("/home/ham/.local/state/morvel/last-folder")},
      {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/ham"}},
       fs::path("/home/ham/.local/state/morvel/last-folder")},
      {{{"HOME", ""}}, std::nullopt},
      {{{"HOME", "ham"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Builds text such as "HOME=/home/ham " so a failure shows which environment was used.
    for (const auto& [name, value] : c.Environment) shown += name + "=" + value + " ";
    EXPECT_EQ(LastFolderFile(FolderEnvironment(c.Environment)), c.Expected) << shown;
  }
}

TEST(RememberLastFolder, WritesAndReplacesInOneStep) {
  TempDir root;
  ASSERT_TRUE(root.Ok());
  const fs::path state = root.Path() / "state";
  const fs::path file = state / "morvel" / "last-folder";
  // Before anything is written, the missing file reads as nothing rather than as an error.
  EXPECT_EQ(ReadLastFolder(file), std::nullopt);

  // The folders on the way are made, for the owner only.
  ASSERT_EQ(RememberLastFolder(file, "/home/ham/firmware"), std::nullopt);
  // The name is stored with one trailing line break, which ReadLastFolder removes.
  EXPECT_EQ(Slurp(file), "/home/ham/firmware\n");
  EXPECT_EQ(ReadLastFolder(file), "/home/ham/firmware");
  // Both folders made on the way, state and state/morvel, are checked, not only the innermost.
  for (const fs::path& made : {state, state / "morvel"}) {
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
  }

  // Any bytes a folder name may hold, a line break and blanks included.
  const std::string odd = "/home/ham/QB318 images\n2026/\xE6\x97\xA5\xE6\x9C\xAC ";
  ASSERT_EQ(RememberLastFolder(file, odd), std::nullopt);
  EXPECT_EQ(ReadLastFolder(file), odd);
  // Nothing left beside it.
  std::vector<std::string> names;
  // Only last-folder may remain, so the temporary used for the replacement must be gone after a
  // successful write.
  for (const auto& entry : fs::directory_iterator(state / "morvel")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"last-folder"});
}

TEST(RememberLastFolder, FailuresSayWhyAndLeaveNothingBehind) {
  TempDir root;
  ASSERT_TRUE(root.Ok());
  // Only absolute folders: a relative one would mean another folder at the next start.
  const std::optional<std::string> relative = RememberLastFolder(root.Path() / "f", "firmware");
  ASSERT_TRUE(relative);
  EXPECT_NE(relative->find("not an absolute folder"), std::string::npos);
  EXPECT_FALSE(fs::exists(root.Path() / "f"));

  // A file where the folder should be.
  Put(root.Path() / "morvel", "not a folder");
  const std::optional<std::string> blocked =
      RememberLastFolder(root.Path() / "morvel" / "last-folder", "/fw");
  ASSERT_TRUE(blocked);
  EXPECT_NE(blocked->find(root.Path().string() + "/morvel"), std::string::npos) << *blocked;

  // A folder where the file should be: the rename fails, the temporary goes.
  const fs::path state = root.Path() / "state";
  // The child x makes last-folder a folder that is not empty, so the final rename over it cannot
  // succeed.
  fs::create_directories(state / "last-folder" / "x");
  const std::optional<std::string> replaced = RememberLastFolder(state / "last-folder", "/fw");
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->find("cannot replace"), std::string::npos) << *replaced;
  EXPECT_NE(replaced->find("directory"), std::string::npos) << *replaced;
  // After the failed rename only the blocking folder remains in state, so the temporary was
  // removed.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(state)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"last-folder"});
}

TEST(ReadLastFolder, OnlyAnAbsoluteFolder) {
  TempDir root;
  ASSERT_TRUE(root.Ok());
  const fs::path file = root.Path() / "last-folder";
  struct Case {
    std::string Bytes;
    std::optional<std::string> Expected;
  };
  // Traced: "/fw\n\n" loses one line break and keeps the other as part of the name; empty, a lone
  // line break and a relative name give nothing; a 70001-byte name is refused as too long.
  const std::vector<Case> cases = {
      {"/fw\n", "/fw"},
      {"/fw", "/fw"},
      {"/fw\n\n", "/fw\n"},  // one line break is the file's, the rest the name's
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"firmware\n", std::nullopt},
      {"/" + std::string(70000, 'x'), std::nullopt},  // no folder name is that long
  };
  for (const Case& c : cases) {
    Put(file, c.Bytes);
    EXPECT_EQ(ReadLastFolder(file), c.Expected) << c.Bytes.substr(0, 20);
  }
  // A missing file and a folder in place of the file both read as nothing.
  EXPECT_EQ(ReadLastFolder(root.Path() / "missing"), std::nullopt);
  EXPECT_EQ(ReadLastFolder(root.Path()), std::nullopt);  // a folder, not a file
}

// The folders of a start: a home folder, a firmware folder, another folder, a
// file, a link to the home folder, and a name that does not exist.
class EnterStartFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Ok());
    // gone-later is made and then removed at the end of SetUp, so in the tests it is a name that
    // does not exist.
    for (const char* name : {"home", "fw", "other", "gone-later"}) {
      fs::create_directory(root_.Path() / name);
    }
    Put(root_.Path() / "file.dat", "x");
    fs::create_directory_symlink(root_.Path() / "home", root_.Path() / "home-link");
    fs::remove(root_.Path() / "gone-later");
  }
  std::string P(const std::string& name) const {
    // Relative names map under the temporary root; empty and absolute names, "/" included, stay as
    // given.
    return name.empty() || name.front() == '/' ? name : (root_.Path() / name).string();
  }
  std::optional<std::string> PathIf(const std::optional<std::string>& name) const {
    // Keeps "not given" as nullopt, so a case without a value passes nothing to EnterStartFolder.
    if (!name) return std::nullopt;
    return P(*name);
  }

  TempDir root_;
};

TEST_F(EnterStartFolderTest, ChoosesAndEnters) {
  struct Case {
    const char* What;
    std::optional<std::string> Argument;
    std::string StartedIn;
    std::optional<std::string> Home;
    std::optional<std::string> LastBrowsed;
    StartFolderSource Source;
    std::string Folder;
  };
  using enum StartFolderSource;
  // Read from the table: an argument always wins; without one, a start in the home folder or in
  // "/" goes to the last browsed folder if it is an existing folder, else home; a start anywhere
  // else keeps that folder; home reached through a link still counts as home.
  const std::vector<Case> cases = {
      {"folder given", "fw", "other", "home", "other", Argument, "fw"},
      {"folder given, started in home", "fw", "home", "home", "other", Argument, "fw"},
      {"menu start, folder remembered", std::nullopt, "home", "home", "fw", LastBrowsed, "fw"},
      {"menu start, nothing remembered", std::nullopt, "home", "home", std::nullopt, Home, "home"},
      {"menu start, remembered folder gone", std::nullopt, "home", "home", "gone-later", Home,
       "home"},
      {"menu start, remembered name is a file", std::nullopt, "home", "home", "file.dat", Home,
       "home"},
      {"menu start, home spelled through a link", std::nullopt, "home", "home-link", "fw",
       LastBrowsed, "fw"},
      {"start in another folder keeps it", std::nullopt, "other", "home", "fw", Current, "other"},
      {"start in the root folder", std::nullopt, "/", "home", "fw", LastBrowsed, "fw"},
      {"start in the root folder, nothing remembered", std::nullopt, "/", "home", std::nullopt,
       Home, "home"},
      {"no home folder known", std::nullopt, "other", std::nullopt, "fw", Current, "other"},
  };
  for (const Case& c : cases) {
    ScopedCurrentDir startedIn(P(c.StartedIn));
    const StartFolderResult result =
        EnterStartFolder(PathIf(c.Argument), PathIf(c.Home), PathIf(c.LastBrowsed));
    EXPECT_EQ(result.Failure, std::nullopt) << c.What;
    EXPECT_EQ(result.Source, c.Source) << c.What;
    EXPECT_EQ(result.Folder, P(c.Folder)) << c.What;
    // equivalent rather than string equality, since the current folder may be spelled differently
    // from the expected one.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), P(c.Folder))) << c.What;
  }
}

TEST_F(EnterStartFolderTest, RelativeFolderArgument) {
  ScopedCurrentDir startedIn(root_.Path());
  // The relative argument "fw" is taken against the current folder, yet the reported folder is the
  // absolute path.
  const StartFolderResult result = EnterStartFolder("fw", P("home"), std::nullopt);
  EXPECT_EQ(result.Failure, std::nullopt);
  EXPECT_EQ(result.Source, StartFolderSource::Argument);
  EXPECT_EQ(result.Folder, P("fw"));
  EXPECT_EQ(fs::current_path(), root_.Path() / "fw");
}

// A firmware image opened with the program (the file manager passes the
// file): its folder, with the file to be selected there.
TEST_F(EnterStartFolderTest, AFileArgumentOpensItsFolderWithTheFileSelected) {
  for (const std::string& argument : {P("file.dat"), std::string("file.dat")}) {
    ScopedCurrentDir startedIn(root_.Path());
    // Moving into "other" makes the relative form "../file.dat", so it is resolved against the
    // folder current at the call.
    fs::current_path(P("other"));
    const std::string given = argument.front() == '/' ? argument : "../" + argument;
    const StartFolderResult result = EnterStartFolder(given, P("home"), P("fw"));
    EXPECT_EQ(result.Failure, std::nullopt) << given;
    EXPECT_EQ(result.Source, StartFolderSource::Argument) << given;
    EXPECT_EQ(result.SelectFile, "file.dat") << given;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), root_.Path())) << given;
    EXPECT_TRUE(fs::equivalent(result.Folder, root_.Path())) << given;
  }
  // A bare file name: the folder it is in is the current one.
  ScopedCurrentDir startedIn(root_.Path());
  // A bare file name has no folder part, so the current folder stays and only the file is
  // selected.
  const StartFolderResult bare = EnterStartFolder("file.dat", P("home"), P("fw"));
  EXPECT_EQ(bare.Failure, std::nullopt);
  EXPECT_EQ(bare.SelectFile, "file.dat");
  EXPECT_EQ(fs::current_path(), root_.Path());
}

// A path that cannot be opened does not end the start: the window opens where
// a start from the menu would, and the reason is told (escaped: the name may
// hold an escape sequence or a line break).
TEST_F(EnterStartFolderTest, APathThatCannotBeOpenedStartsWhereTheMenuWould) {
  struct Case {
    std::string Argument;
    std::optional<std::string> LastBrowsed;
    StartFolderSource Source;
    std::string Folder;
    std::string Failure;
  };
  using enum StartFolderSource;
  const std::string missing = P("gone-later");
  // Started in "other" each time, yet the result is the last browsed or home folder, never
  // Current, unlike a start from "other" without an argument.
  const std::vector<Case> cases = {
      {missing, P("fw"), LastBrowsed, "fw",
       "cannot open '" + missing + "': No such file or directory"},
      {missing, P("gone-later"), Home, "home",
       "cannot open '" + missing + "': No such file or directory"},
      {missing, std::nullopt, Home, "home",
       "cannot open '" + missing + "': No such file or directory"},
      {missing + "/QB318_V0100.dat", P("fw"), LastBrowsed, "fw",
       "cannot open '" + missing + "/QB318_V0100.dat': No such file or directory"},
      {P("\x1b[31mred\nline"), P("fw"), LastBrowsed, "fw",
       "cannot open '" + P("\\x1b[31mred\\x0aline") + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    ScopedCurrentDir startedIn(P("other"));
    const StartFolderResult result = EnterStartFolder(c.Argument, P("home"), c.LastBrowsed);
    ASSERT_TRUE(result.Failure) << c.Argument;
    EXPECT_EQ(*result.Failure, c.Failure);
    EXPECT_EQ(result.Source, c.Source) << c.Argument;
    // After a failed argument no file is to be selected, even when the argument named a file.
    EXPECT_EQ(result.SelectFile, std::nullopt) << c.Argument;
    EXPECT_EQ(result.Folder, P(c.Folder)) << c.Argument;
    EXPECT_EQ(fs::current_path(), P(c.Folder)) << c.Argument;
  }
}

}  // namespace
}  // namespace morvel
