#pragma once
// Skipping the value of a key that a record does not define.

#include "json/cursor.h"

namespace tessera::json_detail {

// Consumes one value of any shape without keeping it. It is read exactly as
// a kept value would be, so it fails with the same faults at the same points
// (numbers out of range and broken escapes included), and its arrays and
// objects count towards the nesting limit like any other.
bool skip_value(Cursor& cursor);

}  // namespace tessera::json_detail
