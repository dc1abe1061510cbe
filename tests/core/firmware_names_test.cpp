// One folder, the same rows on every platform: a table of names in a real
// folder whose own name is Japanese, listed with each mask as the list does it
// on Linux and on Windows (this program runs under Wine too). '?' takes one
// character, an emoji too; names that only the system's short 8.3 names would
// match are not listed; every listed name opens by its full name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_name.h"
#include "files/date_text.h"
#include "files/file_search.h"
#include "files/firmware_list.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::TempDir;

// Valid file names on both platforms (no two differ only in case), with why
// each is listed or not under "QB318_V????.dat" and under "*.dat" (the -M switch).
const std::vector<std::string> Names = {
    "QB318_V0210.dat",      // both
    "qb318_v0150.DAT",      // both: case is ignored
    "QB318_V0001.DAT",      // both
    "QB318_V 001.dat",      // both: a blank is a character
    "QB318_Vあいうえ.dat",  // both: four characters of three bytes each
    "QB318_Vé012.dat",      // both: é is one character
    "QB318_Vé01.dat",       // *.dat only: three characters in four bytes
    "QB318_V😀😀12.dat",      // both: four characters in six UTF-16 units
    "QB318_V😀😀.dat",        // *.dat only: two characters in four UTF-16 units
    "QB318_V12.dat",        // *.dat only: too short
    "QB318_V12345.dat",     // *.dat only: too long
    "QB318-V0001.dat",      // *.dat only: not the prefix
    "QB318_V1234.datx",     // neither, though its 8.3 name ends in .DAT
    "x.data",               // neither, though its 8.3 name ends in .DAT
    "x.dat",                // *.dat only
    ".hidden.dat",          // *.dat only
    "x.dat.txt",            // neither
    "notes.txt",            // neither
};

// The rows of each listing, all files written at the same time: names
// descending, byte by byte in UTF-8.
const std::vector<std::string> FirmwareRows = {
    "qb318_v0150.DAT", "QB318_V😀😀12.dat", "QB318_Vあいうえ.dat", "QB318_Vé012.dat",
    "QB318_V0210.dat", "QB318_V0001.DAT", "QB318_V 001.dat",
};
const std::vector<std::string> AllDataRows = {
    "x.dat",           "qb318_v0150.DAT",     "QB318_V😀😀12.dat",
    "QB318_V😀😀.dat",   "QB318_Vあいうえ.dat", "QB318_Vé012.dat",
    "QB318_Vé01.dat",  "QB318_V12345.dat",    "QB318_V12.dat",
    "QB318_V0210.dat", "QB318_V0001.DAT",     "QB318_V 001.dat",
    "QB318-V0001.dat", ".hidden.dat",
};

class FirmwareNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    folder_ = TextFromPath(temp_.Path()) + FolderSeparator() + "ファームウェア";
    std::filesystem::create_directory(PathFromText(folder_));
    std::optional<std::filesystem::file_time_type> written;
    for (const std::string& name : Names) {
      // Each file holds its own name, so that opening it shows which file came.
      const std::string path = PathOf(name);
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileByName(path, "wb"),
                                                           &std::fclose);
      ASSERT_TRUE(file) << name;
      ASSERT_EQ(std::fwrite(name.data(), 1, name.size(), file.get()), name.size());
      file.reset();
      if (!written) written = std::filesystem::last_write_time(PathFromText(path));
      std::filesystem::last_write_time(PathFromText(path), *written);
    }
    // A folder whose name matches is no file to write.
    std::filesystem::create_directory(PathFromText(PathOf("QB318_V0999.dat")));
  }

  std::string PathOf(const std::string& name) const { return folder_ + FolderSeparator() + name; }

  std::vector<std::string> Rows(bool allData) {
    SharedState state;
    state.ShowAllDataFiles = allData;
    FirmwareList list(state, GridHeader::Separate);
    list.SetDateTextFormat(std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss"));
    list.SetFirmwareFolder(folder_);
    list.btnReloadClick();
    EXPECT_EQ(list.FolderFailure(), "");
    std::vector<std::string> rows;
    for (int i = 0; i < list.ViewRowCount(); ++i) rows.push_back(list.ViewRow(i)[0]);
    return rows;
  }

  TempDir temp_;
  std::string folder_;
};

TEST_F(FirmwareNamesTest, TheTableGivesTheSameRowsOnEveryPlatform) {
  EXPECT_EQ(Rows(false), FirmwareRows);
  EXPECT_EQ(Rows(true), AllDataRows);
}

TEST_F(FirmwareNamesTest, EveryListedNameOpensByItsFullName) {
  for (const std::string& name : AllDataRows) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileByName(PathOf(name), "rb"),
                                                         &std::fclose);
    ASSERT_TRUE(file) << name;
    std::string contents(256, '\0');
    contents.resize(std::fread(contents.data(), 1, contents.size(), file.get()));
    EXPECT_EQ(contents, name);
  }
  // A NUL cuts no name short into another one.
  errno = 0;
  EXPECT_EQ(OpenFileByName(PathOf("x.dat") + std::string(1, '\0') + "tail", "rb"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(FirmwareNamesTest, BrowseIntoTheFolderAndBack) {
  const std::optional<std::string> before = GetCurrentFolder();
  ASSERT_TRUE(before);
  SharedState state;
  state.FirmwareFolder = *before;
  FirmwareList list(state, GridHeader::Separate);
  list.SetDateTextFormat(std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss"));
  const bool listed = list.btnBrowseClick(folder_);
  const std::optional<std::string> during = GetCurrentFolder();
  // The selected bare name opens relative to the new current directory.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> selected(OpenFileByName(state.SelectedFile, "rb"),
                                                           &std::fclose);
  const bool opened = selected != nullptr;
  selected.reset();
  ASSERT_TRUE(SetCurrentFolder(*before));

  EXPECT_TRUE(listed);
  ASSERT_TRUE(during);
  EXPECT_TRUE(std::filesystem::equivalent(PathFromText(*during), PathFromText(folder_))) << *during;
  EXPECT_EQ(state.SelectedFile, FirmwareRows.front());
  EXPECT_TRUE(opened) << state.SelectedFile;
  EXPECT_EQ(GetCurrentFolder(), before);
}

// Which file names Windows would take for a device: the rule the Windows file
// calls follow to open such a name as the file it is.
TEST(WindowsDeviceName, TheReservedNamesWithAnyExtensionInAnyCase) {
  const struct {
    const char* Name;
    bool Device;
  } cases[] = {
      {"COM1.dat", true},
      {"com1.dat", true},
      {"CON", true},
      {"prn.txt", true},
      {"Aux.tar.gz", true},
      {"NUL", true},
      {"nul.", true},
      {"COM9.dat", true},
      {"LPT1", true},
      {"lpt9.DAT", true},
      {"COM1 .dat", true},
      {"COM1:", true},
      {"COM\xC2\xB9.dat", true},  // COM¹
      {"CONIN$", true},
      {"conout$.txt", true},
      {"folder\\COM3.dat", true},
      {"C:/images/LPT2.dat", true},
      {"COM0.dat", false},
      {"COM10.dat", false},
      {"LPT0", false},
      {"COM.dat", false},
      {"CONSOLE.dat", false},
      {"QB318_V0211.dat", false},
      {"xCOM1.dat", false},
      {"COM1x.dat", false},
      {"COM1.dat\\QB318_V0211.dat", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWindowsDeviceName(c.Name), c.Device) << c.Name;
  }
}

}  // namespace
}  // namespace morvel
