/*
 * Tests how version data becomes the program's texts. GetVersionString looks up a value through
 * the first translation and returns a failure only when no translation list exists.
 * MakeVersionText builds "Ver." text from the file version and the release setting.
 * DeriveVersionLabel combines the product title and version text into the label and reads the
 * environment only when a file version was found. Looked-up values keep their trailing NUL, and a
 * returned empty optional means success.
 */
#include "app/version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/version_info_fixture.h"

namespace morvel {
namespace {

using namespace std::string_literals;

using testing_support::English;
using testing_support::ProgramLike;
using testing_support::Western;

// Builds an environment lookup that answers only for RELEASEVERSION, with the given value.
EnvironmentLookup ReleaseVersionIs(std::optional<std::string> value) {
  return [value](std::string_view name) -> std::optional<std::string> {
    return name == "RELEASEVERSION" ? value : std::nullopt;
  };
}

// The table pins down the rules. The second number shows as two digits (5 becomes 05, 123 becomes
// 23). The third number is added only when the release value is exactly "NO"; lower case or a
// trailing space does not count. Empty input gives empty text.
TEST(VersionText, CutsAndForms) {
  struct Case {
    std::string FileVersion;  // as looked up: with its NUL
    std::string Release;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"2.0.0.3\0"s, "", "Ver.2.00"},
      {"2.0.0.3\0"s, "NO", "Ver.2.00.00"},
      {"2.0.0.3\0"s, "no", "Ver.2.00"},
      {"2.0.0.3\0"s, "No", "Ver.2.00"},
      {"2.0.0.3\0"s, "NO ", "Ver.2.00"},
      {"2.123.4.0\0"s, "", "Ver.2.23"},
      {"2.5.12.0\0"s, "NO", "Ver.2.05.12"},
      {"2.0\0"s, "", "Ver.2.0"},
      {"2.0\0"s, "NO", "Ver.2.0.0"},
      {"5\0"s, "", "Ver..0"},
      {"", "NO", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeVersionText(c.FileVersion, c.Release), c.Expected)
        << c.FileVersion.c_str() << " / " << c.Release;
  }
}

// Success is an empty optional. The value keeps its NUL, so six letters give size 7.
TEST(GetVersionString, ValueCarriesItsNul) {
  const InMemoryVersionInfo info = ProgramLike();
  std::string product;
  EXPECT_FALSE(GetVersionString(ProductNameKey, product, info));
  EXPECT_EQ(product, "MORVEL\0"s);
  EXPECT_EQ(product.size(), 7u);
}

// The program's own values: from its version resource on Windows, the
// build's values themselves elsewhere; the same either way.
TEST(ProgramVersion, TheProgramsOwnValues) {
  // The program's own version data reads without failure, whatever its source.
  VersionValues values;
  ASSERT_FALSE(ProgramVersion().Read(values));
  EXPECT_EQ(values.ProductName, "MORVEL\0"s);
  EXPECT_EQ(values.FileVersion, "2.0.0.3\0"s);
  VersionLabel label;
  ASSERT_FALSE(DeriveVersionLabel(label, ProgramVersion(), ReleaseVersionIs("NO")));
  EXPECT_EQ(label.LabelText, "MORVEL Ver.2.00.00");
}

// A key with no value, an index past the key table, or empty data is no failure, but the caller's
// text is left as it was.
TEST(GetVersionString, MissingValueOrDataLeavesTheTextAlone) {
  const InMemoryVersionInfo info = ProgramLike();
  std::string value = "kept";
  EXPECT_FALSE(GetVersionString(0, value, info));  // "Comments" is not there
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(GetVersionString(12, value, info));  // beyond the key table
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(GetVersionString(ProductNameKey, value, InMemoryVersionInfo{}));
  EXPECT_EQ(value, "kept");
}

// Strings without a translation list make the lookup fail with its failure text, and the value is
// untouched.
TEST(GetVersionString, NoTranslationListFails) {
  InMemoryVersionInfo info;
  info.AddString(English, Western, "ProductName", "MORVEL");
  std::string value = "kept";
  const std::optional<VersionFailure> failure = GetVersionString(ProductNameKey, value, info);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Text, "情報の取得に失敗しました");
  EXPECT_EQ(value, "kept");
}

// The translation list is raw bytes. The value comes from the first entry's strings, giving FIRST
// rather than SECOND.
TEST(GetVersionString, TakesTheFirstTranslation) {
  InMemoryVersionInfo info;
  const char list[8] = {0x11, 0x04, static_cast<char>(0xA4), 0x03,
                        0x09, 0x04, static_cast<char>(0xE4), 0x04};
  info.Add("\\VarFileInfo\\Translation", std::string_view(list, sizeof list))
      .AddString(0x0411, 0x03A4, "ProductName", "FIRST")
      .AddString(English, Western, "ProductName", "SECOND");
  std::string value;
  EXPECT_FALSE(GetVersionString(ProductNameKey, value, info));
  EXPECT_EQ(value, "FIRST\0"s);
}

// With no release value, the label is the title, a space and "Ver.2.00". The caption and settings
// name both derive from the title alone.
TEST(DeriveVersionLabel, WorkedExample) {
  const InMemoryVersionInfo info = ProgramLike();
  VersionLabel label;
  ASSERT_FALSE(DeriveVersionLabel(label, info, ReleaseVersionIs(std::nullopt)));
  EXPECT_EQ(label.ProductTitle, "MORVEL");
  EXPECT_EQ(label.VersionText, "Ver.2.00");
  EXPECT_EQ(label.LabelText, "MORVEL Ver.2.00");
  EXPECT_EQ(WindowCaptionFor(label.ProductTitle), "MORVEL for ZR-484 Series");
  EXPECT_EQ(SettingsFileNameFor(label.ProductTitle), "MORVEL.ini");

  ASSERT_FALSE(DeriveVersionLabel(label, info, ReleaseVersionIs("NO")));
  EXPECT_EQ(label.LabelText, "MORVEL Ver.2.00.00");
}

// Empty data still succeeds and overwrites the old texts. Title and version become empty, and the
// label keeps only its joining space.
TEST(DeriveVersionLabel, NoVersionDataGivesEmptyTexts) {
  VersionLabel label{"old", "old", "old"};
  ASSERT_FALSE(DeriveVersionLabel(label, InMemoryVersionInfo{}, ReleaseVersionIs("NO")));
  EXPECT_EQ(label.ProductTitle, "");
  EXPECT_EQ(label.VersionText, "");
  EXPECT_EQ(label.LabelText, " ");
  EXPECT_EQ(WindowCaptionFor(label.ProductTitle), " for ZR-484 Series");
  EXPECT_EQ(SettingsFileNameFor(label.ProductTitle), ".ini");
}

// Product-only data never reads the environment and leaves the label as the title plus a space.
// Data with a file version reads it exactly once.
TEST(DeriveVersionLabel, EnvironmentReadOnlyWithAFileVersion) {
  int reads = 0;
  const EnvironmentLookup counting = [&reads](std::string_view) -> std::optional<std::string> {
    ++reads;
    return "NO";
  };
  InMemoryVersionInfo productOnly;
  productOnly.AddTranslation(English, Western).AddString(English, Western, "ProductName", "MORVEL");
  VersionLabel label;
  ASSERT_FALSE(DeriveVersionLabel(label, productOnly, counting));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(label.LabelText, "MORVEL ");

  ASSERT_FALSE(DeriveVersionLabel(label, ProgramLike(), counting));
  EXPECT_EQ(reads, 1);
}

// On failure the label keeps its old texts, and the failure carries the shared lookup-failed text.
TEST(DeriveVersionLabel, FailureLeavesTheLabelAlone) {
  InMemoryVersionInfo noTranslation;
  noTranslation.AddString(English, Western, "ProductName", "MORVEL");
  VersionLabel label{"old", "old", "old"};
  const std::optional<VersionFailure> failure =
      DeriveVersionLabel(label, noTranslation, ReleaseVersionIs(std::nullopt));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Text, VersionLookupFailedText);
  EXPECT_EQ(label.LabelText, "old");
}

}  // namespace
}  // namespace morvel
