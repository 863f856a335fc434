#pragma once
// Skipping the value of a key that a record does not define.

#include "json/cursor.h"

namespace tessera::json_detail {

// Consumes one value of any shape without keeping it. Its grammar is
// checked, numbers only for their form, and its arrays and objects count
// towards the nesting limit like any other.
bool skip_value(Cursor& cursor);

}  // namespace tessera::json_detail
