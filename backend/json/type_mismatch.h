#pragma once
// Faults of shape: a value of the wrong JSON type, or a number out of a
// field's range, described by what was found and what was expected.

#include <string>
#include <string_view>

#include "json/cursor.h"
#include "json/number.h"

namespace tessera::json_detail {

// Reads the value at the cursor just far enough to name it, then fails with
// "invalid type: <found>, expected <expected>". A scalar is reported after
// its last byte, an array or object before its bracket; a value that is not
// well formed reports its own fault instead.
bool fail_invalid_type(Cursor& cursor, std::string_view expected);

// The same for a number already read (reported after it).
bool fail_number_invalid_type(Cursor& cursor, const JsonNumber& number, std::string_view expected);
bool fail_number_invalid_value(Cursor& cursor, const JsonNumber& number, std::string_view expected);

// "integer `5`", "floating point `1.5`", "string \"a\\n\"".
std::string describe_number(const JsonNumber& number);
std::string describe_string(std::string_view text);

}  // namespace tessera::json_detail
