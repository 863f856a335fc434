#pragma once
// Content types of the page's files, chosen by file extension.

#include <string_view>

namespace tessera {

// A full Content-Type value (text types carry "; charset=utf-8");
// "application/octet-stream" for extensions the page does not use.
std::string_view content_type_for(std::string_view path);

}  // namespace tessera
