#pragma once
// Re-writing a value of any shape in the compact style, for callers that
// take an object apart member by member.

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/secret.h"
#include "json/codec.h"
#include "json/cursor.h"

namespace tessera::json_detail {

// The members of one object in order of first appearance; a key given again
// replaces the value but keeps its place.
class MemberList {
 public:
  void put(const std::string& key, WipedString value);
  void append_compact(WipedString& out) const;
  JsonMembers take();

 private:
  std::deque<JsonMember> members_;  // a deque keeps the keys in place for the index
  std::unordered_map<std::string_view, std::size_t> index_;
};

// Reads one value and appends it compactly to `out`: white space dropped,
// strings re-escaped, numbers as written, repeated keys of an object
// reduced to their last value.
bool append_compact_value(Cursor& cursor, WipedString& out);

// Reads the members of an object whose `{` is consumed, up to and excluding
// its `}`.
bool read_members(Cursor& cursor, MemberList& members);

}  // namespace tessera::json_detail
