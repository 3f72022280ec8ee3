// SHA-512 as FIPS 180-4 defines it, from libsodium.
#include <sodium.h>

#include <stdexcept>

#include "net/wire/wire.h"

namespace wire {

Sha512Digest sha512(std::span<const uint8_t> bytes) {
  // Idempotent and cheap once done; the hash itself needs nothing else.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  Sha512Digest d{};
  static_assert(sizeof d == crypto_hash_sha512_BYTES);
  crypto_hash_sha512(d.data(), bytes.data(), bytes.size());
  return d;
}

std::string sha512_hex(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  const Sha512Digest d =
      sha512(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::string out;
  out.reserve(128);
  for (uint8_t b : d) {
    out.push_back(hex_digits[b >> 4]);
    out.push_back(hex_digits[b & 15]);
  }
  return out;
}

}  // namespace wire
