#include <windows.h>

#include <cerrno>
#include <string>

#include "base/output_file.h"
#include "base/system_error_text.h"
#include "base/wide_text_win32.h"

namespace morvel {
namespace {

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The words of a failed open, as the C library says them on every system
// where it has words for it.
std::string OpenFailureText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrnoText(ENOENT);
    case ERROR_ACCESS_DENIED:
      return ErrnoText(EACCES);
    default:
      return SystemErrorText(error);
  }
}

HANDLE HandleOf(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

std::optional<FileIdentity> IdentityOfFile(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // No access asked: the file's information only (a folder too).
  const HANDLE handle =
      CreateFileW(FromUtf8(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return IdentityOf(info);
}

std::unique_ptr<OutputFile> OutputFile::Open(std::string_view name, const OutputFileCheck& check,
                                             std::string& failure) {
  if (name.find('\0') != std::string_view::npos) {
    failure = " (" + SystemErrorText(ERROR_INVALID_NAME) + ")";
    return nullptr;
  }
  // Not emptied on opening (OPEN_ALWAYS): it is emptied once it is known to
  // be the file it may be. Shared for reading only: a second writer is
  // refused for as long as this one holds it.
  const HANDLE handle = CreateFileW(FromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      failure = ": another write is using it as its trace";
    } else if (error == ERROR_PIPE_BUSY) {
      failure = ": it is a named pipe, not a regular file";
    } else {
      failure = " (" + OpenFailureText(error) + ")";
    }
    return nullptr;
  }
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->handle_ = reinterpret_cast<std::intptr_t>(handle);
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    failure = ": it is a device or a pipe, not a regular file";
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) {
    failure = " (" + SystemErrorText(GetLastError()) + ")";
    return nullptr;
  }
  file->identity_ = IdentityOf(info);
  if (check) {
    if (const std::optional<std::string> reason = check(file->identity_)) {
      failure = ": " + *reason;
      return nullptr;
    }
  }
  if (SetEndOfFile(handle) == 0) {
    failure = " (" + SystemErrorText(GetLastError()) + ")";
    return nullptr;
  }
  return file;
}

OutputFile::~OutputFile() {
  if (handle_ != -1 && handle_ != 0) CloseHandle(HandleOf(handle_));
}

bool OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(HandleOf(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                  nullptr) == 0 ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace morvel
