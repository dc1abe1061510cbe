/*
 * Checks UTF-8 sequences byte by byte and builds terminal-safe texts on that check.
 * EscapeControlCharacters walks the text one sequence at a time, copying printable ones and
 * writing control characters and stray bytes as \xHH. The line-break variant splits the text at
 * each CR LF and escapes the pieces between them. Durations and counted nouns are formatted here
 * too.
 */
#include "base/text.h"

namespace morvel {

std::size_t Utf8SequenceLength(std::string_view text) noexcept {
  if (text.empty()) return 0;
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
  // E0 9F 80 fails here because 9F is below A0: it would be an overlong form of a code point under
  // U+0800.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string EscapeControlCharactersKeepingLineBreaks(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (;;) {
    const std::size_t lineEnd = text.find("\r\n");
    shown += EscapeControlCharacters(text.substr(0, lineEnd));
    if (lineEnd == std::string_view::npos) return shown;
    shown += "\r\n";
    // Only the CR LF pair is a break; a lone CR or LF stays in the piece and is escaped.
    text.remove_prefix(lineEnd + 2);
  }
}

std::string EscapeControlCharacters(std::string_view text) {
  constexpr char Digits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown.push_back(Digits[byte >> 4]);
      shown.push_back(Digits[byte & 0x0F]);
    }
  };
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    const auto lead = static_cast<unsigned char>(text.front());
    if (length == 0) {
      // An ill-formed byte is escaped alone and the walk resumes at the next byte, so C3 41 gives
      // \xc3 and then A.
      escape(text.substr(0, 1));
      text.remove_prefix(1);
      continue;
    }
    // C2 80 to C2 9F encode U+0080 to U+009F, the C1 controls.
    const bool control =
        (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
        (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0);
    if (control) {
      escape(text.substr(0, length));
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

std::string DurationText(std::chrono::milliseconds time) {
  // 2000 ms shows as "2 s" and 1500 ms as "1500 ms".
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

std::string CountText(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace morvel
