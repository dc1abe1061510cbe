#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/eintr_posix.h"
#include "base/output_file.h"
#include "base/system_error_text.h"

namespace morvel {
namespace {

// What a file that is no regular file is, for the reason of a refusal.
std::string KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::string NotRegular(mode_t mode) {
  return ": it is " + KindOf(mode) + ", not a regular file";
}

}  // namespace

std::optional<FileIdentity> IdentityOfFile(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  struct stat status {};
  if (::stat(std::string(name).c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

std::unique_ptr<OutputFile> OutputFile::Open(std::string_view name, const OutputFileCheck& check,
                                             std::string& failure) {
  if (name.find('\0') != std::string_view::npos) {
    failure = " (" + SystemErrorText(EINVAL) + ")";
    return nullptr;
  }
  const std::string path(name);
  // A device is never opened (opening a serial port raises its lines), nor
  // is a named pipe waited for.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    failure = NotRegular(before.st_mode);
    return nullptr;
  }
  // Not emptied on opening: it is emptied once it is known to be the file
  // it may be. Non-blocking: a named pipe put in its place meanwhile opens at
  // once or fails (no reader), and is refused below.
  const int fd = RetryInterrupted([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  });
  if (fd < 0) {
    const int error = errno;
    failure = error == ENXIO ? NotRegular(S_IFIFO) : " (" + SystemErrorText(error) + ")";
    return nullptr;
  }
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->handle_ = fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    failure = " (" + SystemErrorText(errno) + ")";
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    failure = NotRegular(status.st_mode);
    return nullptr;
  }
  file->identity_ = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                 static_cast<std::uint64_t>(status.st_ino)};
  if (check) {
    if (const std::optional<std::string> reason = check(file->identity_)) {
      failure = ": " + *reason;
      return nullptr;
    }
  }
  if (RetryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const int error = errno;
    failure = error == EWOULDBLOCK ? std::string(": another write is using it as its trace")
                                   : " (" + SystemErrorText(error) + ")";
    return nullptr;
  }
  if (RetryInterrupted([&] { return ::ftruncate(fd, 0); }) != 0) {
    failure = " (" + SystemErrorText(errno) + ")";
    return nullptr;
  }
  return file;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool OutputFile::Write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t written =
        RetryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace morvel
