/*
 * Turns a SHA-256 digest into its hexadecimal text and back. Sha256Hex writes two lower-case
 * digits per byte, high nibble first, and ParseSha256Hex reads them back in either case.
 */
#include "base/sha256.h"

namespace morvel {
namespace {

constexpr std::string_view Sha256HexDigits = "0123456789abcdef";

std::optional<std::uint8_t> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::string Sha256Hex(const Sha256Digest& digest) {
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text += Sha256HexDigits[byte >> 4];
    text += Sha256HexDigits[byte & 0x0F];
  }
  return text;
}

std::optional<Sha256Digest> ParseSha256Hex(std::string_view text) {
  Sha256Digest digest{};
  // Exactly 64 characters; a shorter, longer or empty text is refused before any digit is read.
  if (text.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const std::optional<std::uint8_t> high = HexDigitValue(text[2 * i]);
    const std::optional<std::uint8_t> low = HexDigitValue(text[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    // The first digit is the high nibble: "a7" gives 10 << 4 | 7 = 0xA7.
    digest[i] = static_cast<std::uint8_t>((*high << 4) | *low);
  }
  return digest;
}

}  // namespace morvel
