/*
 * Converts bytes to padded base64 and back, with both directions built on routines that work
 * inside a single buffer. Encoding expects its input at the end of the buffer and fills it from
 * the front; decoding shrinks the text towards the front. Decoding is strict: padding is required,
 * unused bits must be zero, and a refusal gives the offset or length at fault. The lookup tables
 * are built at compile time.
 */
#include "core/base64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tessera {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kNotSymbol = 0xFF;

// Inverse of kAlphabet, with an entry for each possible byte. The padding sign is not in the
// alphabet, so it maps to kNotSymbol as well and is refused in any group before the final one.
constexpr std::array<std::uint8_t, 256> make_symbol_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotSymbol);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> kSymbolValues = make_symbol_values();

// Every 12 bits as their two symbols, so that three bytes are encoded with
// two look-ups.
constexpr std::array<std::array<char, 2>, 4096> make_symbol_pairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  // The upper six bits choose the first symbol and the lower six the second: 65 is 1 and 1, giving
  // "BB".
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> kSymbolPairs = make_symbol_pairs();

// Where char is signed, a byte from 0x80 up would be a negative index without the cast.
std::uint8_t symbol_value(char c) { return kSymbolValues[static_cast<unsigned char>(c)]; }
bool is_symbol(char c) { return symbol_value(c) != kNotSymbol; }

unsigned code_of(char c) { return static_cast<unsigned char>(c); }

Unexpected<std::string> invalid_symbol(std::size_t offset, char c) {
  return unexpected("Invalid symbol " + std::to_string(code_of(c)) + ", offset " + std::to_string(offset) + ".");
}

Unexpected<std::string> invalid_last_symbol(std::size_t offset, char c) {
  return unexpected("Invalid last symbol " + std::to_string(code_of(c)) + ", offset " + std::to_string(offset) + ".");
}

// The bytes sit at the top of a 24-bit value, so the shifts are 16, 8 and 0; byte_count must not
// exceed 3.
void append_group(SecretBytes& out, std::uint32_t bits, std::size_t byte_count) {
  for (std::size_t i = 0; i < byte_count; ++i) {
    out.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * i)));
  }
}

// The final group: one to four bytes that may end in padding.
Expected<SecretBytes, std::string> decode_final_group(std::string_view text, std::size_t start, SecretBytes out) {
  std::uint32_t bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  char last_symbol = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kPad) {
      // One byte needs two symbols, so padding in the first two places cannot end a valid group.
      if (i - start < 2) return invalid_symbol(i, c);
      if (padding == 0) first_padding = i;
      ++padding;
      continue;
    }
    // A character after padding is blamed on the first padding sign, not on itself: "AA=A" reports
    // offset 2.
    if (padding > 0) return invalid_symbol(first_padding, kPad);
    if (!is_symbol(c)) return invalid_symbol(i, c);
    bits |= std::uint32_t{symbol_value(c)} << (18 - 6 * symbols);
    last_symbol = c;
    ++symbols;
  }
  // A single leftover symbol carries six bits, less than a byte: "AAAAA" fails with length 5.
  // Empty text passes and decodes to no bytes.
  if (!text.empty() && symbols < 2) return unexpected("Invalid input length: " + std::to_string(start + symbols));
  if ((padding + symbols) % 4 != 0) return unexpected(std::string("Invalid padding"));
  // Two, three or four symbols give one, two or three whole bytes.
  const std::size_t byte_count = symbols * 6 / 8;
  // Bits below the last whole byte must be zero, so that each byte string has one accepted
  // spelling. "QQ==" gives 0x410000 and decodes to 0x41; "QR==" gives 0x411000 and is refused at
  // offset 1.
  const std::uint32_t unused_bits = bits & (0xFFFFFFu >> (8 * byte_count));
  if (unused_bits != 0) return invalid_last_symbol(start + symbols - 1, last_symbol);
  append_group(out, bits, byte_count);
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text(base64_length(bytes.size()), '\0');
  // Right-aligned, as base64_encode_in_place expects its input.
  std::copy(bytes.begin(), bytes.end(), text.end() - static_cast<std::ptrdiff_t>(bytes.size()));
  base64_encode_in_place(text, bytes.size());
  return text;
}

// The input is the last `length` bytes of the region, which must hold four characters for each
// started group of three bytes. With less room, writing would overtake input not yet read, or the
// offset would wrap.
void base64_encode_in_place(std::span<char> region, std::size_t length) {
  const std::size_t offset = region.size() - length;
  const auto byte_at = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(region[offset + i])}; };
  std::size_t in = 0;
  std::size_t out = 0;
  // Each group's three bytes are read before its four symbols are written.
  for (; in + 3 <= length; in += 3, out += 4) {
    const std::uint32_t bits = byte_at(in) << 16 | byte_at(in + 1) << 8 | byte_at(in + 2);
    const std::array<char, 2>& high = kSymbolPairs[bits >> 12];
    const std::array<char, 2>& low = kSymbolPairs[bits & 0xFFF];
    std::memcpy(region.data() + out, high.data(), 2);
    std::memcpy(region.data() + out + 2, low.data(), 2);
  }
  const std::size_t rest = length - in;
  if (rest > 0) {
    // The missing bytes count as zero: a lone 0x41 becomes 0x410000, which gives "QQ==".
    std::uint32_t bits = byte_at(in) << 16;
    if (rest == 2) bits |= byte_at(in + 1) << 8;
    region[out] = kAlphabet[(bits >> 18) & 0x3F];
    region[out + 1] = kAlphabet[(bits >> 12) & 0x3F];
    region[out + 2] = rest == 2 ? kAlphabet[(bits >> 6) & 0x3F] : kPad;
    region[out + 3] = kPad;
  }
}

// Faults are checked in a fixed order: a stray last byte that makes the
// length one too long, then each full group before the final one from left
// to right, then the final group.
Expected<SecretBytes, std::string> base64_decode(std::string_view text) {
  // Decodes a copy, so the caller's text stays intact even on failure.
  SecretBytes out(text.size());
  std::copy(text.begin(), text.end(), out.begin());
  auto decoded = base64_decode_in_place({reinterpret_cast<char*>(out.data()), out.size()});
  if (!decoded) return forward_error(std::move(decoded));
  out.resize(*decoded);
  return out;
}

// Returns the number of decoded bytes at the front; what follows them is leftover text. On failure
// the front may already be overwritten.
Expected<std::size_t, std::string> base64_decode_in_place(std::span<char> text) {
  if (text.size() % 4 == 1 && text.back() != kPad && !is_symbol(text.back())) {
    return invalid_symbol(text.size() - 1, text.back());
  }
  const std::size_t remainder = text.size() % 4;
  // A full last group is held back too, since it may carry padding: 8 characters leave the final
  // group at 4, and so do 6. Empty text is handled apart because subtracting 4 would wrap.
  const std::size_t final_group_start = text.empty() ? 0 : text.size() - (remainder == 0 ? 4 : remainder);
  // Group k's three bytes land on [3k, 3k+3), never past its own four
  // characters, so every character is read before anything is written there.
  std::size_t out = 0;
  for (std::size_t start = 0; start < final_group_start; start += 4, out += 3) {
    const std::uint8_t v0 = symbol_value(text[start]);
    const std::uint8_t v1 = symbol_value(text[start + 1]);
    const std::uint8_t v2 = symbol_value(text[start + 2]);
    const std::uint8_t v3 = symbol_value(text[start + 3]);
    // Symbol values are below 64; only kNotSymbol has the top bits.
    if (((v0 | v1 | v2 | v3) & 0xC0) != 0) {
      // The combined test tells that some symbol is bad; this finds the leftmost for the message.
      for (std::size_t k = 0; k < 4; ++k) {
        if (!is_symbol(text[start + k])) return invalid_symbol(start + k, text[start + k]);
      }
    }
    // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
    const std::uint32_t bits = std::uint32_t{v0} << 18 | std::uint32_t{v1} << 12 | std::uint32_t{v2} << 6 | v3;
    text[out] = static_cast<char>(bits >> 16);
    text[out + 1] = static_cast<char>(bits >> 8);
    text[out + 2] = static_cast<char>(bits);
  }
  SecretBytes last;
  // Decoded into a separate buffer, and read from final_group_start on, which the bytes written so
  // far have not reached.
  auto final_group = decode_final_group({text.data(), text.size()}, final_group_start, std::move(last));
  if (!final_group) return forward_error(std::move(final_group));
  for (std::uint8_t byte : *final_group) text[out++] = static_cast<char>(byte);
  return out;
}

}  // namespace tessera
