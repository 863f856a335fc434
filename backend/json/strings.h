#pragma once
// JSON string literals: reading them (escapes, surrogate pairs, UTF-8
// checks) and writing them with the short escapes.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/secret.h"
#include "json/cursor.h"

namespace tessera::json_detail {

// Reads a string whose opening quote is already consumed, replacing `out`.
// The wiping variant reserves the whole length first, so a secret is never
// left behind in a buffer abandoned by growth.
bool read_string_body(Cursor& cursor, std::string& out);
bool read_string_body(Cursor& cursor, WipedString& out);

// Stands in for the text of a string that is read only to be checked, such
// as the value or a key under a key a record skips: nothing is kept, and
// nothing of a secret is left behind in memory.
class UnkeptText {
 public:
  void clear() {
    valid_utf8_ = true;
    escaped_ = false;
  }
  // Runs of bytes as written between escapes. Escapes decode to whole
  // characters, and a character cut by one stays invalid whatever stands
  // around it, so the text is valid UTF-8 exactly when every run is; a run
  // without a byte of 0x80 or more (`non_ascii` false) always is.
  void append(const char* bytes, std::size_t length, bool non_ascii);
  // Bytes decoded from an escape, always valid UTF-8.
  UnkeptText& operator+=(char) {
    escaped_ = true;
    return *this;
  }
  bool valid_utf8() const { return valid_utf8_; }
  // Whether the text had an escape, so that its written form is not the text.
  bool escaped() const { return escaped_; }

 private:
  bool valid_utf8_ = true;
  bool escaped_ = false;
};

bool read_string_body(Cursor& cursor, UnkeptText& out);

// The text of a string under a key a record skips: as UnkeptText, but a
// well-formed escape of a lone surrogate passes, since it is never decoded.
class SkippedText : public UnkeptText {};

bool read_string_body(Cursor& cursor, SkippedText& out);

// Appends `text` as a JSON string literal: the short escapes for quote,
// backslash, \b \f \n \r \t, other control bytes as \u00xx in lower case,
// every other byte as it is.
template <class Out>
void append_quoted(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text.data() + plain_start, i - plain_start);
    plain_start = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0f];
    }
  }
  out.append(text.data() + plain_start, text.size() - plain_start);
  out += '"';
}

}  // namespace tessera::json_detail
