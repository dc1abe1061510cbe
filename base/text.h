// Small text helpers shared by every room: ASCII case folding, decimal
// numbers, times in texts, UTF-8 sequences and control characters made visible. Texts are
// UTF-8; only the ASCII letters A-Z and a-z fold, every other byte compares as
// it is.
#pragma once

#include <charconv>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace morvel {

// c with a-z folded to A-Z; any other byte unchanged.
constexpr char AsciiUpper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b are equal with ASCII letters folded.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// Byte order with ASCII letters folded to upper case; a prefix sorts first.
constexpr bool LessIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// The value of text when it is one or more decimal digits (no sign, no
// blanks) and fits T; nullopt otherwise.
template <std::integral T>
std::optional<T> ParseDecimal(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The same with an optional '+' or '-' in front of the digits.
template <std::signed_integral T>
std::optional<T> ParseSignedDecimal(std::string_view text) {
  if (text.starts_with('+')) return ParseDecimal<T>(text.substr(1));
  if (!text.starts_with('-')) return ParseDecimal<T>(text);
  if (text.size() < 2 || text[1] < '0' || text[1] > '9') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A time as the program's texts give it: whole seconds as "3 s", anything
// else in milliseconds ("250 ms").
std::string DurationText(std::chrono::milliseconds time);

// The length of the well-formed UTF-8 sequence at the start of text (1 to 4:
// no overlong forms, no surrogates, nothing above U+10FFFF), or 0 when text is
// empty or does not start with one.
std::size_t Utf8SequenceLength(std::string_view text) noexcept;

// The text as it may be shown on a terminal: every control character becomes
// visible as \xHH, one per byte (C0 controls, ESC among them, so no escape
// sequence reaches the terminal; DEL; the C1 controls U+0080 to U+009F, as the
// two bytes of their UTF-8 form), and so does every byte that is not part of
// well-formed UTF-8 (a terminal that reads Latin-1 would take 0x80 to 0x9F for
// C1 controls). Printable ASCII and well-formed UTF-8 stay as they are.
std::string EscapeControlCharacters(std::string_view text);
// The same for a text of several lines: its CR LF line breaks stay, every
// other control character and every byte that is not well-formed UTF-8 is
// made visible, so a name shows one way in every window, box and log.
std::string EscapeControlCharactersKeepingLineBreaks(std::string_view text);

// A count with its noun, singular for one: "1 block", "257 blocks", "0 bytes".
std::string CountText(std::uint64_t count, std::string_view one, std::string_view many);

}  // namespace morvel
