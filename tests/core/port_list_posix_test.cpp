// The serial ports of a POSIX system as port entries, over a made-up sysfs
// tree and a port map folder, and the offers made of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/port_discovery.h"
#include "serial/port_list_posix.h"
#include "support/pty_posix.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"

namespace morvel {

// Lets gtest print a PortEntry in failure messages as its name, its device and its kind as a
// number.
void PrintTo(const PortEntry& e, std::ostream* out) {
  *out << e.Name << " (" << e.Device << ", kind " << static_cast<int>(e.Kind) << ")";
}

namespace {

namespace fs = std::filesystem;
using testing_support::PtyPair;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Builds a made-up sysfs tree: each class/tty/<name>/device/driver is a folder link to
// bus/drivers/<driver>. MORVEL_PORT_DIR points at an empty port map folder, so only the default
// table applies until a test adds entries.
class SysfsView : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef __linux__
    GTEST_SKIP() << "the default port names are those of Linux devices";
#endif
    ASSERT_TRUE(sysfs.Ok());
    ASSERT_TRUE(ports.Ok());
    // USB serial adapters, an on-board port, a port slot without hardware, a
    // virtual console, and an adapter beyond the default table.
    AddTty("ttyUSB0", "ftdi_sio");
    AddTty("ttyUSB1", "pl2303");
    AddTty("ttyACM0", "cdc_acm");
    // ttyS0 gets a type file of 4 and ttyS1 one of 0. Only ttyS0 is expected in the listings, so
    // the slot with type 0 is the one without hardware.
    AddTty("ttyS0", "serial8250", "4");
    AddTty("ttyS1", "serial8250", "0");
    // tty1 has no device folder and so no driver link, as with a virtual console.
    fs::create_directories(sysfs.Path() / "class" / "tty" / "tty1");
    // ttyUSB9 has a driver but no default port number (COM1 to COM8 cover ttyUSB0 to ttyUSB7), so
    // no test lists it.
    AddTty("ttyUSB9", "ftdi_sio");
  }

  void AddTty(const std::string& name, const std::string& driver, const char* type = nullptr) {
    const fs::path tty = sysfs.Path() / "class" / "tty" / name;
    const fs::path driverDir = sysfs.Path() / "bus" / "drivers" / driver;
    fs::create_directories(tty / "device");
    fs::create_directories(driverDir);
    // The driver link is made only once per tty, because create_directory_symlink throws if the
    // link already exists.
    if (!fs::exists(tty / "device" / "driver")) {
      fs::create_directory_symlink(driverDir, tty / "device" / "driver");
    }
    if (type != nullptr) std::ofstream(tty / "type") << type << "\n";
  }
  void MapPort(int n, const std::string& device) {
    fs::create_symlink(device, ports.Path() / ("COM" + std::to_string(n)));
  }

  TempDir sysfs;
  TempDir ports;
  // Declared after ports, so ports.Str() is ready when this member is built: members are
  // initialised in declaration order.
  ScopedEnv portDir{"MORVEL_PORT_DIR", ports.Str()};
};

TEST_F(SysfsView, PresentDevicesWithTheirDefaultPortNames) {
  // Entries come in COM number order. The kind follows the driver: ftdi_sio gives Vcp, cdc_acm
  // gives UsbSer, and pl2303 and serial8250 give Serial. ttyS1, tty1 and ttyUSB9 are absent.
  const std::vector<PortEntry> expected{
      {"COM1", "/dev/ttyUSB0", PortKind::Vcp},
      {"COM2", "/dev/ttyUSB1", PortKind::Serial},
      {"COM9", "/dev/ttyACM0", PortKind::UsbSer},
      {"COM17", "/dev/ttyS0", PortKind::Serial},
  };
  EXPECT_EQ(ListPortEntries(sysfs.Str()), expected);

  // An offer label is the name, three spaces, a bracketed tag for the Vcp and UsbSer kinds, and
  // then the device.
  EXPECT_EQ(LabelsOf(OfferPorts(ListPortEntries(sysfs.Str()))),
            (std::vector<std::string>{"COM1   (CBX-9)   /dev/ttyUSB0", "COM2   /dev/ttyUSB1",
                                      "COM9   (CBX-7)   /dev/ttyACM0", "COM17   /dev/ttyS0"}));
}

TEST_F(SysfsView, PortMapEntriesOverrideDefaultsAndAreListedToo) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  // After this mapping, ttyACM0 is listed twice, as COM2 and COM9, both with the UsbSer kind of
  // its driver.
  MapPort(2, "/dev/ttyACM0");                        // wins over COM2 -> ttyUSB1
  MapPort(18, "/dev/ttyS1");                         // a slot without hardware
  MapPort(20, pty.SlavePath());                      // a pseudo-terminal
  // Neither this dangling link nor the ttyS1 slot appears in the expected list.
  MapPort(21, (ports.Path() / "nothing").string());  // a link to nothing

  const std::vector<PortEntry> expected{
      {"COM1", "/dev/ttyUSB0", PortKind::Vcp},      {"COM2", "/dev/ttyACM0", PortKind::UsbSer},
      {"COM9", "/dev/ttyACM0", PortKind::UsbSer},   {"COM17", "/dev/ttyS0", PortKind::Serial},
      {"COM20", pty.SlavePath(), PortKind::Serial},
  };
  EXPECT_EQ(ListPortEntries(sysfs.Str()), expected);

  EXPECT_EQ(
      LabelsOf(OfferPorts(ListPortEntries(sysfs.Str()))),
      (std::vector<std::string>{"COM1   (CBX-9)   /dev/ttyUSB0", "COM2   (CBX-7)   /dev/ttyACM0",
                                "COM9   (CBX-7)   /dev/ttyACM0", "COM17   /dev/ttyS0",
                                "COM20   " + pty.SlavePath()}));
}

TEST_F(SysfsView, CharacterDevicesThatAreNoSerialPortAreLeftOut) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  MapPort(20, pty.SlavePath());
  // These are character devices but not serial ports; the pseudo-terminal mapped as COM20 is kept.
  MapPort(22, "/dev/null");
  MapPort(23, "/dev/zero");
  std::vector<std::string> listed;
  for (const PortEntry& entry : ListPortEntries(sysfs.Str())) listed.push_back(entry.Name);
  EXPECT_EQ(listed, (std::vector<std::string>{"COM1", "COM2", "COM9", "COM17", "COM20"}));
}

TEST_F(SysfsView, PortMapFolderThatIsNoFolderOffersNothing) {
  const fs::path file = ports.Path() / "a-file";
  std::ofstream(file) << "not a folder";
  // This replaces the fixture's empty folder with a plain file. The listing is then empty even
  // though sysfs has devices, so a bad port map folder drops the defaults as well.
  ScopedEnv notAFolder("MORVEL_PORT_DIR", file.string());
  EXPECT_TRUE(ListPortEntries(sysfs.Str()).empty());
}

TEST_F(SysfsView, MissingSysfsGivesOnlyThePortMap) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  MapPort(4, pty.SlavePath());
  const std::vector<PortEntry> expected{{"COM4", pty.SlavePath(), PortKind::Serial}};
  // With a sysfs root that does not exist, only the map entry is left, and a pseudo-terminal has
  // the Serial kind.
  EXPECT_EQ(ListPortEntries((sysfs.Path() / "none").string()), expected);
}

}  // namespace
}  // namespace morvel
