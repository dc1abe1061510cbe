// Settings file access on Windows, through the wide calls, so that a settings
// file in a folder named in any script is found.
#include <windows.h>

#include <algorithm>

#include "base/system_error_text.h"
#include "base/unique_handle.h"
#include "base/wide_text_win32.h"
#include "serial/settings_io.h"

namespace morvel {
namespace {

// Keeps a root or drive prefix as part of the folder: "C:\x\MORVEL.ini" gives "C:\x",
// "C:\MORVEL.ini" gives "C:\", "C:MORVEL.ini" gives "C:", and a bare name gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return ".";
  if (path[cut] == ':') return path.substr(0, cut + 1);
  if (cut == 0 || path[cut - 1] == ':') return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

}  // namespace

FirstLineRead ReadFirstLine(const std::string& path) {
  FirstLineRead result;
  // Only readers may share the file while it is open; a file that is missing or held for writing
  // elsewhere leaves Status NotOpened.
  UniqueWinHandle file(::CreateFileW(FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return result;

  char chunk[4096];
  // total caps the bytes read at SettingsReadLimit; the loop also ends at end of file (count 0) or
  // at the first CR or LF, whose chunk adds only the text before it.
  for (std::size_t total = 0; total < SettingsReadLimit;) {
    DWORD count = 0;
    const auto request = static_cast<DWORD>(std::min(sizeof chunk, SettingsReadLimit - total));
    if (!::ReadFile(file.Get(), chunk, request, &count, nullptr)) {
      result.Status = SettingsIoStatus::Failed;
      result.ErrorText = IoErrorText(::GetLastError(), "reading", path);
      return result;
    }
    const std::string_view part(chunk, count);
    const std::size_t end = part.find_first_of("\r\n");
    result.Line.append(part.substr(0, end));
    if (count == 0 || end != std::string_view::npos) break;
    total += count;
  }
  // A close error makes the result Failed even though the line was read.
  if (const DWORD error = file.Close(); error != 0) {
    result.Status = SettingsIoStatus::Failed;
    result.ErrorText = IoErrorText(error, "closing", path);
    return result;
  }
  result.Status = SettingsIoStatus::Done;
  return result;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes) {
  ReplaceResult result;

  // Not opened, with the reason the user is told.
  const auto notOpened = [&result](std::string reason) {
    result.ErrorText = std::move(reason);
    return result;
  };
  const auto cannotCreate = [&](DWORD error) {
    return notOpened("no file can be created in the folder " + FolderOf(path) + " (" +
                     SystemErrorText(error) + ")");
  };
  const std::wstring widePath = FromUtf8(path);
  const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return notOpened("it is a folder");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return notOpened("the file is read-only");
    // A file that exists must be writable by us (access rights, another
    // program holding it) before anything is replaced.
    UniqueWinHandle probe(::CreateFileW(widePath.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) return notOpened(SystemErrorText(::GetLastError()));
  } else {
    const DWORD error = ::GetLastError();
    // A missing folder cannot take the new file, so it is reported as a failed creation rather
    // than as a missing file.
    if (error == ERROR_PATH_NOT_FOUND) return cannotCreate(error);
    if (error != ERROR_FILE_NOT_FOUND) return notOpened(SystemErrorText(error));
  }

  wchar_t temporary[MAX_PATH] = {};
  // With 0 as the unique number, GetTempFileNameW creates an empty "mor" file in the target's
  // folder, opened and overwritten next; being beside the target, the final move stays in one
  // folder.
  if (::GetTempFileNameW(FromUtf8(FolderOf(path)).c_str(), L"mor", 0, temporary) == 0) {
    return cannotCreate(::GetLastError());
  }
  UniqueWinHandle file(::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary);
    return cannotCreate(error);
  }

  const auto fail = [&](DWORD error, std::string_view action) {
    if (file.Valid()) (void)file.Close();
    ::DeleteFileW(temporary);
    result.Status = SettingsIoStatus::Failed;
    result.ErrorText = IoErrorText(error, action, path);
    return result;
  };
  while (!bytes.empty()) {
    DWORD written = 0;
    // Each call writes at most 65536 bytes, so the size fits a DWORD whatever the length of bytes.
    const DWORD size = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(file.Get(), bytes.data(), size, &written, nullptr)) {
      return fail(::GetLastError(), "writing");
    }
    // A call that writes nothing would loop forever, so it is turned into a write fault.
    if (written == 0) return fail(ERROR_WRITE_FAULT, "writing");
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.Get())) return fail(::GetLastError(), "flushing");
  if (const DWORD error = file.Close(); error != 0) return fail(error, "closing");
  // The old file is replaced only after the new one is complete and flushed; write-through makes
  // the move return only once it is on the disk.
  if (!::MoveFileExW(temporary, widePath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(::GetLastError(), "replacing");
  }
  result.Status = SettingsIoStatus::Done;
  return result;
}

}  // namespace morvel
