#pragma once

#include <string_view>

namespace tessera {

// True when nothing is left of the text once Unicode White_Space (the
// ideographic space included) is trimmed from both ends. Passwords are tested
// this way but always used exactly as typed.
bool is_blank(std::string_view utf8);

}  // namespace tessera
