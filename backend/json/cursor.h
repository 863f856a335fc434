#pragma once
// The reader's position in the input and the fault it stopped on.
//
// Faults name one of two points, as users already know them from stored
// files: the byte that cannot be accepted (`fail_at_peek`) or the last byte
// already consumed (`fail`). Lines count line feeds; columns count bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessera::json_detail {

class Cursor {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kMaxNesting = 128;

  explicit Cursor(std::string_view text) : text_(text) {}

  int peek() const { return index_ < text_.size() ? byte_at(index_) : kEnd; }
  // The next byte, or 0 at the end, for checks that treat the end like any
  // byte that does not match.
  int peek_or_null() const { return index_ < text_.size() ? byte_at(index_) : 0; }
  void eat() { ++index_; }
  int next() { return index_ < text_.size() ? byte_at(index_++) : kEnd; }
  int next_or_null() { return index_ < text_.size() ? byte_at(index_++) : 0; }
  // Skips white space and answers the byte after it without consuming it.
  int skip_whitespace();

  std::size_t index() const { return index_; }
  void move_to(std::size_t index) { index_ = index; }
  std::string_view text() const { return text_; }

  // Consumes the rest of `true`, `false` or `null` after its first letter.
  bool read_ident_rest(std::string_view rest);

  // Opening an array or object; refuses the 128th level at its bracket.
  bool enter_nesting();
  void leave_nesting() { ++remaining_depth_; }

  // Both record the fault and answer false, for `return cursor.fail(...)`.
  bool fail(std::string_view message);
  bool fail_at_peek(std::string_view message);
  std::string take_fault() { return std::move(fault_); }

 private:
  int byte_at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
  bool fail_at(std::size_t end_of_prefix, std::string_view message);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kMaxNesting;
  std::string fault_;
};

// The reader's fault texts.
namespace fault {
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace fault

}  // namespace tessera::json_detail
