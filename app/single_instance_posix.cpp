// The single-copy guard on POSIX systems: an exclusive flock on a per-user lock
// file. The lock belongs to the open file, so it ends with the holder's process
// however that ends; the file itself stays and is never deleted, so two starts
// can never each lock a different file of the same name.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/single_instance.h"

namespace morvel {
namespace {

std::string UserName() {
  std::vector<char> buffer(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 16)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  return "uid" + std::to_string(static_cast<unsigned long>(geteuid()));
}

// Only characters that are safe in one file name component.
std::string SafeComponent(std::string_view text) {
  std::string safe;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    safe.push_back(plain ? c : '_');
  }
  return safe;
}

}  // namespace

std::string SingleInstanceGuard::LockLocation(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
  if (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder + "/" + SafeComponent(name) + "-" + SafeComponent(UserName()) + ".lock";
}

bool SingleInstanceGuard::TryAcquire(std::string_view name) {
  if (held_) {
    return true;
  }
  const std::string path = LockLocation(name);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return true;  // no lock file to be had: run unguarded
  }
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool heldElsewhere = (errno == EWOULDBLOCK);
    ::close(fd);
    return !heldElsewhere;
  }
  handle_ = fd;
  held_ = true;
  return true;
}

void SingleInstanceGuard::Release() {
  if (!held_) {
    return;
  }
  // Closing the only descriptor of the open file drops the lock.
  ::close(static_cast<int>(handle_));
  handle_ = 0;
  held_ = false;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  Release();
}

}  // namespace morvel
