// Small text helpers shared by every room: ASCII case folding and decimal
// numbers. Texts are UTF-8; only the ASCII letters A-Z and a-z fold, every
// other byte compares as it is.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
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

}  // namespace morvel
