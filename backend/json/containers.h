#pragma once
// The punctuation of arrays and objects: the loops over elements and
// members, and the end of a document.

#include <string_view>

#include "json/cursor.h"
#include "json/strings.h"
#include "json/type_mismatch.h"

namespace tessera::json_detail {

// Answers the first byte of the value ahead; fails when the input ends first.
inline bool peek_value_start(Cursor& cursor, int& first) {
  first = cursor.skip_whitespace();
  return first != Cursor::kEnd || cursor.fail_at_peek(fault::kEofValue);
}

inline bool expect_colon(Cursor& cursor) {
  const int c = cursor.skip_whitespace();
  if (c == ':') {
    cursor.eat();
    return true;
  }
  return cursor.fail_at_peek(c == Cursor::kEnd ? fault::kEofObject : fault::kExpectedColon);
}

// Only white space may follow the document.
inline bool expect_end(Cursor& cursor) {
  return cursor.skip_whitespace() == Cursor::kEnd || cursor.fail_at_peek(fault::kTrailingCharacters);
}

// Calls `on_element()` at the start of each element of an array whose `[` is
// consumed; it must consume the element. Stops before the closing `]`.
template <class OnElement>
bool read_array_body(Cursor& cursor, OnElement&& on_element) {
  bool first = true;
  for (;;) {
    const int c = cursor.skip_whitespace();
    if (c == Cursor::kEnd) return cursor.fail_at_peek(fault::kEofList);
    if (c == ']') return true;
    if (first) {
      first = false;
    } else if (c == ',') {
      cursor.eat();
      const int after_comma = cursor.skip_whitespace();
      if (after_comma == ']') return cursor.fail_at_peek(fault::kTrailingComma);
      if (after_comma == Cursor::kEnd) return cursor.fail_at_peek(fault::kEofValue);
    } else {
      return cursor.fail_at_peek(fault::kExpectedListCommaOrEnd);
    }
    if (!on_element()) return false;
  }
}

// Reads each key of an object whose `{` is consumed into `key` and calls
// `on_member(key)`, which must consume the colon and the value. Stops before
// the closing `}`.
template <class Key, class OnMember>
bool read_object_body(Cursor& cursor, Key& key, OnMember&& on_member) {
  bool first = true;
  for (;;) {
    int c = cursor.skip_whitespace();
    if (c == '}') return true;
    if (c == ',' && !first) {
      cursor.eat();
      c = cursor.skip_whitespace();
    } else if (c == Cursor::kEnd) {
      return cursor.fail_at_peek(fault::kEofObject);
    } else if (first) {
      first = false;
    } else {
      return cursor.fail_at_peek(fault::kExpectedObjectCommaOrEnd);
    }
    if (c == '"') {
      cursor.eat();
      if (!read_string_body(cursor, key) || !on_member(key)) return false;
    } else if (c == '}') {
      return cursor.fail_at_peek(fault::kTrailingComma);
    } else if (c == Cursor::kEnd) {
      return cursor.fail_at_peek(fault::kEofValue);
    } else {
      return cursor.fail_at_peek(fault::kKeyMustBeString);
    }
  }
}

// A whole array where `expected` names what the caller wanted.
template <class OnElement>
bool read_array(Cursor& cursor, std::string_view expected, OnElement&& on_element) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  if (first != '[') return fail_invalid_type(cursor, expected);
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  if (!read_array_body(cursor, on_element)) return false;
  cursor.eat();
  cursor.leave_nesting();
  return true;
}

// A whole object where `expected` names what the caller wanted.
template <class Key, class OnMember>
bool read_object(Cursor& cursor, std::string_view expected, Key& key, OnMember&& on_member) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  if (first != '{') return fail_invalid_type(cursor, expected);
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  if (!read_object_body(cursor, key, on_member)) return false;
  cursor.eat();
  cursor.leave_nesting();
  return true;
}

}  // namespace tessera::json_detail
