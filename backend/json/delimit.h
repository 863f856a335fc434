#pragma once
// Finding where a string, array or object ends by its quotes and brackets
// alone, with no other check: how the request envelope and the arguments
// pass over a group list of tens of megabytes that a record reader will read
// in full afterwards.

#include <cstddef>
#include <string_view>

namespace tessera::json_detail {

// One past the end of the string, array or object that begins at `start`;
// npos when the text ends first. Brackets of either kind nest alike (the
// full reading tells them apart), and only a quote preceded by an even
// number of backslashes ends a string.
std::size_t delimited_end(std::string_view text, std::size_t start);

}  // namespace tessera::json_detail
