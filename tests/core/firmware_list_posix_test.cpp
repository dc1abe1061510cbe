// The firmware list on real folders: names and modification times as the
// system gives them, in UTC so that the local times are known.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/date_text.h"
#include "files/file_search.h"
#include "files/firmware_list.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Builds a time_t from calendar parts read as UTC: timegm ignores TZ, tm_year counts from 1900 and
// tm_mon from 0, so Utc(2013, 6, 3, 14, 20, 6) sets tm_year 113 and tm_mon 5.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return timegm(&parts);
}

// Runs each test with TZ set to UTC, so a file time made by Utc comes back from the listing as the
// same local calendar parts. utc_ is declared before dir_, so TZ is already set when the fixture
// is built. SetUp calls tzset so the C library rereads it, and TearDown destroys the ScopedEnv
// before calling tzset again.
class RealFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    tzset();
  }
  void TearDown() override {
    utc_.reset();
    tzset();
  }

  // Joins with a plain '/', which holds for the POSIX paths this file works with.
  std::string PathOf(const std::string& name) const { return dir_.Str() + "/" + name; }

  // The stream is a temporary, so it writes and closes at the end of its statement, before
  // SetTime; a close after SetTime would move the modification time again.
  void MakeFile(const std::string& name, std::time_t written) {
    std::ofstream(PathOf(name)) << "image";
    SetTime(name, written);
  }
  void MakeFolder(const std::string& name, std::time_t written) {
    ASSERT_EQ(mkdir(PathOf(name).c_str(), 0755), 0);
    SetTime(name, written);
  }
  // times[0] is the access time and times[1] the modification time, which gets half a second on
  // top of written. The tests expect the whole second, so the listing must drop the fraction
  // rather than round it: 14:20:06.5 shows as 14:20:06.
  void SetTime(const std::string& name, std::time_t written) {
    const timespec times[2] = {{written, 0}, {written, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf(name).c_str(), times, 0), 0) << name;
  }

  std::unique_ptr<ScopedEnv> utc_ = std::make_unique<ScopedEnv>("TZ", "UTC");
  TempDir dir_;
};

TEST_F(RealFolderTest, FindsMatchingFilesFoldersAndHiddenEntriesWithTheirTimes) {
  MakeFile("QB318_V0210.dat", Utc(2013, 6, 3, 14, 20, 6));
  MakeFile("qb318_v0150.DAT", Utc(2013, 5, 28, 10, 0, 0));
  MakeFile("QB318_V12.dat", Utc(2013, 5, 28, 10, 0, 0));
  MakeFile("QB318_V12345.dat", Utc(2013, 5, 28, 10, 0, 0));
  MakeFile("x.dat", Utc(2013, 5, 28, 10, 0, 0));
  MakeFile(".hidden.dat", Utc(2014, 1, 2, 3, 4, 5));
  MakeFolder("QB318_V0999.dat", Utc(2012, 12, 31, 23, 59, 59));

  std::map<std::string, FoundEntry> found;
  for (FoundEntry& entry : FindEntries(dir_.Str() + "/QB318_V????.dat")) {
    found[entry.Name] = entry;
  }
  // Only three of the seven entries fit: the lower-case name matches because ASCII case folds, V12
  // and V12345 have two and five characters after V, x.dat and .hidden.dat do not fit, and the
  // folder is listed with IsFolder set.
  ASSERT_EQ(found.size(), 3u);
  ASSERT_TRUE(found.count("QB318_V0210.dat"));
  ASSERT_TRUE(found.count("qb318_v0150.DAT"));
  ASSERT_TRUE(found.count("QB318_V0999.dat"));
  // The seventh LocalTime field is the weekday, 1 for Monday; both 3 June 2013 and 31 December
  // 2012 fall on one.
  EXPECT_EQ(found["QB318_V0210.dat"].LastWrite, (LocalTime{2013, 6, 3, 14, 20, 6, 1}));
  EXPECT_FALSE(found["QB318_V0210.dat"].IsFolder);
  EXPECT_EQ(found["QB318_V0999.dat"].LastWrite, (LocalTime{2012, 12, 31, 23, 59, 59, 1}));
  EXPECT_TRUE(found["QB318_V0999.dat"].IsFolder);

  std::vector<std::string> all;
  // With *.dat the hidden file is listed too; the names are sorted before comparing because the
  // system gives them in no set order.
  for (const FoundEntry& entry : FindEntries(dir_.Str() + "/*.dat")) {
    all.push_back(entry.Name);
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{".hidden.dat", "QB318_V0210.dat", "QB318_V0999.dat",
                                           "QB318_V12.dat", "QB318_V12345.dat", "qb318_v0150.DAT",
                                           "x.dat"}));
}

TEST_F(RealFolderTest, NamedPipesAndFoldersAreToldApartFromFiles) {
  MakeFile("QB318_V0210.dat", Utc(2013, 6, 3, 14, 20, 6));
  MakeFolder("QB318_V0999.dat", Utc(2012, 12, 31, 23, 59, 59));
  // A named pipe must come back as IsOther, neither a folder nor a plain file.
  ASSERT_EQ(::mkfifo(PathOf("QB318_V0300.dat").c_str(), 0600), 0);

  std::map<std::string, FoundEntry> found;
  for (FoundEntry& entry : FindEntries(dir_.Str() + "/QB318_V????.dat")) {
    found[entry.Name] = entry;
  }
  ASSERT_EQ(found.size(), 3u);
  EXPECT_FALSE(found["QB318_V0210.dat"].IsFolder || found["QB318_V0210.dat"].IsOther);
  EXPECT_TRUE(found["QB318_V0999.dat"].IsFolder);
  EXPECT_FALSE(found["QB318_V0999.dat"].IsOther);
  EXPECT_TRUE(found["QB318_V0300.dat"].IsOther);
  EXPECT_FALSE(found["QB318_V0300.dat"].IsFolder);
}

TEST_F(RealFolderTest, DotEntriesAreNeverListed) {
  MakeFile("a", Utc(2013, 1, 1, 0, 0, 0));
  std::vector<std::string> names;
  // The pattern * would fit '.' and '..', yet only the one file made here comes back.
  for (const FoundEntry& entry : FindEntries(dir_.Str() + "/*")) {
    names.push_back(entry.Name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"a"});
}

TEST_F(RealFolderTest, MissingFolderFindsNothing) {
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(FindEntries(dir_.Str() + "/absent/*.dat").empty());
}

TEST_F(RealFolderTest, FolderThatCannotBeReadGivesTheSystemsReason) {
  MakeFile("file.dat", Utc(2013, 1, 1, 0, 0, 0));
  std::filesystem::create_directory(dir_.Path() / "empty");
  struct Case {
    std::string Mask;
    std::string Failure;
  };
  // An empty Failure means the folder was read even when nothing matched, so an unreadable folder
  // can be told from one without images.
  std::vector<Case> cases = {
      {dir_.Str() + "/absent/*.dat", "No such file or directory"},
      {dir_.Str() + "/file.dat/*.dat", "Not a directory"},
      {dir_.Str() + "/empty/*.dat", ""},
      {dir_.Str() + "/*.txt", ""},
  };
  // Root reads a folder without read permission all the same.
  if (::geteuid() != 0) {
    std::filesystem::create_directory(dir_.Path() / "locked");
    // With no permissions at all, listing the folder fails with EACCES for any user but root.
    std::filesystem::permissions(dir_.Path() / "locked", std::filesystem::perms::none);
    cases.push_back({dir_.Str() + "/locked/*.dat", "Permission denied"});
  }
  for (const Case& c : cases) {
    const EntrySearchResult result = SearchEntries(c.Mask);
    EXPECT_EQ(result.Failure, c.Failure) << c.Mask;
    EXPECT_TRUE(result.Entries.empty()) << c.Mask;
  }
  // The top folder still lists file.dat alone: the empty and locked folders do not fit *.dat.
  const EntrySearchResult found = SearchEntries(dir_.Str() + "/*.dat");
  EXPECT_EQ(found.Failure, "");
  ASSERT_EQ(found.Entries.size(), 1u);
  EXPECT_EQ(found.Entries[0].Name, "file.dat");
  std::error_code ignored;
  // Gives the locked folder its permissions back so the temporary folder can be removed; the
  // error_code form keeps this from throwing when running as root, where the folder was never
  // made.
  std::filesystem::permissions(dir_.Path() / "locked", std::filesystem::perms::owner_all, ignored);
}

TEST_F(RealFolderTest, SortExampleFromRealFiles) {
  MakeFile("QB318_V0210.dat", Utc(2013, 6, 3, 14, 20, 6));
  MakeFile("QB318_V0211.dat", Utc(2013, 6, 3, 9, 5, 40));
  MakeFile("QB318_V0200.dat", Utc(2013, 5, 28, 10, 0, 0));
  MakeFile("QB318_V0201.dat", Utc(2013, 5, 28, 10, 0, 1));
  MakeFile("qb318_v0150.dat", Utc(2013, 5, 28, 10, 0, 0));
  MakeFile("notes.txt", Utc(2020, 1, 1, 0, 0, 0));

  SharedState state;
  state.FirmwareFolder = dir_.Str() + "/";  // a trailing separator gets no second one
  // GridHeader::Separate keeps the headings out of the view rows, so ViewRow(0) is the newest
  // file.
  FirmwareList list(state, GridHeader::Separate);
  list.SetDateTextFormat(std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss"));
  list.btnReloadClick();

  // notes.txt does not fit the mask, leaving five rows. 14:20:06 sorts above 9:05:40 by time
  // although '9' follows '1' as text. 10:00:00 and 10:00:01 share one two-second step, both shown
  // as 10:00:00, so those three rows go by name, larger bytes first, and 'q' (0x71) puts
  // qb318_v0150 above QB318_V0201 and QB318_V0200.
  ASSERT_EQ(list.ViewRowCount(), 5);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"QB318_V0210.dat", "2013/06/03 14:20:06"}, {"QB318_V0211.dat", "2013/06/03 9:05:40"},
      {"qb318_v0150.dat", "2013/05/28 10:00:00"}, {"QB318_V0201.dat", "2013/05/28 10:00:00"},
      {"QB318_V0200.dat", "2013/05/28 10:00:00"},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.ViewRow(i)[0], expected[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(list.ViewRow(i)[1], expected[static_cast<std::size_t>(i)].second);
  }
  EXPECT_EQ(state.SelectedFile, "QB318_V0210.dat");
  EXPECT_TRUE(list.WriteEnabled());
}

TEST_F(RealFolderTest, NamesWithCharactersOfSeveralBytesAreListedByCharacterCount) {
  // Four characters after "V" are listed whatever their UTF-8 length; three
  // are not, even when their bytes add up to four.
  MakeFile("QB318_Vあいうえ.dat", Utc(2013, 6, 3, 14, 20, 6));
  MakeFile("QB318_Vé012.dat", Utc(2013, 6, 2, 10, 0, 0));
  MakeFile("QB318_Vé01.dat", Utc(2013, 6, 1, 10, 0, 0));
  MakeFile("QB318_Vあい.dat", Utc(2013, 6, 1, 10, 0, 0));

  SharedState state;
  state.FirmwareFolder = dir_.Str();
  FirmwareList list(state, GridHeader::Separate);
  list.SetDateTextFormat(std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss"));
  list.btnReloadClick();

  ASSERT_EQ(list.ViewRowCount(), 2);
  EXPECT_EQ(list.ViewRow(0)[0], "QB318_Vあいうえ.dat");
  EXPECT_EQ(list.ViewRow(1)[0], "QB318_Vé012.dat");
  EXPECT_EQ(state.SelectedFile, "QB318_Vあいうえ.dat");
  EXPECT_TRUE(list.WriteEnabled());
}

TEST_F(RealFolderTest, BrowseMakesTheFolderCurrent) {
  const std::optional<std::string> before = GetCurrentFolder();
  ASSERT_TRUE(before);
  MakeFile("QB318_V0001.dat", Utc(2013, 1, 1, 12, 0, 0));

  SharedState state;
  state.FirmwareFolder = *before;
  FirmwareList list(state, GridHeader::Separate);
  const bool listed = list.btnBrowseClick(dir_.Str());
  const std::optional<std::string> during = GetCurrentFolder();
  // The old current folder is restored before any assertion, since a failing ASSERT returns at
  // once and would leave later tests in the temporary folder.
  ASSERT_TRUE(SetCurrentFolder(*before));

  EXPECT_TRUE(listed);
  ASSERT_TRUE(during);
  // Compared after canonical, so the check holds even if the temporary folder's path runs through
  // a symbolic link.
  EXPECT_EQ(std::filesystem::path(*during), std::filesystem::canonical(dir_.Path()));
  EXPECT_EQ(state.FirmwareFolder, dir_.Str());
  EXPECT_EQ(state.SelectedFile, "QB318_V0001.dat");

  // A folder that cannot be entered makes btnBrowseClick return false and leaves the current
  // folder and FirmwareFolder as they were.
  EXPECT_FALSE(list.btnBrowseClick(dir_.Str() + "/absent"));
  EXPECT_EQ(GetCurrentFolder(), *before);
  EXPECT_EQ(state.FirmwareFolder, dir_.Str());
}

}  // namespace
}  // namespace morvel
