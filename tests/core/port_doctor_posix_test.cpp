// The USB device behind a tty as a made-up sysfs tree shows it: an FTDI
// adapter (its tty a port below the interface), a CDC-ACM device without a
// serial number (its tty right below the interface) and an on-board UART.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "serial/port_doctor.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class UsbTty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sysfs.Ok());
    ASSERT_TRUE(dev.Ok());
    const fs::path bus = sysfs.Path() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    AddUsbDevice(bus / "1-2", "0403", "6001", "A50285BI");
    AddTty("ttyUSB0", bus / "1-2" / "1-2:1.0" / "ttyUSB0");
    AddUsbDevice(bus / "1-3", "1d6b", "0104", nullptr);
    AddTty("ttyACM0", bus / "1-3" / "1-3:1.0");
    AddTty("ttyS0", sysfs.Path() / "devices" / "platform" / "serial8250" / "tty" / "ttyS0");
  }

  static void AddUsbDevice(const fs::path& folder, const char* vendor, const char* product,
                           const char* serial) {
    fs::create_directories(folder / (folder.filename().string() + ":1.0"));
    std::ofstream(folder / "idVendor") << vendor << "\n";
    std::ofstream(folder / "idProduct") << product << "\n";
    if (serial != nullptr) std::ofstream(folder / "serial") << serial << "\n";
  }
  // The tty's device link and a stand-in for its device node.
  void AddTty(const std::string& name, const fs::path& device) {
    fs::create_directories(device);
    fs::create_directories(sysfs.Path() / "class" / "tty" / name);
    fs::create_directory_symlink(device, sysfs.Path() / "class" / "tty" / name / "device");
    std::ofstream(dev.Path() / name) << "";
  }
  std::optional<UsbDeviceFacts> Of(const std::string& name) const {
    return UsbDeviceOfTty(sysfs.Str(), (dev.Path() / name).string());
  }

  TempDir sysfs;
  TempDir dev;
};

TEST_F(UsbTty, GivesTheAdaptersIdsAndSerialNumber) {
  const std::optional<UsbDeviceFacts> ftdi = Of("ttyUSB0");
  ASSERT_TRUE(ftdi.has_value());
  EXPECT_EQ(ftdi->Vendor, "0403");
  EXPECT_EQ(ftdi->Product, "6001");
  EXPECT_EQ(ftdi->Serial, "A50285BI");

  const std::optional<UsbDeviceFacts> acm = Of("ttyACM0");
  ASSERT_TRUE(acm.has_value());
  EXPECT_EQ(acm->Vendor, "1d6b");
  EXPECT_EQ(acm->Serial, "");

  EXPECT_FALSE(Of("ttyS0").has_value());
  EXPECT_FALSE(Of("ttyUSB7").has_value());
}

}  // namespace
}  // namespace morvel
