// The radio link's pieces that need no port: the checksum text, the block
// count, the reply wait on a driver that is not open, and a write to a port
// that cannot be opened.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/lamp.h"
#include "radio/U_Radio.h"
#include "serial/dc_RsDrv.h"
#include "support/file_contents.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WriteBytes;

struct ChecksumCase {
  std::uint32_t Sum;
  const char* Text;
};

TEST(ChecksumText, EightUpperCaseDigitsBetweenTheFixedWords) {
  const ChecksumCase cases[] = {
      {0, "CHECKSUM\r\n        00000000 (PC)"},
      {255, "CHECKSUM\r\n        000000FF (PC)"},
      {0xABCDEF01u, "CHECKSUM\r\n        ABCDEF01 (PC)"},
      {262144u * 255u, "CHECKSUM\r\n        03FC0000 (PC)"},
      {0xFFFFFFFFu, "CHECKSUM\r\n        FFFFFFFF (PC)"},
  };
  for (const ChecksumCase& c : cases) EXPECT_EQ(FormatChecksumText(c.Sum), c.Text) << c.Sum;
}

TEST(ChecksumText, SumsBytesAsUnsignedValues) {
  const std::vector<std::uint8_t> bytes = {0xFF, 0x80, 0x01, 0x00};
  EXPECT_EQ(ImageChecksum(bytes), 0x180u);
  const std::vector<std::uint8_t> full(ImageCapacity, 0xFF);
  EXPECT_EQ(ImageChecksum(full), 0x03FC0000u);
}

TEST(BlockCount, LastIndexForFileLengths) {
  struct Case {
    std::uintmax_t Length;
    std::size_t LastIndex;
  };
  const Case cases[] = {{0, 0},    {1, 0},        {1023, 0},     {1024, 1},    {2048, 2},
                        {5000, 4}, {262143, 255}, {262144, 256}, {300000, 256}};
  for (const Case& c : cases) EXPECT_EQ(ImageBlockCount(c.Length), c.LastIndex) << c.Length;
}

class ReplyWaitWithoutPort : public ::testing::Test {
 protected:
  ReplyWaitWithoutPort() { ui.AttachLink(&link); }
  SharedState state;
  RecordingUi ui{state};
  RadioLink link{state, ui};
  TCRsDrv closedPort;  // never opened: every Read fails
};

TEST_F(ReplyWaitWithoutPort, CancelAlreadySetReturnsAtOnceWithoutReading) {
  state.AbortRequested = 1;
  std::array<std::uint8_t, 1> reply{0xAA};
  EXPECT_EQ(link.ReceiveReply(closedPort, reply, 1), 0);  // a Read would have failed
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(ui.PumpPasses(), 0);
  EXPECT_FALSE(link.TimerCom().Running());
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(ReplyWaitWithoutPort, FailingReadEndsTheWaitWithOne) {
  std::array<std::uint8_t, 1> reply{0xAA};
  EXPECT_EQ(link.ReceiveReply(closedPort, reply, 1), 1);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(ui.PumpPasses(), 0);
  EXPECT_FALSE(link.TimerCom().Running());
  EXPECT_FALSE(link.ReplyTimedOut());
}

// COM0 is no port anywhere: the attempt fails at once, before any wait and
// before the start byte, so it says that and why, without the radio's
// recovery steps, and offers no retry.
TEST(WriteToMissingPort, FailsAtOnceAndSaysWhyWithoutTheRadiosSteps) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  SharedState state;
  state.ProductTitle = "MORVEL";
  state.PortNumber = 0;
  state.SelectedFile = (dir.Path() / "image.dat").string();
  WriteBytes(state.SelectedFile, std::string(10, '\x01'));
  RecordingUi ui(state);
  RadioLink link(state, ui);
  ui.AttachLink(&link);
  ui.SetOrigin({30, 20});

  link.RunWriteProcedure();

  EXPECT_EQ(link.LastOutcome(), WriteOutcome::NotStarted);
  EXPECT_EQ(link.RadioPort(), nullptr);
  EXPECT_EQ(link.RadioPortName(), "COM0");
  EXPECT_EQ(link.LastFailureReason().rfind("Port Open Error: COM0", 0), 0u)
      << link.LastFailureReason();
  EXPECT_EQ(ui.PumpPasses(), 0);
  EXPECT_EQ(ui.Events(),
            (std::vector<std::string>{
                "main disabled",
                "lamp 2",
                "guidance Now writing...",
                "window create MORVEL",
                "write failed " + link.LastFailureReason(),
                "progress hidden",
                "lamp 4",
                "window hide",
                "guidance " + std::string(NotStartedText) + "\r\n" + link.LastFailureReason() +
                    "\r\n" + std::string(NotStartedPortStep),
                "box The COM port could not be opened. kind=1 buttons=4 at 180,170",
                "main enabled",
                "window release",
            }));
  EXPECT_EQ(state.AbortRequested.load(), 1);
}

}  // namespace
}  // namespace morvel
