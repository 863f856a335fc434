#pragma once
// Reading the scalar fields of records: texts, booleans and integers, each
// refusing every other JSON type.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/secret.h"
#include "json/cursor.h"

namespace tessera::json_detail {

bool read_string_value(Cursor& cursor, std::string& out);
bool read_string_value(Cursor& cursor, WipedString& out);
bool read_bool_value(Cursor& cursor, bool& out);
bool read_u8_value(Cursor& cursor, std::uint8_t& out);
bool read_u32_value(Cursor& cursor, std::uint32_t& out);
bool read_i64_value(Cursor& cursor, std::int64_t& out);

}  // namespace tessera::json_detail
