#include <string>
#include <unordered_map>

#include "json/codec.h"
#include "json/compact_value.h"
#include "json/containers.h"
#include "json/cursor.h"
#include "json/delimit.h"
#include "json/skip.h"
#include "json/type_mismatch.h"

namespace tessera {

namespace {

using json_detail::Cursor;

// One object as the whole document; `read_body` reads its members up to the
// closing brace. A fault is left in the cursor.
template <class ReadBody>
bool read_object_document(Cursor& cursor, ReadBody read_body) {
  int first = 0;
  if (!json_detail::peek_value_start(cursor, first)) return false;
  if (first != '{') return json_detail::fail_invalid_type(cursor, "a map");
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  if (!read_body(cursor)) return false;
  cursor.eat();
  cursor.leave_nesting();
  return json_detail::expect_end(cursor);
}

// The members that `read_body(cursor, members)` collects from one object as
// the whole document.
template <class ReadBody>
JsonResult<JsonMembers> read_member_document(std::string_view text, ReadBody read_body) {
  Cursor cursor(text);
  json_detail::MemberList members;
  if (!read_object_document(cursor, [&](Cursor& c) { return read_body(c, members); })) {
    return unexpected(cursor.take_fault());
  }
  return members.take();
}

// Checks a value that will be read as a document of its own: the object
// around it does not count towards its nesting.
template <class Check>
bool check_as_document(Cursor& cursor, Check check) {
  cursor.leave_nesting();
  const bool well_formed = check(cursor);
  cursor.enter_nesting();
  return well_formed;
}

// An object each of whose values will be read as a document of its own.
bool skip_object_of_documents(Cursor& cursor) {
  if (!cursor.enter_nesting()) return false;
  cursor.eat();
  std::string key;
  const bool well_formed = json_detail::read_object_body(cursor, key, [&](const std::string&) {
    int first = 0;
    return json_detail::expect_colon(cursor) && json_detail::peek_value_start(cursor, first) &&
           check_as_document(cursor, json_detail::skip_value);
  });
  if (!well_formed) return false;
  cursor.eat();
  cursor.leave_nesting();
  return true;
}

// Members kept as written, each handed to `put(key, written)`; the value
// under `nested_key`, when an object, has its own values checked as
// documents of their own too.
template <class Put>
bool read_members_as_written(Cursor& cursor, std::string_view nested_key, Put put) {
  std::string key;
  return json_detail::read_object_body(cursor, key, [&](const std::string& name) {
    int first = 0;
    if (!json_detail::expect_colon(cursor) || !json_detail::peek_value_start(cursor, first)) return false;
    const std::size_t start = cursor.index();
    const bool nested = !nested_key.empty() && name == nested_key && first == '{';
    if (!check_as_document(cursor, nested ? skip_object_of_documents : json_detail::skip_value)) return false;
    put(name, cursor.text().substr(start, cursor.index() - start));
    return true;
  });
}

// Moves past the string, array or object at the cursor by its quotes and
// brackets alone: no other check. False when the text ends first.
bool delimit_value(Cursor& cursor) {
  const std::size_t end = json_detail::delimited_end(cursor.text(), cursor.index());
  if (end == std::string_view::npos) return false;
  cursor.move_to(end);
  return true;
}

// One object as the whole document, its members as views into the text.
JsonResult<JsonMemberViews> read_member_views(std::string_view text) {
  Cursor cursor(text);
  JsonMemberViews members;
  // A key given again keeps the place of its first appearance.
  std::unordered_map<std::string, std::size_t> index;
  const bool well_formed = read_object_document(cursor, [&](Cursor& c) {
    return read_members_as_written(c, {}, [&](const std::string& key, std::string_view written) {
      const auto [found, added] = index.try_emplace(key, members.size());
      if (added) {
        members.push_back(JsonMemberView{key, written, true});
      } else {
        members[found->second].text = written;
      }
    });
  });
  if (!well_formed) return unexpected(cursor.take_fault());
  return members;
}

}  // namespace

JsonResult<JsonMembers> json_object_members(std::string_view text) {
  return read_member_document(text, json_detail::read_members);
}

JsonResult<JsonMembers> json_object_members_as_written(std::string_view text, std::string_view nested_key) {
  return read_member_document(text, [nested_key](Cursor& cursor, json_detail::MemberList& members) {
    return read_members_as_written(cursor, nested_key, [&members](const std::string& key, std::string_view written) {
      members.put(key, WipedString(written.begin(), written.end()));
    });
  });
}

JsonResult<JsonMemberViews> json_object_member_views(std::string_view text) { return read_member_views(text); }

JsonResult<JsonMemberViews> json_object_member_views(std::string_view text, std::string_view unchecked_key) {
  Cursor cursor(text);
  JsonMemberViews members;
  std::unordered_map<std::string, std::size_t> index;
  bool settled = true;
  const bool well_formed = read_object_document(cursor, [&](Cursor& c) {
    std::string key;
    return json_detail::read_object_body(c, key, [&](const std::string& name) {
      int first = 0;
      if (!json_detail::expect_colon(c) || !json_detail::peek_value_start(c, first)) return false;
      const std::size_t start = c.index();
      const bool unchecked = name == unchecked_key && (first == '"' || first == '[' || first == '{');
      if (unchecked) {
        if (!delimit_value(c)) {
          settled = false;
          return false;
        }
      } else if (!check_as_document(c, json_detail::skip_value)) {
        return false;
      }
      const auto [found, added] = index.try_emplace(name, members.size());
      // A repeated key would leave a value unchecked that no reader looks at.
      if (!added && (unchecked || !members[found->second].checked)) {
        settled = false;
        return false;
      }
      const std::string_view written = c.text().substr(start, c.index() - start);
      if (added) {
        members.push_back(JsonMemberView{name, written, !unchecked});
      } else {
        members[found->second].text = written;
      }
      return true;
    });
  });
  // A fault found on the way may stand behind one in the unchecked value:
  // the first fault is the one a whole reading finds.
  if (!well_formed || !settled) return read_member_views(text);
  return members;
}

const JsonMember* find_member(const JsonMembers& members, std::string_view key) {
  // Repeated keys were already folded into one member, so the first hit is it.
  for (const JsonMember& member : members) {
    if (member.key == key) return &member;
  }
  return nullptr;
}

const JsonMemberView* find_member(const JsonMemberViews& members, std::string_view key) {
  for (const JsonMemberView& member : members) {
    if (member.key == key) return &member;
  }
  return nullptr;
}

}  // namespace tessera
