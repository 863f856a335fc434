#pragma once
// Skipping the value of a key that a record does not define.

#include "json/cursor.h"

namespace tessera::json_detail {

// Consumes one value of any shape without keeping it. Its syntax is read as
// a kept value's is, so a malformed value fails with the same faults at the
// same points, and its arrays and objects count towards the nesting limit
// like any other. What only a kept value must be is not asked of it: a
// number of any size and a lone surrogate escape pass, since neither is
// ever decoded.
bool skip_value(Cursor& cursor);

}  // namespace tessera::json_detail
