/*
 * Reads one string, boolean or integer at the cursor into a typed variable, or returns false after
 * a fault. Each reader settles the JSON type from the first byte before consuming anything, so
 * that fail_invalid_type can still read a mismatched value from its start. Integers then go
 * through read_number, and the kind and size of the JsonNumber decide between storing it, an
 * invalid value and an invalid type.
 */
#include "json/scalars.h"

#include <limits>

#include "json/containers.h"
#include "json/number.h"
#include "json/strings.h"
#include "json/type_mismatch.h"

namespace tessera::json_detail {
namespace {

template <class Out>
bool read_string_into(Cursor& cursor, Out& out) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  if (first != '"') return fail_invalid_type(cursor, "a string");
  cursor.eat();
  return read_string_body(cursor, out);
}

template <class UInt>
bool read_unsigned_value(Cursor& cursor, UInt& out, std::string_view type_name) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  // A minus is let through even for unsigned fields, so that the number is read whole and can be
  // named in the fault.
  const bool negative = first == '-';
  if (!negative && (first < '0' || first > '9')) return fail_invalid_type(cursor, type_name);
  if (negative) cursor.eat();
  JsonNumber number;
  if (!read_number(cursor, !negative, number)) return false;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // Compared at full width before the cast: for u8, 256 exceeds 255 and fails, where the cast
      // alone would store 0.
      if (number.unsigned_value > std::numeric_limits<UInt>::max()) {
        return fail_number_invalid_value(cursor, number, type_name);
      }
      out = static_cast<UInt>(number.unsigned_value);
      return true;
    // A value such as -5 is an integer below the unsigned range, so the value is at fault, not the
    // type.
    case JsonNumber::Kind::Signed:
      return fail_number_invalid_value(cursor, number, type_name);
    case JsonNumber::Kind::Float:
      break;
  }
  return fail_number_invalid_type(cursor, number, type_name);
}

}  // namespace

bool read_string_value(Cursor& cursor, std::string& out) { return read_string_into(cursor, out); }
bool read_string_value(Cursor& cursor, WipedString& out) { return read_string_into(cursor, out); }

bool read_bool_value(Cursor& cursor, bool& out) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  if (first != 't' && first != 'f') return fail_invalid_type(cursor, "a boolean");
  cursor.eat();
  // Set before the remaining letters are checked, so `out` may have changed even when the call
  // returns false.
  out = first == 't';
  return cursor.read_ident_rest(out ? "rue" : "alse");
}

bool read_u8_value(Cursor& cursor, std::uint8_t& out) { return read_unsigned_value(cursor, out, "u8"); }
bool read_u32_value(Cursor& cursor, std::uint32_t& out) { return read_unsigned_value(cursor, out, "u32"); }

bool read_i64_value(Cursor& cursor, std::int64_t& out) {
  constexpr std::string_view kTypeName = "i64";
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  const bool negative = first == '-';
  if (!negative && (first < '0' || first > '9')) return fail_invalid_type(cursor, kTypeName);
  if (negative) cursor.eat();
  JsonNumber number;
  if (!read_number(cursor, !negative, number)) return false;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // 9223372036854775807 still fits; one more would not survive the cast and is an invalid
      // value.
      if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail_number_invalid_value(cursor, number, kTypeName);
      }
      out = static_cast<std::int64_t>(number.unsigned_value);
      return true;
    case JsonNumber::Kind::Signed:
      out = number.signed_value;
      return true;
    case JsonNumber::Kind::Float:
      break;
  }
  return fail_number_invalid_type(cursor, number, kTypeName);
}

}  // namespace tessera::json_detail
