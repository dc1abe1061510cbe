// Who holds a serial port: when a port cannot be opened because it is busy,
// the programs that have its device open, where the system can tell.
// One backend per platform: port_holder_posix.cpp reads /proc (Linux; other
// POSIX systems find nothing), port_holder_win32.cpp finds nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace morvel {

struct PortHolder {
  std::string Program;  // the program's name as the system keeps it ("ModemManager")
  std::int64_t Pid = 0;

  friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// The longest the search for holders takes as a whole.
inline constexpr std::chrono::milliseconds PortHolderSearchLimit{1000};

// How the search runs. Its defaults are the system's; tests give it a
// folder of their own in place of /proc.
struct PortHolderSearch {
  // Linux: the folder of the processes (PID/fd/N links, PID/comm).
  std::string ProcessFolder = "/proc";
  // What is not found in this time is not named.
  std::chrono::milliseconds TimeLimit = PortHolderSearchLimit;
  // The clock the time limit is measured on; it must outlive the search.
  const MonotonicClock* Clock = &SteadyClock();
  // Asked between steps: true ends the search (Cancel, Ctrl-C) with what it
  // found so far. Empty: nothing ends it early.
  std::function<bool()> Stop;
};

// The processes other than this one that have the device of the port open: a
// port name ("COM3", resolved as the driver resolves it) or a device path.
// Processes whose descriptors may not be read are left out; empty when none
// is found or the system cannot tell. Linux: each descriptor's link text
// (/proc/PID/fd/N) is compared with the device's path, never followed, so
// that a descriptor on a network mount that stopped answering cannot hold the
// search; the whole search ends after its time limit.
std::vector<PortHolder> FindPortHolders(std::string_view port, const PortHolderSearch& search = {});

// "held by ModemManager (pid 812)", or "held by a (pid 1), b (pid 2)";
// empty for no holders.
std::string PortHolderText(const std::vector<PortHolder>& holders);

// For a port that failed to open with the system's error code
// (TCRsDrv::SystemErrorCode): the holders' text when the code says the port
// is busy and holders are found; empty otherwise. Meant for the one-line
// failure reason of a port that could not be opened.
// stop: as PortHolderSearch::Stop.
std::string BusyPortHolderText(std::string_view port, std::int64_t systemErrorCode,
                               std::function<bool()> stop = {});

}  // namespace morvel
