// The doctor's view of Windows: the ports the registry lists
// (ListSystemPorts), and the port's device in the device tree: the Ports
// class's devices, present or not (SetupAPI), the one whose PortName is the
// port, with its status and problem code (CfgMgr32's CM_Get_DevNode_Status).
// Everything is only read.
#include <windows.h>
// The device tree's calls come after windows.h.
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <vector>

#include "base/wide_text_win32.h"
#include "serial/port_doctor.h"
#include "serial/port_name.h"

namespace morvel {
namespace {

// A SetupAPI device list, destroyed when it goes.
class DeviceList {
 public:
  explicit DeviceList(HDEVINFO list) : list_(list) {}
  ~DeviceList() {
    if (list_ != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(list_);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  HDEVINFO Get() const { return list_; }
  bool Valid() const { return list_ != INVALID_HANDLE_VALUE; }

 private:
  HDEVINFO list_;
};

// The text of a device's registry value (its PortName), empty when it has none.
std::string DevicePortName(HDEVINFO list, SP_DEVINFO_DATA& device) {
  const HKEY key = ::SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[64] = {};
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  const LONG status =
      ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return ToUtf8(std::wstring_view(name, wcsnlen(name, size / sizeof(wchar_t))));
}

std::string DeviceFriendlyName(HDEVINFO list, SP_DEVINFO_DATA& device) {
  wchar_t name[256] = {};
  if (!::SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(name), sizeof name - 2,
                                           nullptr)) {
    return {};
  }
  return ToUtf8(name);
}

class Win32PortView final : public PortSystemView {
 public:
  DoctorPlatform Platform() const override { return DoctorPlatform::Windows; }

  std::optional<std::string> DevicePath(std::string_view port, std::string&) const override {
    return WindowsDevicePath(port);
  }
  std::optional<NodeFacts> Node(const std::string&) const override { return std::nullopt; }
  UserFacts User() const override { return {}; }
  std::string UserName(std::uint32_t) const override { return {}; }
  std::string GroupName(std::uint32_t) const override { return {}; }
  std::optional<UsbDeviceFacts> UsbDeviceOf(const std::string&) const override {
    return std::nullopt;
  }
  std::vector<UsbDeviceFacts> UsbDevices() const override { return {}; }
  std::vector<RuleFile> RuleFiles() const override { return {}; }
  std::vector<std::string> ProgramsRunning() const override { return {}; }
  std::optional<std::map<std::string, std::string>> DeviceProperties(std::uint32_t,
                                                                     std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<PortHolder> Holders(std::string_view) const override { return {}; }

  std::vector<PortEntry> ListedPorts() const override {
    std::vector<PortEntry> entries;
    (void)ListSystemPorts(entries);
    return entries;
  }

  std::optional<DevNodeFacts> PortDevice(std::string_view port) const override {
    // Without DIGCF_PRESENT: a cable plugged in before and not now is listed too.
    const DeviceList list(::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, 0));
    if (!list.Valid()) return std::nullopt;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.Get(), index, &device); ++index) {
      if (DevicePortName(list.Get(), device) != port) continue;
      DevNodeFacts facts;
      wchar_t id[MAX_DEVICE_ID_LEN] = {};
      if (::CM_Get_Device_IDW(device.DevInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) {
        facts.InstanceId = ToUtf8(id);
      }
      facts.FriendlyName = DeviceFriendlyName(list.Get(), device);
      ULONG status = 0;
      ULONG problem = 0;
      const CONFIGRET result = ::CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0);
      if (result == CR_NO_SUCH_DEVINST || result == CR_NO_SUCH_DEVNODE) {
        facts.Present = false;
      } else if (result == CR_SUCCESS && (status & DN_HAS_PROBLEM) != 0) {
        facts.ProblemCode = problem;
      }
      return facts;
    }
    return std::nullopt;
  }

  std::string OpenPath(std::string_view port) const override { return WindowsDevicePath(port); }
};

}  // namespace

std::unique_ptr<PortSystemView> SystemPortView() {
  return std::make_unique<Win32PortView>();
}

}  // namespace morvel
