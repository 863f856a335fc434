#include "json/skip.h"

#include <string>

#include "json/number.h"
#include "json/strings.h"

namespace tessera::json_detail {
namespace {

// Consumes a scalar, or opens an array or object and pushes its bracket.
bool skip_scalar_or_open(Cursor& cursor, int first, std::string& open) {
  switch (first) {
    case 'n':
      cursor.eat();
      return cursor.read_ident_rest("ull");
    case 't':
      cursor.eat();
      return cursor.read_ident_rest("rue");
    case 'f':
      cursor.eat();
      return cursor.read_ident_rest("alse");
    case '-':
      cursor.eat();
      return skip_number(cursor);
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return skip_number(cursor);
    case '"':
      cursor.eat();
      return skip_string_body(cursor);
    case '[':
    case '{':
      if (!cursor.enter_nesting()) return false;
      cursor.eat();
      open.push_back(static_cast<char>(first));
      return true;
    default:
      return cursor.fail_at_peek(fault::kExpectedValue);
  }
}

bool skip_key_and_colon(Cursor& cursor) {
  const int quote = cursor.skip_whitespace();
  if (quote != '"') return cursor.fail_at_peek(quote == Cursor::kEnd ? fault::kEofObject : fault::kKeyMustBeString);
  cursor.eat();
  if (!skip_string_body(cursor)) return false;
  const int colon = cursor.skip_whitespace();
  if (colon != ':') return cursor.fail_at_peek(colon == Cursor::kEnd ? fault::kEofObject : fault::kExpectedColon);
  cursor.eat();
  return true;
}

enum class AfterValue { Done, NextValue, Failed };

// After a value or an opening bracket: closes finished arrays and objects and
// consumes the comma before the next element, if any.
AfterValue close_finished(Cursor& cursor, std::string& open, bool just_opened) {
  bool accept_comma = !just_opened;
  for (;;) {
    const char frame = open.back();
    const int c = cursor.skip_whitespace();
    if (c == ',' && accept_comma) {
      cursor.eat();
      return AfterValue::NextValue;
    }
    const bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
    if (!closes) {
      if (c == Cursor::kEnd) {
        cursor.fail_at_peek(frame == '[' ? fault::kEofList : fault::kEofObject);
        return AfterValue::Failed;
      }
      if (accept_comma) {
        cursor.fail_at_peek(frame == '[' ? fault::kExpectedListCommaOrEnd : fault::kExpectedObjectCommaOrEnd);
        return AfterValue::Failed;
      }
      return AfterValue::NextValue;
    }
    cursor.eat();
    cursor.leave_nesting();
    open.pop_back();
    if (open.empty()) return AfterValue::Done;
    accept_comma = true;
  }
}

}  // namespace

// Iterative, so that the depth of a skipped value costs no stack.
bool skip_value(Cursor& cursor) {
  std::string open;  // brackets of the arrays and objects entered, innermost last
  for (;;) {
    const int first = cursor.skip_whitespace();
    if (first == Cursor::kEnd) return cursor.fail_at_peek(fault::kEofValue);
    const std::size_t depth_before = open.size();
    if (!skip_scalar_or_open(cursor, first, open)) return false;
    if (open.empty()) return true;
    switch (close_finished(cursor, open, open.size() > depth_before)) {
      case AfterValue::Done:
        return true;
      case AfterValue::Failed:
        return false;
      case AfterValue::NextValue:
        break;
    }
    if (open.back() == '{' && !skip_key_and_colon(cursor)) return false;
  }
}

}  // namespace tessera::json_detail
