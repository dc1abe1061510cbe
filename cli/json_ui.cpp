#include "cli/json_ui.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/message_box.h"
#include "base/transfer_rate.h"
#include "radio/U_Radio.h"

namespace morvel::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// A measured figure: null when it is not known; the locale plays no part.
std::string Figure(bool known, double value, int decimals) {
  if (!known || !std::isfinite(value)) return "null";
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(text, end) : "null";
}

// The text with its CR LF line breaks as plain line feeds.
std::string PlainText(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) != "\r\n") plain.push_back(text[i]);
  }
  return plain;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  json.reserve(text.size() + 2);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      json += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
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

std::string ChecksumDigits(std::string_view checksumText) {
  const std::size_t end = checksumText.rfind(" (PC)");
  if (end == std::string_view::npos || end < 8) return {};
  const std::string_view digits = checksumText.substr(end - 8, 8);
  for (const char c : digits) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!hex) return {};
  }
  return std::string(digits);
}

JsonUi::LineSink JsonUi::StandardOutput() {
  return [](std::string_view line) {
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!written) std::clearerr(stdout);
    return written;
  };
}

JsonUi::JsonUi(SharedState& state, LineSink sink, const MonotonicClock& clock)
    : state_(state), sink_(std::move(sink)), clock_(&clock) {}

void JsonUi::Emit(const std::string& line) {
  if (outputLost_) return;
  if (!sink_(line)) outputLost_ = true;
}

void JsonUi::OnWriteEvent(const WriteEvent& event) {
  switch (event.Kind) {
    case WriteEventKind::Started: {
      closed_ = false;
      started_ = clock_->Now();
      totalBytes_ = static_cast<std::uint64_t>(std::max(event.BlockCount, 0)) * BlockSize;
      Emit("{\"event\":\"start\",\"port\":" + JsonString(event.Port) +
           ",\"device\":" + (event.Device.empty() ? "null" : JsonString(event.Device)) +
           ",\"file\":" + JsonString(event.File) + ",\"bytes\":" + Number(event.Bytes) +
           ",\"blocks\":" + std::to_string(event.BlockCount) + "}");
      return;
    }
    case WriteEventKind::Block: {
      const TransferRate rate =
          totalBytes_ == 0 ? TransferRate{}
                           : MeasureTransferRate(
                                 event.Bytes, totalBytes_,
                                 std::chrono::duration<double>(clock_->Now() - started_).count());
      Emit("{\"event\":\"block\",\"block\":" + std::to_string(event.Block) +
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
  }
}

void JsonUi::Finish(const RadioLink& link) {
  if (closed_) return;
  WriteEvent closing;
  const std::string checksum = ChecksumDigits(link.ChecksumText);
  std::string reason = link.LastFailureReason();
  switch (link.LastOutcome()) {
    case WriteOutcome::Completed:
      closing.Kind = WriteEventKind::Completed;
      closing.Checksum = checksum;
      break;
    case WriteOutcome::Cancelled:
      closing.Kind = WriteEventKind::Cancelled;
      break;
    case WriteOutcome::GaveUp:
    case WriteOutcome::None:
      closing.Kind = WriteEventKind::Failed;
      if (reason.empty()) reason = "the firmware was not written";
      closing.Reason = reason;
      break;
  }
  OnWriteEvent(closing);
}

int JsonUi::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int, int) {
  // The closing lines tell what these two boxes say.
  if (text != ComProblemText && text != ConfirmText) {
    std::fprintf(stderr, "%s: %s\n", std::string(KindWord(kind)).c_str(), PlainText(text).c_str());
  }
  const int escape = EscapeButton(buttons);
  return escape < 0 ? CloseBoxResult : ButtonResult(MsgButtonBit(escape));
}

void JsonUi::ShowErrorReport(std::string_view text) {
  std::fprintf(stderr, "error: %s\n", PlainText(text).c_str());
}

void JsonUi::ProcessMessages() {}

}  // namespace morvel::cli
