/*
 * Turns the link's write events, checksum refusals and dry-run results into one-line JSON objects
 * for the --json output, and gives an image file's facts the same way. Every line goes through
 * Emit, which puts the port tag first when one is set and drops all output for good once the sink
 * has failed. closed_ records whether the current attempt's closing line went out, so Finish adds
 * one only when the events brought none. Boxes never wait for an answer: they return the box's
 * escape result, and their text goes to standard error.
 */
#include "cli/json_ui.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/message_box.h"
#include "base/text.h"
#include "base/transfer_rate.h"
#include "cli/console.h"
#include "cli/terminal_ui.h"
#include "radio/U_Radio.h"
#include "radio/image_file.h"

namespace morvel::cli {
namespace {

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// A measured figure: null when it is not known; the locale plays no part.
std::string Figure(bool known, double value, int decimals) {
  // JSON has no NaN or infinity, so such a value is null too. to_chars ignores the locale and
  // always writes '.'; 68.43 with 1 decimal gives "68.4", and 3790.6 with 0 gives "3791". A value
  // too long for 64 characters in fixed form (1e70 has 71 digits) fails with value_too_large and
  // also gives null.
  if (!known || !std::isfinite(value)) return "null";
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(text, end) : "null";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  // This is only the smallest size; each escape adds to it.
  json.reserve(text.size() + 2);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      json += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    // A valid multi-byte sequence is copied unchanged; only single bytes can need escaping.
    if (length > 1) {
      json.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    text.remove_prefix(1);
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      case '\b':
        json += "\\b";
        break;
      case '\f':
        json += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json.push_back(static_cast<char>(c));
        }
    }
  }
  json.push_back('"');
  return json;
}

std::string ImageFactsJson(std::string_view file, const ImageRead& read) {
  std::string json = "{\"file\":" + JsonString(file);
  // An unreadable file gives only "file" and "error"; none of the facts are looked at.
  if (!read.Ok()) return json + ",\"error\":" + JsonString(read.Failure) + "}";
  const ImageFacts& facts = read.Facts;
  json += ",\"size\":" + Number(facts.FileLength) + ",\"bytes\":" + Number(facts.BytesRead) +
          ",\"blocks\":" + Number(facts.Blocks) +
          ",\"checksum\":" + JsonString(FormatChecksumDigits(facts.Checksum)) +
          ",\"sha256\":" + (facts.Sha256 ? JsonString(Sha256Hex(*facts.Sha256)) : "null") +
          ",\"seconds\":" + Figure(true, ImageLineTimeMs(facts) / 1000.0, 1) + ",\"warnings\":[";
  // The separator is empty before the first name and a comma after it, so the array has no leading
  // or trailing comma.
  const char* separator = "";
  for (const ImageWarning warning : ImageWarnings(facts)) {
    json += separator + JsonString(ImageWarningName(warning));
    separator = ",";
  }
  return json + "]}";
}

JsonUi::LineSink JsonUi::StandardOutput() {
  return [](std::string_view line) { return WriteText(stdout, std::string(line) + "\n"); };
}

JsonUi::JsonUi(SharedState& state, LineSink sink) : state_(state), sink_(std::move(sink)) {}

void JsonUi::Emit(const std::string& line) {
  // Once the sink has refused a line, every later line is dropped, closing lines included, and
  // OutputLost reports it.
  if (outputLost_) return;
  // The tag replaces the line's opening brace: with tag "COM7", {"event":"done",...} becomes
  // {"port":"COM7","event":"done",...}. Start lines are skipped because they already have their
  // own "port" key. This relies on every line beginning with '{'.
  if (!portTag_.empty() && !line.starts_with("{\"event\":\"start\"")) {
    if (!sink_("{\"port\":" + JsonString(portTag_) + "," + line.substr(1))) outputLost_ = true;
    return;
  }
  if (!sink_(line)) outputLost_ = true;
}

void JsonUi::OnWriteEvent(const WriteEvent& event) {
  switch (event.Kind) {
    case WriteEventKind::Started: {
      // A new attempt reopens closed_, so a retried write gets its own closing line, from its
      // events or from Finish.
      closed_ = false;
      Emit("{\"event\":\"start\",\"port\":" + JsonString(event.Port) +
           ",\"device\":" + (event.Device.empty() ? "null" : JsonString(event.Device)) +
           ",\"file\":" + JsonString(event.File) + ",\"bytes\":" + Number(event.Bytes) +
           ",\"blocks\":" + std::to_string(event.BlockCount) + "}");
      return;
    }
    case WriteEventKind::Block: {
      // "block" counts the blocks written: block index 0 is block 1.
      const TransferRate& rate = event.Rate;
      Emit("{\"event\":\"block\",\"block\":" + std::to_string(event.Block + 1) +
           ",\"bytes\":" + Number(event.Bytes) +
           ",\"bytes_per_second\":" + Figure(rate.Known, rate.BytesPerSecond, 0) +
           ",\"seconds_left\":" + Figure(rate.Known, rate.SecondsLeft, 1) + "}");
      return;
    }
    case WriteEventKind::Completed:
      closed_ = true;
      Emit("{\"event\":\"done\",\"checksum\":" + JsonString(event.Checksum) + "}");
      return;
    case WriteEventKind::Failed:
      closed_ = true;
      Emit("{\"event\":\"failed\",\"reason\":" + JsonString(event.Reason) + "}");
      return;
    case WriteEventKind::Cancelled:
      closed_ = true;
      Emit("{\"event\":\"cancelled\"}");
      return;
    case WriteEventKind::Waiting: {
      // The block's index from 0, as the reasons count them; null: the start byte.
      using std::chrono::duration_cast;
      Emit("{\"event\":\"waiting\",\"index\":" +
           (event.Block < 0 ? std::string("null") : std::to_string(event.Block)) + ",\"seconds\":" +
           std::to_string(duration_cast<std::chrono::seconds>(event.Latency).count()) +
           ",\"limit\":" +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(event.Limit).count()) +
           ",\"text\":" + JsonString(WaitingText(event)) + "}");
      return;
    }
    case WriteEventKind::StartByte:
    case WriteEventKind::Reply:
    case WriteEventKind::Silence:
    case WriteEventKind::DriverError:
      return;  // in the trace, not in this stream
  }
}

void JsonUi::ChecksumRefused(std::string_view reason, std::string_view field,
                             std::string_view actual, std::string_view expected) {
  // A refused write ends here; closed_ keeps Finish from adding a second closing line.
  closed_ = true;
  Emit("{\"event\":\"failed\",\"reason\":" + JsonString(reason) + ",\"" + std::string(field) +
       "\":" + JsonString(actual) + ",\"expected\":" + JsonString(expected) + "}");
}

void JsonUi::DryRunReady(const RadioLink& link) {
  // A dry run's "ready" line is its closing line.
  closed_ = true;
  const std::string& device = link.DryRunDevice();
  const ImageFacts& facts = link.Image().Facts;
  Emit("{\"event\":\"ready\",\"port\":" + JsonString(link.RadioPortName()) +
       ",\"device\":" + (device.empty() ? "null" : JsonString(device)) +
       ",\"file\":" + JsonString(state_.SelectedFile) + ",\"bytes\":" + Number(facts.BytesRead) +
       ",\"blocks\":" + Number(facts.Blocks) +
       ",\"checksum\":" + JsonString(FormatChecksumDigits(facts.Checksum)) + "}");
}

void JsonUi::Finish(const RadioLink& link) {
  // If the events or a refusal already closed the attempt, nothing is added.
  if (closed_) return;
  WriteEvent closing;
  std::string reason = link.LastFailureReason();
  // A made-up event goes through OnWriteEvent, so the closing line has the same form as a real
  // one. Every outcome other than Completed or Cancelled becomes "failed", with a fallback reason
  // when the link gave none.
  switch (link.LastOutcome()) {
    case WriteOutcome::Completed:
      closing.Kind = WriteEventKind::Completed;
      closing.Checksum = link.Checksum();
      break;
    case WriteOutcome::Cancelled:
      closing.Kind = WriteEventKind::Cancelled;
      break;
    case WriteOutcome::GaveUp:
    case WriteOutcome::NotStarted:
    case WriteOutcome::Refused:
    case WriteOutcome::None:
      closing.Kind = WriteEventKind::Failed;
      if (reason.empty()) reason = "the firmware was not written";
      closing.Reason = reason;
      break;
  }
  OnWriteEvent(closing);
}

int JsonUi::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int, int) {
  // The closing lines tell what these three boxes say.
  if (text != ComProblemText && text != ConfirmText && text != PortNotOpenedText) {
    WriteText(stderr, std::string(KindWord(kind)) + ": " + TerminalText(text) + "\n");
  }
  // A box with no escape button answers CloseBoxResult; otherwise the escape button's result is
  // returned, so a question box gets its giving-up answer without asking anyone.
  const int escape = EscapeButton(buttons);
  return escape < 0 ? CloseBoxResult : ButtonResult(MsgButtonBit(escape));
}

void JsonUi::ShowErrorReport(std::string_view text) {
  WriteText(stderr, "error: " + TerminalText(text) + "\n");
}

// There is no window, so there are no messages to handle.
void JsonUi::ProcessMessages() {}

}  // namespace morvel::cli
