// The trace of the radio link's writes, for support: one line per write event,
// each beginning with the time in microseconds since the trace began, on the
// link's monotonic clock. docs/trace.md describes the lines:
//
//   # MORVEL write trace (morvel-cli): times in microseconds since the trace began
//   1520 open port=COM7 device=/dev/ttyUSB0 settings=38400,8,N,1 file="QB318_V0211.dat"
//        bytes=262144 blocks=257                                    (one line in the file)
//   1610 send-start value=0x07
//   3315 reply to=start value=0x06 latency=1705
//   3402 send-block index=0 bytes=1024 first=0 last=1023
//   271880 reply to=block-0 value=0x06 latency=268478
//   3275010 silence to=block-1 waited=3001240
//   3275060 failed reason="no reply to block 1 within 3 s" last-reply=0x06 to=block-0 at=271880
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/output_file.h"
#include "base/user_interface.h"

namespace morvel {

// The line of one event, its time counted from origin; empty for an event the
// trace does not show.
std::string TraceLine(const WriteEvent& event, MonotonicClock::TimePoint origin);

class WriteTrace final : public WriteEventReader {
 public:
  // Takes one line without its line end; false when it could not be written.
  using LineSink = std::function<bool(std::string_view line)>;

  // The trace begins now on clock (the link's), with its heading line naming
  // the program.
  WriteTrace(LineSink sink, const MonotonicClock& clock, std::string_view program);

  void OnWriteEvent(const WriteEvent& event) override;
  bool WritesInto(const FileIdentity& file) const override { return file_ == file; }
  // The file the lines go to, when they go to one.
  void SetFile(const FileIdentity& file) { file_ = file; }
  // True once a line could not be written; later lines are dropped.
  bool OutputLost() const { return outputLost_; }

 private:
  void Emit(const std::string& line);

  LineSink sink_;
  std::optional<FileIdentity> file_;
  MonotonicClock::TimePoint origin_;
  bool outputLost_ = false;
  // The radio's latest answer in this attempt, for the line of its ending.
  struct LastReply {
    std::uint8_t Value = 0;
    int Block = -1;
    MonotonicClock::TimePoint At{};
  };
  std::optional<LastReply> lastReply_;
};

// A trace written to a file (created, or emptied when it exists), each line
// written through to the file as it comes. The file is opened as an
// OutputFile: a regular file, held by this trace alone, never one that the
// check refuses (the firmware image, say).
class WriteTraceFile {
 public:
  // The file's name is UTF-8. nullptr with the reason in failure when it
  // cannot be created or is refused; nothing in the file changed then.
  static std::unique_ptr<WriteTraceFile> Create(std::string_view fileName,
                                                const MonotonicClock& clock,
                                                std::string_view program,
                                                const OutputFileCheck& check, std::string& failure);

  WriteTraceFile(std::unique_ptr<OutputFile> file, const MonotonicClock& clock,
                 std::string_view program);

  WriteTrace& Trace() { return trace_; }
  // True once a line could not be written.
  bool OutputLost() const { return trace_.OutputLost(); }
  // Which file the trace is written to.
  const FileIdentity& Identity() const { return file_->Identity(); }

 private:
  std::unique_ptr<OutputFile> file_;
  WriteTrace trace_;
};

}  // namespace morvel
