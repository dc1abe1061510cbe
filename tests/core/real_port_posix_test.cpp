// Checks against a real serial adapter, which a pseudo-terminal cannot stand in
// for: the modem lines and the line settings as the adapter's driver keeps
// them. Skipped unless MORVEL_TEST_RADIO_PORT names the port (COM3 or a device
// path). Nothing is sent to whatever is connected: the port is only opened,
// inspected and closed.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cstdlib>
#include <string>

#include "serial/dc_RsDrv.h"

namespace morvel {
namespace {

class RealPort : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("MORVEL_TEST_RADIO_PORT");
    if (port == nullptr || *port == '\0')
      GTEST_SKIP() << "set MORVEL_TEST_RADIO_PORT to a real port";
    Name = port;
  }
  std::string Name;
};

TEST_F(RealPort, OpenRaisesDtrAndRtsAndSetsTheWriteLine) {
  TCRsDrv driver;
  driver.SetBaudRate(38400);
  driver.SetParity(ParityNone);
  driver.SetByteSize(8);
  driver.SetStopBits(StopBitsOne);
  ASSERT_EQ(driver.Open(Name), 0) << driver.LastError() << " " << driver.SystemError();
  const int fd = static_cast<int>(driver.Handle());

  int lines = 0;
  ASSERT_EQ(::ioctl(fd, TIOCMGET, &lines), 0);
  EXPECT_NE(lines & TIOCM_DTR, 0);
  EXPECT_NE(lines & TIOCM_RTS, 0);

  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B38400));
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(driver.InputCount(), 0);

  // A second driver must not get the port while this one holds it.
  TCRsDrv second;
  EXPECT_EQ(second.Open(Name), 1);
  EXPECT_EQ(second.LastError(), "Port Open Error");
  driver.Close();

  TCRsDrv again;
  ASSERT_EQ(again.Open(Name), 0) << again.LastError();
  again.Close();
}

}  // namespace
}  // namespace morvel
