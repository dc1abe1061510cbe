// The help texts of the Windows program speak of Windows: COM ports only, the
// console window and its events, no POSIX device paths or signals.
#include <gtest/gtest.h>

#include <string>

#include "cli/help_text.h"

namespace morvel::cli {
namespace {

TEST(CliHelpWin32Test, NoWordOfPosixInTheHelpTexts) {
  for (const std::string& text : {WriteHelpText(), InfoHelpText(), PortsHelpText()}) {
    for (const char* word :
         {"/dev/", "SIGTERM", "SIGHUP", "SIGINT", "signal", "terminal", "DEVICE", "device path"}) {
      EXPECT_EQ(text.find(word), std::string::npos) << word << " in:\n" << text;
    }
  }
  const std::string_view values = ThisPlatformHelp().PortValues;
  EXPECT_EQ(values.find("/dev/"), std::string_view::npos) << values;
}

TEST(CliHelpWin32Test, WriteNamesWhatCancelsOnWindows) {
  const std::string write = WriteHelpText();
  for (const char* word : {"Ctrl-C", "Ctrl-Break", "closing the console window", "logging off",
                           "in a console window"}) {
    EXPECT_NE(write.find(word), std::string::npos) << word;
  }
}

TEST(CliHelpWin32Test, OnlyComNamesArePorts) {
  // The driver opens COM names only; a path is a usage error, not a device.
  for (const char* value : {"/dev/ttyUSB0", "\\\\.\\COM3", "C:\\radio", "COM3"}) {
    EXPECT_FALSE(IsDevicePath(value)) << value;
  }
}

}  // namespace
}  // namespace morvel::cli
