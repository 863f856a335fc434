#pragma once
// Reading a record from a JSON object through a table of its fields: keys in
// any order, required keys checked at the closing brace, a defined key given
// twice refused, keys the record does not define skipped.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/containers.h"
#include "json/cursor.h"
#include "json/skip.h"
#include "json/type_mismatch.h"

namespace tessera::json_detail {

template <class Record>
struct Field {
  std::string_view key;
  bool required;
  bool (*read)(Cursor&, Record&);  // reads the value after the colon
};

template <class Record, std::size_t N>
struct RecordShape {
  std::string_view name;  // as fault texts name it, e.g. "struct Group"
  std::array<Field<Record>, N> fields;
};

// A fault of the record as a whole is reported once the reader has moved on
// over white space and, if it comes next, the closing brace.
inline bool fail_record(Cursor& cursor, std::string_view message, std::string_view key) {
  if (cursor.skip_whitespace() == '}') cursor.eat();
  std::string text(message);
  text += " `";
  text += key;
  text += '`';
  return cursor.fail(text);
}

template <class Record, std::size_t N>
bool read_record(Cursor& cursor, const RecordShape<Record, N>& shape, Record& out) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  if (first != '{') return fail_invalid_type(cursor, shape.name);
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  std::array<bool, N> seen{};
  std::string key;
  const bool members_ok = read_object_body(cursor, key, [&](const std::string& name) {
    for (std::size_t i = 0; i < N; ++i) {
      if (shape.fields[i].key != name) continue;
      if (seen[i]) return fail_record(cursor, "duplicate field", name);
      seen[i] = true;
      return expect_colon(cursor) && shape.fields[i].read(cursor, out);
    }
    return expect_colon(cursor) && skip_value(cursor);
  });
  if (!members_ok) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (shape.fields[i].required && !seen[i]) return fail_record(cursor, "missing field", shape.fields[i].key);
  }
  cursor.eat();
  cursor.leave_nesting();
  return true;
}

}  // namespace tessera::json_detail
