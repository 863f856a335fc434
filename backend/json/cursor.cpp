#include "json/cursor.h"

#include <algorithm>

namespace tessera::json_detail {

int Cursor::skip_whitespace() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return byte_at(index_);
    ++index_;
  }
  return kEnd;
}

bool Cursor::read_ident_rest(std::string_view rest) {
  for (const char expected : rest) {
    const int c = next();
    if (c == kEnd) return fail(fault::kEofValue);
    if (c != static_cast<unsigned char>(expected)) return fail(fault::kExpectedIdent);
  }
  return true;
}

bool Cursor::enter_nesting() {
  if (--remaining_depth_ == 0) return fail_at_peek(fault::kRecursionLimit);
  return true;
}

bool Cursor::fail(std::string_view message) { return fail_at(index_, message); }

bool Cursor::fail_at_peek(std::string_view message) { return fail_at(std::min(text_.size(), index_ + 1), message); }

// The point is given as the length of the input read up to and including it,
// so that the column of the byte just before it comes out counted from 1.
bool Cursor::fail_at(std::size_t end_of_prefix, std::string_view message) {
  const std::string_view prefix = text_.substr(0, end_of_prefix);
  const std::size_t last_line_feed = prefix.rfind('\n');
  const std::size_t line_start = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
  const auto line = 1 + std::count(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  const std::size_t column = end_of_prefix - line_start;
  fault_.assign(message);
  fault_ += " at line " + std::to_string(line) + " column " + std::to_string(column);
  return false;
}

}  // namespace tessera::json_detail
