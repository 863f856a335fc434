#pragma once
// The hot loop of PBKDF2-HMAC-SHA256 in two interchangeable forms: OpenSSL's
// run-time dispatched block function, and a kernel on the x86 SHA extensions
// that keeps the whole chain in registers. Internal to the key derivation;
// declared here so that each form can be checked against the other.

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define TESSERA_KDF_SHA_EXTENSIONS 1
#endif

namespace tessera::kdf_detail {

inline constexpr unsigned kStateWords = 8;

// SHA-256 chaining values (native word order) after absorbing one block of
// the HMAC key XOR ipad, and of the key XOR opad.
struct HmacKeyStates {
  std::uint32_t inner[kStateWords];
  std::uint32_t outer[kStateWords];
};

// Iterations 2..n of one output block. On entry `t` holds U1 as words (each
// read big-endian from the digest bytes); on return it holds U1 ^ U2 ^ ... ^ Un.
// With n <= 1 nothing changes.
void iterate_with_openssl(const HmacKeyStates& key, std::uint32_t iterations, std::uint32_t (&t)[kStateWords]);

// Two chains at once, same contract for each lane. On the block function there
// is no gain in interleaving, so this is the two loops one after the other.
void iterate_pair_with_openssl(const HmacKeyStates (&keys)[2], std::uint32_t iterations,
                               std::uint32_t (&t)[2][kStateWords]);

#ifdef TESSERA_KDF_SHA_EXTENSIONS
// True when the processor has the SHA extensions and SSE4.1, which the
// kernel below needs.
bool cpu_has_sha_extensions();

// Same contract as iterate_with_openssl; only to be called when
// cpu_has_sha_extensions() is true.
void iterate_with_sha_extensions(const HmacKeyStates& key, std::uint32_t iterations, std::uint32_t (&t)[kStateWords]);

// Both chains interleaved in one thread; the same conditions.
void iterate_pair_with_sha_extensions(const HmacKeyStates (&keys)[2], std::uint32_t iterations,
                                      std::uint32_t (&t)[2][kStateWords]);
#endif

}  // namespace tessera::kdf_detail
