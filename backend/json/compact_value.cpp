/*
 * Rewrites one JSON value from the cursor into an output buffer, checking its syntax on the way.
 * append_compact_value picks a helper by the value's first byte, and arrays and objects call back
 * into it for what they contain. An object is gathered whole in a MemberList before any of it is
 * written, since a later duplicate key can still replace an earlier value. On false the fault is
 * in the cursor and the output may end half written.
 */
#include "json/compact_value.h"

#include <utility>

#include "json/containers.h"
#include "json/number.h"
#include "json/strings.h"

namespace tessera::json_detail {
namespace {

// The caller has matched the first letter, so it is eaten unchecked; the word is appended only
// once the rest has matched.
bool append_literal(Cursor& cursor, std::string_view literal, WipedString& out) {
  cursor.eat();
  if (!cursor.read_ident_rest(literal.substr(1))) return false;
  out.append(literal.data(), literal.size());
  return true;
}

bool append_number(Cursor& cursor, bool negative, WipedString& out) {
  // Taken before the minus is eaten, so the copied slice keeps the sign: -1.50 comes out as -1.50,
  // not reformatted.
  const std::size_t start = cursor.index();
  if (negative) cursor.eat();
  JsonNumber ignored;
  if (!read_number(cursor, !negative, ignored)) return false;
  const std::string_view written = cursor.text().substr(start, cursor.index() - start);
  out.append(written.data(), written.size());
  return true;
}

bool append_string(Cursor& cursor, WipedString& out) {
  cursor.eat();
  WipedString text;
  if (!read_string_body(cursor, text)) return false;
  append_quoted(out, std::string_view(text.data(), text.size()));
  return true;
}

bool append_array(Cursor& cursor, WipedString& out) {
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  out += '[';
  bool first = true;
  const bool elements_ok = read_array_body(cursor, [&] {
    if (!first) out += ',';
    first = false;
    return append_compact_value(cursor, out);
  });
  if (!elements_ok) return false;
  cursor.eat();
  cursor.leave_nesting();
  out += ']';
  return true;
}

bool append_object(Cursor& cursor, WipedString& out) {
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  MemberList members;
  if (!read_members(cursor, members)) return false;
  cursor.eat();
  cursor.leave_nesting();
  members.append_compact(out);
  return true;
}

}  // namespace

void MemberList::put(const std::string& key, WipedString value) {
  // With {"a":1,"b":2,"a":3} the second a overwrites the 1 where it stands, giving {"a":3,"b":2}.
  if (const auto found = index_.find(key); found != index_.end()) {
    members_[found->second].value = std::move(value);
    return;
  }
  members_.push_back(JsonMember{key, std::move(value)});
  // The index views the key stored in the deque, not the caller's string, which read_members
  // reuses for the next member.
  index_.emplace(members_.back().key, members_.size() - 1);
}

void MemberList::append_compact(WipedString& out) const {
  out += '{';
  bool first = true;
  for (const JsonMember& member : members_) {
    if (!first) out += ',';
    first = false;
    append_quoted(out, member.key);
    out += ':';
    out += member.value;
  }
  out += '}';
}

JsonMembers MemberList::take() {
  // Cleared before the members go, as its views point into keys about to be moved out.
  index_.clear();
  JsonMembers taken;
  taken.reserve(members_.size());
  for (JsonMember& member : members_) taken.push_back(std::move(member));
  members_.clear();
  return taken;
}

bool append_compact_value(Cursor& cursor, WipedString& out) {
  int first = 0;
  if (!peek_value_start(cursor, first)) return false;
  switch (first) {
    case 'n':
      return append_literal(cursor, "null", out);
    case 't':
      return append_literal(cursor, "true", out);
    case 'f':
      return append_literal(cursor, "false", out);
    case '-':
      return append_number(cursor, true, out);
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return append_number(cursor, false, out);
    case '"':
      return append_string(cursor, out);
    case '[':
      return append_array(cursor, out);
    case '{':
      return append_object(cursor, out);
    default:
      return cursor.fail_at_peek(fault::kExpectedValue);
  }
}

bool read_members(Cursor& cursor, MemberList& members) {
  std::string key;
  return read_object_body(cursor, key, [&](const std::string& name) {
    WipedString value;
    if (!expect_colon(cursor) || !append_compact_value(cursor, value)) return false;
    members.put(name, std::move(value));
    return true;
  });
}

}  // namespace tessera::json_detail
