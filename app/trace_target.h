// What a trace file may not be: a trace opened on the firmware image would
// empty it and write its heading into it before the write reads it, and a
// trace on another image of the firmware folder would overwrite that image.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/output_file.h"
#include "radio/write_trace.h"

namespace morvel {

// The files a trace must leave alone.
struct TraceGuard {
  // Firmware images (the one being written, the one the window was opened
  // on), however the trace's name spells them: the same file by identity.
  std::vector<std::string> Images;
  // Firmware folders: no .dat file of one (every file a firmware list of it
  // shows, with -M or without) is a trace, nor does a trace become one.
  std::vector<std::string> Folders;
};

// Why the trace's name is refused before anything is opened (it would
// create a .dat file in a firmware folder); nullopt when it is not.
std::optional<std::string> TraceNameRefusal(std::string_view traceName, const TraceGuard& guard);
// Why a file the program would write (a trace, a receipt) is refused by its
// name before it is opened: it is one of the images by any name, or a .dat
// file of one of the folders; nullopt when it is not.
std::optional<std::string> OutputNameRefusal(std::string_view name, const TraceGuard& guard);
// The check of the file the trace opened: refused when it is one of the
// images, or a .dat file of one of the folders.
OutputFileCheck TraceFileCheck(const TraceGuard& guard);

// The trace of --trace, created under the guard: nullptr with the reason in
// failure when it is refused or cannot be created; no file changed then.
std::unique_ptr<WriteTraceFile> CreateGuardedTrace(std::string_view traceName,
                                                   const MonotonicClock& clock,
                                                   std::string_view program,
                                                   const TraceGuard& guard, std::string& failure);

}  // namespace morvel
