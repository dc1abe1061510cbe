// The settings file: the conversion of its first line, loading, saving, and
// where the file lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "serial/port_setting.h"
#include "serial/settings_io.h"
#include "support/file_contents.h"
#include "support/scoped_current_dir.h"
#include "support/settings_path.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::SettingsPathOf;

namespace fs = std::filesystem;
using testing_support::FolderEntries;
using testing_support::ReadBytes;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The int32 bounds mark the edges of the accepted range in the conversion and save tables.
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

// Expected is nullopt when the text must be refused as a port number.
struct ConversionCase {
  const char* Text;
  std::optional<std::int32_t> Expected;
};

// Lets gtest name a failing case by its text rather than by raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) {
  *out << '"' << c.Text << '"';
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ConvertsLikeTheRunTime) {
  EXPECT_EQ(ConvertPortText(GetParam().Text), GetParam().Expected);
}

// The table shows these rules: leading spaces are allowed but tabs and trailing blanks are not,
// one sign may come first, and decimal values must fit in int32. Hex takes a $, x or 0x prefix in
// either case and reads up to eight digits as a 32-bit pattern. So "$FFFFFFFF" has all 32 bits set
// and gives -1. "-$80000000" negates Int32Min, which comes back to Int32Min. A ninth digit is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Conversion,
    ::testing::Values(
        ConversionCase{"7", 7}, ConversionCase{" 7", 7}, ConversionCase{"   12", 12},
        ConversionCase{"7 ", std::nullopt}, ConversionCase{"COM7", std::nullopt},
        ConversionCase{"", std::nullopt}, ConversionCase{" ", std::nullopt},
        ConversionCase{"\t7", std::nullopt}, ConversionCase{"1 2", std::nullopt},
        ConversionCase{"0", 0}, ConversionCase{"007", 7}, ConversionCase{"-3", -3},
        ConversionCase{"+5", 5}, ConversionCase{" -12", -12}, ConversionCase{"- 1", std::nullopt},
        ConversionCase{"-", std::nullopt}, ConversionCase{"+", std::nullopt},
        ConversionCase{"--1", std::nullopt}, ConversionCase{"2147483647", Int32Max},
        ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483648", Int32Min},
        ConversionCase{"-2147483649", std::nullopt},
        ConversionCase{"99999999999999999999", std::nullopt}, ConversionCase{"$A", 10},
        ConversionCase{"$a", 10}, ConversionCase{"x1f", 31}, ConversionCase{"X1F", 31},
        ConversionCase{"0x10", 16}, ConversionCase{"0X10", 16}, ConversionCase{" $C", 12},
        ConversionCase{"-$A", -10}, ConversionCase{"+0x3", 3}, ConversionCase{"$FFFFFFFF", -1},
        ConversionCase{"$80000000", Int32Min}, ConversionCase{"-$80000000", Int32Min},
        ConversionCase{"$7fffffff", Int32Max}, ConversionCase{"$00000003", 3},
        ConversionCase{"$123456789", std::nullopt}, ConversionCase{"$", std::nullopt},
        ConversionCase{"0x", std::nullopt}, ConversionCase{"$G", std::nullopt},
        ConversionCase{"$-A", std::nullopt}, ConversionCase{"$A ", std::nullopt},
        ConversionCase{"1A", std::nullopt}, ConversionCase{"0b1", std::nullopt}));

// A settings file in a temporary folder that is also the start directory.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start.Ok());
    state.SettingsFileName = "MORVEL.ini";
    state.StartDirectory = start.Str();
  }
  fs::path File() const { return start.Path() / "MORVEL.ini"; }

  TempDir start;
  SharedState state;
};

// Expected is the port after loading; it is 1 whenever the first line holds no number.
struct LoadCase {
  const char* Title;
  std::string Bytes;
  std::int32_t Expected;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.Title;
}

// Combines the fixture with a parameter, so each table row gets a fresh temporary start folder.
class LoadFromFile : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFromFile, SetsThePortFromTheFirstLine) {
  WriteBytes(File(), GetParam().Bytes);
  // 99 is preset so every row must overwrite it. The bytes are compared afterwards to show that
  // loading never writes.
  state.PortNumber = 99;
  std::optional<IoFailure> failure;
  EXPECT_TRUE(LoadPortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  EXPECT_EQ(state.PortNumber, GetParam().Expected);
  EXPECT_FALSE(failure.has_value());
  EXPECT_EQ(ReadBytes(File()), GetParam().Bytes) << "loading must not rewrite the file";
}

// The first line ends at LF or CR. A first line that is no number, including one holding a NUL,
// still loads successfully as 1. With SettingsReadLimit - 1 spaces, the 7 is the last byte read.
// With SettingsReadLimit spaces, the 7 lies one byte past the limit, so only blanks are seen and
// the result is 1. Each instance is named by its Title.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadFromFile,
    ::testing::Values(
        LoadCase{"Digit", "7", 7}, LoadCase{"FurtherLinesAfterLf", "7\nxyz\n12", 7},
        LoadCase{"FurtherLinesAfterCrLf", "7\r\n12\r\n", 7}, LoadCase{"CrAlone", "12\r", 12},
        LoadCase{"LeadingBlank", " 7", 7}, LoadCase{"TrailingBlank", "7 ", 1},
        LoadCase{"ComName", "COM7", 1}, LoadCase{"ZeroBytes", "", 1},
        LoadCase{"EmptyFirstLine", "\r\n7", 1}, LoadCase{"Hexadecimal", "$A", 10},
        LoadCase{"Zero", "0", 0}, LoadCase{"Negative", "-3", -3},
        LoadCase{"NulInLine", std::string("7\0", 2), 1},
        LoadCase{"LongLine", std::string(10000, ' ') + "5\n", 5},
        // A file without a line end is read SettingsReadLimit
        // bytes far; what lies beyond changes nothing.
        LoadCase{"EndlessLineAfterTheNumber",
                 std::string(SettingsReadLimit - 1, ' ') + "7" + std::string(1 << 20, 'x'), 7},
        LoadCase{"NumberBeyondTheLimit", std::string(SettingsReadLimit, ' ') + "7", 1}),
    [](const auto& test) { return std::string(test.param.Title); });

// A missing file is not an error: the load returns false, reports no failure, and leaves 42 in
// place.
TEST_F(SettingsFile, MissingFileIsNotLoadedAndLeavesThePort) {
  state.PortNumber = 42;
  std::optional<IoFailure> failure;
  EXPECT_FALSE(LoadPortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  EXPECT_EQ(state.PortNumber, 42);
  EXPECT_FALSE(failure.has_value());
}

// A folder under the file's name is treated like a missing file, not like a read failure.
TEST_F(SettingsFile, FolderInPlaceOfTheFileIsNotLoaded) {
  fs::create_directory(File());
  state.PortNumber = 42;
  std::optional<IoFailure> failure;
  EXPECT_FALSE(LoadPortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  EXPECT_EQ(state.PortNumber, 42);
  EXPECT_FALSE(failure.has_value());
}

struct SaveCase {
  std::int32_t Port;
  const char* Bytes;
};

class SaveToFile : public SettingsFile, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveToFile, WritesTheDecimalDigitsAndNothingElse) {
  // The old content is longer than any expected output and contains a CRLF. The save must replace
  // it whole, leaving no old tail and adding no line end.
  WriteBytes(File(), "12345\r\nold text that is longer");
  state.PortNumber = GetParam().Port;
  std::optional<IoFailure> failure;
  EXPECT_TRUE(SavePortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  EXPECT_FALSE(failure.has_value());
  EXPECT_EQ(ReadBytes(File()), GetParam().Bytes);
  // No temporary file may remain beside the settings file after a successful save.
  EXPECT_EQ(FolderEntries(start.Path()), std::set<std::string>{"MORVEL.ini"});
}

INSTANTIATE_TEST_SUITE_P(Table, SaveToFile,
                         ::testing::Values(SaveCase{3, "3"}, SaveCase{12, "12"}, SaveCase{0, "0"},
                                           SaveCase{-3, "-3"}, SaveCase{Int32Min, "-2147483648"},
                                           SaveCase{Int32Max, "2147483647"}));

// The save creates the missing file, and a fresh state with the same folder and name loads 12 back
// from it.
TEST_F(SettingsFile, SaveCreatesAMissingFileThatLoadsBack) {
  state.PortNumber = 12;
  EXPECT_TRUE(SavePortSetting(SettingsPathOf(state), state.PortNumber));
  EXPECT_EQ(ReadBytes(File()), "12");
  SharedState next;
  next.SettingsFileName = state.SettingsFileName;
  next.StartDirectory = state.StartDirectory;
  EXPECT_TRUE(LoadPortSetting(SettingsPathOf(next), next.PortNumber));
  EXPECT_EQ(next.PortNumber, 12);
}

TEST_F(SettingsFile, SaveAfterBrowseStaysInTheStartDirectory) {
  TempDir browsed;
  ASSERT_TRUE(browsed.Ok());
  WriteBytes(File(), "4");
  {
    // The path comes from StartDirectory, not from the current directory, so moving into the
    // browsed folder does not move the save.
    const ScopedCurrentDir atStart(start.Path());
    ASSERT_TRUE(LoadPortSetting(SettingsPathOf(state), state.PortNumber));
    ASSERT_EQ(state.PortNumber, 4);
    // Browse moves the current directory to the firmware folder; Configure then saves.
    const ScopedCurrentDir afterBrowse(browsed.Path());
    state.PortNumber = 12;
    EXPECT_TRUE(SavePortSetting(SettingsPathOf(state), state.PortNumber));
  }
  EXPECT_TRUE(FolderEntries(browsed.Path()).empty());
  EXPECT_EQ(ReadBytes(File()), "12");

  // The next start, in the same start directory, finds the new port.
  SharedState next;
  next.SettingsFileName = "MORVEL.ini";
  // The next start takes its start directory from the current directory it begins in, which finds
  // the file the previous run saved.
  const ScopedCurrentDir nextStart(start.Path());
  next.StartDirectory = fs::current_path().string();
  EXPECT_TRUE(LoadPortSetting(SettingsPathOf(next), next.PortNumber));
  EXPECT_EQ(next.PortNumber, 12);
}

TEST_F(SettingsFile, WithoutStartDirectoryTheFileIsInTheCurrentDirectory) {
  // Without a start directory the path is just the file name, so it resolves against the current
  // directory at the time of the save.
  state.StartDirectory.clear();
  EXPECT_EQ(SettingsPathOf(state), "MORVEL.ini");
  const ScopedCurrentDir inStart(start.Path());
  state.PortNumber = 8;
  EXPECT_TRUE(SavePortSetting(SettingsPathOf(state), state.PortNumber));
  EXPECT_EQ(ReadBytes(File()), "8");
}

// A save that cannot be made: the file, or the folder, is left as it was,
// the port stays in use, and the reason says why.
struct RefusedSaveCase {
  const char* Title;
  // Makes the save impossible: the settings file and the state it is saved from.
  void (*Prepare)(const fs::path& file, SharedState& state);
  // The reason given, whole or (with ReasonEnd) its start and end.
  std::function<std::string(const SharedState&)> Reason;
  // When ReasonEnd is null, Reason must match the whole failure text. Otherwise Reason is the
  // start of the text and ReasonEnd is its end.
  const char* ReasonEnd;
  // What the start folder holds afterwards.
  std::set<std::string> Left;
  // What stands where the file is afterwards.
  void (*ExpectInPlace)(const fs::path& file);
};

void PrintTo(const RefusedSaveCase& c, std::ostream* out) {
  *out << c.Title;
}

class RefusedSave : public SettingsFile, public ::testing::WithParamInterface<RefusedSaveCase> {
 protected:
  // Gives the owner write permission back to a file that a case left read-only. The error_code
  // overloads keep a missing file or a folder from throwing.
  void TearDown() override {
    std::error_code ignored;
    if (fs::is_regular_file(File(), ignored)) {
      fs::permissions(File(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  }
};

TEST_P(RefusedSave, LeavesTheFileAndSaysWhy) {
  const RefusedSaveCase& c = GetParam();
  state.PortNumber = 7;
  // Prepare may change the port, so the port is read only afterwards. The state must still hold
  // that same port after the refused save.
  c.Prepare(File(), state);
  const std::int32_t port = state.PortNumber;
  std::optional<IoFailure> failure;
  EXPECT_FALSE(SavePortSetting(SettingsPathOf(state), state.PortNumber, &failure));
  ASSERT_TRUE(failure.has_value());
  const std::string reason = c.Reason(state);
  if (c.ReasonEnd == nullptr) {
    EXPECT_EQ(failure->Text, reason);
  } else {
    EXPECT_TRUE(failure->Text.starts_with(reason)) << failure->Text;
    EXPECT_TRUE(failure->Text.ends_with(c.ReasonEnd)) << failure->Text;
  }
  // The warning joins the port, the settings path and the failure text in a fixed form, for every
  // kind of refusal.
  EXPECT_EQ(PortNotRememberedText(port, SettingsPathOf(state), failure),
            "COM" + std::to_string(port) + " is used, but it could not be remembered in " +
                SettingsPathOf(state) + ": " + failure->Text);
  EXPECT_EQ(state.PortNumber, port);
  EXPECT_EQ(FolderEntries(start.Path()), c.Left);
  c.ExpectInPlace(File());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSave,
    ::testing::Values(
        RefusedSaveCase{"ReadOnlyFile",
                        [](const fs::path& file, SharedState& state) {
                          WriteBytes(file, "7");
                          // Write permission is removed for owner, group and others. Port 12
                          // differs from the stored 7, so a save that slipped through would show
                          // up in the file.
                          fs::permissions(file,
                                          fs::perms::owner_write | fs::perms::group_write |
                                              fs::perms::others_write,
                                          fs::perm_options::remove);
                          state.PortNumber = 12;
                        },
                        [](const SharedState&) { return std::string("the file is read-only"); },
                        nullptr,
                        {"MORVEL.ini"},
                        [](const fs::path& file) { EXPECT_EQ(ReadBytes(file), "7"); }},
        // The folder is named, with the system's reason after it.
        RefusedSaveCase{"FolderThatDoesNotExist",
                        [](const fs::path& file, SharedState& state) {
                          // The start directory names a folder that was never created. The reason
                          // names it, with the system's text in parentheses, and nothing new
                          // appears in the start folder.
                          state.StartDirectory = (file.parent_path() / "gone").string();
                          state.PortNumber = 5;
                        },
                        [](const SharedState& state) {
                          return "no file can be created in the folder " + state.StartDirectory +
                                 " (";
                        },
                        ")",
                        {},
                        [](const fs::path& file) { EXPECT_FALSE(fs::exists(file)); }},
        RefusedSaveCase{"FolderInPlaceOfTheFile",
                        [](const fs::path& file, SharedState& state) {
                          // A folder stands where the file should be. The save refuses with "it is
                          // a folder" and leaves the folder in place.
                          fs::create_directory(file);
                          state.PortNumber = 5;
                        },
                        [](const SharedState&) { return std::string("it is a folder"); },
                        nullptr,
                        {"MORVEL.ini"},
                        [](const fs::path& file) { EXPECT_TRUE(fs::is_directory(file)); }}),
    [](const auto& test) { return std::string(test.param.Title); });

TEST(PortLabel, ShowsTheNumberAfterTheCaption) {
  // The caption is joined straight to COM and the number, which is printed as signed decimal with
  // no range check, so 0 and -3 appear as they are.
  EXPECT_EQ(PortLabelText(7), "COM Port:COM7");
  EXPECT_EQ(PortLabelText(12), "COM Port:COM12");
  EXPECT_EQ(PortLabelText(0), "COM Port:COM0");
  EXPECT_EQ(PortLabelText(-3), "COM Port:COM-3");
}

}  // namespace
}  // namespace morvel
