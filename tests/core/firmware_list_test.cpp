/*
 * Tests FirmwareList and the helpers it builds on: the search mask, wildcard matching, byte-order
 * comparison, date texts, the row sort and the grid. FirmwareList reads FirmwareFolder and
 * ShowAllDataFiles from a SharedState to build a mask and asks an entry search for matches. It
 * keeps only regular files, writes names and date texts into a FileGrid newest first, and puts the
 * current row's name into SelectedFile. The fixture swaps the search and the folder change for
 * lambdas that serve fields each test sets before btnReloadClick or btnBrowseClick, and a
 * RecordingListView records what the list reports.
 */
#include "files/firmware_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/date_text.h"
#include "files/file_search.h"

namespace morvel {
namespace {

// Builds a LocalTime with weekday 0; the weekday shows only in ddd or dddd pictures, which no
// caller of At uses.
LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  return LocalTime{year, month, day, hour, minute, second, 0};
}

// --- Search mask -------------------------------------------------------------

struct MaskCase {
  std::string Folder;
  bool ShowAll;
  std::string Expected;
};

// A separator is added only when the folder does not already end in one, and an empty folder gives
// the bare pattern, a mask relative to the current folder.
TEST(FirmwareListMask, SeparatorOnlyWhenMissingAndPatternBySwitch) {
  const std::string sep(1, FolderSeparator());
  const std::vector<MaskCase> cases = {
      {"fw", false, "fw" + sep + "QB318_V????.dat"},
      {"fw", true, "fw" + sep + "*.dat"},
      {"fw" + sep, false, "fw" + sep + "QB318_V????.dat"},
      {sep, true, sep + "*.dat"},
      {"", false, "QB318_V????.dat"},
  };
  for (const MaskCase& c : cases) {
    SharedState state;
    state.FirmwareFolder = c.Folder;
    state.ShowAllDataFiles = c.ShowAll;
    FirmwareList list(state);
    EXPECT_EQ(list.SearchMask(), c.Expected) << "folder '" << c.Folder << "'";
  }
}

// --- Name matching -----------------------------------------------------------

struct MatchCase {
  const char* Pattern;
  const char* Name;
  bool Matches;
};

TEST(WildcardMatch, WholeNameCaseFolded) {
  const MatchCase cases[] = {
      {"QB318_V????.dat", "QB318_V0210.dat", true},
      {"QB318_V????.dat", "qb318_v0150.DAT", true},
      {"QB318_V????.dat", "QB318_V12.dat", false},
      {"QB318_V????.dat", "QB318_V12345.dat", false},
      {"QB318_V????.dat", "QB318_V0210.dat.bak", false},
      {"QB318_V????.dat", "xQB318_V0210.dat", false},
      {"QB318_V????.dat", "QB318_V02.0.dat", true},
      {"*.dat", "x.dat", true},
      {"*.dat", "QB318_V0210.dat", true},
      {"*.dat", "X.DAT", true},
      {"*.dat", ".dat", true},
      {"*.dat", "x.dat.txt", false},
      {"*.dat", "x.da", false},
      {"*.dat", "x.data", false},
      {"a*b*c", "abxbxc", true},
      {"a*b*c", "abxbxcd", false},
      {"*", "", true},
      {"?", "", false},
      {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
      {"\xC3\xA9*", "\xC3\x89t\xC3\xA9", false},  // no folding beyond ASCII
      // '?' takes one character, however many bytes it has in UTF-8.
      {"QB318_V????.dat", "QB318_Vあいうえ.dat", true},
      {"QB318_V????.dat", "QB318_Vé01.dat", false},  // three characters
      {"QB318_V????.dat", "QB318_Vé012.dat", true},
      {"QB318_V????.dat", "QB318_V€€12.dat", true},
      {"QB318_V????.dat",
       "QB318_V\xF0\x9F\x93\xBB"
       "123.dat",
       true},  // four bytes, one character
      {"QB318_V????.dat", "QB318_Vあい.dat", false},
      {"?", "あ", true},
      {"??", "あ", false},
      {"?", "é", true},
      {"??", "é", false},
      {"*?", "é", true},
      {"*??", "é", false},  // a star gives up whole characters, never half of one
      {"*あ", "xxあ", true},
      {"*あ", "xx\xE3\x81", false},  // the start of "あ" without its end
      {"a?c", "aあc", true},
      {"あ?う", "あいう", true},
      {"あ?う", "あいえ", false},
      // Bytes that start no UTF-8 character are one character each.
      {"?", "\xE9", true},  // é in Latin-1
      {"??", "\xE9", false},
      {"QB318_V????.dat", "QB318_V\xE9\xE9\xE9\xE9.dat", true},
      {"?", "\xE3\x81", false},  // a cut sequence: two stray bytes
      {"??", "\xE3\x81", true},
      {"?", "\xC0\xAF", false},      // overlong '/'
      {"?", "\xED\xA0\x80", false},  // a lone surrogate
  };
  // The name must match whole and ASCII letters fold. Each '?', and each character a star gives
  // up, is one UTF-8 character, and a byte that starts no valid sequence counts alone: the
  // overlong and surrogate cases are two and three stray bytes, so one '?' fails on each.
  for (const MatchCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.Pattern, c.Name), c.Matches) << c.Pattern << " vs " << c.Name;
  }
}

// --- Ordinal comparison -----------------------------------------------------------

TEST(CompareOrdinal, UnsignedBytesAndPrefixSmaller) {
  // Bytes compare as unsigned, so 'q' (0x71) is above 'Q' (0x51), 'Z' (0x5A) below 'a' (0x61) and
  // 0xE9 above 'z' (0x7A). A prefix is smaller, and the string_view case shows a NUL inside a name
  // is compared rather than ending it.
  EXPECT_GT(CompareOrdinal("q", "Q"), 0);
  EXPECT_LT(CompareOrdinal("Z", "a"), 0);
  EXPECT_LT(CompareOrdinal("2013/05/28", "2013/05/28 0:00:02"), 0);
  EXPECT_GT(CompareOrdinal("\xE9", "z"), 0);
  EXPECT_GT(CompareOrdinal(std::string_view("a\0b", 3), std::string_view("a\0a", 3)), 0);
  EXPECT_EQ(CompareOrdinal("same", "same"), 0);
  EXPECT_LT(CompareOrdinal("", "a"), 0);
}

// --- Date texts ----------------------------------------------------------------

TEST(FormatPicture, WindowsStylePictures) {
  const LocalTime t{2013, 6, 3, 14, 5, 7, 1};  // a Monday
  const LocalTime morning{2013, 6, 3, 9, 5, 40, 1};
  struct Case {
    const char* Picture;
    LocalTime Time;
    const char* Expected;
  };
  // The seventh LocalTime field is the weekday, 1 for the Monday t. 'y' gives the year without
  // century or leading zero, 'tt' and 't' give PM and A, and quoted text is literal with '' for
  // one quote.
  const Case cases[] = {
      {"yyyy/MM/dd", t, "2013/06/03"},
      {"H:mm:ss", morning, "9:05:40"},
      {"HH:mm:ss", morning, "09:05:40"},
      {"h:mm tt", t, "2:05 PM"},
      {"hh:mm t", morning, "09:05 A"},
      {"d/M/yy", t, "3/6/13"},
      {"y", LocalTime{2005, 1, 1, 0, 0, 0, 6}, "5"},
      {"dddd, MMMM d", t, "Monday, June 3"},
      {"ddd dd MMM", t, "Mon 03 Jun"},
      {"'at' H 'o''clock'", t, "at 14 o'clock"},
      {"m's'", t, "5s"},
      {"yyyy.MM.dd", t, "2013.06.03"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPicture(c.Picture, c.Time), c.Expected) << c.Picture;
  }
  // Hour 0 in the 12-hour 'h' picture shows as 12.
  EXPECT_EQ(FormatPicture("h", At(2013, 1, 1, 0, 30, 0)), "12");
}

TEST(MakeDateText, EvenSecondsAndNoTimeAtMidnight) {
  const PictureDateTextFormat format("yyyy/MM/dd", "H:mm:ss");
  struct Case {
    LocalTime Time;
    const char* Expected;
  };
  // Seconds go down to an even number, so 10:00:01 shows 10:00:00 and 10:00:59 shows 10:00:58.
  // When that leaves exactly 0:00:00 the time is left out: 0:00:01 gives the date alone, while
  // 0:00:02 keeps its time. The 1975 case keeps its year and still loses the odd second.
  const Case cases[] = {
      {At(2013, 6, 3, 14, 20, 6), "2013/06/03 14:20:06"},
      {At(2013, 5, 28, 10, 0, 1), "2013/05/28 10:00:00"},
      {At(2013, 5, 28, 10, 0, 59), "2013/05/28 10:00:58"},
      {At(2013, 5, 28, 0, 0, 0), "2013/05/28"},
      {At(2013, 5, 28, 0, 0, 1), "2013/05/28"},
      {At(2013, 5, 28, 0, 0, 2), "2013/05/28 0:00:02"},
      {At(2013, 5, 28, 0, 1, 0), "2013/05/28 0:01:00"},
      {At(1975, 1, 1, 12, 0, 3), "1975/01/01 12:00:02"},  // before 1980: as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDateText(c.Time, format), c.Expected);
  }
}

// --- The list ----------------------------------------------------------------

class RecordingListView : public FirmwareListView {
 public:
  // Counts or keeps each notification, so a test can check the last write state and status text
  // the list reported.
  void GridChanged() override { ++GridChanges; }
  void WriteEnabledChanged(bool enabled) override { WriteStates.push_back(enabled); }
  void StatusTextChanged(std::string_view text) override { StatusTexts.emplace_back(text); }
  void MemoCleared() override { ++MemoClears; }

  int GridChanges = 0;
  std::vector<bool> WriteStates;
  std::vector<std::string> StatusTexts;
  int MemoClears = 0;
};

class FirmwareListTest : public ::testing::Test {
 protected:
  // state_ is declared before list_, so it is built before the list takes it. The search lambda
  // reads Entries and Failure when it is called, not when it is set, so a test fills them before
  // reloading, and each mask it is asked for is kept in Masks. The folder change records the
  // folder and answers with FolderChangeWorks.
  explicit FirmwareListTest(GridHeader header = GridHeader::InFirstRow) : list_(state_, header) {
    state_.FirmwareFolder = "fw";
    list_.SetEntrySearch([this](std::string_view mask) {
      Masks.emplace_back(mask);
      return EntrySearchResult{Entries, Failure};
    });
    list_.SetDateTextFormat(std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss"));
    list_.SetFolderChange([this](const std::string& folder) {
      FolderChanges.push_back(folder);
      return FolderChangeWorks;
    });
    list_.SetView(&view_);
    list_.SetHeadings();
  }

  // Reads column 0 of every row after row 0, which holds the heading under GridHeader::InFirstRow.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int row = 1; row < list_.Grid().RowCount(); ++row) {
      names.push_back(list_.Grid().Cell(0, row));
    }
    return names;
  }

  // The same five files as the real-folder sort example, in an order that is not the sorted one.
  static std::vector<FoundEntry> SortExample() {
    return {
        {"QB318_V0200.dat", At(2013, 5, 28, 10, 0, 0), false},
        {"QB318_V0210.dat", At(2013, 6, 3, 14, 20, 6), false},
        {"qb318_v0150.dat", At(2013, 5, 28, 10, 0, 0), false},
        {"QB318_V0211.dat", At(2013, 6, 3, 9, 5, 40), false},
        {"QB318_V0201.dat", At(2013, 5, 28, 10, 0, 0), false},
    };
  }

  SharedState state_;
  FirmwareList list_;
  RecordingListView view_;
  std::vector<FoundEntry> Entries;
  // The system's words when the folder cannot be read.
  std::string Failure;
  std::vector<std::string> Masks;
  std::vector<std::string> FolderChanges;
  bool FolderChangeWorks = true;
};

TEST_F(FirmwareListTest, SortExampleInEveryPlatformOrder) {
  // 14:20:06 is later than 9:05:40 on the same day, whatever the texts' order.
  const std::vector<std::string> expected = {"QB318_V0210.dat", "QB318_V0211.dat",
                                             "qb318_v0150.dat", "QB318_V0201.dat",
                                             "QB318_V0200.dat"};
  std::vector<FoundEntry> entries = SortExample();
  std::vector<int> order = {0, 1, 2, 3, 4};
  // Every one of the 120 orders of the five entries must give the same rows; SelectedFile is set
  // to stale first so each reload has to write it afresh.
  do {
    Entries.clear();
    for (int k : order) {
      Entries.push_back(entries[static_cast<std::size_t>(k)]);
    }
    state_.SelectedFile = "stale";
    list_.btnReloadClick();
    ASSERT_EQ(Names(), expected);
    const FileGrid& grid = list_.Grid();
    // Six rows: the heading and five files, with row 1, the newest, current.
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(state_.SelectedFile, "QB318_V0210.dat");
    EXPECT_TRUE(list_.WriteEnabled());
  } while (std::next_permutation(order.begin(), order.end()));

  const FileGrid& grid = list_.Grid();
  EXPECT_EQ(grid.Cell(0, 0), "Data File");
  EXPECT_EQ(grid.Cell(1, 0), "Date");
  EXPECT_EQ(grid.Cell(1, 1), "2013/06/03 14:20:06");
  EXPECT_EQ(grid.Cell(1, 2), "2013/06/03 9:05:40");
  EXPECT_EQ(grid.Cell(1, 5), "2013/05/28 10:00:00");
  for (int row = 0; row < grid.RowCount(); ++row) {
    EXPECT_EQ(grid.Cell(2, row), "") << "column 2 stays empty";
  }
  EXPECT_EQ(Masks.back(), list_.SearchMask());
}

// The newest image is on top in every format of the user's: the rows follow
// the times the column shows, never the order of its texts (a month/day
// format puts 9 December above 16 December, a two-digit year puts January 2027
// below December 2026, a one-digit hour puts 9:05 above 14:20).
TEST_F(FirmwareListTest, NewestFirstWhateverTheUsersFormats) {
  // V0005 and V0003 fall in the same even two seconds, so they show the same time and go by name,
  // V0005 above. V0004 in January 2027 is newest, although a two-digit year or a month-first text
  // would put it lower.
  Entries = {
      {"QB318_V0001.dat", At(2026, 12, 9, 14, 20, 0), false},
      {"QB318_V0002.dat", At(2026, 12, 16, 9, 5, 0), false},
      {"QB318_V0003.dat", At(2026, 12, 16, 14, 20, 0), false},
      {"QB318_V0004.dat", At(2027, 1, 5, 8, 0, 0), false},
      {"QB318_V0005.dat", At(2026, 12, 16, 14, 20, 1), false},  // the same two seconds
  };
  const std::vector<std::string> newestFirst = {"QB318_V0004.dat", "QB318_V0005.dat",
                                                "QB318_V0003.dat", "QB318_V0002.dat",
                                                "QB318_V0001.dat"};
  const std::pair<const char*, const char*> formats[] = {
      {"M/d/yyyy", "h:mm:ss tt"}, {"MM/dd/yy", "HH:mm:ss"}, {"yyyy/MM/dd", "H:mm:ss"},
      {"dd.MM.yyyy", "H:mm:ss"},  {"d MMMM yyyy", "H:mm"},
  };
  for (const auto& [date, time] : formats) {
    list_.SetDateTextFormat(std::make_shared<PictureDateTextFormat>(date, time));
    list_.btnReloadClick();
    EXPECT_EQ(Names(), newestFirst) << date << " " << time;
    EXPECT_EQ(state_.SelectedFile, "QB318_V0004.dat") << date << " " << time;
  }
  // The column keeps the user's format.
  EXPECT_EQ(list_.Grid().Cell(1, 1), "5 January 2027 8:00");
}

// 10:00:01 and 10:00:00 fall in the same two-second step, so V0101 goes above V0100 by name and
// both rows show 10:00:00.
TEST_F(FirmwareListTest, TwoSecondResolutionMakesOneRunOrderedByName) {
  Entries = {
      {"QB318_V0100.dat", At(2013, 5, 28, 10, 0, 1), false},
      {"QB318_V0300.dat", At(2013, 5, 27, 8, 0, 0), false},
      {"QB318_V0101.dat", At(2013, 5, 28, 10, 0, 0), false},
  };
  list_.btnReloadClick();
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"QB318_V0101.dat", "QB318_V0100.dat", "QB318_V0300.dat"}));
  EXPECT_EQ(list_.Grid().Cell(1, 1), list_.Grid().Cell(1, 2));
}

// 0:00:01 becomes midnight and shows only the date, yet it still sorts by time: below 0:00:02 on
// the same day and above 23:59:58 the day before, landing in row 3.
TEST_F(FirmwareListTest, MidnightEntrySortsBelowSameDateWithTimes) {
  Entries = {
      {"QB318_V0001.dat", At(2013, 5, 28, 0, 0, 1), false},
      {"QB318_V0002.dat", At(2013, 5, 27, 23, 59, 58), false},
      {"QB318_V0003.dat", At(2013, 5, 28, 0, 0, 2), false},
      {"QB318_V0004.dat", At(2013, 5, 28, 10, 0, 0), false},
  };
  list_.btnReloadClick();
  EXPECT_EQ(Names(), (std::vector<std::string>{"QB318_V0004.dat", "QB318_V0003.dat",
                                               "QB318_V0001.dat", "QB318_V0002.dat"}));
  EXPECT_EQ(list_.Grid().Cell(1, 3), "2013/05/28");
}

TEST_F(FirmwareListTest, OneEntry) {
  Entries = {{"QB318_V0001.dat", At(2013, 5, 28, 1, 0, 0), false}};
  list_.btnReloadClick();
  EXPECT_EQ(list_.Grid().RowCount(), 2);
  EXPECT_EQ(list_.Grid().FixedRows(), 1);
  EXPECT_EQ(list_.Grid().Row(), 1);
  EXPECT_EQ(state_.SelectedFile, "QB318_V0001.dat");
  EXPECT_TRUE(list_.WriteEnabled());
}

// A folder or a named pipe whose name matches is no image: it is not listed,
// and a folder that holds nothing else leaves WRITE disabled.
TEST_F(FirmwareListTest, OnlyRegularFilesAreListed) {
  // The fourth initializer value is IsOther, so V0002 is a folder and V0003 a named pipe; neither
  // gets a row.
  Entries = {{"QB318_V0001.dat", At(2013, 5, 28, 1, 0, 0), false},
             {"QB318_V0002.dat", At(2013, 5, 29, 1, 0, 0), true},
             {"QB318_V0003.dat", At(2013, 5, 30, 1, 0, 0), false, true}};
  list_.btnReloadClick();
  EXPECT_EQ(Names(), std::vector<std::string>{"QB318_V0001.dat"});
  EXPECT_EQ(state_.SelectedFile, "QB318_V0001.dat");
  EXPECT_TRUE(list_.WriteEnabled());

  // With the only file gone nothing is listed: the heading row is all the grid keeps, its text
  // ends up in SelectedFile, and WRITE goes off.
  Entries.erase(Entries.begin());
  list_.btnReloadClick();
  EXPECT_EQ(list_.Grid().RowCount(), 1);
  EXPECT_EQ(state_.SelectedFile, "Data File");
  EXPECT_FALSE(list_.WriteEnabled());
}

TEST_F(FirmwareListTest, EmptyListingLeavesTheHeadingRowCurrent) {
  Entries = SortExample();
  list_.btnReloadClick();
  Entries.clear();
  list_.btnReloadClick();

  const FileGrid& grid = list_.Grid();
  EXPECT_EQ(grid.RowCount(), 1);
  // FixedRows drops to 0 because the grid keeps fixed rows below the row count, which leaves the
  // heading row current and its text as the selected file.
  EXPECT_EQ(grid.FixedRows(), 0);
  EXPECT_EQ(grid.Row(), 0);
  EXPECT_EQ(grid.Cell(0, 0), "Data File");
  EXPECT_EQ(state_.SelectedFile, "Data File");
  EXPECT_FALSE(list_.WriteEnabled());
  EXPECT_EQ(view_.WriteStates.back(), false);

  // The next listing that finds files makes row 0 the heading again.
  Entries = SortExample();
  list_.btnReloadClick();
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(state_.SelectedFile, "QB318_V0210.dat");
}

TEST_F(FirmwareListTest, ReloadReturnsSelectionToTheFirstRow) {
  Entries = SortExample();
  list_.btnReloadClick();
  const int clearsBefore = view_.MemoClears;
  // Picking row 4 selects V0201 and clears the memo once; the reload then puts row 1 back,
  // whatever was picked.
  list_.SelectRow(4);
  EXPECT_EQ(list_.Grid().Row(), 4);
  EXPECT_EQ(state_.SelectedFile, "QB318_V0201.dat");
  EXPECT_EQ(view_.MemoClears, clearsBefore + 1);

  list_.btnReloadClick();
  EXPECT_EQ(list_.Grid().Row(), 1);
  EXPECT_EQ(state_.SelectedFile, "QB318_V0210.dat");
}

TEST_F(FirmwareListTest, ClicksOnTheHeadingOrOutsideAreIgnored) {
  Entries = SortExample();
  list_.btnReloadClick();
  list_.SelectRow(3);
  const int clears = view_.MemoClears;
  // Row 0 is the heading and row 6 lies past the last file in a grid of six rows, so none of these
  // three picks changes the row, the selection or the memo.
  list_.SelectRow(0);
  list_.SelectRow(6);
  list_.SelectRow(-1);
  EXPECT_EQ(list_.Grid().Row(), 3);
  EXPECT_EQ(state_.SelectedFile, "qb318_v0150.dat");
  EXPECT_EQ(view_.MemoClears, clears);
}

TEST_F(FirmwareListTest, AFileIsSelectedByItsExactName) {
  Entries = SortExample();
  list_.btnReloadClick();
  EXPECT_TRUE(list_.SelectFileNamed("QB318_V0201.dat"));
  EXPECT_EQ(list_.Grid().Row(), 4);
  EXPECT_EQ(state_.SelectedFile, "QB318_V0201.dat");
  // Names compare byte by byte; the heading row is no file.
  for (const char* name : {"qb318_v0201.dat", "QB318_V0300.dat", "Data File", ""}) {
    EXPECT_FALSE(list_.SelectFileNamed(name)) << name;
    EXPECT_EQ(list_.Grid().Row(), 4) << name;
    EXPECT_EQ(state_.SelectedFile, "QB318_V0201.dat") << name;
  }
  // A listing that found nothing has no file to select.
  Entries.clear();
  list_.btnReloadClick();
  EXPECT_FALSE(list_.SelectFileNamed("QB318_V0201.dat"));
}

TEST_F(FirmwareListTest, BrowseCancelledOrRefusedChangesNothing) {
  Entries = SortExample();
  list_.btnReloadClick();
  list_.SelectRow(2);
  // The search count taken here shows below that neither browse lists the folder again.
  const std::size_t searches = Masks.size();

  // A cancelled dialog, given as nullopt, never reaches the folder change; a refused change is
  // tried once and makes the browse return false.
  EXPECT_FALSE(list_.btnBrowseClick(std::nullopt));
  EXPECT_TRUE(FolderChanges.empty());

  FolderChangeWorks = false;
  EXPECT_FALSE(list_.btnBrowseClick(std::string("elsewhere")));
  EXPECT_EQ(FolderChanges, std::vector<std::string>{"elsewhere"});

  EXPECT_EQ(Masks.size(), searches);
  EXPECT_EQ(state_.FirmwareFolder, "fw");
  EXPECT_EQ(state_.SelectedFile, "QB318_V0211.dat");
  EXPECT_EQ(list_.Grid().Row(), 2);
}

TEST_F(FirmwareListTest, BrowseChangesFolderAndLists) {
  Entries = {{"QB318_V0001.dat", At(2013, 5, 28, 1, 0, 0), false}};
  // A browse that works sets FirmwareFolder, shows the folder as the status text, and lists with a
  // mask built from the new folder.
  EXPECT_TRUE(list_.btnBrowseClick(std::string("other")));
  EXPECT_EQ(FolderChanges, std::vector<std::string>{"other"});
  EXPECT_EQ(state_.FirmwareFolder, "other");
  EXPECT_EQ(list_.StatusText(), "other");
  EXPECT_EQ(view_.StatusTexts.back(), "other");
  ASSERT_FALSE(Masks.empty());
  EXPECT_EQ(Masks.back(), "other" + std::string(1, FolderSeparator()) + "QB318_V????.dat");
  EXPECT_EQ(state_.SelectedFile, "QB318_V0001.dat");
}

TEST_F(FirmwareListTest, ShowAllSwitchChangesTheMask) {
  state_.ShowAllDataFiles = true;
  list_.btnReloadClick();
  // One reload runs exactly one search.
  ASSERT_EQ(Masks.size(), 1u);
  EXPECT_EQ(Masks[0], "fw" + std::string(1, FolderSeparator()) + "*.dat");
}

class SeparateHeaderListTest : public FirmwareListTest {
 protected:
  SeparateHeaderListTest() : FirmwareListTest(GridHeader::Separate) {}
};

TEST_F(SeparateHeaderListTest, EmptyListingShowsNoRowsAndSelectsNothing) {
  Entries.clear();
  list_.btnReloadClick();
  // Unlike the heading-in-grid mode, an empty listing here leaves no current row and an empty
  // SelectedFile rather than the heading text.
  EXPECT_EQ(list_.ViewRowCount(), 0);
  EXPECT_EQ(list_.ViewCurrentRow(), std::nullopt);
  EXPECT_EQ(list_.Heading(0), "Data File");
  EXPECT_EQ(list_.Heading(1), "Date");
  EXPECT_EQ(state_.SelectedFile, "");
  EXPECT_FALSE(list_.WriteEnabled());
}

TEST_F(SeparateHeaderListTest, ViewRowsLeaveTheHeadingOut) {
  Entries = SortExample();
  list_.btnReloadClick();
  ASSERT_EQ(list_.ViewRowCount(), 5);
  EXPECT_EQ(list_.ViewRow(0)[0], "QB318_V0210.dat");
  EXPECT_EQ(list_.ViewRow(4)[0], "QB318_V0200.dat");
  // View rows count from 0 and leave out the heading, so view row 2 is the third file,
  // qb318_v0150.dat.
  EXPECT_EQ(list_.ViewCurrentRow(), 0);
  list_.SelectViewRow(2);
  EXPECT_EQ(list_.ViewCurrentRow(), 2);
  EXPECT_EQ(state_.SelectedFile, "qb318_v0150.dat");
}

// --- The partition sort -------------------------------------------------------

TEST(SortGridRows, MatchesADescendingSortWithRowsKeptWhole) {
  // A fixed seed makes the 300 rounds repeat exactly. Each round fills 1 to 40 rows below an
  // unsorted row 0 with keys of up to three bytes from four values, so duplicates, empty keys and
  // prefixes occur often. Even rounds add '#' and the row number to make keys unique, so the
  // result has one right order; odd rounds check only that keys never rise and that the same rows
  // come out.
  std::mt19937 random(20130603);
  for (int round = 0; round < 300; ++round) {
    const int rows = 1 + static_cast<int>(random() % 40);
    const bool unique = round % 2 == 0;
    SharedState state;
    FirmwareList list(state);
    FileGrid& grid = list.Grid();
    grid.SetRowCount(rows + 1);
    std::vector<GridRow> original;
    for (int row = 1; row <= rows; ++row) {
      std::string key;
      const int length = static_cast<int>(random() % 4);
      for (int k = 0; k < length; ++k) {
        // Few distinct bytes so that duplicates and prefixes are frequent,
        // including bytes above 0x7F.
        static const char alphabet[] = {'A', 'a', '0', '\xE9'};
        key.push_back(alphabet[random() % 4]);
      }
      if (unique) {
        key += "#" + std::to_string(row);
      }
      // Column 1 carries the row number, so a row split apart by the sort would show as a
      // mismatched pair.
      GridRow cells = {key, "payload " + std::to_string(row), ""};
      grid.SetCell(0, row, cells[0]);
      grid.SetCell(1, row, cells[1]);
      original.push_back(cells);
    }

    // Sorts rows 1 through rows, both included, on column 0, larger keys first.
    list.SortGridRows(1, rows, 0);

    std::vector<GridRow> sorted;
    for (int row = 1; row <= rows; ++row) {
      sorted.push_back(grid.Cells(row));
    }
    if (unique) {
      std::vector<GridRow> reference = original;
      std::stable_sort(reference.begin(), reference.end(), [](const GridRow& a, const GridRow& b) {
        return CompareOrdinal(a[0], b[0]) > 0;
      });
      ASSERT_EQ(sorted, reference) << "round " << round;
    } else {
      for (std::size_t k = 1; k < sorted.size(); ++k) {
        ASSERT_GE(CompareOrdinal(sorted[k - 1][0], sorted[k][0]), 0) << "round " << round;
      }
      std::vector<GridRow> a = original;
      std::vector<GridRow> b = sorted;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      ASSERT_EQ(a, b) << "rows must move whole, round " << round;
    }
  }
}

TEST(SortGridRows, SortsOnlyTheGivenRange) {
  SharedState state;
  FirmwareList list(state);
  FileGrid& grid = list.Grid();
  grid.SetRowCount(6);
  const char* keys[] = {"head", "b", "a", "d", "c", "e"};
  for (int row = 0; row < 6; ++row) {
    grid.SetCell(1, row, keys[row]);
  }
  // Rows 2 to 4, both included, sort on column 1 with larger keys first, so a, d, c become d, c, a
  // while head, b and e stay put.
  list.SortGridRows(2, 4, 1);
  std::vector<std::string> column;
  for (int row = 0; row < 6; ++row) {
    column.push_back(grid.Cell(1, row));
  }
  EXPECT_EQ(column, (std::vector<std::string>{"head", "b", "d", "c", "a", "e"}));
}

// --- The grid ------------------------------------------------------------------

TEST(FileGrid, FixedRowsStayBelowRowCount) {
  FileGrid grid;
  // A new grid has two rows: one fixed heading and one current row below it.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.Row(), 1);

  // Cutting to one row forces FixedRows to 0 and the current row to 0.
  grid.SetRowCount(1);
  EXPECT_EQ(grid.FixedRows(), 0);
  EXPECT_EQ(grid.Row(), 0);

  grid.SetFixedRows(1);  // not fewer than the rows: refused
  EXPECT_EQ(grid.FixedRows(), 0);

  grid.SetRowCount(4);
  grid.SetRow(3);
  // Setting one fixed row moves the current row from 3 to 1, the first row below the fixed ones.
  grid.SetFixedRows(1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.Row(), 1);

  grid.SetRow(3);
  // Shrinking to two rows brings the current row down to the last, 1, and a cell outside the grid
  // reads empty.
  grid.SetRowCount(2);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.Cell(0, 5), "");
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// A folder that cannot be read is not taken for one without firmware: the
// status panel says why after the folder, until a listing reads it again.
TEST_F(FirmwareListTest, UnreadableFolderIsNamedWithTheReasonInTheStatusPanel) {
  // Entries is left empty, so only Failure tells this folder from one without firmware; the status
  // text puts the reason after the folder and three spaces.
  Failure = "Permission denied";
  list_.btnReloadClick();
  EXPECT_EQ(list_.FolderFailure(), "Permission denied");
  EXPECT_EQ(list_.StatusText(), "fw   (cannot be read: Permission denied)");
  EXPECT_EQ(view_.StatusTexts.back(), "fw   (cannot be read: Permission denied)");
  EXPECT_EQ(view_.WriteStates.back(), false);

  // A reload that reads the folder clears the reason and shows the folder alone again.
  Failure.clear();
  Entries = {{"QB318_V0100.dat", {2013, 5, 28, 10, 0, 0, 2}, false}};
  list_.btnReloadClick();
  EXPECT_EQ(list_.FolderFailure(), "");
  EXPECT_EQ(view_.StatusTexts.back(), "fw");
  EXPECT_EQ(view_.WriteStates.back(), true);
}

}  // namespace
}  // namespace morvel
