// The serial driver on a real pseudo-terminal: the test holds the master end,
// and the port map folder names the slave COM5.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serial/dc_RsDrv.h"
#include "serial/port_events.h"
#include "support/manual_clock.h"
#include "support/pty_posix.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::PtyPair;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::UniqueFd;

// Port name that SetUp links to the pseudo-terminal's slave inside the port map folder; Open uses
// it when no name is given.
constexpr const char* Port = "COM5";
// Only a guard against a hang: the waits end as soon as the bytes are there.
constexpr std::uint32_t HangGuardMs = 5000;

// Builds size bytes from their index alone, so a second call gives identical data to compare with
// what comes out the other end; a lost, doubled or shifted byte breaks the equality.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
  return bytes;
}

// Each test gets a fresh temporary folder, with MORVEL_PORT_DIR pointing at it for the fixture's
// lifetime, and a fresh pseudo-terminal pair. Members are built in declaration order, so Dir
// exists before PortDir reads its path.
class DriverTest : public ::testing::Test {
 protected:
  // An ASSERT failing in SetUp stops the test before its body runs, so no test body ever sees a
  // missing folder or pair. Only then is COM5 linked to the slave.
  void SetUp() override {
    ASSERT_TRUE(Dir.Ok());
    ASSERT_TRUE(Pty.Ok()) << Pty.Error();
    Link(Port, Pty.SlavePath());
  }

  // The driver's steps as "DTR on", "write 2048", ... in RecordedEvents.
  void Watch(TCRsDrv& driver) {
    // The observer only appends text. Events that carry a size get it appended, so a 952-byte
    // chunk is recorded as "write 952"; the other events record just their name.
    driver.SetEventObserver([this](PortEvent event, std::size_t bytes) {
      std::string text(PortEventName(event));
      if (event == PortEvent::WriteChunk || event == PortEvent::Drain) {
        text += " " + std::to_string(bytes);
      }
      RecordedEvents.push_back(text);
    });
  }

  // A port map entry is a symbolic link named after the port inside Dir. symlink fails if the name
  // already exists, so a test can link any given name only once.
  void Link(const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), (Dir.Path() / name).c_str()), 0) << name;
  }

  // Opens at 38400 baud, 8 data bits, no parity, one stop bit.
  static std::int32_t Open(TCRsDrv& driver, const std::string& name = Port) {
    // Every line setting is set explicitly, so what Open does here does not depend on the defaults
    // the constructor picks (see StartsWithTheDocumentedFields).
    driver.SetBaudRate(38400);
    driver.SetByteSize(8);
    driver.SetParity(ParityNone);
    driver.SetStopBits(StopBitsOne);
    return driver.Open(name);
  }

  // Waits until the driver reports expected bytes waiting (the pseudo-terminal
  // passes written bytes on after a moment); returns the last count seen.
  static std::int32_t WaitForInputCount(TCRsDrv& driver, std::int32_t expected) {
    // The loop stops as soon as the count matches, as soon as the driver reports an error (a
    // negative count, -1 in the tests below), or at the deadline. In the last two cases the
    // caller's ASSERT sees the wrong count.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangGuardMs);
    std::int32_t count = driver.InputCount();
    while (count != expected && count >= 0 && std::chrono::steady_clock::now() < deadline) {
      // Blocks up to 10 ms for input, so the loop neither spins nor misses bytes that arrive
      // between polls.
      driver.WaitInput(10);
      count = driver.InputCount();
    }
    return count;
  }

  // Members are destroyed in reverse order: RecordedEvents, then the pair, then PortDir (which
  // restores the environment), and the folder last.
  TempDir Dir;
  // Tests that need a different port map folder override this with a ScopedEnv of their own for
  // the same variable.
  ScopedEnv PortDir{"MORVEL_PORT_DIR", Dir.Str()};
  PtyPair Pty;
  std::vector<std::string> RecordedEvents;
};

// The driver is const, so only const accessors are called. Nothing has been opened, so every field
// shows its initial value.
TEST_F(DriverTest, StartsWithTheDocumentedFields) {
  const TCRsDrv driver;
  EXPECT_EQ(driver.Handle(), InvalidNativeHandle);
  EXPECT_EQ(driver.PortName(), "");
  EXPECT_EQ(driver.LastError(), "");
  EXPECT_EQ(driver.BaudRate(), 38400u);
  EXPECT_EQ(driver.ByteSize(), 8);
  EXPECT_EQ(driver.Parity(), 0);
  EXPECT_EQ(driver.StopBits(), 2);
  EXPECT_EQ(driver.InQueueSize(), 2048u);
  EXPECT_EQ(driver.OutQueueSize(), 2048u);
}

// None of these names has a link in the folder, and "/no/such/device" does not exist. COM05 and
// com5 differ from the linked COM5 only in spelling and still fail. PortName keeps the name asked
// for, and SystemError carries the detail.
TEST_F(DriverTest, NamesThatAreNoPortFailToOpen) {
  for (const char* name :
       {"COM49", "COM0", "COM-1", "COM05", "COMX", "COM", "", "com5", "LPT1", "/no/such/device"}) {
    TCRsDrv driver;
    EXPECT_EQ(Open(driver, name), 1) << name;
    EXPECT_EQ(driver.LastError(), "Port Open Error") << name;
    EXPECT_EQ(driver.PortName(), name);
    EXPECT_EQ(driver.Handle(), InvalidNativeHandle) << name;
    EXPECT_FALSE(driver.SystemError().empty()) << name;
  }
}

// The links point nowhere, at a file, at a folder, or at a device that is no terminal. Reading the
// file back afterwards shows that a failed Open neither wrote to nor truncated its target.
TEST_F(DriverTest, BadPortMapEntriesFailWithoutTouchingAnything) {
  const std::filesystem::path plain = Dir.Path() / "plain.txt";
  std::ofstream(plain) << "keep me";
  // The time is taken before any Open, so any write, even one that adds no bytes, would show up as
  // a changed time.
  const auto writtenAt = std::filesystem::last_write_time(plain);
  std::filesystem::create_directory(Dir.Path() / "folder");
  Link("COM6", (Dir.Path() / "missing").string());  // dangling
  Link("COM7", plain.string());                     // a regular file
  Link("COM8", (Dir.Path() / "folder").string());   // a folder
  Link("COM9", "/dev/null");                        // a character device that is no tty

  // A fresh driver for each name, so nothing left behind by the previous failure can affect the
  // next case.
  for (const char* name : {"COM6", "COM7", "COM8", "COM9"}) {
    TCRsDrv driver;
    EXPECT_EQ(Open(driver, name), 1) << name;
    EXPECT_EQ(driver.LastError(), "Port Open Error") << name;
    EXPECT_EQ(driver.Handle(), InvalidNativeHandle) << name;
  }
  std::ifstream in(plain);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(content, "keep me");
  EXPECT_EQ(std::filesystem::last_write_time(plain), writtenAt);
}

// A character device that takes no terminal calls is no serial port, and the
// failure says so in those words (not "Inappropriate ioctl for device").
TEST_F(DriverTest, CharacterDeviceThatIsNoSerialPortIsSaidToBeNone) {
  // Reached through the COM9 link, the expected message names the resolved /dev/zero, not COM9.
  // /dev/null opened directly is named as given.
  Link("COM9", "/dev/zero");
  for (const char* name : {"COM9", "/dev/null"}) {
    TCRsDrv driver;
    EXPECT_EQ(Open(driver, name), 1) << name;
    EXPECT_EQ(driver.LastError(), "Port Open Error") << name;
    const std::string device = std::string(name) == "COM9" ? "/dev/zero" : name;
    EXPECT_EQ(driver.SystemError(), device + " is not a serial port") << name;
    EXPECT_EQ(driver.Handle(), InvalidNativeHandle) << name;
  }
}

// While one driver holds the port, a second fails with EBUSY, whether it opens through the COM5
// link or the slave path itself, so the hold is on the device, not on the name. After Close, a new
// driver opens it again.
TEST_F(DriverTest, HeldPortRefusesASecondDriverUntilClosed) {
  TCRsDrv holder;
  ASSERT_EQ(Open(holder), 0) << holder.SystemError();
  for (const std::string& name : {std::string(Port), Pty.SlavePath()}) {
    TCRsDrv second;
    EXPECT_EQ(Open(second, name), 1) << name;
    EXPECT_EQ(second.LastError(), "Port Open Error");
    EXPECT_EQ(second.SystemErrorCode(), EBUSY) << second.SystemError();
    EXPECT_EQ(second.Handle(), InvalidNativeHandle);
  }
  holder.Close();
  TCRsDrv next;
  EXPECT_EQ(Open(next), 0) << next.SystemError();
  next.Close();
}

// The inner scope ends the driver's life while it is still open. The next Open succeeding shows
// that destruction released the port.
TEST_F(DriverTest, DestroyingAnOpenDriverFreesThePort) {
  {
    TCRsDrv forgotten;
    ASSERT_EQ(Open(forgotten), 0);
  }
  TCRsDrv next;
  EXPECT_EQ(Open(next), 0) << next.SystemError();
  next.Close();
}

// One set of line settings handed to the setters as they stand. Parity and StopBits are raw codes,
// including out-of-range ones.
struct LineSettingsCase {
  std::uint32_t BaudRate;
  std::uint8_t ByteSize;
  std::int32_t Parity;
  std::int32_t StopBits;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to name the parameter in
// failure messages. int{} makes ByteSize print as a number rather than a character.
void PrintTo(const LineSettingsCase& s, std::ostream* out) {
  *out << s.BaudRate << " baud, " << int{s.ByteSize} << " bits, parity " << s.Parity
       << ", stop bits " << s.StopBits;
}

class DriverRefusedSettings : public DriverTest,
                              public ::testing::WithParamInterface<LineSettingsCase> {};

// Each refused setting must fail with "SetCommState Error" and leave the handle invalid. The Open
// that follows proves the refused driver did not keep the port busy.
TEST_P(DriverRefusedSettings, FailInSetCommStateAndFreeThePort) {
  const LineSettingsCase& s = GetParam();
  TCRsDrv refused;
  refused.SetBaudRate(s.BaudRate);
  refused.SetByteSize(s.ByteSize);
  refused.SetParity(s.Parity);
  refused.SetStopBits(s.StopBits);
  EXPECT_EQ(refused.Open(Port), 1);
  EXPECT_EQ(refused.LastError(), "SetCommState Error");
  EXPECT_EQ(refused.Handle(), InvalidNativeHandle);

  TCRsDrv next;
  EXPECT_EQ(Open(next), 0) << next.SystemError();
  next.Close();
}

INSTANTIATE_TEST_SUITE_P(Settings, DriverRefusedSettings,
                         ::testing::Values(LineSettingsCase{12345, 8, 0, 0},  // no such speed
                                           LineSettingsCase{0, 8, 0, 0},      // no speed at all
                                           LineSettingsCase{38400, 9, 0, 0},  // byte size
                                           LineSettingsCase{38400, 4, 0, 0},  // byte size
                                           LineSettingsCase{38400, 8, 5, 0},  // parity code
                                           LineSettingsCase{38400, 8, 0, 3},  // stop-bits code
                                           LineSettingsCase{38400, 8, 0, 1},  // 1.5 with 8 bits
                                           LineSettingsCase{38400, 5, 0, 2},  // 2 with 5 bits
                                           // A pseudo-terminal carries 8 bits without
                                           // parity only; what it does not take fails.
                                           LineSettingsCase{38400, 8, 2, 0}));

class DriverLineSettings : public DriverTest,
                           public ::testing::WithParamInterface<LineSettingsCase> {};

// The driver's handle is a file descriptor here, so the applied settings are read straight from
// the tty rather than trusted from the driver's getters.
TEST_P(DriverLineSettings, LandOnTheTty) {
  const LineSettingsCase& s = GetParam();
  TCRsDrv driver;
  driver.SetBaudRate(s.BaudRate);
  driver.SetByteSize(s.ByteSize);
  driver.SetParity(s.Parity);
  driver.SetStopBits(s.StopBits);
  ASSERT_EQ(driver.Open(Port), 0) << driver.LastError() << ": " << driver.SystemError();

  termios tty{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(driver.Handle()), &tty), 0);
  // Only 4800 and 38400 appear among the cases, so every other case expects B38400.
  const speed_t expectedSpeed = s.BaudRate == 4800 ? B4800 : B38400;
  EXPECT_EQ(cfgetospeed(&tty), expectedSpeed);
  EXPECT_EQ(cfgetispeed(&tty), expectedSpeed);
  EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tty.c_cflag & PARENB, 0u);
  // Masks with 0xFF because the last case passes 0x102. CSTOPB must be set exactly when the low
  // byte selects two stop bits.
  EXPECT_EQ((tty.c_cflag & CSTOPB) != 0, (s.StopBits & 0xFF) == StopBitsTwo);
  EXPECT_NE(tty.c_cflag & CLOCAL, 0u);
  EXPECT_NE(tty.c_cflag & CREAD, 0u);
  EXPECT_EQ(tty.c_cflag & CRTSCTS, 0u);
  // Raw mode: no software flow control, CR translation, parity checking or stripping; no output
  // processing; no canonical input, echo or signals.
  EXPECT_EQ(tty.c_iflag & (IXON | IXOFF | ICRNL | INPCK | ISTRIP), 0u);
  EXPECT_EQ(tty.c_oflag & OPOST, 0u);
  EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // VMIN and VTIME at 0, together with O_NONBLOCK, let a read return at once with whatever is
  // waiting, which ReadWithNothingWaitingReturnsAtOnceWithNothing relies on.
  EXPECT_EQ(tty.c_cc[VMIN], 0);
  EXPECT_EQ(tty.c_cc[VTIME], 0);
  EXPECT_NE(::fcntl(static_cast<int>(driver.Handle()), F_GETFL) & O_NONBLOCK, 0);
  driver.Close();
}

INSTANTIATE_TEST_SUITE_P(Settings, DriverLineSettings,
                         ::testing::Values(LineSettingsCase{38400, 8, ParityNone, StopBitsOne},
                                           LineSettingsCase{38400, 8, ParityNone, StopBitsTwo},
                                           LineSettingsCase{4800, 8, ParityNone, StopBitsTwo},
                                           // only the low byte of the codes counts
                                           LineSettingsCase{38400, 8, 0x100, 0x102}));

// Bytes the master writes before Open sit in the slave's input. The test's own slave descriptor
// polls FIONREAD until all 3 are really queued; then Open must purge them, leaving InputCount 0.
TEST_F(DriverTest, OpenPurgesWhatArrivedBefore) {
  // The test's own end of the slave sees the bytes arrive before the driver opens.
  const UniqueFd early = Pty.OpenSlave();
  ASSERT_TRUE(early.Valid());
  ASSERT_TRUE(Pty.WriteMaster(Pattern(3)));
  int waiting = 0;
  // At most 500 waits of 10 ms each, so a pair that never delivers ends the loop instead of
  // hanging.
  for (int pass = 0; pass < 500 && waiting != 3; ++pass) {
    testing_support::WaitReadable(early.Get(), 10);
    ASSERT_EQ(::ioctl(early.Get(), FIONREAD, &waiting), 0);
  }
  ASSERT_EQ(waiting, 3);

  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  EXPECT_EQ(driver.InputCount(), 0);
  EXPECT_EQ(driver.LastError(), "");
  driver.Close();
}

// Open purges, then raises DTR and then RTS. Close drains, lowers the lines in the reverse order
// (RTS, then DTR) and closes last, leaving the handle invalid.
TEST_F(DriverTest, OpenAndCloseWorkTheLinesInOrder) {
  TCRsDrv driver;
  Watch(driver);
  ASSERT_EQ(Open(driver), 0);
  EXPECT_EQ(RecordedEvents, (std::vector<std::string>{"purge", "DTR on", "RTS on"}));
  RecordedEvents.clear();
  driver.Close();
  // The output drained (nothing was left), so nothing is purged.
  EXPECT_EQ(RecordedEvents, (std::vector<std::string>{"drain 0", "RTS off", "DTR off", "close"}));
  EXPECT_EQ(driver.Handle(), InvalidNativeHandle);
}

// Opening and closing an unwatched driver on the same device records nothing, so the observer is
// tied to the driver it was set on, not to the device.
TEST_F(DriverTest, ObserverBelongsToOneDriver) {
  TCRsDrv watched;
  TCRsDrv other;
  Watch(watched);
  ASSERT_EQ(Open(other, Pty.SlavePath()), 0);
  other.Close();
  EXPECT_TRUE(RecordedEvents.empty());
  ASSERT_EQ(Open(watched), 0);
  EXPECT_FALSE(RecordedEvents.empty());
  watched.Close();
}

// DeviceName is the link's resolved target, and only while the port is open; it is empty before
// Open and again after Close.
TEST_F(DriverTest, DeviceNameIsTheResolvedDeviceWhileOpen) {
  TCRsDrv driver;
  EXPECT_EQ(driver.DeviceName(), "");
  ASSERT_EQ(Open(driver), 0);
  EXPECT_EQ(driver.DeviceName(), Pty.SlavePath());
  driver.Close();
  EXPECT_EQ(driver.DeviceName(), "");
}

#ifdef TIOCGEXCL
// TIOCGEXCL is queried through another descriptor on the same slave. Exclusive mode is on while
// the driver holds the port and off after Close, and an Open refused for its baud rate leaves it
// off. The #ifdef skips this test where the ioctl does not exist.
TEST_F(DriverTest, ExclusiveMarkLastsWhileOpen) {
  const UniqueFd watcher = Pty.OpenSlave();
  ASSERT_TRUE(watcher.Valid());
  const auto exclusive = [&] {
    int mark = -1;
    EXPECT_EQ(::ioctl(watcher.Get(), TIOCGEXCL, &mark), 0);
    return mark;
  };
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  EXPECT_EQ(exclusive(), 1);
  driver.Close();
  EXPECT_EQ(exclusive(), 0);

  TCRsDrv refused;
  refused.SetBaudRate(12345);
  ASSERT_EQ(refused.Open(Port), 1);
  EXPECT_EQ(exclusive(), 0);
}
#endif

// Covers both a driver never opened and one already closed. Each call fails with "Invalid Handle
// Error", InputCount returns -1, and Read resets count to 0.
TEST_F(DriverTest, UnopenedDriverReportsAnInvalidHandle) {
  for (const bool afterClose : {false, true}) {
    TCRsDrv driver;
    if (afterClose) {
      ASSERT_EQ(Open(driver), 0);
      driver.Close();
    }
    const std::vector<std::uint8_t> data = Pattern(4);
    std::vector<std::uint8_t> buffer(16);
    // Starts at 99 so that Read resetting it to 0 is visible.
    std::uint32_t count = 99;
    EXPECT_EQ(driver.Write(data, 4), 1);
    EXPECT_EQ(driver.LastError(), "Invalid Handle Error");
    EXPECT_EQ(driver.InputCount(), -1);
    EXPECT_EQ(driver.LastError(), "Invalid Handle Error");
    EXPECT_EQ(driver.Read(1, buffer, count), 1);
    EXPECT_EQ(driver.LastError(), "Invalid Handle Error");
    EXPECT_EQ(count, 0u);
  }
}

// A count of 0 succeeds and records no event. The marker written next is the first byte the master
// reads, proving that neither 0x41 nor 0x42 went out.
TEST_F(DriverTest, WriteOfNothingSendsNothing) {
  TCRsDrv driver;
  Watch(driver);
  ASSERT_EQ(Open(driver), 0);
  RecordedEvents.clear();
  const std::vector<std::uint8_t> data = {0x41, 0x42};
  EXPECT_EQ(driver.Write(data, 0), 0);
  EXPECT_TRUE(RecordedEvents.empty());
  // The next byte out is the first the master sees.
  const std::vector<std::uint8_t> marker = {0xAA};
  ASSERT_EQ(driver.Write(marker, 1), 0);
  EXPECT_EQ(Pty.ReadMaster(1), marker);
  driver.Close();
}

// 3000 bytes with a 2048-byte output queue go out as 2048 and then 952 (3000 - 2048), and the
// master receives them all in order.
TEST_F(DriverTest, WriteGoesOutInChunksOfTheQueueSize) {
  TCRsDrv driver;
  Watch(driver);
  ASSERT_EQ(Open(driver), 0);
  RecordedEvents.clear();
  const std::vector<std::uint8_t> data = Pattern(3000);
  EXPECT_EQ(driver.Write(data, 3000), 0) << driver.LastError();
  EXPECT_EQ(RecordedEvents, (std::vector<std::string>{"write 2048", "write 952"}));
  EXPECT_EQ(Pty.ReadMaster(3000), data);
  driver.Close();
}

// Write sends the first count bytes of the span it is given, so the subspan sends only 5. With a
// count of 6 against 5 bytes, it fails with [0] in the error text, and the master receives nothing
// more.
TEST_F(DriverTest, WriteOfTheFirstCountBytesOnly) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
  EXPECT_EQ(driver.Write(data, 2), 0);
  EXPECT_EQ(driver.Write(std::span(data).subspan(4), 1), 0);
  EXPECT_EQ(Pty.ReadMaster(3), (std::vector<std::uint8_t>{1, 2, 5}));
  // A count beyond the bytes given sends nothing and fails.
  EXPECT_EQ(driver.Write(data, 6), 1);
  EXPECT_EQ(driver.LastError(), "WriteFile Error [0]");
  driver.Close();
}

TEST_F(DriverTest, ReadWithNothingWaitingReturnsAtOnceWithNothing) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  // The buffer is filled with 0xEE so that any byte written into it would show.
  std::vector<std::uint8_t> buffer(2048, 0xEE);
  std::uint32_t count = 99;
  EXPECT_EQ(driver.Read(1, buffer, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  driver.Close();
}

// A maxCount of 0 leaves all 3 bytes waiting. Each Read(1) takes the oldest byte and lowers
// InputCount by one.
TEST_F(DriverTest, ReadTakesOnlyWhatIsAskedAndLeavesTheRest) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  ASSERT_TRUE(Pty.WriteMaster(std::vector<std::uint8_t>{0x10, 0x20, 0x30}));
  ASSERT_EQ(WaitForInputCount(driver, 3), 3);

  std::vector<std::uint8_t> buffer(2048);
  std::uint32_t count = 99;
  // A maxCount of 0 reads nothing.
  EXPECT_EQ(driver.Read(0, buffer, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(driver.InputCount(), 3);

  EXPECT_EQ(driver.Read(1, buffer, count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 0x10);
  EXPECT_EQ(driver.InputCount(), 2);
  EXPECT_EQ(driver.Read(1, buffer, count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 0x20);
  driver.Close();
}

// With 2500 bytes waiting and 3000 asked for, Read returns 2048 (InQueueSize), and 452 (2500 -
// 2048) stay waiting, in order.
TEST_F(DriverTest, ReadIsCappedAtTheQueueSize) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  const std::vector<std::uint8_t> data = Pattern(2500);
  ASSERT_TRUE(Pty.WriteMaster(data));
  ASSERT_EQ(WaitForInputCount(driver, 2500), 2500);

  std::vector<std::uint8_t> buffer(3000);
  std::uint32_t count = 0;
  EXPECT_EQ(driver.Read(3000, buffer, count), 0);
  ASSERT_EQ(count, 2048u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 2048, buffer.begin()));
  EXPECT_EQ(driver.InputCount(), 452);
  driver.Close();
}

// With nothing sent, the first call returns false once 20 ms pass. The sender then writes after a
// 20 ms delay, so the second call must actually wait for the byte to arrive.
TEST_F(DriverTest, WaitInputTellsWhetherABytesCame) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  EXPECT_FALSE(driver.WaitInput(20));

  std::thread sender([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Pty.WriteMaster(std::vector<std::uint8_t>{0x06});
  });
  EXPECT_TRUE(driver.WaitInput(HangGuardMs));
  sender.join();
  EXPECT_EQ(WaitForInputCount(driver, 1), 1);
  EXPECT_TRUE(driver.WaitInput(HangGuardMs));  // still waiting to be read
  driver.Close();
}

// Closing the master makes the slave report EIO. WaitInput returns true, InputCount and Read fail
// with "ClearCommError", and Write fails with "WriteFile Error [0]", all carrying EIO.
TEST_F(DriverTest, VanishedPortIsReportedByEveryCall) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  Pty.CloseMaster();

  EXPECT_TRUE(driver.WaitInput(HangGuardMs));
  EXPECT_EQ(driver.InputCount(), -1);
  EXPECT_EQ(driver.LastError(), "ClearCommError");
  EXPECT_EQ(driver.SystemErrorCode(), EIO);
  EXPECT_FALSE(driver.SystemError().empty());

  std::vector<std::uint8_t> buffer(16);
  std::uint32_t count = 99;
  EXPECT_EQ(driver.Read(1, buffer, count), 1);
  EXPECT_EQ(driver.LastError(), "ClearCommError");
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(driver.Write(Pattern(10), 10), 1);
  EXPECT_EQ(driver.LastError(), "WriteFile Error [0]");
  EXPECT_EQ(driver.SystemErrorCode(), EIO);

  driver.Close();
  EXPECT_EQ(driver.Handle(), InvalidNativeHandle);
  EXPECT_EQ(driver.LastError(), "WriteFile Error [0]");  // Close leaves it as it was
}

// 8000 bytes are written and Close is called with them still pending. The master still receives
// all 8000, so Close must wait for the output to drain before closing.
TEST_F(DriverTest, CloseLetsWrittenBytesLeaveFirst) {
  TCRsDrv driver;
  Watch(driver);
  ASSERT_EQ(Open(driver), 0);
  // More than the radio's end has read: all of it still waits in the pair.
  const std::vector<std::uint8_t> data = Pattern(8000);
  ASSERT_EQ(driver.Write(data, 8000), 0) << driver.LastError();
  RecordedEvents.clear();
  driver.Close();
  EXPECT_EQ(Pty.ReadMaster(data.size()), data);
  EXPECT_EQ(RecordedEvents, (std::vector<std::string>{"drain 0", "RTS off", "DTR off", "close"}));
}

// An unopened driver cannot drain, and an open one with nothing written is drained at once, even
// with a limit of 0. Once the master is gone, Drain reports false.
TEST_F(DriverTest, DrainOfAnEmptyOutputIsDoneAndOfAClosedPortIsNot) {
  TCRsDrv driver;
  EXPECT_FALSE(driver.Drain(10));
  ASSERT_EQ(Open(driver), 0);
  EXPECT_TRUE(driver.Drain(0));
  Pty.CloseMaster();
  EXPECT_FALSE(driver.Drain(HangGuardMs));  // the port cannot tell: no waiting
  driver.Close();
}

// The radio's end reads nothing: the pair fills up and the port takes no more.
class StalledWrite : public DriverTest {
 protected:
  // Bytes that reached the radio's end once the write gave up.
  std::size_t Delivered() {
    // Reads from the master in rounds of up to 65536 bytes, waiting up to 200 ms each, and stops
    // at the first round that gets nothing. It is called after Close, so it counts every byte the
    // stalled write managed to pass on.
    std::size_t total = 0;
    for (;;) {
      const std::vector<std::uint8_t> got = Pty.ReadMaster(65536, 200);
      if (got.empty()) return total;
      total += got.size();
    }
  }
  // The n of "WriteFile Error [n]".
  static long ErrorCount(const std::string& text) {
    // Returns -1 when the text has a different form, so ASSERT_GE(inChunk, 0) catches any other
    // error text.
    long n = -1;
    return std::sscanf(text.c_str(), "WriteFile Error [%ld]", &n) == 1 ? n : -1;
  }

  // Far more than the pair is taken here to hold while the master's end reads nothing, so every
  // Write below stalls before it finishes.
  const std::vector<std::uint8_t> Data = Pattern(256 * 1024);
};

// The write wait is called each time the port takes no more. It returns true for the first two
// calls and false on the third, so exactly 3 calls happen, and SystemError is
// WriteCancelledReason.
TEST_F(StalledWrite, EndsWhenTheWriteWaitSaysStop) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver), 0);
  int calls = 0;
  driver.SetWriteWait([&calls] { return ++calls < 3; });
  EXPECT_EQ(driver.Write(Data, static_cast<std::uint32_t>(Data.size())), 1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(driver.SystemError(), WriteCancelledReason);
  const long inChunk = ErrorCount(driver.LastError());
  ASSERT_GE(inChunk, 0) << driver.LastError();
  driver.Close();
  // Whole chunks went out before the one that stopped, and n bytes of it.
  EXPECT_EQ(Delivered() % driver.OutQueueSize(), static_cast<std::size_t>(inChunk));
}

// The stall limit runs on the driver's clock: here each wait moves it 100 ms,
// so the write gives up after at least 30 passes without a byte taken.
TEST_F(StalledWrite, FailsWhenThePortTakesNothingForTheStallLimit) {
  // The manual clock is installed before Open, and each wait advances it by 100 ms. The stall
  // limit is therefore reached in fake time, after at least ReplyTimeoutMs / 100 calls.
  TCRsDrv driver;
  testing_support::ManualClock clock;
  driver.SetClock(clock);
  ASSERT_EQ(Open(driver), 0);
  int calls = 0;
  driver.SetWriteWait([&] {
    ++calls;
    clock.Advance(std::chrono::milliseconds(100));
    return true;
  });
  EXPECT_EQ(driver.Write(Data, static_cast<std::uint32_t>(Data.size())), 1);
  EXPECT_GE(calls, static_cast<int>(ReplyTimeoutMs / 100));
  EXPECT_EQ(driver.SystemError(), "the port took no bytes for 3 s");
  const long inChunk = ErrorCount(driver.LastError());
  ASSERT_GE(inChunk, 0) << driver.LastError();
  driver.Close();
  EXPECT_EQ(Delivered() % driver.OutQueueSize(), static_cast<std::size_t>(inChunk));
}

// A terminal named as the port by mistake gets its settings back at Close,
// also when Open failed after changing them.
class TerminalSettings : public DriverTest, public ::testing::WithParamInterface<bool> {};

// The master is first put into a cooked mode at 9600 baud, so that the driver's raw settings would
// differ from it. Whether Open succeeds and Close follows, or Open is refused after changing the
// settings, they must come back unchanged.
TEST_P(TerminalSettings, ArePutBackAtClose) {
  const bool openSucceeds = GetParam();
  termios cooked{};
  ASSERT_EQ(::tcgetattr(Pty.Master(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_cc[VMIN] = 1;
  ASSERT_EQ(::cfsetispeed(&cooked, B9600), 0);
  ASSERT_EQ(::cfsetospeed(&cooked, B9600), 0);
  ASSERT_EQ(::tcsetattr(Pty.Master(), TCSANOW, &cooked), 0);
  // The settings are read back rather than taken from cooked, so the comparison is against what
  // the terminal actually kept.
  termios before{};
  ASSERT_EQ(::tcgetattr(Pty.Master(), &before), 0);

  TCRsDrv driver;
  if (openSucceeds) {
    ASSERT_EQ(Open(driver, Pty.SlavePath()), 0);
    driver.Close();
  } else {
    driver.SetParity(2);  // a pseudo-terminal takes no parity: refused after the change
    ASSERT_EQ(driver.Open(Pty.SlavePath()), 1);
    ASSERT_EQ(driver.LastError(), "SetCommState Error");
  }

  termios after{};
  ASSERT_EQ(::tcgetattr(Pty.Master(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
}

// The name generator gives the cases readable names (Opened, Refused) instead of indices.
INSTANTIATE_TEST_SUITE_P(OpenResult, TerminalSettings, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Opened" : "Refused"; });

// A refused open names the device and who may open it; the advice to join
// the dialout group comes only where that is the device's group.
struct AccessCase {
  // Gives the instance its test name and is what PrintTo shows.
  const char* Title;
  const char* Group;  // nullptr: the group may not open it
  std::vector<std::string> Shown;
  bool DialoutAdvice;
};

void PrintTo(const AccessCase& c, std::ostream* out) {
  *out << c.Title;
}

class RefusedOpen : public DriverTest, public ::testing::WithParamInterface<AccessCase> {};

// Needs root to hand the slave to another owner. Open then runs in a forked child that has dropped
// its groups and its ids, so the refusal comes from the system. The child reports
// result|LastError|code|SystemError back through a pipe.
TEST_P(RefusedOpen, SaysWhoMayOpenTheDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another owner";
  const AccessCase& c = GetParam();
  gid_t gid = 0;
  if (c.Group != nullptr) {
    const group* found = ::getgrnam(c.Group);
    if (found == nullptr) GTEST_SKIP() << "no group " << c.Group;
    gid = found->gr_gid;
  }
  const std::string slave = Pty.SlavePath();
  ASSERT_EQ(::chown(slave.c_str(), 0, gid), 0);
  // 0660 lets the group open the device; 0600 leaves only the owner.
  ASSERT_EQ(::chmod(slave.c_str(), c.Group != nullptr ? 0660 : 0600), 0);

  // A user without access (nobody) opens it in a child process.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    // Exits with 3 if the ids cannot be dropped and with 4 if the pipe write is short. The parent
    // accepts only exit status 0.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    TCRsDrv driver;
    const std::int32_t result = Open(driver, slave);
    const std::string text = std::to_string(result) + "|" + driver.LastError() + "|" +
                             std::to_string(driver.SystemErrorCode()) + "|" + driver.SystemError();
    const bool written =
        ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes when the child exits. This needs the parent's own write
  // end closed first, or the read would never end.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // rfind with position 0 checks that the text starts with the prefix: result 1, "Port Open
  // Error", the EACCES code, and a message beginning "Permission denied: ".
  EXPECT_EQ(text.rfind("1|Port Open Error|" + std::to_string(EACCES) + "|Permission denied: ", 0),
            0u)
      << text;
  EXPECT_NE(text.find(slave + " can be opened"), std::string::npos) << text;
  for (const std::string& part : c.Shown) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
  // The dialout advice must appear exactly when the case expects it, and only the dialout group
  // case does.
  EXPECT_EQ(text.find("add your user to the dialout group") != std::string::npos, c.DialoutAdvice)
      << text;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RefusedOpen,
    ::testing::Values(
        AccessCase{"DialoutGroup",
                   "dialout",
                   {"can be opened by its owner root and the group dialout"},
                   true},
        AccessCase{
            "OtherGroup", "tty", {"can be opened by its owner root and the group tty"}, false},
        AccessCase{"OwnerOnly", nullptr, {"can be opened only by its owner root"}, false}),
    [](const auto& test) { return std::string(test.param.Title); });

// The nested ScopedEnv points MORVEL_PORT_DIR at a regular file for this test only. The message
// names the port, the variable and its value.
TEST_F(DriverTest, PortMapFolderThatIsNoFolderFailsTheOpen) {
  const std::filesystem::path file = Dir.Path() / "a-file";
  std::ofstream(file) << "COM5";
  ScopedEnv notAFolder("MORVEL_PORT_DIR", file.string());
  TCRsDrv driver;
  EXPECT_EQ(Open(driver), 1);
  EXPECT_EQ(driver.LastError(), "Port Open Error");
  EXPECT_EQ(driver.SystemError(), "COM5: MORVEL_PORT_DIR (" + file.string() + ") is not a folder");
}

// A device path given directly bypasses the port map and is kept as the PortName.
TEST_F(DriverTest, DevicePathOpensAsItIs) {
  TCRsDrv driver;
  ASSERT_EQ(Open(driver, Pty.SlavePath()), 0) << driver.SystemError();
  EXPECT_EQ(driver.PortName(), Pty.SlavePath());
  driver.Close();
}

}  // namespace
}  // namespace morvel
