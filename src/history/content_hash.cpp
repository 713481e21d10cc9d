// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/content_hash.h"

#include <nettle/sha2.h>

#include <array>
#include <cstdint>

namespace kalvory {

// Nettle's SHA-256: maintained, and a library small enough to cost the
// program's start nothing measurable, where OpenSSL's libcrypto costs every
// call of the program about a millisecond and a half of loading.
std::string ContentHash(std::string_view bytes) {
  sha256_ctx context{};
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace kalvory
