// The command line's help texts as this platform's program prints them: lines
// that fit a terminal of 80 columns, and a synopsis that offers only the
// --port forms the options list explains and the parser takes.
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace morvel::cli {
namespace {

TEST(CliHelpTest, EveryLineFitsEightyColumns) {
  for (const std::string& text : {WriteHelpText(), InfoHelpText(), PortsHelpText()}) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

TEST(CliHelpTest, TheSynopsisOffersADeviceOnlyWhereThePlatformTakesOne) {
  const std::string write = WriteHelpText();
  const bool offersDevice = write.find("[--port N|DEVICE]") != std::string::npos;
  EXPECT_EQ(offersDevice, write.find("  --port DEVICE ") != std::string::npos) << write;
  EXPECT_NE(write.find("  --port N "), std::string::npos) << write;
  // A device path of this platform is taken exactly when the help offers one.
  EXPECT_EQ(offersDevice, IsDevicePath("/dev/ttyUSB0"));
  EXPECT_FALSE(IsDevicePath("COM7"));
  EXPECT_FALSE(IsDevicePath("7"));
  EXPECT_FALSE(IsDevicePath(""));
}

}  // namespace
}  // namespace morvel::cli
