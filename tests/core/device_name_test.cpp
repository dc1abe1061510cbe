// Which file names Windows would take for a device: the rule the Windows file
// calls follow to open such a name as the file it is.
#include <gtest/gtest.h>

#include <string>

#include "base/file_name.h"

namespace morvel {
namespace {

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
