// The reply wait and the handshake on a pseudo-terminal, the test playing the
// radio from inside the event pump, so every byte arrives at a known pass.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "radio/U_Radio.h"
#include "serial/dc_RsDrv.h"
#include "support/pty_posix.h"
#include "support/recording_ui.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::PtyPair;
using testing_support::RecordingUi;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WaitPoint;

class LinkOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    ui.AttachLink(&link);
    link.SetDeviceOverride(pty.SlavePath());
  }
  void TearDown() override { link.CloseRadioPort(); }

  // A driver on the slave for the reply wait on its own.
  void OpenPort() { ASSERT_EQ(port.Open(pty.SlavePath()), 0) << port.LastError(); }
  // The radio sends bytes; returns once the port sees them.
  void Radio(std::vector<std::uint8_t> bytes, TCRsDrv& to) {
    ASSERT_TRUE(pty.WriteMaster(bytes));
    ASSERT_TRUE(to.WaitInput(5000));
  }

  PtyPair pty;
  SharedState state;
  RecordingUi ui{state};
  RadioLink link{state, ui};
  TCRsDrv port;
  std::array<std::uint8_t, 1> reply{0xAA};
};

// Only bytes already queued before the call are read here. The wait reads them before its first
// pump pass and leaves the reply timer stopped.
TEST_F(LinkOnPty, ByteAlreadyWaitingIsTakenWithoutAPumpPass) {
  OpenPort();
  Radio({0x06}, port);
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 0);
  EXPECT_EQ(reply[0], 0x06);
  EXPECT_EQ(ui.PumpPasses(), 0);
  EXPECT_FALSE(link.TimerCom.Running());
}

// OnPass runs inside each pump pass, so the radio speaks only in the second pass. A count of
// exactly two passes shows the wait checks the port after every pass and reads the byte in the
// pass it came, not one later.
TEST_F(LinkOnPty, ByteArrivingDuringTheWaitIsTakenInTheNextPass) {
  OpenPort();
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass == 2) Radio({0x42}, port);
  };
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 0);
  EXPECT_EQ(reply[0], 0x42);
  EXPECT_EQ(ui.PumpPasses(), 2);
  EXPECT_EQ(state.ReplyTimedOut.load(), 0);
  EXPECT_FALSE(link.TimerCom.Running());
}

// Three bytes are queued at once, and each call with a length of 1 must take exactly one of them,
// in order. InputCount reaching 0 shows none was dropped or read twice.
TEST_F(LinkOnPty, EachWaitTakesOneByteAndLeavesTheRestQueued) {
  OpenPort();
  Radio({0x01, 0x02, 0x03}, port);
  for (const std::uint8_t expected : {std::uint8_t{0x01}, std::uint8_t{0x02}, std::uint8_t{0x03}}) {
    EXPECT_EQ(link.ReceiveReply(port, reply, 1), 0);
    EXPECT_EQ(reply[0], expected);
  }
  EXPECT_EQ(port.InputCount(), 0);
}

// SetTimerFiresAfter(3) makes the recording UI fire the reply timer in the third pass. With no
// byte, the wait returns 2, leaves the 0xAA in place and sets ReplyTimedOut, while the timer is
// stopped again on the way out.
TEST_F(LinkOnPty, SilenceEndsWithTwoWhenTheTimerTicks) {
  OpenPort();
  ui.SetTimerFiresAfter(3);
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 2);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(ui.PumpPasses(), 3);
  EXPECT_EQ(state.ReplyTimedOut.load(), 1);
  EXPECT_FALSE(link.TimerCom.Running());
}

// The pass in which the timer runs out is the one in which the byte came (a
// process stopped with Ctrl-Z and resumed after 3 s finds both at once): the
// wait looks once more before it declares silence, and the byte counts.
TEST_F(LinkOnPty, ByteThatCameBeforeTheTickCounts) {
  OpenPort();
  ui.SetTimerFiresAfter(1);
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass == 1) Radio({0x06}, port);
  };
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 0);
  EXPECT_EQ(reply[0], 0x06);
  EXPECT_EQ(ui.PumpPasses(), 1);
  EXPECT_EQ(state.ReplyTimedOut.load(), 0);
  // An InputCount of 0 shows the byte was consumed and not merely seen before the timeout was
  // weighed.
  EXPECT_EQ(port.InputCount(), 0);
  EXPECT_FALSE(link.TimerCom.Running());
}

// The abort flag is set before the call, so the wait returns 0 without reading. The byte stays
// queued and the reply keeps 0xAA. A return of 0 therefore comes both from a byte and from a
// cancel, and only the reply and the flag tell them apart.
TEST_F(LinkOnPty, CancelAlreadySetLeavesWaitingBytesUnread) {
  OpenPort();
  Radio({0x06}, port);
  state.AbortRequested = 1;
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 0);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(port.InputCount(), 1);
  EXPECT_FALSE(link.TimerCom.Running());
}

// The cancel comes from inside the wait, through the UI's pump. The wait then ends after two
// passes with 0, an untouched reply and no timeout recorded.
TEST_F(LinkOnPty, CancelDuringTheWaitEndsItWithZero) {
  OpenPort();
  ui.PressCancelAt({0, -1, 2});
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 0);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(ui.PumpPasses(), 2);
  EXPECT_EQ(state.ReplyTimedOut.load(), 0);
  EXPECT_FALSE(link.TimerCom.Running());
}

// Closing the master hangs up the slave, so reads on the driver fail. The wait ends with 1, which
// is kept apart from the 2 of a timeout.
TEST_F(LinkOnPty, PortThatFailsUnderTheWaitEndsItWithOne) {
  OpenPort();
  pty.CloseMaster();
  EXPECT_EQ(link.ReceiveReply(port, reply, 1), 1);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_FALSE(link.TimerCom.Running());
}

// Handshake opens the port itself. The radio's part runs in the first pass: it reads the start
// byte off the master, then answers with AckByte and waits on the link's own driver. On success
// the port stays open at 38400 baud, 8 data bits, no parity and one stop bit.
TEST_F(LinkOnPty, HandshakeSendsTheStartByteAndKeepsTheLinkOpenOnAck) {
  std::vector<std::uint8_t> received;
  ui.OnPass = [&](const WaitPoint& at) {
    if (at.Pass != 1) return;
    received = pty.ReadMaster(1);
    // The dynamic_cast to a reference throws std::bad_cast if RadioPort is not a TCRsDrv, which
    // ends the test with an exception rather than a null dereference.
    Radio({AckByte}, dynamic_cast<TCRsDrv&>(*link.RadioPort));
  };
  ASSERT_TRUE(link.Handshake());
  EXPECT_EQ(received, std::vector<std::uint8_t>{StartByte});
  ASSERT_NE(link.RadioPort, nullptr);
  const auto& driver = dynamic_cast<const TCRsDrv&>(*link.RadioPort);
  EXPECT_EQ(driver.BaudRate(), 38400u);
  EXPECT_EQ(driver.ByteSize(), 8);
  EXPECT_EQ(driver.Parity(), ParityNone);
  EXPECT_EQ(driver.StopBits(), StopBitsOne);
}

// Each case builds its own pty, state, UI and link, so no open port, abort flag or timer carries
// over from the case before. The timer fires in pass 2, after the answer of pass 1 has had its
// chance. In the "nak" case the AckByte that follows does not rescue the handshake: only the first
// byte is judged.
TEST_F(LinkOnPty, HandshakeFailuresCloseTheLink) {
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Answer;  // sent in the first pass
    bool Cancel;
    const char* Reason;
  };
  const Case cases[] = {
      {"silent", {}, false, "no answer to the start byte within 3 s"},
      {"nak", {NakByte, AckByte}, false, "wrong answer 0x15 to the start byte"},
      {"zero", {0x00}, false, "wrong answer 0x00 to the start byte"},
      {"cancel", {}, true, "cancelled while waiting for the answer to the start byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PtyPair radio;
    ASSERT_TRUE(radio.Ok());
    SharedState s;
    RecordingUi u(s);
    RadioLink l(s, u);
    u.AttachLink(&l);
    l.SetDeviceOverride(radio.SlavePath());
    u.SetTimerFiresAfter(2);
    if (c.Cancel) u.PressCancelAt({0, -1, 1});
    std::vector<std::uint8_t> received;
    u.OnPass = [&](const WaitPoint& at) {
      if (at.Pass != 1) return;
      received = radio.ReadMaster(1);
      if (!c.Answer.empty()) {
        ASSERT_TRUE(radio.WriteMaster(c.Answer));
        // The wait goes on the handshake's own driver, so the answer is readable before the pass
        // ends and the handshake sees it in that pass.
        ASSERT_TRUE(l.RadioPort->WaitInput(5000));
      }
    };
    EXPECT_FALSE(l.Handshake());
    EXPECT_EQ(l.RadioPort, nullptr);
    EXPECT_EQ(received, std::vector<std::uint8_t>{StartByte});
    EXPECT_EQ(l.LastFailureReason(), c.Reason);
  }
}

// The holder opens the slave first. The link's open must then fail with the busy error, before any
// pump pass, and report the system's reason after the port path.
TEST_F(LinkOnPty, HandshakeOnAPortInUseFailsWithoutAWait) {
  TCRsDrv holder;
  ASSERT_EQ(holder.Open(pty.SlavePath()), 0);
  EXPECT_FALSE(link.Handshake());
  holder.Close();
  EXPECT_EQ(link.RadioPort, nullptr);
  EXPECT_EQ(ui.PumpPasses(), 0);
  EXPECT_EQ(link.LastFailureReason(),
            "Port Open Error: " + pty.SlavePath() + " (Device or resource busy)");
}

// A COM12 symlink in a temporary folder points at the slave, and MORVEL_PORT_DIR names that
// folder. The empty override makes the link build the name from PortNumber, and 12 must give
// "COM12" with both digits.
TEST_F(LinkOnPty, TwoDigitPortNumberOpensComTwelve) {
  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  std::filesystem::create_symlink(pty.SlavePath(), dir.Path() / "COM12");
  ScopedEnv env("MORVEL_PORT_DIR", dir.Str());
  link.SetDeviceOverride("");
  state.PortNumber = 12;
  ASSERT_TRUE(link.OpenRadioPort(WriteBaudRate)) << link.LastFailureReason();
  EXPECT_EQ(link.RadioPortName, "COM12");
  link.CloseRadioPort();
  EXPECT_EQ(link.RadioPort, nullptr);
}

}  // namespace
}  // namespace morvel
