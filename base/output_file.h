// A file the program writes for itself (a trace), opened so that it can
// never be a file that must not be written: the identity of the file opened
// is checked before anything in it changes, only a regular file is taken,
// the open never waits (a named pipe nobody reads), and the file is held for
// this writer alone. One implementation per platform (output_file_posix.cpp,
// output_file_win32.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvel {

// Which file a name leads to, whatever the name: POSIX the device and the
// inode, Windows the volume's serial number and the file index. Two names (a
// relative one, a symbolic or a hard link) of one file have one identity.
struct FileIdentity {
  std::uint64_t Volume = 0;
  std::uint64_t Index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file that name (UTF-8) leads to, links followed;
// nullopt when there is none (no such file, or it cannot be reached).
std::optional<FileIdentity> IdentityOfFile(std::string_view name);

// Why the file of an identity must not be written; nullopt when it may be.
using OutputFileCheck = std::function<std::optional<std::string>(const FileIdentity&)>;

class OutputFile {
 public:
  // Opens the file name (UTF-8) for writing, created when missing, without
  // waiting. Refused, with nothing in it changed: a file that is no regular
  // file (a named pipe, a device, a folder), a file that check refuses, a
  // file that another writer holds (POSIX: an exclusive lock, flock;
  // Windows: no write shared). Then the file is emptied. nullptr with the
  // reason in failure, as the end of a sentence about the file: " (the
  // system's words)" for a failed call, ": the reason" for a refusal.
  static std::unique_ptr<OutputFile> Open(std::string_view name, const OutputFileCheck& check,
                                          std::string& failure);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the bytes whole; false when they could not be.
  bool Write(std::string_view bytes);
  const FileIdentity& Identity() const { return identity_; }

 private:
  OutputFile() = default;

  // The descriptor (POSIX) or the handle (Windows) as a number.
  std::intptr_t handle_ = -1;
  FileIdentity identity_;
};

}  // namespace morvel
