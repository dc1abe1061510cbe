// Drives the serial driver on a COM port for the Windows stage, which prepares
// the port under Wine and reads what this prints (one "key=value" a line):
//   driver_probe open COMn    open and close; result, last_error, system_error,
//                             device
//   driver_probe stall COMn   write 256 KiB to a port that takes no more (the
//                             radio's process is stopped): result, last_error,
//                             system_error, wait_calls
//   driver_probe wait COMn    to the simulated radio: send the start byte, wait
//                             for its answer (waited, count, byte), wait with
//                             nothing coming (quiet_wait), then print "waiting"
//                             and wait while the stage takes the radio away
//                             (vanished_wait, vanished_ms, vanished_count)
// Status 0 when the port opened (open, wait) or the write ended (stall).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "serial/dc_RsDrv.h"

namespace {

void Line(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
  std::fflush(stdout);
}

int OpenPort(morvel::TCRsDrv& driver, const char* name) {
  driver.SetBaudRate(38400);
  driver.SetByteSize(8);
  driver.SetParity(morvel::ParityNone);
  driver.SetStopBits(morvel::StopBitsOne);
  const int result = driver.Open(name);
  Line("result", std::to_string(result));
  Line("last_error", driver.LastError());
  Line("system_error", driver.SystemError());
  Line("device", driver.DeviceName());
  return result;
}

int Stall(const char* name) {
  morvel::TCRsDrv driver;
  if (OpenPort(driver, name) != 0) return 1;
  int calls = 0;
  driver.SetWriteWait([&calls] {
    ++calls;
    return true;
  });
  const std::vector<std::uint8_t> data(256 * 1024, 0x55);
  const ULONGLONG start = GetTickCount64();
  const int result = driver.Write(data, static_cast<std::uint32_t>(data.size()));
  Line("write_result", std::to_string(result));
  Line("write_ms", std::to_string(GetTickCount64() - start));
  Line("write_error", driver.LastError());
  Line("write_reason", driver.SystemError());
  Line("wait_calls", std::to_string(calls));
  driver.Close();
  return 0;
}

int Wait(const char* name) {
  morvel::TCRsDrv driver;
  if (OpenPort(driver, name) != 0) return 1;
  const std::vector<std::uint8_t> start = {0x07};
  Line("sent", std::to_string(driver.Write(start, 1)));
  Line("waited", driver.WaitInput(3000) ? "true" : "false");
  Line("count", std::to_string(driver.InputCount()));
  std::vector<std::uint8_t> buffer(16);
  std::uint32_t count = 0;
  const int read = driver.Read(16, buffer, count);
  char byte[8];
  std::snprintf(byte, sizeof byte, "%02X", count > 0 ? buffer[0] : 0);
  Line("read", std::to_string(read) + "," + std::to_string(count) + "," + byte);
  Line("count_after", std::to_string(driver.InputCount()));
  Line("quiet_wait", driver.WaitInput(100) ? "true" : "false");
  Line("state", "waiting");
  const ULONGLONG began = GetTickCount64();
  const bool vanished = driver.WaitInput(20000);
  Line("vanished_wait", vanished ? "true" : "false");
  Line("vanished_ms", std::to_string(GetTickCount64() - began));
  Line("vanished_count", std::to_string(driver.InputCount()));
  driver.Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: driver_probe open|stall|wait COMn\n", stderr);
    return 2;
  }
  const std::string_view mode = argv[1];
  if (mode == "open") {
    morvel::TCRsDrv driver;
    const int result = OpenPort(driver, argv[2]);
    if (result == 0) driver.Close();
    return result;
  }
  if (mode == "stall") return Stall(argv[2]);
  if (mode == "wait") return Wait(argv[2]);
  std::fputs("usage: driver_probe open|stall|wait COMn\n", stderr);
  return 2;
}
