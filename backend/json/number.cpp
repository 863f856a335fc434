/*
 * Reads a JSON number off a cursor into an unsigned, signed or floating value, checks the syntax
 * of one that will not be used, and prints a double as text. Reading walks the number once,
 * gathering a 64-bit significand and a decimal exponent. Without a fraction, an exponent or an
 * overflow the significand itself becomes the integer; otherwise the double is parsed again from
 * the characters passed over. The cursor must therefore have moved past the whole number before
 * the conversion runs. Reading and skipping repeat the same syntax checks, so a change to one
 * belongs in the other too.
 */
#include "json/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace tessera::json_detail {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Tells whether value * 10 + digit would exceed max without computing it. For the unsigned 64-bit
// maximum, 1844674407370955161 may still take a digit up to 5, but not 6.
template <class T>
bool times_ten_plus_overflows(T value, T digit, T max) {
  return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

// Callers add in 64 bits and clamp here, so a very long run of digits or a huge written exponent
// cannot wrap the 32-bit scale around to the other sign.
std::int32_t saturate(std::int64_t value) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < lo ? lo : (value > hi ? hi : value));
}

std::int64_t decimal_digit_count(std::uint64_t value) {
  std::int64_t count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

// Whether significand * 10^exponent is 1 or more; a number out of a double's
// range is either far above that or far below.
bool at_least_one(std::uint64_t significand, std::int32_t exponent) {
  // For example, 25 with exponent -1 gives 2 - 1 = 1, so 2.5 passes; with exponent -2 it gives 0,
  // so 0.25 does not. Zero is ruled out first because it counts as one digit.
  return significand != 0 && decimal_digit_count(significand) + exponent > 0;
}

class NumberReader {
 public:
  // The cursor must stand on the first digit, as its index here marks where the text to be
  // converted begins. A reader serves one number only.
  NumberReader(Cursor& cursor, bool positive) : cursor_(cursor), positive_(positive), start_(cursor.index()) {}

  bool read_integer(JsonNumber& out) {
    const int first = cursor_.next();
    if (first == Cursor::kEnd) return cursor_.fail(fault::kEofValue);
    if (first == '0') {
      // A zero may not be followed by another digit, so "01" is refused while "0", "0.5" and "0e1"
      // go on.
      if (is_digit(cursor_.peek_or_null())) return cursor_.fail_at_peek(fault::kInvalidNumber);
      return read_after_integer(0, out);
    }
    if (first < '1' || first > '9') return cursor_.fail(fault::kInvalidNumber);
    auto significand = static_cast<std::uint64_t>(first - '0');
    while (is_digit(cursor_.peek_or_null())) {
      const auto digit = static_cast<std::uint64_t>(cursor_.peek_or_null() - '0');
      // The digit is tested before it is eaten, so read_long_integer meets it again and counts it
      // in the scale. For 18446744073709551616 the significand stays 1844674407370955161 and the
      // exponent becomes 1.
      if (times_ten_plus_overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        out.kind = JsonNumber::Kind::Float;
        return read_long_integer(significand, out.float_value);
      }
      cursor_.eat();
      significand = significand * 10 + digit;
    }
    return read_after_integer(significand, out);
  }

 private:
  bool read_after_integer(std::uint64_t significand, JsonNumber& out) {
    const int c = cursor_.peek_or_null();
    if (c == '.' || c == 'e' || c == 'E') {
      out.kind = JsonNumber::Kind::Float;
      return c == '.' ? read_decimal(significand, 0, out.float_value) : read_exponent(significand, 0, out.float_value);
    }
    if (positive_) {
      out.kind = JsonNumber::Kind::Unsigned;
      out.unsigned_value = significand;
      return true;
    }
    // Negating as unsigned avoids signed overflow. 5 becomes -5, and 2^63 becomes the lowest
    // 64-bit integer, still exact; 0 and anything above 2^63 come out as zero or positive, which
    // the next test catches.
    const auto negated = static_cast<std::int64_t>(0 - significand);
    if (negated >= 0) {  // -0, or below the 64-bit range
      out.kind = JsonNumber::Kind::Float;
      // Negating after the conversion keeps the sign of "-0", which no integer can hold.
      out.float_value = -static_cast<double>(significand);
    } else {
      out.kind = JsonNumber::Kind::Signed;
      out.signed_value = negated;
    }
    return true;
  }

  // The significand is full; further digits only scale it.
  bool read_long_integer(std::uint64_t significand, double& out) {
    std::int32_t exponent = 0;
    for (;;) {
      const int c = cursor_.peek_or_null();
      if (is_digit(c)) {
        cursor_.eat();
        exponent = saturate(std::int64_t{exponent} + 1);
      } else if (c == '.') {
        return read_decimal(significand, exponent, out);
      } else if (c == 'e' || c == 'E') {
        return read_exponent(significand, exponent, out);
      } else {
        return convert(significand, exponent, out);
      }
    }
  }

  bool read_decimal(std::uint64_t significand, std::int32_t exponent, double& out) {
    cursor_.eat();  // '.'
    while (is_digit(cursor_.peek_or_null())) {
      const auto digit = static_cast<std::uint64_t>(cursor_.peek_or_null() - '0');
      if (times_ten_plus_overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        return read_decimal_overflow(significand, exponent, out);
      }
      cursor_.eat();
      significand = significand * 10 + digit;
      // Each fraction digit taken into the significand lowers the scale by one: 12.34 becomes 1234
      // with exponent -2.
      exponent = saturate(std::int64_t{exponent} - 1);
    }
    if (exponent == 0) {
      return cursor_.peek() == Cursor::kEnd ? cursor_.fail_at_peek(fault::kEofValue)
                                            : cursor_.fail_at_peek(fault::kInvalidNumber);
    }
    const int c = cursor_.peek_or_null();
    if (c == 'e' || c == 'E') return read_exponent(significand, exponent, out);
    return convert(significand, exponent, out);
  }

  // Fraction digits beyond a full significand change neither it nor the scale, but they must still
  // be eaten so that the text convert parses includes them.
  bool read_decimal_overflow(std::uint64_t significand, std::int32_t exponent, double& out) {
    while (is_digit(cursor_.peek_or_null())) cursor_.eat();
    const int c = cursor_.peek_or_null();
    if (c == 'e' || c == 'E') return read_exponent(significand, exponent, out);
    return convert(significand, exponent, out);
  }

  bool read_exponent(std::uint64_t significand, std::int32_t starting_exponent, double& out) {
    cursor_.eat();  // 'e' or 'E'
    bool positive_exponent = true;
    if (cursor_.peek_or_null() == '+') {
      cursor_.eat();
    } else if (cursor_.peek_or_null() == '-') {
      cursor_.eat();
      positive_exponent = false;
    }
    const int first = cursor_.next();
    if (first == Cursor::kEnd) return cursor_.fail(fault::kEofValue);
    if (!is_digit(first)) return cursor_.fail(fault::kInvalidNumber);
    std::int32_t exponent = first - '0';
    while (is_digit(cursor_.peek_or_null())) {
      const std::int32_t digit = cursor_.peek_or_null() - '0';
      cursor_.eat();
      // This digit is already eaten, unlike in the significand loops; it can be dropped because
      // the overflow path needs only the signs and whether the significand is zero.
      if (times_ten_plus_overflows(exponent, digit, std::numeric_limits<std::int32_t>::max())) {
        return read_exponent_overflow(significand == 0, positive_exponent, out);
      }
      exponent = exponent * 10 + digit;
    }
    // For 1.5e3 the significand is 15 at scale -1, so the final exponent is 2.
    const std::int32_t final_exponent = positive_exponent ? saturate(std::int64_t{starting_exponent} + exponent)
                                                          : saturate(std::int64_t{starting_exponent} - exponent);
    return convert(significand, final_exponent, out);
  }

  bool read_exponent_overflow(bool zero_significand, bool positive_exponent, double& out) {
    // A zero significand stays zero under any exponent, and a hugely negative exponent underflows
    // to zero; only the remaining case is out of range.
    if (!zero_significand && positive_exponent) return cursor_.fail(fault::kNumberOutOfRange);
    while (is_digit(cursor_.peek_or_null())) cursor_.eat();
    out = positive_ ? 0.0 : -0.0;
    return true;
  }

  // The digits as written are rounded once, to the nearest double (ties to
  // even); scaling the significand by powers of ten would round twice and
  // miss by one unit at times. `significand` and `exponent`, the leading
  // digits and the scale they stand at, only tell an overflow from an
  // underflow, which from_chars reports alike.
  bool convert(std::uint64_t significand, std::int32_t exponent, double& out) {
    const std::string_view digits = cursor_.text().substr(start_, cursor_.index() - start_);
    double magnitude = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range || std::isinf(magnitude)) {
      // 1e400 gives 1 + 400, above zero, and is a fault; 1e-400 gives a negative sum and becomes
      // zero, with its sign still applied below.
      if (at_least_one(significand, exponent)) return cursor_.fail(fault::kNumberOutOfRange);
      magnitude = 0.0;
    }
    out = positive_ ? magnitude : -magnitude;
    return true;
  }

  Cursor& cursor_;
  bool positive_;
  std::size_t start_;  // the first digit; the sign, if any, is before it
};

void skip_digits(Cursor& cursor) {
  while (is_digit(cursor.peek_or_null())) cursor.eat();
}

// The exponent's digits after its 'e' or 'E' and optional sign.
bool skip_exponent(Cursor& cursor) {
  cursor.eat();
  const int sign = cursor.peek_or_null();
  if (sign == '+' || sign == '-') cursor.eat();
  const int first = cursor.next();
  if (first == Cursor::kEnd) return cursor.fail(fault::kEofValue);
  if (!is_digit(first)) return cursor.fail(fault::kInvalidNumber);
  skip_digits(cursor);
  return true;
}

// Digits and exponent of the shortest decimal that reads back to `value`.
struct ShortestDecimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;  // of the first digit: value = 0.d1d2... * 10^(exponent + 1)
};

// The value must be finite: the parsing below counts on the 'e' that scientific form always
// writes. 12.5 arrives as "1.25e+01" and yields digits "125" with exponent 1.
ShortestDecimal shortest_decimal(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  ShortestDecimal decimal;
  std::size_t i = 0;
  if (text[i] == '-') {
    decimal.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') decimal.digits += text[i];
  }
  const std::string_view exponent_text = text.substr(i + 1);
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  const char* begin = exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0);
  std::from_chars(begin, exponent_text.data() + exponent_text.size(), decimal.exponent);
  return decimal;
}

}  // namespace

// Only the value member that `kind` names is set. On false `out` may already be partly changed and
// must not be used.
bool read_number(Cursor& cursor, bool positive, JsonNumber& out) {
  return NumberReader(cursor, positive).read_integer(out);
}

bool skip_number_syntax(Cursor& cursor) {
  const int first = cursor.next();
  if (first == Cursor::kEnd) return cursor.fail(fault::kEofValue);
  if (first == '0') {
    if (is_digit(cursor.peek_or_null())) return cursor.fail_at_peek(fault::kInvalidNumber);
  } else if (is_digit(first)) {
    skip_digits(cursor);
  } else {
    return cursor.fail(fault::kInvalidNumber);
  }
  if (cursor.peek_or_null() == '.') {
    cursor.eat();
    if (!is_digit(cursor.peek_or_null())) {
      // Looking again with peek tells the end of the text from a wrong character, so "1." and
      // "1.x" get different faults.
      return cursor.fail_at_peek(cursor.peek() == Cursor::kEnd ? fault::kEofValue : fault::kInvalidNumber);
    }
    skip_digits(cursor);
  }
  const int c = cursor.peek_or_null();
  return (c != 'e' && c != 'E') || skip_exponent(cursor);
}

// Plain notation while the decimal point falls within 16 digits of the
// first digit (or 5 places after the point), scientific notation otherwise,
// with "+" on a positive exponent.
std::string float_text(double value) {
  // Zero compares equal to -0.0, so only the sign bit can tell them apart.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  const ShortestDecimal decimal = shortest_decimal(value);
  const auto length = static_cast<int>(decimal.digits.size());
  const int point = decimal.exponent + 1;  // digits before the decimal point
  // Zero or more means the value is whole: 1500 has digits "15" and point 4, so two zeros are
  // added to give "1500.0". A negative result means that digits remain after the point.
  const int zeros_after_digits = point - length;
  std::string text = decimal.negative ? "-" : "";
  if (zeros_after_digits >= 0 && point <= 16) {
    text += decimal.digits;
    text.append(static_cast<std::size_t>(zeros_after_digits), '0');
    text += ".0";
  } else if (point > 0 && point <= 16) {
    text += decimal.digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += decimal.digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // For 0.00015 the digits are "15" and point is -3, so three zeros come before them. The
    // smallest power of ten written this way is 0.00001; the next one down becomes "1e-6".
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += decimal.digits;
  } else {
    text += decimal.digits.front();
    // A single digit takes no point, giving "1e+20" beside "1.5e+300".
    if (length > 1) {
      text += '.';
      text += decimal.digits.substr(1);
    }
    text += 'e';
    if (decimal.exponent >= 0) text += '+';
    text += std::to_string(decimal.exponent);
  }
  return text;
}

}  // namespace tessera::json_detail
