/*
 * Decodes the body of a JSON string, from just after the opening quote to just past the closing
 * one. read_string_body_into alternates between runs of plain bytes, found eight at a time and
 * appended in one piece, and single escapes, which read_escape decodes. The same loop serves texts
 * that are kept and texts that are only checked; compile-time branches on the output type choose
 * how runs are appended and validated. The cursor is moved only between runs, so it must be
 * brought up to date before an escape is read or a fault is raised.
 */
#include "json/strings.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tessera::json_detail {
namespace {

bool ends_plain_run(unsigned char byte) { return byte == '"' || byte == '\\' || byte < 0x20; }

// Eight bytes at a time: strings are most of a vault's text. Each test below
// sets the high bit of every byte it finds, and may set it for bytes after
// one it found, never when it finds none.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Needs eight readable bytes at `at`, which may be unaligned. Byte order does not matter to
// callers that only ask whether the masked word is zero.
std::uint64_t eight_bytes(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The XOR turns each matching byte into 0, and subtracting 1 then borrows: 0x00 becomes 0xFF,
// whose high bit survives the masks. The borrow can also mark a following byte that differs by 1,
// such as '#' (0x23) after '"' (0x22) on a little-endian machine.
std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t differences = word ^ (kEveryByte * byte);
  return (differences - kEveryByte) & ~differences & kHighBits;
}

// For a bound of 0x20, 0x1F wraps to 0xFF and is marked, while 0x20 gives 0. Masking with ~word
// drops bytes such as 0xC3, whose high bit would otherwise survive the subtraction. The bound must
// not exceed 0x80.
std::uint64_t bytes_below(std::uint64_t word, unsigned char bound) {
  return (word - kEveryByte * bound) & ~word & kHighBits;
}

// Where the run of plain bytes from `i` ends; `non_ascii` tells whether the
// run holds a byte of 0x80 or more, so that a run without one (most of a
// vault's text) needs no UTF-8 check.
std::size_t end_of_plain_run(std::string_view text, std::size_t i, bool& non_ascii) {
  std::uint64_t seen = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t word = eight_bytes(text.data() + i);
    // The word only tells that a stop byte is somewhere in it. It is left out of `seen`, and the
    // loop below walks it again to find the exact place.
    if ((bytes_equal(word, '"') | bytes_equal(word, '\\') | bytes_below(word, 0x20)) != 0) break;
    seen |= word;
  }
  for (; i < text.size() && !ends_plain_run(static_cast<unsigned char>(text[i])); ++i) {
    seen |= static_cast<unsigned char>(text[i]);
  }
  non_ascii = (seen & kHighBits) != 0;
  return i;
}

// Bytes from `i` up to the closing quote; the decoded text is never longer.
std::size_t raw_string_length(std::string_view text, std::size_t i) {
  // A backslash is stepped over together with the byte after it, so an escaped quote does not end
  // the count: a\"b" counts 4 bytes, which decode to 3.
  const std::size_t start = i;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? std::size_t{2} : std::size_t{1};
  // A backslash as the last byte carries `i` one past the end, hence the clamp.
  return (i < text.size() ? i : text.size()) - start;
}

// Returns 1 to 4 for a well-formed sequence and 0 for a malformed one. Positions past the end read
// as 0, which is no continuation byte, so a sequence cut short is refused without reading outside
// the text.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) -> unsigned { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const auto continuation = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u; };
  const unsigned lead = at(i);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = at(i + 1);
    // After 0xE0, a second byte below 0xA0 would be an overlong form; after 0xED, one above 0x9F
    // would encode a surrogate.
    const bool second_ok = lead == 0xE0   ? (second >= 0xA0 && second <= 0xBF)
                           : lead == 0xED ? (second >= 0x80 && second <= 0x9F)
                                          : continuation(i + 1);
    return second_ok && continuation(i + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = at(i + 1);
    // The lower bound after 0xF0 refuses overlong forms, and the upper bound after 0xF4 keeps the
    // result within U+10FFFF.
    const bool second_ok = lead == 0xF0   ? (second >= 0x90 && second <= 0xBF)
                           : lead == 0xF4 ? (second >= 0x80 && second <= 0x8F)
                                          : continuation(i + 1);
    return second_ok && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
  }
  return 0;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size() && (eight_bytes(text.data() + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Writes the UTF-8 form in one to four bytes: 0x20AC takes the third branch and gives E2 82 AC.
// Surrogates are not refused here, so the caller must have ruled them out.
template <class Out>
void append_code_point(Out& out, std::uint32_t code_point) {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
  if (code_point < 0x80) {
    out += byte(code_point);
  } else if (code_point < 0x800) {
    out += byte(0xC0 | (code_point >> 6));
    out += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += byte(0xE0 | (code_point >> 12));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  } else {
    out += byte(0xF0 | (code_point >> 18));
    out += byte(0x80 | ((code_point >> 12) & 0x3F));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  }
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool read_hex_escape(Cursor& cursor, std::uint32_t& out) {
  // Fewer than four bytes left counts as an unfinished string, even if one of them is no hex
  // digit, and is reported at the end of the text.
  if (cursor.index() + 4 > cursor.text().size()) {
    cursor.move_to(cursor.text().size());
    return cursor.fail(fault::kEofString);
  }
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const int value = hex_value(cursor.next());
    if (value < 0) return cursor.fail(fault::kInvalidEscape);
    out = out * 16 + static_cast<std::uint32_t>(value);
  }
  return true;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Consumes the byte that should have continued a surrogate pair.
bool expect_pair_byte(Cursor& cursor, char expected) {
  const int c = cursor.peek();
  if (c == Cursor::kEnd) return cursor.fail(fault::kEofString);
  cursor.eat();
  return c == expected || cursor.fail(fault::kUnexpectedEndOfHexEscape);
}

template <class Out>
bool read_unicode_escape(Cursor& cursor, Out& out) {
  std::uint32_t unit = 0;
  if (!read_hex_escape(cursor, unit)) return false;
  // Four hex digits are enough for skipped text. The character added only marks that an escape was
  // seen, and the second half of a pair is read later as an escape of its own.
  if constexpr (std::is_same_v<Out, SkippedText>) {
    out += 'u';
    return true;
  }
  if (is_low_surrogate(unit)) return cursor.fail(fault::kLoneLeadingSurrogate);
  if (!is_high_surrogate(unit)) {
    append_code_point(out, unit);
    return true;
  }
  std::uint32_t low = 0;
  if (!expect_pair_byte(cursor, '\\') || !expect_pair_byte(cursor, 'u') || !read_hex_escape(cursor, low)) {
    return false;
  }
  if (!is_low_surrogate(low)) return cursor.fail(fault::kLoneLeadingSurrogate);
  // Each unit gives ten bits: for D83D and DE00, 0x3D << 10 | 0x200 is 0xF600, and adding 0x10000
  // gives U+1F600.
  append_code_point(out, (((unit - 0xD800) << 10) | (low - 0xDC00)) + 0x10000);
  return true;
}

template <class Out>
bool read_escape(Cursor& cursor, Out& out) {
  const int c = cursor.next();
  switch (c) {
    case Cursor::kEnd:
      return cursor.fail(fault::kEofString);
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      return read_unicode_escape(cursor, out);
    default:
      return cursor.fail(fault::kInvalidEscape);
  }
}

// Text that is only checked (UnkeptText and SkippedText) keeps no bytes:
// it checks each run as it comes.
template <class Out>
constexpr bool kOnlyChecked = std::is_base_of_v<UnkeptText, Out>;

template <class Out>
void append_run(Out& out, const char* bytes, std::size_t length, bool non_ascii) {
  if constexpr (kOnlyChecked<Out>) {
    out.append(bytes, length, non_ascii);
  } else {
    out.append(bytes, length);
  }
}

// Escapes decode to whole characters, so only text with raw bytes of 0x80
// or more can fail the check.
template <class Out>
bool holds_valid_utf8(const Out& out, bool non_ascii) {
  if constexpr (kOnlyChecked<Out>) {
    return out.valid_utf8();
  } else {
    return !non_ascii || is_valid_utf8({out.data(), out.size()});
  }
}

template <class Out>
bool read_string_body_into(Cursor& cursor, Out& out) {
  const std::string_view text = cursor.text();
  std::size_t start = cursor.index();
  bool non_ascii = false;
  for (;;) {
    bool run_non_ascii = false;
    const std::size_t i = end_of_plain_run(text, start, run_non_ascii);
    if (i == text.size()) {
      cursor.move_to(i);
      return cursor.fail(fault::kEofString);
    }
    append_run(out, text.data() + start, i - start, run_non_ascii);
    non_ascii = non_ascii || run_non_ascii;
    // Steps past the stop byte first, so read_escape begins after the backslash and the faults
    // below are reported after the byte that caused them.
    cursor.move_to(i + 1);
    switch (text[i]) {
      case '"':
        // Kept text is validated only now, in one pass, so bad UTF-8 is reported after the closing
        // quote and an earlier bad escape wins.
        return holds_valid_utf8(out, non_ascii) || cursor.fail(fault::kInvalidCodePoint);
      case '\\':
        if (!read_escape(cursor, out)) return false;
        start = cursor.index();
        break;
      default:
        return cursor.fail(fault::kControlCharacter);
    }
  }
}

}  // namespace

bool read_string_body(Cursor& cursor, std::string& out) {
  out.clear();
  return read_string_body_into(cursor, out);
}

bool read_string_body(Cursor& cursor, WipedString& out) {
  out.clear();
  out.reserve(raw_string_length(cursor.text(), cursor.index()));
  return read_string_body_into(cursor, out);
}

void UnkeptText::append(const char* bytes, std::size_t length, bool non_ascii) {
  // One bad run makes the text invalid until clear() is called.
  valid_utf8_ = valid_utf8_ && (!non_ascii || is_valid_utf8({bytes, length}));
}

bool read_string_body(Cursor& cursor, UnkeptText& out) {
  out.clear();
  return read_string_body_into(cursor, out);
}

bool read_string_body(Cursor& cursor, SkippedText& out) {
  out.clear();
  return read_string_body_into(cursor, out);
}

}  // namespace tessera::json_detail
