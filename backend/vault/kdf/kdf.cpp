// PBKDF2-HMAC-SHA256 with the HMAC keyed once and every iteration reduced to
// two raw SHA-256 compressions. OpenSSL's generic PKCS5_PBKDF2_HMAC re-runs
// the full HMAC machinery (context copies, buffering, padding, length
// counting) four times per iteration and costs well over twice as much.
//
// The low-level SHA256_* functions are deprecated in OpenSSL 3 but remain the
// only public way to reach its run-time dispatched block function (SHA
// extensions, AVX2 or plain code), so the deprecation is silenced here only.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "vault/kdf/kdf.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vault/kdf/kernel_choice.h"
#include "vault/kdf/pbkdf2_loop.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TESSERA_KDF_SSE2 1
#endif

#ifdef TESSERA_KDF_SHA_EXTENSIONS
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

#if defined(_MSC_VER)
#define TESSERA_NOINLINE __declspec(noinline)
#else
#define TESSERA_NOINLINE __attribute__((noinline))
#endif

namespace tessera {
namespace kdf_detail {
namespace {

constexpr std::size_t kBlockBytes = SHA256_CBLOCK;          // 64
constexpr std::size_t kDigestBytes = SHA256_DIGEST_LENGTH;  // 32
static_assert(kDigestBytes == std::size_t{4} * kStateWords);

// Both the inner and the outer hash of every iteration after the first take
// one 64-byte key block and then a 32-byte digest: 96 bytes, 768 bits. Their
// second (and last) block is therefore always the digest followed by the same
// padding, which is written once.
constexpr std::uint64_t kTwoBlockMessageBits = (kBlockBytes + kDigestBytes) * 8;

void store_be32(std::uint8_t* out, std::uint32_t word) {
  out[0] = static_cast<std::uint8_t>(word >> 24);
  out[1] = static_cast<std::uint8_t>(word >> 16);
  out[2] = static_cast<std::uint8_t>(word >> 8);
  out[3] = static_cast<std::uint8_t>(word);
}

std::uint32_t load_be32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | static_cast<std::uint32_t>(in[3]);
}

// The block function reads the message with 16-byte loads right after this
// store; only 16-byte stores let the processor forward them instead of
// stalling until they reach the cache (a derivation then takes ~45% longer).
inline void store_digest_be(std::uint8_t* out, const std::uint32_t* words) {
#ifdef TESSERA_KDF_SSE2
  for (std::size_t half = 0; half < 2; ++half) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * half));
    // Swap the 16-bit halves of each word, then the bytes of each half.
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * half), v);
  }
#else
  for (std::size_t i = 0; i < kStateWords; ++i) store_be32(out + 4 * i, words[i]);
#endif
}

void set_fixed_padding(std::uint8_t* block) {
  std::memset(block + kDigestBytes, 0, kBlockBytes - kDigestBytes);
  block[kDigestBytes] = 0x80;
  for (std::size_t i = 0; i < 8; ++i) {
    block[kBlockBytes - 1 - i] = static_cast<std::uint8_t>(kTwoBlockMessageBits >> (8 * i));
  }
}

// HMAC keys longer than a block are replaced by their digest; shorter ones
// are zero-padded to a block. The contexts keep their length counters, so the
// first iteration can continue them with the ordinary buffered hash.
void key_hmac(std::span<const std::uint8_t> password, SHA256_CTX& inner, SHA256_CTX& outer) {
  std::array<std::uint8_t, kBlockBytes> key{};
  if (password.size() > kBlockBytes) {
    SHA256_CTX hash;
    SHA256_Init(&hash);
    SHA256_Update(&hash, password.data(), password.size());
    SHA256_Final(key.data(), &hash);
    OPENSSL_cleanse(&hash, sizeof hash);
  } else if (!password.empty()) {
    std::memcpy(key.data(), password.data(), password.size());
  }

  std::array<std::uint8_t, kBlockBytes> pad{};
  for (std::size_t i = 0; i < kBlockBytes; ++i) pad[i] = static_cast<std::uint8_t>(key[i] ^ 0x36);
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad.data(), pad.size());
  for (std::size_t i = 0; i < kBlockBytes; ++i) pad[i] = static_cast<std::uint8_t>(key[i] ^ 0x5c);
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad.data(), pad.size());

  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(pad.data(), pad.size());
}

// U1 = HMAC(password, salt || INT(1)), returned as words. The only message
// of arbitrary length, so it goes through the ordinary buffered hash.
void first_iteration(const SHA256_CTX& inner, const SHA256_CTX& outer, std::span<const std::uint8_t> salt,
                     std::uint32_t (&u1)[kStateWords]) {
  static constexpr std::array<std::uint8_t, 4> kBlockIndexOne{0, 0, 0, 1};
  SHA256_CTX ctx = inner;
  if (!salt.empty()) SHA256_Update(&ctx, salt.data(), salt.size());
  SHA256_Update(&ctx, kBlockIndexOne.data(), kBlockIndexOne.size());
  std::array<std::uint8_t, kDigestBytes> digest{};
  SHA256_Final(digest.data(), &ctx);

  ctx = outer;
  SHA256_Update(&ctx, digest.data(), digest.size());
  SHA256_Final(digest.data(), &ctx);
  for (std::size_t i = 0; i < kStateWords; ++i) u1[i] = load_be32(digest.data() + 4 * i);

  OPENSSL_cleanse(&ctx, sizeof ctx);
  OPENSSL_cleanse(digest.data(), digest.size());
}

#ifdef TESSERA_KDF_SHA_EXTENSIONS
void cpuid(unsigned leaf, unsigned subleaf, unsigned (&regs)[4]) {
#if defined(_MSC_VER)
  int out[4];
  __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
  for (int i = 0; i < 4; ++i) regs[i] = static_cast<unsigned>(out[i]);
#else
  __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#endif
}

bool detect_sha_extensions() {
  unsigned regs[4] = {};
  cpuid(0, 0, regs);
  if (regs[0] < 7) return false;
  cpuid(1, 0, regs);
  const bool ssse3 = (regs[2] >> 9) & 1u;
  const bool sse41 = (regs[2] >> 19) & 1u;
  cpuid(7, 0, regs);
  const bool sha = (regs[1] >> 29) & 1u;
  return ssse3 && sse41 && sha;
}
#endif

// The kernels' own stack frames (OpenSSL keeps its message schedule there, the
// compiler spills chaining values there) are out of reach once they return;
// this overwrites the region they used, which lies below the caller's frame.
TESSERA_NOINLINE void scrub_stack_below_caller() {
  std::array<std::uint8_t, 4096> region;
  OPENSSL_cleanse(region.data(), region.size());
}

Kernel resolved(Kernel kernel) {
  if (kernel != Kernel::Fastest) return kernel;
#ifdef TESSERA_KDF_SHA_EXTENSIONS
  if (cpu_has_sha_extensions()) return Kernel::ShaExtensions;
#endif
  return Kernel::OpenSslBlockFunction;
}

void iterate(Kernel kernel, const HmacKeyStates& key, std::uint32_t iterations, std::uint32_t (&t)[kStateWords]) {
#ifdef TESSERA_KDF_SHA_EXTENSIONS
  if (resolved(kernel) == Kernel::ShaExtensions) {
    iterate_with_sha_extensions(key, iterations, t);
    return;
  }
#endif
  iterate_with_openssl(key, iterations, t);
}

void iterate_pair(Kernel kernel, const HmacKeyStates (&keys)[2], std::uint32_t iterations,
                  std::uint32_t (&t)[2][kStateWords]) {
#ifdef TESSERA_KDF_SHA_EXTENSIONS
  if (resolved(kernel) == Kernel::ShaExtensions) {
    iterate_pair_with_sha_extensions(keys, iterations, t);
    return;
  }
#endif
  iterate_pair_with_openssl(keys, iterations, t);
}

// The keyed HMAC states and U1 of one derivation.
void start_chain(const DerivationInput& input, HmacKeyStates& key, std::uint32_t (&t)[kStateWords]) {
  SHA256_CTX inner;
  SHA256_CTX outer;
  key_hmac(input.password, inner, outer);
  first_iteration(inner, outer, input.salt, t);
  std::memcpy(key.inner, inner.h, sizeof key.inner);
  std::memcpy(key.outer, outer.h, sizeof key.outer);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
}

void store_key(const std::uint32_t (&t)[kStateWords], DerivedKey& out) {
  for (std::size_t i = 0; i < kStateWords; ++i) store_be32(out.data() + 4 * i, t[i]);
}

}  // namespace

#ifdef TESSERA_KDF_SHA_EXTENSIONS
bool cpu_has_sha_extensions() {
  static const bool available = detect_sha_extensions();
  return available;
}
#endif

void iterate_with_openssl(const HmacKeyStates& key, std::uint32_t iterations, std::uint32_t (&t)[kStateWords]) {
  alignas(16) std::array<std::uint8_t, kBlockBytes> block{};
  store_digest_be(block.data(), t);
  set_fixed_padding(block.data());
  SHA256_CTX work{};

  for (std::uint32_t i = 1; i < iterations; ++i) {
    std::memcpy(work.h, key.inner, sizeof work.h);
    SHA256_Transform(&work, block.data());
    store_digest_be(block.data(), work.h);

    std::memcpy(work.h, key.outer, sizeof work.h);
    SHA256_Transform(&work, block.data());
    store_digest_be(block.data(), work.h);
    for (std::size_t w = 0; w < kStateWords; ++w) t[w] ^= work.h[w];
  }

  OPENSSL_cleanse(&work, sizeof work);
  OPENSSL_cleanse(block.data(), block.size());
}

void iterate_pair_with_openssl(const HmacKeyStates (&keys)[2], std::uint32_t iterations,
                               std::uint32_t (&t)[2][kStateWords]) {
  iterate_with_openssl(keys[0], iterations, t[0]);
  iterate_with_openssl(keys[1], iterations, t[1]);
}

bool kernel_available(Kernel kernel) {
#ifdef TESSERA_KDF_SHA_EXTENSIONS
  if (kernel == Kernel::ShaExtensions) return cpu_has_sha_extensions();
#else
  if (kernel == Kernel::ShaExtensions) return false;
#endif
  return true;
}

DerivedKey pbkdf2_hmac_sha256_on(Kernel kernel, std::span<const std::uint8_t> password,
                                 std::span<const std::uint8_t> salt, std::uint32_t iterations) {
  HmacKeyStates key;
  std::uint32_t t[kStateWords];
  start_chain({password, salt}, key, t);
  iterate(kernel, key, iterations, t);
  scrub_stack_below_caller();

  DerivedKey out;
  store_key(t, out);
  OPENSSL_cleanse(&key, sizeof key);
  OPENSSL_cleanse(t, sizeof t);
  return out;
}

DerivedKeyPair pbkdf2_hmac_sha256_pair_on(Kernel kernel, const DerivationInput& first, const DerivationInput& second,
                                          std::uint32_t iterations) {
  HmacKeyStates keys[2];
  std::uint32_t t[2][kStateWords];
  start_chain(first, keys[0], t[0]);
  start_chain(second, keys[1], t[1]);
  iterate_pair(kernel, keys, iterations, t);
  scrub_stack_below_caller();

  DerivedKeyPair out;
  store_key(t[0], out.first);
  store_key(t[1], out.second);
  OPENSSL_cleanse(keys, sizeof keys);
  OPENSSL_cleanse(t, sizeof t);
  return out;
}

}  // namespace kdf_detail

DerivedKey pbkdf2_hmac_sha256(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                              std::uint32_t iterations) {
  return kdf_detail::pbkdf2_hmac_sha256_on(kdf_detail::Kernel::Fastest, password, salt, iterations);
}

DerivedKey derive_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt) {
  return pbkdf2_hmac_sha256(password, salt, kKdfIterations);
}

DerivedKeyPair pbkdf2_hmac_sha256_pair(const DerivationInput& first, const DerivationInput& second,
                                       std::uint32_t iterations) {
  return kdf_detail::pbkdf2_hmac_sha256_pair_on(kdf_detail::Kernel::Fastest, first, second, iterations);
}

DerivedKeyPair derive_key_pair(const DerivationInput& first, const DerivationInput& second) {
  return pbkdf2_hmac_sha256_pair(first, second, kKdfIterations);
}

}  // namespace tessera
