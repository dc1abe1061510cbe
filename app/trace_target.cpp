/*
 * Decides whether a trace or other output file would land on a firmware image, judging files by
 * identity through IdentityOfFile rather than by spelling. TraceNameRefusal checks a name before
 * opening: a .dat name whose folder has the identity of a guarded folder. OutputNameRefusal first
 * compares an existing file with each guarded image, then applies the name rule.
 * CreateGuardedTrace runs that check and then gives WriteTraceFile::Create the TraceFileCheck,
 * which checks the opened file against the images and against every .dat entry of each folder.
 */
#include "app/trace_target.h"

#include <filesystem>
#include <system_error>

#include "base/file_name.h"
#include "base/text.h"

namespace morvel {
namespace {

bool IsDataFileName(const std::filesystem::path& name) {
  // Case is ignored, so "FW.DAT" counts; a name with no extension never does.
  return EqualsIgnoringAsciiCase(TextFromPath(name.extension()), ".dat");
}

// The folder a name lies in ("." for a bare name).
std::string FolderOf(std::string_view name) {
  const std::filesystem::path parent = PathFromText(name).parent_path();
  // For example "fw.dat" gives "." and "/a/fw.dat" gives "/a".
  return parent.empty() ? std::string(".") : TextFromPath(parent);
}

}  // namespace

std::optional<std::string> TraceNameRefusal(std::string_view traceName, const TraceGuard& guard) {
  if (!IsDataFileName(PathFromText(traceName).filename())) return std::nullopt;
  const std::optional<FileIdentity> folder = IdentityOfFile(FolderOf(traceName));
  // A folder that cannot be identified, such as a missing one, refuses nothing here.
  if (!folder) return std::nullopt;
  for (const std::string& firmwareFolder : guard.Folders) {
    // A guarded folder that cannot be identified gives nullopt, which never equals the engaged
    // folder identity.
    if (IdentityOfFile(firmwareFolder) == folder) {
      return "a trace is never a .dat file of the firmware folder " + firmwareFolder +
             ", whose list shows such files as firmware images";
    }
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> ImageRefusal(const FileIdentity& trace, const TraceGuard& guard) {
  for (const std::string& image : guard.Images) {
    if (IdentityOfFile(image) == trace) return "it is the firmware image " + image;
  }
  return std::nullopt;
}

}  // namespace

OutputFileCheck TraceFileCheck(const TraceGuard& guard) {
  // guard is captured by copy, so the check stays usable after the caller's guard is gone.
  return [guard](const FileIdentity& trace) -> std::optional<std::string> {
    if (std::optional<std::string> refusal = ImageRefusal(trace, guard)) return refusal;
    for (const std::string& folder : guard.Folders) {
      std::error_code error;
      // A folder that cannot be listed, or a listing error partway, ends that folder's scan
      // without refusing.
      for (std::filesystem::directory_iterator entry(PathFromText(folder), error), end;
           !error && entry != end; entry.increment(error)) {
        if (!IsDataFileName(entry->path().filename())) continue;
        if (IdentityOfFile(TextFromPath(entry->path())) == trace) {
          return "it is the firmware image " + TextFromPath(entry->path()) +
                 " of the firmware folder";
        }
      }
    }
    return std::nullopt;
  };
}

std::optional<std::string> OutputNameRefusal(std::string_view name, const TraceGuard& guard) {
  // The image by another name is said as such, before the rule of names.
  std::optional<std::string> refusal;
  // Only an existing file has an identity; a new name goes straight to the name rule.
  if (const std::optional<FileIdentity> existing = IdentityOfFile(name)) {
    refusal = ImageRefusal(*existing, guard);
  }
  if (!refusal) refusal = TraceNameRefusal(name, guard);
  return refusal;
}

std::unique_ptr<WriteTraceFile> CreateGuardedTrace(std::string_view traceName,
                                                   const MonotonicClock& clock,
                                                   std::string_view program,
                                                   const TraceGuard& guard, std::string& failure) {
  if (const std::optional<std::string> refusal = OutputNameRefusal(traceName, guard)) {
    failure = "cannot write the trace to " + std::string(traceName) + ": " + *refusal;
    return nullptr;
  }
  return WriteTraceFile::Create(traceName, clock, program, TraceFileCheck(guard), failure);
}

}  // namespace morvel
