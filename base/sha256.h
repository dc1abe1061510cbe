// SHA-256 of a run of bytes, from the system's own cryptographic library
// (OpenSSL's libcrypto on Linux, the Windows CNG primitives in bcrypt.dll on
// Windows): one header, one file per platform. The 32-bit byte sum that a
// completed write shows misses swapped bytes and swapped blocks; the SHA-256
// does not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvel {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 of the bytes; nullopt when the system's library failed.
std::optional<Sha256Digest> Sha256(std::span<const std::uint8_t> bytes);

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(const Sha256Digest& digest);
// 64 hexadecimal digits (either case) as a digest; nullopt for anything else.
std::optional<Sha256Digest> ParseSha256Hex(std::string_view text);

}  // namespace morvel
