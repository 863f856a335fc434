#pragma once
// PBKDF2-HMAC-SHA256 key derivation: the cost of every unlock.

#include <cstdint>
#include <span>

#include "core/secret.h"

namespace tessera {

inline constexpr std::uint32_t kKdfIterations = 600000;
using DerivedKey = SecretArray<32>;

// 32 bytes of PBKDF2-HMAC-SHA256 over the password's bytes exactly as given.
DerivedKey derive_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt);

// The same derivation with any iteration count (at least 1); block index 1.
DerivedKey pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                              std::uint32_t iterations);

}  // namespace tessera
