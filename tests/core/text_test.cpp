// The shared text helpers: ASCII case folding, decimal numbers, COM names.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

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
    std::string_view text;
    std::optional<std::int32_t> plain;
    std::optional<std::int32_t> withSign;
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
    EXPECT_EQ(ParseDecimal<std::int32_t>(c.text), c.plain) << '"' << c.text << '"';
    EXPECT_EQ(ParseSignedDecimal<std::int32_t>(c.text), c.withSign) << '"' << c.text << '"';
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

}  // namespace
}  // namespace morvel
