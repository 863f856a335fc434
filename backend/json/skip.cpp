/*
 * Moves the cursor past one JSON value, checking its syntax without keeping its content.
 * skip_value picks a helper by the first byte, which it only peeks at, so consuming that byte is
 * left to the helper's side. Arrays and objects call back into skip_value for what they hold, and
 * a false from an inner value ends the whole skip.
 */
#include "json/skip.h"

#include <string_view>

#include "json/containers.h"
#include "json/number.h"
#include "json/strings.h"

namespace tessera::json_detail {
namespace {

bool skip_literal_rest(Cursor& cursor, std::string_view rest) {
  cursor.eat();
  return cursor.read_ident_rest(rest);
}

// The minus is consumed here, so skip_number_syntax starts at the digits for either sign.
bool skip_number(Cursor& cursor, bool negative) {
  if (negative) cursor.eat();
  return skip_number_syntax(cursor);
}

bool skip_string(Cursor& cursor) {
  cursor.eat();
  SkippedText unkept;
  return read_string_body(cursor, unkept);
}

// The recursion is bounded by the nesting limit, checked before each level.
bool skip_array(Cursor& cursor) {
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  if (!read_array_body(cursor, [&] { return skip_value(cursor); })) return false;
  // The body reader leaves the closing bracket, which is consumed here before the level is given
  // back.
  cursor.eat();
  cursor.leave_nesting();
  return true;
}

bool skip_object(Cursor& cursor) {
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  SkippedText key;
  // The key's text is ignored; the callback has to take the colon before the value can be skipped.
  const bool members_ok =
      read_object_body(cursor, key, [&](const SkippedText&) { return expect_colon(cursor) && skip_value(cursor); });
  if (!members_ok) return false;
  cursor.eat();
  cursor.leave_nesting();
  return true;
}

}  // namespace

bool skip_value(Cursor& cursor) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  switch (first) {
    case 'n':
      return skip_literal_rest(cursor, "ull");
    case 't':
      return skip_literal_rest(cursor, "rue");
    case 'f':
      return skip_literal_rest(cursor, "alse");
    case '-':
      return skip_number(cursor, true);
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
      return skip_number(cursor, false);
    case '"':
      return skip_string(cursor);
    case '[':
      return skip_array(cursor);
    case '{':
      return skip_object(cursor);
    default:
      return cursor.fail_at_peek(fault::kExpectedValue);
  }
}

}  // namespace tessera::json_detail
