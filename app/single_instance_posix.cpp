// The single-copy guard on POSIX systems: an exclusive flock on a per-user lock
// file. The lock belongs to the open file, so it ends with the holder's process
// however that ends; the file itself stays and is never deleted, so two starts
// can never each lock a different file of the same name.
//
// The file lives in a folder that only its user can reach: $XDG_RUNTIME_DIR
// when that is the user's own private folder, else a "morvel" folder (0700)
// in the user's cache folder. In a folder shared with others (/tmp), another
// user could create or lock the file first and keep every copy from starting.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/single_instance.h"

#include "base/unique_handle.h"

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

std::string AbsoluteEnvironment(const char* name) {
  const char* value = std::getenv(name);
  std::string text = (value != nullptr && value[0] == '/') ? value : "";
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

// A folder of this user that nobody else may enter (not a link to one).
bool IsPrivateFolder(const std::string& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache; empty when there is no home.
std::string CacheFolder() {
  if (std::string cache = AbsoluteEnvironment("XDG_CACHE_HOME"); !cache.empty()) {
    return cache;
  }
  std::string home = AbsoluteEnvironment("HOME");
  if (home.empty()) {
    std::vector<char> buffer(1024);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      home = found->pw_dir;
    }
  }
  if (home.empty()) {
    return {};
  }
  return (home == "/" ? "" : home) + "/.cache";
}

// The folder of the lock file; empty when there is none to be had.
std::string LockFolder() {
  if (std::string runtime = AbsoluteEnvironment("XDG_RUNTIME_DIR");
      !runtime.empty() && IsPrivateFolder(runtime)) {
    return runtime;
  }
  const std::string cache = CacheFolder();
  return cache.empty() ? std::string() : cache + "/morvel";
}

// Creates folder (and its parent) for this user alone when missing; true
// when it is then a private folder of this user.
bool MakePrivateFolder(const std::string& folder) {
  const std::size_t cut = folder.rfind('/');
  if (cut != std::string::npos && cut > 0) {
    (void)::mkdir(folder.substr(0, cut).c_str(), 0700);
  }
  (void)::mkdir(folder.c_str(), 0700);
  struct stat status {};
  if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
      status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
    (void)::chmod(folder.c_str(), 0700);
  }
  return IsPrivateFolder(folder);
}

}  // namespace

std::string SingleInstanceGuard::LockLocation(std::string_view name) {
  const std::string folder = LockFolder();
  if (folder.empty()) {
    return {};
  }
  return folder + "/" + SafeComponent(name) + "-" + SafeComponent(UserName()) + ".lock";
}

bool SingleInstanceGuard::TryAcquire(std::string_view name) {
  if (Held()) {
    return true;
  }
  const std::string path = LockLocation(name);
  if (path.empty() || !MakePrivateFolder(path.substr(0, path.rfind('/')))) {
    return true;  // no private folder to be had: run unguarded
  }
  UniqueFd fd;
  do {
    fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  } while (!fd.Valid() && errno == EINTR);
  if (!fd.Valid()) {
    return true;  // no lock file to be had: run unguarded
  }
  int locked = -1;
  do {
    locked = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    return errno != EWOULDBLOCK;  // the lock file closes on the way out
  }
  lock_.Reset(fd.Release());
  return true;
}

namespace {

// The named pipe of the requests to show the window, beside the lock file.
std::string ShowPipeLocation(std::string_view name) {
  std::string path = SingleInstanceGuard::LockLocation(name);
  constexpr std::string_view LockEnding = ".lock";
  if (path.size() < LockEnding.size()) return {};
  path.replace(path.size() - LockEnding.size(), LockEnding.size(), ".show");
  return path;
}

// A named pipe of this user, opened as said, or an invalid descriptor.
UniqueFd OpenShowPipe(const std::string& path, int flags) {
  UniqueFd fd;
  do {
    fd.Reset(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  } while (!fd.Valid() && errno == EINTR);
  struct stat status {};
  if (fd.Valid() && (::fstat(fd.Get(), &status) != 0 || !S_ISFIFO(status.st_mode) ||
                     status.st_uid != ::geteuid())) {
    fd.Reset();
  }
  return fd;
}

}  // namespace

bool ShowRequests::Listen(std::string_view name) {
  const std::string path = ShowPipeLocation(name);
  if (path.empty() || !MakePrivateFolder(path.substr(0, path.rfind('/')))) return false;
  if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return false;
  // Open for reading and writing: the pipe then never reads as ended while
  // no start has it open, and the open does not wait for a writer.
  UniqueFd fd = OpenShowPipe(path, O_RDWR);
  if (!fd.Valid()) return false;
  fd_.Reset(fd.Release());
  (void)Take();  // a request left from before this copy started
  return true;
}

bool ShowRequests::Take() {
  if (!fd_.Valid()) return false;
  bool any = false;
  char bytes[64];
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(fd_.Get()), bytes, sizeof bytes);
    if (got > 0) {
      any = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return any;
  }
}

bool ShowRequests::FdHolder::Valid(Value fd) {
  return FdTraits::Valid(static_cast<int>(fd));
}

unsigned long ShowRequests::FdHolder::Close(Value fd) {
  return static_cast<unsigned long>(FdTraits::Close(static_cast<int>(fd)));
}

bool AskHolderToShow(std::string_view name, std::string_view) {
  const std::string path = ShowPipeLocation(name);
  if (path.empty()) return false;
  // Fails at once (ENXIO) when no running copy listens on it.
  const UniqueFd fd = OpenShowPipe(path, O_WRONLY);
  if (!fd.Valid()) return false;
  const char request = 1;
  ssize_t put = -1;
  do {
    put = ::write(fd.Get(), &request, 1);
  } while (put < 0 && errno == EINTR);
  return put == 1;
}

bool SingleInstanceGuard::LockTraits::Valid(Value lock) {
  return FdTraits::Valid(static_cast<int>(lock));
}

// Closing the only descriptor of the open file drops the lock.
unsigned long SingleInstanceGuard::LockTraits::Close(Value lock) {
  return static_cast<unsigned long>(FdTraits::Close(static_cast<int>(lock)));
}

}  // namespace morvel
