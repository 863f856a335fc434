/*
 * Builds the messages for values that are well formed but do not suit the field being read.
 * fail_invalid_type reads a scalar to its end to name it, while the number variants take one that
 * is already parsed; their messages are put together in fail_found. Strings are shown with quotes
 * and escapes, so that control characters in the input do not reach the message raw.
 */
#include "json/type_mismatch.h"

#include <cstdint>

#include "core/secret.h"
#include "json/strings.h"

namespace tessera::json_detail {
namespace {

bool fail_found(Cursor& cursor, std::string_view kind, std::string_view found, std::string_view expected) {
  std::string message(kind);
  message += ": ";
  message += found;
  message += ", expected ";
  message += expected;
  return cursor.fail(message);
}

// Control characters (C0, DEL and C1) that the description shows escaped.
bool is_control(std::uint32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F); }

void append_hex_escape(std::string& out, std::uint32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[code_point & 0xF]);
    code_point >>= 4;
  } while (code_point != 0);
  out += "\\u{" + digits + "}";
}

// The text is valid UTF-8 here; only C1 controls need decoding to be seen.
std::uint32_t c1_control_at(std::string_view text, std::size_t i) {
  // U+0080 to U+009F are encoded as 0xC2 and a byte equal to the code point, so C2 85 yields 0x85,
  // while C2 A9 is an ordinary character and yields 0, meaning none.
  if (static_cast<unsigned char>(text[i]) != 0xC2 || i + 1 >= text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  return second <= 0x9F ? second : 0;
}

}  // namespace

std::string describe_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      return "integer `" + std::to_string(number.unsigned_value) + "`";
    case JsonNumber::Kind::Signed:
      return "integer `" + std::to_string(number.signed_value) + "`";
    case JsonNumber::Kind::Float:
      break;
  }
  return "floating point `" + float_text(number.float_value) + "`";
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // `continue` here moves on to the next byte of the text; only the default case reaches the
    // checks below the switch.
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    // The 0x80 bound matters because is_control also accepts 0x80 to 0x9F, which occur as
    // continuation bytes of ordinary characters, such as the second byte of C3 80.
    if (byte < 0x80 && is_control(byte)) {
      append_hex_escape(out, byte);
    } else if (const std::uint32_t c1 = c1_control_at(text, i); c1 != 0) {
      append_hex_escape(out, c1);
      // The control took two bytes, so its second one is skipped.
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

bool fail_number_invalid_type(Cursor& cursor, const JsonNumber& number, std::string_view expected) {
  return fail_found(cursor, "invalid type", describe_number(number), expected);
}

// For a number of an acceptable kind but outside the range, such as "invalid value: integer `300`,
// expected u8".
bool fail_number_invalid_value(Cursor& cursor, const JsonNumber& number, std::string_view expected) {
  return fail_found(cursor, "invalid value", describe_number(number), expected);
}

// The cursor must still stand on the value's first byte. In the branches joined by &&, a value
// that turns out malformed stops there and keeps its own fault.
bool fail_invalid_type(Cursor& cursor, std::string_view expected) {
  switch (cursor.peek_or_null()) {
    case 'n':
      cursor.eat();
      return cursor.read_ident_rest("ull") && fail_found(cursor, "invalid type", "null", expected);
    case 't':
      cursor.eat();
      return cursor.read_ident_rest("rue") && fail_found(cursor, "invalid type", "boolean `true`", expected);
    case 'f':
      cursor.eat();
      return cursor.read_ident_rest("alse") && fail_found(cursor, "invalid type", "boolean `false`", expected);
    case '-': {
      cursor.eat();
      JsonNumber number;
      return read_number(cursor, false, number) && fail_number_invalid_type(cursor, number, expected);
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      JsonNumber number;
      return read_number(cursor, true, number) && fail_number_invalid_type(cursor, number, expected);
    }
    case '"': {
      cursor.eat();
      // Decoded in full before it is described, because describe_string relies on valid UTF-8.
      WipedString text;
      return read_string_body(cursor, text) &&
             fail_found(cursor, "invalid type", describe_string({text.data(), text.size()}), expected);
    }
    case '[':
      return fail_found(cursor, "invalid type", "sequence", expected);
    case '{':
      return fail_found(cursor, "invalid type", "map", expected);
    default:
      return cursor.fail_at_peek(fault::kExpectedValue);
  }
}

}  // namespace tessera::json_detail
