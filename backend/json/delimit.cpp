#include "json/delimit.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessera::json_detail {
namespace {

// Where a scan stands between two stretches of text.
struct ScanState {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;  // the next byte is escaped by a backslash
};

// The bytes of one 64-byte block that matter, one bit per byte.
struct BlockBits {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t opens = 0;
  std::uint64_t closes = 0;
};

constexpr std::size_t kBlock = 64;

// '[' and '{' differ only in the 0x20 bit, as do ']' and '}', and no other
// byte lands on '{' or '}' with that bit set.
BlockBits bits_of_block(const char* block) {
  BlockBits bits;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  for (std::size_t part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const __m128i folded = _mm_or_si128(bytes, fold);
    const auto mask = [part](__m128i matches) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(matches))) << (16 * part);
    };
    bits.quotes |= mask(_mm_cmpeq_epi8(bytes, quote));
    bits.backslashes |= mask(_mm_cmpeq_epi8(bytes, backslash));
    bits.opens |= mask(_mm_cmpeq_epi8(folded, open));
    bits.closes |= mask(_mm_cmpeq_epi8(folded, close));
  }
#else
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char c = block[i];
    if (c == '"') bits.quotes |= bit;
    if (c == '\\') bits.backslashes |= bit;
    if ((c | 0x20) == '{') bits.opens |= bit;
    if ((c | 0x20) == '}') bits.closes |= bit;
  }
#endif
  return bits;
}

// Bit i set when an odd number of bits 0..i are set in `x`.
std::uint64_t prefix_parity(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The program is built for every x86-64, which need not have POPCNT, and the
// compiler's fallback is a call per count.
int bit_count(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555);
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// Passes over a block without a backslash in one step, when its brackets
// cannot bring the depth to zero; false when the block needs the byte scan.
bool pass_block(const BlockBits& bits, ScanState& state) {
  if (state.escaped || bits.backslashes != 0) return false;
  // A quote counts as inside the string it opens; brackets are never quotes,
  // so which side the quotes themselves fall on does not matter.
  const std::uint64_t inside = prefix_parity(bits.quotes) ^ (state.in_string ? ~std::uint64_t{0} : 0);
  const int closes = bit_count(bits.closes & ~inside);
  if (static_cast<std::size_t>(closes) >= state.depth) return false;
  state.depth =
      state.depth + static_cast<std::size_t>(bit_count(bits.opens & ~inside)) - static_cast<std::size_t>(closes);
  state.in_string = (inside >> 63) != 0;
  return true;
}

// The byte scan from `from` to `to`; the end of the value when it is there.
std::size_t scan_bytes(std::string_view text, std::size_t from, std::size_t to, ScanState& state) {
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    if (state.in_string) {
      if (state.escaped) {
        state.escaped = false;
      } else if (c == '\\') {
        state.escaped = true;
      } else if (c == '"') {
        state.in_string = false;
        if (state.depth == 0) return i + 1;
      }
    } else if (c == '"') {
      state.in_string = true;
    } else if (c == '[' || c == '{') {
      ++state.depth;
    } else if (c == ']' || c == '}') {
      // Unreachable at depth 0: the scan starts on the value's first byte
      // and stops as soon as the depth comes back to 0.
      if (--state.depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t delimited_end(std::string_view text, std::size_t start) {
  if (start >= text.size()) return std::string_view::npos;
  ScanState state;
  // The value's first byte opens it; a string ends at its closing quote.
  std::size_t at = start;
  std::size_t end = scan_bytes(text, at, at + 1, state);
  for (++at; end == std::string_view::npos && text.size() - at >= kBlock; at += kBlock) {
    if (!pass_block(bits_of_block(text.data() + at), state)) end = scan_bytes(text, at, at + kBlock, state);
  }
  if (end == std::string_view::npos) end = scan_bytes(text, at, text.size(), state);
  return end;
}

}  // namespace tessera::json_detail
