// Settings file access on POSIX systems.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/account_names_posix.h"
#include "base/eintr_posix.h"
#include "base/system_error_text.h"
#include "base/unique_handle.h"
#include "serial/settings_io.h"

namespace morvel {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

// The file to replace for path: path itself, or the end of the chain of
// symbolic links that starts there. A link of another user is not followed
// (whoever may plant a link in the folder must not choose what gets
// overwritten): Refusal then says why, and File is empty.
struct ReplacedFile {
  std::string File;
  std::string Refusal;
};

ReplacedFile ResolveReplacedFile(const std::string& path) {
  constexpr int MostLinks = 40;
  const uid_t me = ::geteuid();
  std::string current = path;
  for (int hop = 0; hop < MostLinks; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {current, {}};
    if (status.st_uid != me) {
      return {{},
              "The port setting was not saved: " + current +
                  " is a symbolic link that belongs to " + UserNameOf(status.st_uid) + ", not to " +
                  UserNameOf(me)};
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {current, {}};
    target.resize(static_cast<std::size_t>(length));
    current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
  }
  return {{}, "The port setting was not saved: " + path + " leads through too many symbolic links"};
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

FirstLineRead ReadFirstLine(const std::string& path) {
  FirstLineRead result;
  // Non-blocking, so that a FIFO in the file's place cannot stall the caller.
  UniqueFd file(RetryInterrupted(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (file.Get() < 0) return result;
  // A folder of that name is no settings file: it cannot be opened as one.
  struct stat status {};
  if (::fstat(file.Get(), &status) == 0 && S_ISDIR(status.st_mode)) return result;

  char chunk[4096];
  for (std::size_t total = 0; total < SettingsReadLimit;) {
    const ssize_t count =
        ::read(file.Get(), chunk, std::min(sizeof chunk, SettingsReadLimit - total));
    if (count < 0) {
      if (errno == EINTR) continue;
      result.Status = SettingsIoStatus::Failed;
      result.ErrorText = IoErrorText(errno, "reading", path);
      return result;
    }
    const std::string_view part(chunk, static_cast<std::size_t>(count));
    const std::size_t end = part.find_first_of("\r\n");
    result.Line.append(part.substr(0, end));
    if (count == 0 || end != std::string_view::npos) break;
    total += static_cast<std::size_t>(count);
  }
  if (const int error = file.Close(); error != 0) {
    result.Status = SettingsIoStatus::Failed;
    result.ErrorText = IoErrorText(error, "closing", path);
    return result;
  }
  result.Status = SettingsIoStatus::Done;
  return result;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes) {
  ReplaceResult result;
  const ReplacedFile replaced = ResolveReplacedFile(path);
  if (!replaced.Refusal.empty()) {
    result.Status = SettingsIoStatus::Refused;
    result.ErrorText = replaced.Refusal;
    return result;
  }
  const std::string& target = replaced.File;

  // Not opened, with the reason the user is told.
  const auto notOpened = [&result](std::string reason) {
    result.ErrorText = std::move(reason);
    return result;
  };
  bool existed = false;
  mode_t mode = 0;
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return notOpened("it is a folder");
    if (!S_ISREG(status.st_mode)) return notOpened("it is not an ordinary file");
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return notOpened("the file is read-only");
    }
    if (::access(target.c_str(), W_OK) != 0) return notOpened(SystemErrorText(errno));
    existed = true;
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return notOpened(SystemErrorText(errno));
  }

  static std::atomic<unsigned> serial{0};
  std::string temporary;
  int fd = -1;
  int createError = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && createError == EEXIST; ++attempt) {
    temporary = target + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    fd = RetryInterrupted([&] {
      return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (fd < 0) createError = errno;
  }
  if (fd < 0) {
    // The new contents go into a new file beside the old one: the folder
    // must take it (a read-only file system, a folder of another user).
    return notOpened("no file can be created in the folder " + FolderOf(target) + " (" +
                     SystemErrorText(createError) + ")");
  }
  UniqueFd file(fd);
  if (existed) (void)::fchmod(file.Get(), mode);

  const auto fail = [&](int error, std::string_view action) {
    if (file.Get() >= 0) (void)file.Close();
    (void)::unlink(temporary.c_str());
    result.Status = SettingsIoStatus::Failed;
    result.ErrorText = IoErrorText(error, action, target);
    return result;
  };
  if (const int error = WriteAll(file.Get(), bytes); error != 0) return fail(error, "writing");
  if (RetryInterrupted([&] { return ::fsync(file.Get()); }) != 0) return fail(errno, "flushing");
  if (const int error = file.Close(); error != 0) return fail(error, "closing");
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno, "replacing");

  // Make the rename itself durable; the file is already in place if this fails.
  UniqueFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) (void)::fsync(folder.Get());
  result.Status = SettingsIoStatus::Done;
  return result;
}

}  // namespace morvel
