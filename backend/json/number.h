#pragma once
// JSON numbers: reading them (integers kept exact while they fit 64 bits,
// everything else rounded once to the nearest double) and naming a double the
// way fault texts show it.

#include <cstdint>
#include <string>

#include "json/cursor.h"

namespace tessera::json_detail {

struct JsonNumber {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0.0;
};

// Reads a number whose sign, if any, is already consumed.
bool read_number(Cursor& cursor, bool positive, JsonNumber& out);

// Passes over a number whose sign, if any, is already consumed: its syntax
// faults at the same points as read_number's, but it may have any size, as
// a value that is never used has no range to be out of.
bool skip_number_syntax(Cursor& cursor);

// Shortest text that reads back to `value`, always showing that it is a
// float: "1.5", "7.0", "1e+20", "-0.0".
std::string float_text(double value);

}  // namespace tessera::json_detail
