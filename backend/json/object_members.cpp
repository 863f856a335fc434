#include "json/codec.h"
#include "json/compact_value.h"
#include "json/containers.h"
#include "json/cursor.h"
#include "json/type_mismatch.h"

namespace tessera {

JsonResult<JsonMembers> json_object_members(std::string_view text) {
  using json_detail::Cursor;
  Cursor cursor(text);
  json_detail::MemberList members;
  int first = 0;
  if (!json_detail::peek_value_start(cursor, first)) return unexpected(cursor.take_fault());
  if (first != '{') {
    json_detail::fail_invalid_type(cursor, "a map");
    return unexpected(cursor.take_fault());
  }
  if (!cursor.enter_nesting()) return unexpected(cursor.take_fault());
  cursor.eat();
  if (!json_detail::read_members(cursor, members)) return unexpected(cursor.take_fault());
  cursor.eat();
  cursor.leave_nesting();
  if (!json_detail::expect_end(cursor)) return unexpected(cursor.take_fault());
  return members.take();
}

const JsonMember* find_member(const JsonMembers& members, std::string_view key) {
  // Repeated keys were already folded into one member, so the first hit is it.
  for (const JsonMember& member : members) {
    if (member.key == key) return &member;
  }
  return nullptr;
}

}  // namespace tessera
