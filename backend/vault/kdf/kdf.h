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

// One derivation's password and salt.
struct DerivationInput {
  std::span<const std::uint8_t> password;
  std::span<const std::uint8_t> salt;
};

struct DerivedKeyPair {
  DerivedKey first;
  DerivedKey second;
};

// Two independent derivations, each exactly derive_key's bytes, computed
// together: where the processor has the SHA extensions the two chains run
// interleaved in one thread, for well under twice the time of one. Whoever
// needs two keys at once (a verifier and a data key) asks for them here.
DerivedKeyPair derive_key_pair(const DerivationInput& first, const DerivationInput& second);

DerivedKeyPair pbkdf2_hmac_sha256_pair(const DerivationInput& first, const DerivationInput& second,
                                       std::uint32_t iterations);

}  // namespace tessera
