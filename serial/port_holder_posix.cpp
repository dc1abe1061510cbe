// Port holders on POSIX systems: on Linux the link of every /proc/PID/fd
// entry is read (readlink) and its text compared with the device's paths; the
// program's name comes from /proc/PID/comm. The link is never followed: a
// stat() of it asks the file system of whatever the descriptor has open, and
// a network mount that stopped answering holds that stat() for ever (even a
// signal cannot end it), where the link's text comes from the kernel alone.
// The search as a whole is bounded in time. Elsewhere nothing is found.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/eintr_posix.h"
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

// The text of a symbolic link, without following it; empty when it is none.
std::string LinkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t length =
      RetryInterrupted([&] { return ::readlink(path.c_str(), text, sizeof text); });
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return {};
  return std::string(text, static_cast<std::size_t>(length));
}

// The paths under which a descriptor's link names the device: the path the
// port resolves to and the path of the node that it leads to (a port map
// entry or /dev/serial/by-id link stands for /dev/ttyUSB0, which is what the
// kernel writes into the descriptor's link).
std::vector<std::string> DevicePaths(const std::string& device) {
  std::vector<std::string> paths{device};
  if (char* real = ::realpath(device.c_str(), nullptr)) {
    if (device != real) paths.emplace_back(real);
    std::free(real);
  }
  return paths;
}

class Search {
 public:
  Search(const PortHolderSearch& options, std::vector<std::string> paths)
      : options_(options),
        paths_(std::move(paths)),
        deadline_(options.Clock->Now() + options.TimeLimit) {}

  // True once the time is up or the caller asked to stop.
  bool Over() {
    if (over_) return true;
    over_ = options_.Clock->Now() >= deadline_ || (options_.Stop && options_.Stop());
    return over_;
  }

  // True when one of the process's descriptors names the device.
  bool HoldsDevice(const std::string& process) {
    const std::string fdFolder = process + "/fd";
    DirHandle fds(opendir(fdFolder.c_str()));
    if (!fds) return false;  // gone, or not ours to read
    while (const dirent* entry = readdir(fds.get())) {
      if (!PidOf(entry->d_name)) continue;
      if (Over()) return false;
      const std::string text = LinkText(fdFolder + "/" + entry->d_name);
      for (const std::string& path : paths_) {
        if (text == path) return true;
      }
    }
    return false;
  }

 private:
  const PortHolderSearch& options_;
  const std::vector<std::string> paths_;
  const MonotonicClock::TimePoint deadline_;
  bool over_ = false;
};

// The first line of /proc/PID/comm; read through a non-blocking descriptor.
std::string ProgramName(const std::string& process) {
  std::string name;
  const int fd = RetryInterrupted([&] {
    return ::open((process + "/comm").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  });
  if (fd >= 0) {
    char text[256];
    const ssize_t length = RetryInterrupted([&] { return ::read(fd, text, sizeof text); });
    if (length > 0) name.assign(text, static_cast<std::size_t>(length));
    (void)::close(fd);
  }
  if (const std::size_t end = name.find('\n'); end != std::string::npos) name.resize(end);
  return name.empty() ? "an unnamed program" : name;
}

}  // namespace

std::vector<PortHolder> FindPortHolders(std::string_view port, const PortHolderSearch& options) {
  std::vector<PortHolder> holders;
  const std::optional<std::string> device = ResolvePortDevice(port, nullptr);
  if (!device) return holders;
  Search search(options, DevicePaths(*device));
  DirHandle processes(opendir(options.ProcessFolder.c_str()));
  if (!processes) return holders;
  const std::int64_t self = ::getpid();
  while (const dirent* entry = readdir(processes.get())) {
    const std::optional<std::int64_t> pid = PidOf(entry->d_name);
    if (!pid || *pid == self) continue;
    if (search.Over()) break;
    const std::string process = options.ProcessFolder + "/" + entry->d_name;
    if (search.HoldsDevice(process)) holders.push_back(PortHolder{ProgramName(process), *pid});
  }
  return holders;
}

std::string BusyPortHolderText(std::string_view port, std::int64_t systemErrorCode,
                               std::function<bool()> stop) {
  if (systemErrorCode != EBUSY) return {};
  PortHolderSearch search;
  search.Stop = std::move(stop);
  return PortHolderText(FindPortHolders(port, search));
}

}  // namespace morvel
