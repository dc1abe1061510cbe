#include "tools/sim_replay_posix.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::sim {
namespace {

constexpr std::string_view ReplayTraceHeading = "# MORVEL write trace";

// The value of `name=` in a trace line (up to the next blank; a quoted text
// with its escapes as written), or nothing.
std::optional<std::string_view> FieldOf(std::string_view line, std::string_view name) {
  const std::string key = " " + std::string(name) + "=";
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(at + key.size());
  if (value.starts_with('"')) {
    // A quoted text ends at the first quote not escaped by a backslash.
    for (std::size_t i = 1; i < value.size(); ++i) {
      if (value[i] == '\\') {
        ++i;
      } else if (value[i] == '"') {
        return value.substr(1, i - 1);
      }
    }
    return value.substr(1);
  }
  return value.substr(0, value.find(' '));
}

// A field's number (hexadecimal after "0x" for base 16); -1 when there is none.
long long NumberOf(std::optional<std::string_view> field, int base = 10) {
  if (!field) return -1;
  std::string_view text = *field;
  if (base == 16) {
    if (!text.starts_with("0x")) return -1;
    text.remove_prefix(2);
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

// What a `to=` field names: -1 the start byte, N block N, -2 nothing known.
constexpr long long ReplayNothing = -2;
long long AnsweredOf(std::optional<std::string_view> to) {
  if (!to) return ReplayNothing;
  if (*to == "start") return -1;
  if (!to->starts_with("block-")) return ReplayNothing;
  const long long block = NumberOf(to->substr(6));
  return block < 0 ? ReplayNothing : block;
}

std::string MillisecondsText(std::chrono::microseconds delay) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(delay.count()) / 1000.0);
  return text;
}

}  // namespace

std::optional<SimReplay> ReplayFromTrace(std::istream& trace, std::string& failure) {
  std::string line;
  if (!std::getline(trace, line) || !line.starts_with(ReplayTraceHeading)) {
    failure = "not a MORVEL write trace (its first line is not \"" +
              std::string(ReplayTraceHeading) + " ...\")";
    return std::nullopt;
  }
  // The lines of the last attempt, each without its time.
  std::vector<std::string> attempt;
  bool opened = false;
  std::string lastReason;
  while (std::getline(trace, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string event = line.substr(blank + 1);
    if (event.starts_with("open ")) {
      attempt.clear();
      opened = true;
    }
    // The field is a view into this line: kept while it is read.
    std::string fields = " " + event;
    if (const std::optional<std::string_view> reason = FieldOf(fields, "reason")) {
      lastReason = std::string(*reason);
    }
    attempt.push_back(std::move(fields));
  }
  if (!opened) {
    failure =
        "the trace holds no conversation with a radio: the write failed before its port "
        "opened" +
        (lastReason.empty() ? std::string() : " (" + lastReason + ")");
    return std::nullopt;
  }

  SimReplay replay;
  SimRadioOptions& radio = replay.Options;
  bool startAnswered = false;
  bool stoppedByTheRadio = false;  // a silence: the radio's own ending
  long long lastBlockAnswered = -1;
  for (const std::string& event : attempt) {
    const std::string_view kind = std::string_view(event).substr(1, event.find(' ', 1) - 1);
    const long long to = AnsweredOf(FieldOf(event, "to"));
    if (kind == "reply" && to != ReplayNothing) {
      const long long value = NumberOf(FieldOf(event, "value"), 16);
      const long long latency = NumberOf(FieldOf(event, "latency"));
      if (value < 0 || value > 0xFF || latency < 0) continue;
      const auto byte = static_cast<std::uint8_t>(value);
      const std::chrono::microseconds delay(latency);
      if (to < 0) {
        radio.StartReply = byte;
        radio.StartReplyDelay = delay;
        startAnswered = true;
      } else {
        const auto index = static_cast<std::uint64_t>(to);
        radio.BlockReplies[index] = byte;
        radio.BlockReplyDelays[index] = delay;
        if (to > lastBlockAnswered) lastBlockAnswered = to;
      }
    } else if (kind == "silence" && to != ReplayNothing) {
      stoppedByTheRadio = true;
      if (to < 0) {
        radio.Silent = true;
      } else {
        radio.SilentFromBlock = static_cast<std::uint64_t>(to);
      }
    }
  }
  // Where the traced write stopped, the replayed radio stops answering too.
  if (!startAnswered && !radio.Silent) radio.Silent = true;
  if (!radio.Silent && !radio.SilentFromBlock) {
    radio.SilentFromBlock = static_cast<std::uint64_t>(lastBlockAnswered + 1);
  }

  if (radio.Silent) {
    replay.Summary = "the start byte not answered";
    return replay;
  }
  char start[8];
  std::snprintf(start, sizeof start, "0x%02X", static_cast<unsigned>(radio.StartReply));
  replay.Summary = "the start byte answered " + std::string(start) + " after " +
                   MillisecondsText(*radio.StartReplyDelay);
  if (lastBlockAnswered == 0) replay.Summary += ", block 0 answered";
  if (lastBlockAnswered > 0) {
    replay.Summary += ", blocks 0 to " + std::to_string(lastBlockAnswered) + " answered";
  }
  replay.Summary += ", silent from block " + std::to_string(*radio.SilentFromBlock);
  if (!stoppedByTheRadio) replay.Summary += " (where the traced write stopped)";
  return replay;
}

}  // namespace morvel::sim
