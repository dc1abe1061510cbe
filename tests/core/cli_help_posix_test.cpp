// The help texts of the POSIX program name what a user there types and sees:
// device paths, and the signals that cancel a write.
#include <gtest/gtest.h>

#include <string>

#include "cli/help_text.h"

namespace morvel::cli {
namespace {

TEST(CliHelpPosixTest, WriteNamesDevicePathsAndTheCancellingSignals) {
  const std::string write = WriteHelpText();
  for (const char* word :
       {"[--port N|DEVICE]", "/dev/ttyUSB0", "SIGTERM", "SIGHUP", "Ctrl-C", "on a terminal"}) {
    EXPECT_NE(write.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(IsDevicePath("/dev/ttyUSB0"));
  EXPECT_TRUE(IsDevicePath("/dev/pts/3"));
  EXPECT_FALSE(IsDevicePath("ttyUSB0"));
}

TEST(CliHelpPosixTest, PortsNamesTheDeviceBehindAPort) {
  EXPECT_NE(PortsHelpText().find("the device behind the port (/dev/ttyACM0)"), std::string::npos);
}

}  // namespace
}  // namespace morvel::cli
