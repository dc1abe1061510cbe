// Port holders on POSIX systems: on Linux every /proc/PID/fd entry is checked
// for the port's device (the same device number of a character device); the
// program's name comes from /proc/PID/comm. Elsewhere nothing is found.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "base/text.h"
#include "serial/port_holder.h"
#include "serial/port_map_posix.h"

namespace morvel {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::optional<std::int64_t> PidOf(std::string_view name) {
  const std::optional<std::int64_t> pid = ParseDecimal<std::int64_t>(name);
  if (pid <= 0) return std::nullopt;
  return pid;
}

// True when one of the process's descriptors is the device.
bool HoldsDevice(const std::string& process, dev_t device) {
  const std::string fdFolder = process + "/fd";
  DirHandle fds(opendir(fdFolder.c_str()));
  if (!fds) return false;  // gone, or not ours to read
  while (const dirent* entry = readdir(fds.get())) {
    if (!PidOf(entry->d_name)) continue;
    struct stat target {};
    // stat follows the descriptor's link to what it has open.
    if (::stat((fdFolder + "/" + entry->d_name).c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
        target.st_rdev == device) {
      return true;
    }
  }
  return false;
}

std::string ProgramName(const std::string& process) {
  std::ifstream comm(process + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "an unnamed program" : name;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(std::string_view port) {
  std::vector<PortHolder> holders;
  const std::optional<std::string> device = ResolvePortDevice(port, nullptr);
  struct stat status {};
  if (!device || ::stat(device->c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
    return holders;
  }
  DirHandle processes(opendir("/proc"));
  if (!processes) return holders;
  const std::int64_t self = ::getpid();
  while (const dirent* entry = readdir(processes.get())) {
    const std::optional<std::int64_t> pid = PidOf(entry->d_name);
    if (!pid || *pid == self) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    if (HoldsDevice(process, status.st_rdev)) {
      holders.push_back(PortHolder{ProgramName(process), *pid});
    }
  }
  return holders;
}

std::string BusyPortHolderText(std::string_view port, std::int64_t systemErrorCode) {
  if (systemErrorCode != EBUSY) return {};
  return PortHolderText(FindPortHolders(port));
}

}  // namespace morvel
