// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/content_hash.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace kalvory {

// OpenSSL's libcrypto: a maintained SHA-256 that the PostgreSQL client links
// already, so the program gains no library for it.
std::string ContentHash(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available from libcrypto");
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int k = 0; k < length; ++k) {
    hex += kHex[digest[k] >> 4];
    hex += kHex[digest[k] & 0xF];
  }
  return hex;
}

}  // namespace kalvory
