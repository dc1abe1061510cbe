/*
 * Turns each write event into one text line, stamped with the microseconds since the trace began,
 * and hands the lines to a sink. TraceLine builds the line of one event. WriteTrace adds the
 * radio's latest reply to a failed or cancelled ending, and stops calling the sink after the first
 * line it refuses. WriteTraceFile owns an output file and a trace whose sink writes to it; file_
 * is declared before trace_, so the file exists when the trace's constructor writes the heading.
 */
#include "radio/write_trace.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "base/text.h"
#include "radio/U_Radio.h"

namespace morvel {
namespace {

// The cast truncates toward zero: a duration of 1999 ns prints as "1".
std::string Microseconds(MonotonicClock::Duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

// A text in double quotes: quotes and backslashes escaped, control
// characters made visible, so that a line stays one line.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Each quote and backslash gets a backslash before it: the text a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return EscapeControlCharacters(quoted) + "\"";
}

std::string Hex(std::uint8_t value) {
  char text[8];
  // Pads to two upper-case digits, so 6 prints as 0x06; eight bytes hold those four characters and
  // the terminator.
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

// What an answer or a silence follows: the start byte or a block.
std::string After(int block) {
  // A negative block stands for the start byte: -1 gives "start", 3 gives "block-3".
  return block < 0 ? std::string("start") : "block-" + std::to_string(block);
}

}  // namespace

std::string TraceLine(const WriteEvent& event, MonotonicClock::TimePoint origin) {
  std::string line = Microseconds(event.At - origin) + " ";
  switch (event.Kind) {
    case WriteEventKind::Started: {
      const LineSettings& s = event.Settings;
      // An empty device prints as a bare dash rather than an empty pair of quotes; the parity is
      // one character and the stop bits go in as they stand.
      line += "open port=" + Quoted(event.Port) +
              " device=" + (event.Device.empty() ? std::string("-") : Quoted(event.Device)) +
              " settings=" + std::to_string(s.BaudRate) + "," + std::to_string(s.DataBits) + "," +
              std::string(1, s.Parity) + "," + std::string(s.StopBits) +
              " file=" + Quoted(event.File) + " bytes=" + std::to_string(event.Bytes) +
              " blocks=" + std::to_string(event.BlockCount);
      return line;
    }
    case WriteEventKind::StartByte:
      return line + "send-start value=" + Hex(event.Value);
    case WriteEventKind::Block: {
      // The product is taken in 64 bits so a large index cannot overflow int: block 2 gives
      // first=2048 and last=3071.
      const auto first = static_cast<std::uint64_t>(event.Block) * BlockSize;
      return line + "send-block index=" + std::to_string(event.Block) +
             " bytes=" + std::to_string(BlockSize) + " first=" + std::to_string(first) +
             " last=" + std::to_string(first + BlockSize - 1);
    }
    case WriteEventKind::Reply:
      return line + "reply to=" + After(event.Block) + " value=" + Hex(event.Value) +
             " latency=" + Microseconds(event.Latency);
    case WriteEventKind::Silence:
      return line + "silence to=" + After(event.Block) + " waited=" + Microseconds(event.Latency);
    case WriteEventKind::Waiting:
      // Beside the time already waited, the line shows the limit of the wait.
      return line + "waiting to=" + After(event.Block) + " waited=" + Microseconds(event.Latency) +
             " limit=" + Microseconds(event.Limit);
    case WriteEventKind::DriverError:
      return line + "driver-error code=" + std::to_string(event.ErrorCode) +
             " reason=" + Quoted(event.Reason);
    case WriteEventKind::Completed:
      return line + "completed checksum=" + std::string(event.Checksum);
    case WriteEventKind::Failed:
      return line + "failed reason=" + Quoted(event.Reason);
    case WriteEventKind::Cancelled:
      return line + "cancelled";
  }
  // A Kind outside the listed cases gives an empty string.
  return {};
}

WriteTrace::WriteTrace(LineSink sink, const MonotonicClock& clock, std::string_view program)
    : sink_(std::move(sink)), origin_(clock.Now()) {
  // The heading is written during construction, so the sink must take lines already; if it
  // refuses, OutputLost is true at once, which Create checks.
  Emit("# MORVEL write trace (" + std::string(program) +
       "): times in microseconds since the trace began");
}

void WriteTrace::Emit(const std::string& line) {
  // Once a line is lost, no later line is offered to the sink, so the output ends at the first
  // loss.
  if (outputLost_) return;
  if (!sink_(line)) outputLost_ = true;
}

void WriteTrace::OnWriteEvent(const WriteEvent& event) {
  std::string line = TraceLine(event, origin_);
  switch (event.Kind) {
    case WriteEventKind::Started:
      // A Started event clears the record, so an ending reports only the replies seen since the
      // latest Started.
      lastReply_.reset();
      break;
    case WriteEventKind::Reply:
      // The time is kept raw and turned into microseconds only when an ending prints it.
      lastReply_ = LastReply{event.Value, event.Block, event.At};
      break;
    case WriteEventKind::Failed:
    case WriteEventKind::Cancelled:
      // What the radio said last, and when: where a failed write stopped.
      if (lastReply_) {
        // A reply 0x06 to block 0 at 271880 adds " last-reply=0x06 to=block-0 at=271880".
        line += " last-reply=" + Hex(lastReply_->Value) + " to=" + After(lastReply_->Block) +
                " at=" + Microseconds(lastReply_->At - origin_);
      } else {
        line += " last-reply=none";
      }
      break;
    // These kinds leave the record of the last reply as it is.
    case WriteEventKind::StartByte:
    case WriteEventKind::Block:
    case WriteEventKind::Silence:
    case WriteEventKind::Waiting:
    case WriteEventKind::DriverError:
    case WriteEventKind::Completed:
      break;
  }
  Emit(line);
}

std::unique_ptr<WriteTraceFile> WriteTraceFile::Create(std::string_view fileName,
                                                       const MonotonicClock& clock,
                                                       std::string_view program,
                                                       const OutputFileCheck& check,
                                                       std::string& failure) {
  std::string reason;
  std::unique_ptr<OutputFile> file = OutputFile::Open(fileName, check, reason);
  if (!file) {
    // The reason from Open is appended directly after the file name.
    failure = "cannot write the trace to " + std::string(fileName) + reason;
    return nullptr;
  }
  auto trace = std::make_unique<WriteTraceFile>(std::move(file), clock, program);
  // If the file refused the heading line, the trace is dropped and reported as unwritable.
  if (trace->OutputLost()) {
    failure = "cannot write the trace to " + std::string(fileName);
    return nullptr;
  }
  return trace;
}

WriteTraceFile::WriteTraceFile(std::unique_ptr<OutputFile> file, const MonotonicClock& clock,
                               std::string_view program)
    : file_(std::move(file)),
      trace_(
          [this](std::string_view line) {
            std::string text(line);
            // The sink takes lines without an end, so the newline is added here.
            text.push_back('\n');
            return file_ && file_->Write(text);
          },
          clock, program) {
  // Recording the file's identity lets WritesInto recognise the file the trace writes to.
  trace_.SetFile(file_->Identity());
}

}  // namespace morvel
