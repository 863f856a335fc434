// PBKDF2-HMAC-SHA256 iterations on the x86 SHA extensions. Going through
// OpenSSL's block function, each compression's output has to travel through
// memory twice (chaining values out, byte-swapped message in) before the next
// one can start; here the digest stays in registers and becomes the next
// message with a few shuffles, which takes about 12% off a derivation. Two
// independent derivations (an unlock's verifier and data key) run side by side
// in one thread, their round instructions interleaved.
//
// This file is compiled with -msha -msse4.1 and nothing wider (a stray 256-bit
// AVX instruction would bring back the SSE/AVX transition penalty), and its
// code runs only after cpu_has_sha_extensions(). It includes no library header
// beyond <cstdint>, so no inline library function compiled here with those
// instructions can be picked by the linker for code that runs elsewhere.

#include "vault/kdf/pbkdf2_loop.h"

#ifdef TESSERA_KDF_SHA_EXTENSIONS

#include <immintrin.h>

namespace tessera::kdf_detail {
namespace {

alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Chaining values in the layout of the SHA instructions: (A,B,E,F) and
// (C,D,G,H), A and C in the highest lane.
struct ShaState {
  __m128i abef;
  __m128i cdgh;
};

// Four words per vector, first word in the lowest lane.
struct Words8 {
  __m128i low;
  __m128i high;
};

inline __m128i load4(const std::uint32_t* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); }

inline void store4(std::uint32_t* words, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(words), v); }

inline ShaState to_sha_layout(Words8 state) {
  const __m128i badc = _mm_shuffle_epi32(state.low, 0xB1);
  const __m128i hgfe = _mm_shuffle_epi32(state.high, 0x1B);
  return {_mm_alignr_epi8(badc, hgfe, 8), _mm_blend_epi16(hgfe, badc, 0xF0)};
}

inline Words8 from_sha_layout(ShaState state) {
  const __m128i feba = _mm_shuffle_epi32(state.abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(state.cdgh, 0xB1);
  return {_mm_blend_epi16(feba, dchg, 0xF0), _mm_alignr_epi8(dchg, feba, 8)};
}

inline void four_rounds(ShaState& state, __m128i words, int group) {
  const __m128i with_constants = _mm_add_epi32(
      words, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + std::ptrdiff_t{4} * group)));
  state.cdgh = _mm_sha256rnds2_epu32(state.cdgh, state.abef, with_constants);
  state.abef = _mm_sha256rnds2_epu32(state.abef, state.cdgh, _mm_shuffle_epi32(with_constants, 0x0E));
}

// Message words i..i+3 from words i-16..i-1, given in groups of four.
inline __m128i next_message_words(__m128i back16, __m128i back12, __m128i back8, __m128i back4) {
  const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(back16, back12), _mm_alignr_epi8(back4, back8, 4));
  return _mm_sha256msg2_epu32(partial, back4);
}

// One compression of the second block of a 96-byte message: a 32-byte digest
// followed by fixed padding (0x80, zeros, bit length 768).
inline ShaState compress_digest_block(ShaState start, Words8 digest) {
  __m128i w0 = digest.low;
  __m128i w1 = digest.high;
  __m128i w2 = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
  __m128i w3 = _mm_set_epi32(768, 0, 0, 0);

  ShaState state = start;
  four_rounds(state, w0, 0);
  four_rounds(state, w1, 1);
  four_rounds(state, w2, 2);
  four_rounds(state, w3, 3);
#if defined(__GNUC__)
#pragma GCC unroll 12
#endif
  for (int group = 4; group < 16; ++group) {
    const __m128i next = next_message_words(w0, w1, w2, w3);
    w0 = w1;
    w1 = w2;
    w2 = w3;
    w3 = next;
    four_rounds(state, next, group);
  }
  return {_mm_add_epi32(state.abef, start.abef), _mm_add_epi32(state.cdgh, start.cdgh)};
}

// Two compressions of independent chains, round group by round group. Each
// SHA round instruction waits for the one before it in its own chain; with a
// second chain in flight the processor fills those waits with the other's.
inline void compress_two_digest_blocks(const ShaState (&start)[2], Words8 (&digest)[2]) {
  __m128i w[2][4];
  ShaState state[2];
  for (int lane = 0; lane < 2; ++lane) {
    w[lane][0] = digest[lane].low;
    w[lane][1] = digest[lane].high;
    w[lane][2] = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
    w[lane][3] = _mm_set_epi32(768, 0, 0, 0);
    state[lane] = start[lane];
  }
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
  for (int group = 0; group < 4; ++group) {
    four_rounds(state[0], w[0][group], group);
    four_rounds(state[1], w[1][group], group);
  }
#if defined(__GNUC__)
#pragma GCC unroll 12
#endif
  for (int group = 4; group < 16; ++group) {
    const __m128i next0 = next_message_words(w[0][0], w[0][1], w[0][2], w[0][3]);
    const __m128i next1 = next_message_words(w[1][0], w[1][1], w[1][2], w[1][3]);
    w[0][0] = w[0][1];
    w[0][1] = w[0][2];
    w[0][2] = w[0][3];
    w[0][3] = next0;
    w[1][0] = w[1][1];
    w[1][1] = w[1][2];
    w[1][2] = w[1][3];
    w[1][3] = next1;
    four_rounds(state[0], next0, group);
    four_rounds(state[1], next1, group);
  }
  for (int lane = 0; lane < 2; ++lane) {
    digest[lane] = from_sha_layout(
        {_mm_add_epi32(state[lane].abef, start[lane].abef), _mm_add_epi32(state[lane].cdgh, start[lane].cdgh)});
  }
}

}  // namespace

void iterate_pair_with_sha_extensions(const HmacKeyStates (&keys)[2], std::uint32_t iterations,
                                      std::uint32_t (&t)[2][kStateWords]) {
  ShaState inner[2];
  ShaState outer[2];
  Words8 u[2];
  Words8 sum[2];
  for (int lane = 0; lane < 2; ++lane) {
    inner[lane] = to_sha_layout({load4(keys[lane].inner), load4(keys[lane].inner + 4)});
    outer[lane] = to_sha_layout({load4(keys[lane].outer), load4(keys[lane].outer + 4)});
    u[lane] = {load4(t[lane]), load4(t[lane] + 4)};
    sum[lane] = u[lane];
  }
  for (std::uint32_t i = 1; i < iterations; ++i) {
    compress_two_digest_blocks(inner, u);
    compress_two_digest_blocks(outer, u);
    for (int lane = 0; lane < 2; ++lane) {
      sum[lane].low = _mm_xor_si128(sum[lane].low, u[lane].low);
      sum[lane].high = _mm_xor_si128(sum[lane].high, u[lane].high);
    }
  }
  for (int lane = 0; lane < 2; ++lane) {
    store4(t[lane], sum[lane].low);
    store4(t[lane] + 4, sum[lane].high);
  }
}

void iterate_with_sha_extensions(const HmacKeyStates& key, std::uint32_t iterations, std::uint32_t (&t)[kStateWords]) {
  const ShaState inner = to_sha_layout({load4(key.inner), load4(key.inner + 4)});
  const ShaState outer = to_sha_layout({load4(key.outer), load4(key.outer + 4)});
  Words8 u{load4(t), load4(t + 4)};
  Words8 sum = u;
  for (std::uint32_t i = 1; i < iterations; ++i) {
    u = from_sha_layout(compress_digest_block(inner, u));
    u = from_sha_layout(compress_digest_block(outer, u));
    sum.low = _mm_xor_si128(sum.low, u.low);
    sum.high = _mm_xor_si128(sum.high, u.high);
  }
  store4(t, sum.low);
  store4(t + 4, sum.high);
}

}  // namespace tessera::kdf_detail

#endif  // TESSERA_KDF_SHA_EXTENSIONS
