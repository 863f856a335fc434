/*
 * Tests whether UTF-8 text is entirely white space, decoding one code point at a time and stopping
 * at the first visible or malformed one.
 */
#include "core/blank_text.h"

#include <cstdint>

namespace tessera {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reads one code point; any malformed sequence counts as a visible character.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at++]);
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead byte's payload bits: for E3 80 80, extra is 2, 0x3F >> 2 is 0x0F, and
  // the result is 0x3000.
  char32_t c = extra == 0 ? char32_t{lead} : static_cast<char32_t>(lead & (0x3F >> extra));
  for (; extra > 0; --extra) {
    if (at >= text.size()) return 0xFFFD;
    const auto next = static_cast<std::uint8_t>(text[at]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (next & 0x3F);
    ++at;
  }
  return c;
}

}  // namespace

bool is_blank(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    if (!is_white_space(next_code_point(utf8, at))) return false;
  }
  // Empty text skips the loop and so counts as blank.
  return true;
}

}  // namespace tessera
