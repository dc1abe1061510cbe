// SHA-256 through the Windows CNG primitives (bcrypt.dll): the system's own
// implementation, no library shipped with the program.
#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "base/sha256.h"

namespace morvel {
namespace {

bool CngOk(NTSTATUS status) {
  return status >= 0;
}

struct CngAlgorithm {
  BCRYPT_ALG_HANDLE Handle = nullptr;
  ~CngAlgorithm() {
    if (Handle) BCryptCloseAlgorithmProvider(Handle, 0);
  }
};

struct CngHash {
  BCRYPT_HASH_HANDLE Handle = nullptr;
  ~CngHash() {
    if (Handle) BCryptDestroyHash(Handle);
  }
};

}  // namespace

std::optional<Sha256Digest> Sha256(std::span<const std::uint8_t> bytes) {
  CngAlgorithm algorithm;
  if (!CngOk(BCryptOpenAlgorithmProvider(&algorithm.Handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  CngHash hash;
  if (!CngOk(BCryptCreateHash(algorithm.Handle, &hash.Handle, nullptr, 0, nullptr, 0, 0))) {
    return std::nullopt;
  }
  // BCryptHashData takes at most a ULONG at a time.
  std::span<const std::uint8_t> rest = bytes;
  while (!rest.empty()) {
    const std::size_t piece = rest.size() < ULONG_MAX ? rest.size() : ULONG_MAX;
    if (!CngOk(BCryptHashData(hash.Handle, const_cast<PUCHAR>(rest.data()),
                              static_cast<ULONG>(piece), 0))) {
      return std::nullopt;
    }
    rest = rest.subspan(piece);
  }
  Sha256Digest digest{};
  if (!CngOk(BCryptFinishHash(hash.Handle, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace morvel
