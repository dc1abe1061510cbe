// SHA-256 through OpenSSL's EVP digest interface (libcrypto).
#include <openssl/evp.h>

#include "base/sha256.h"

namespace morvel {

std::optional<Sha256Digest> Sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace morvel
