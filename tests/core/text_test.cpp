// The shared text helpers: ASCII case folding, decimal numbers, COM names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "serial/port_name.h"

namespace morvel {
namespace {

TEST(Text, OnlyAsciiLettersFold) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("COM3", "com3"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("COM3", "COM"));
  // Bytes outside A-Z / a-z compare as they are (UTF-8 "é" and "É" differ).
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));
}

TEST(Text, OrderFoldsToUpperCaseAndPutsAPrefixFirst) {
  EXPECT_TRUE(LessIgnoringAsciiCase("abc", "ABD"));
  EXPECT_FALSE(LessIgnoringAsciiCase("ABC", "abc"));
  EXPECT_TRUE(LessIgnoringAsciiCase("COM", "com1"));
  // Folded to upper case, letters come before '_' (0x5F).
  EXPECT_TRUE(LessIgnoringAsciiCase("z", "_"));
}

TEST(Text, DecimalNumbersAreDigitsOnlyAndMustFit) {
  struct Case {
    std::string_view Text;
    std::optional<std::int32_t> Plain;
    std::optional<std::int32_t> WithSign;
  };
  const Case cases[] = {
      {"0", 0, 0},
      {"007", 7, 7},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", std::nullopt, std::nullopt},
      {"-2147483648", std::nullopt, -2147483647 - 1},
      {"-2147483649", std::nullopt, std::nullopt},
      {"+5", std::nullopt, 5},
      {"-5", std::nullopt, -5},
      {"+-5", std::nullopt, std::nullopt},
      {"-+5", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal<std::int32_t>(c.Text), c.Plain) << '"' << c.Text << '"';
    EXPECT_EQ(ParseSignedDecimal<std::int32_t>(c.Text), c.WithSign) << '"' << c.Text << '"';
  }
  EXPECT_EQ(ParseDecimal<std::uint8_t>("255"), std::uint8_t{255});
  EXPECT_EQ(ParseDecimal<std::uint8_t>("256"), std::nullopt);
}

TEST(Text, ComNamesGoBothWays) {
  EXPECT_EQ(ComName(1), "COM1");
  EXPECT_EQ(ComName(48), "COM48");
  for (const std::int32_t n : {1, 9, 10, 255, 2147483647}) {
    EXPECT_EQ(ParseComName(ComName(n)), n) << n;
  }
  for (std::string_view name :
       {"COM0", "COM03", "COM-1", "COM+1", "com3", "COM3 ", "COM", "LPT1", "COM2147483648"}) {
    EXPECT_EQ(ParseComName(name), std::nullopt) << name;
  }
}

// The user's port number: COMn or n alone, from 1 up; the COM form as strict
// as ParseComName.
TEST(Text, PortNumbersAsAUserGivesThem) {
  for (const auto& [text, number] :
       std::initializer_list<std::pair<std::string_view, std::int32_t>>{
           {"7", 7}, {"COM7", 7}, {"07", 7}, {"2147483647", 2147483647}}) {
    EXPECT_EQ(ParsePortNumber(text), number) << text;
  }
  for (std::string_view text :
       {"0", "-1", "+1", "COM0", "COM07", "com7", "abc", "", "7 ", "2147483648"}) {
    EXPECT_EQ(ParsePortNumber(text), std::nullopt) << text;
  }
}

TEST(Text, TimesInTextsAreSecondsWhenWhole) {
  EXPECT_EQ(DurationText(std::chrono::milliseconds(3000)), "3 s");
  EXPECT_EQ(DurationText(std::chrono::milliseconds(0)), "0 s");
  EXPECT_EQ(DurationText(std::chrono::milliseconds(250)), "250 ms");
  EXPECT_EQ(DurationText(std::chrono::milliseconds(1500)), "1500 ms");
}

// What a terminal is given of a name: control characters made visible byte by
// byte, everything printable (UTF-8 included) left as it is.
TEST(Text, ControlCharactersAreMadeVisible) {
  struct Case {
    std::string_view Text;
    std::string_view Shown;
  };
  const Case cases[] = {
      {"QB318_V0211.dat", "QB318_V0211.dat"},
      {"", ""},
      // C0 controls, ESC and the sequences it starts: clear the screen, retitle the window.
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"line\nforged\r\tx", "line\\x0aforged\\x0d\\x09x"},
      {std::string_view("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      // C1 controls in their UTF-8 form (U+009B is the one-byte CSI).
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\xc2\x85", "\\xc2\\x85"},
      // The first printable character after them stays.
      {"\xc2\xa0", "\xc2\xa0"},
      // Bytes that are no UTF-8 (a Latin-1 terminal takes 0x9B for CSI).
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xe3\x81", "\\xe3\\x81"},
      // Well-formed UTF-8 text stays as it is.
      {"ファーム.dat", "ファーム.dat"},
      {"caf\xc3\xa9 \xf0\x9f\x93\xbb", "caf\xc3\xa9 \xf0\x9f\x93\xbb"},
      {"C:\\firmware\\QB318_V0211.dat", "C:\\firmware\\QB318_V0211.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.Text), c.Shown) << c.Shown;
  }
}

}  // namespace
}  // namespace morvel
