// GroupListText must write exactly what decoding the records and encoding
// them again writes, and refuse exactly what decoding refuses, with the same
// fault text: both paths run on every input here and are compared byte for
// byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "json/group_list_text.h"

namespace tessera {
namespace {

using namespace std::string_view_literals;

// What the records' path makes of a text: its compact text, or its fault.
std::string through_records(std::string_view text) {
  auto groups = json_decode<std::vector<Group>>(text);
  // A compact list starts with "[", so the prefix keeps a refusal from ever equalling a written
  // text. One string comparison can then cover both outcomes.
  if (!groups) return "fault: " + groups.error();
  return json_encode(*groups, JsonStyle::Compact);
}

// Sizes the buffer by compact_size before write_compact fills it, so the two must agree. A size
// that is too large would leave NUL bytes at the end, and these make the result differ from the
// records' text.
std::string through_group_list_text(std::string_view text) {
  auto groups = json_read_group_list(text);
  if (!groups) return "fault: " + groups.error();
  std::string written(groups->compact_size(), '\0');
  // This text matches neither a fault nor a list, so a failed write shows up as a mismatch in the
  // caller.
  if (!groups->write_compact(written)) return "did not fit its own size";
  return written;
}

// The inputs are sv literals, which take their length from the literal. A plain C string would end
// at the NUL in the "NUL byte" case and test a shorter text.
struct Case {
  const char* name;
  std::string_view input;  // may hold NUL bytes and invalid UTF-8
};

// No expected result is listed, because the records' path supplies it; a new case needs only a
// name and an input. It also means that a case passes when both paths are wrong in the same way.
// The cases that keep their length guard against judging by size alone: ,"isPassword":false takes
// 19 characters, and the spaces after that column make up for exactly these.
const Case kCases[] = {
    {"empty list", "[]"sv},
    {"white space around and inside",
     " \t\n[ {\n \"id\" : \"g\" , \"name\":\"n\",\"columns\":[ ],\"rows\":[ ] } ]\r\n"sv},
    {"empty group", R"([{"id":"","name":"","columns":[],"rows":[]}])"sv},
    {"members in another order",
     R"([{"rows":[{"cells":{"c":"v"},"id":"r"}],"columns":[{"isPassword":true,"name":"N","id":"c"}],"name":"G","id":"g"}])"sv},
    {"column without isPassword", R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x"}],"rows":[]}])"sv},
    {"unknown keys everywhere",
     R"([{"x":1,"id":"g","extra":{"a":[1,2,{"b":null}]},"name":"n","columns":[{"id":"c","name":"x","w":2.5e3,"isPassword":false}],"rows":[{"id":"r","cells":{},"note":"gone"}],"z":true}])"sv},
    {"cells out of order",
     R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"b":"2","a":"1","c":"3"}}]}])"sv},
    {"repeated cell key keeps the last value",
     R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"a":"1","b":"x","a":"2","a":"3"}}]}])"sv},
    {"repeated keys written differently",
     R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"a":"1","\u0061":"2","b":"3","\u0062":"4","b":"5"}}]}])"sv},
    {"many cells, reversed",
     R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"t":"1","s":"2","r":"3","q":"4","p":"5","o":"6","n":"7","m":"8","l":"9","k":"10","j":"11","i":"12","h":"13","g":"14","f":"15","e":"16","d":"17","c":"18","b":"19","a":"20","a":"21"}}]}])"sv},
    {"keys ordered by bytes",
     R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"é":"1","z":"2","Z":"3","":"4","aa":"5","a":"6"}}]}])"sv},
    {"escapes in every string",
     R"([{"id":"g\"1","name":"a\\b\/c\b\f\n\r\t","columns":[{"id":"\u0001c","name":"\u00e9\u3042"}],"rows":[{"id":"\"","cells":{"k\"ey":"v\\al","\u007f":"\u001f"}}]}])"sv},
    {"escaped quote where an unescaped key would start",
     R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"\"\"":"1","x\"\"":"2","\\\"":"3"}}]}])"sv},
    {"surrogate pairs",
     R"([{"id":"\ud83d\ude00","name":"😀","columns":[],"rows":[{"id":"r","cells":{"\ud83d\ude00":"\uD83D\uDE00"}}]}])"sv},
    {"Japanese text",
     R"([{"id":"g","name":"グループ","columns":[{"id":"c","name":"パスワード","isPassword":true}],"rows":[{"id":"行","cells":{"c":"秘密"}}]}])"sv},
    {"several groups and rows",
     R"([{"id":"a","name":"A","columns":[{"id":"1","name":"x"},{"id":"2","name":"y","isPassword":true}],"rows":[{"id":"r1","cells":{"2":"b","1":"a"}},{"id":"r2","cells":{}}]},{"id":"b","name":"B","columns":[],"rows":[]},{"id":"c","name":"C","columns":[],"rows":[{"id":"r3","cells":{"k":"v"}}]}])"sv},
    // Written back at the length they stand at, yet not as they stand.
    {"isPassword missing where white space makes up its length",
     R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x"}                   ],"rows":[]}])"sv},
    {"escape written back as another of the same length", R"([{"id":"g","name":"\u001F","columns":[],"rows":[]}])"sv},
    {"members swapped", R"([{"name":"n","id":"g","columns":[],"rows":[]}])"sv},
    {"column members swapped",
     R"([{"id":"g","name":"n","columns":[{"name":"x","id":"c","isPassword":true}],"rows":[]}])"sv},
    {"row members swapped", R"([{"id":"g","name":"n","columns":[],"rows":[{"cells":{},"id":"r"}]}])"sv},
    {"cells swapped", R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"b":"1","a":"2"}}]}])"sv},
    // Refused, each with the reader's own fault.
    {"not a list", R"({"id":"g"})"sv},
    {"a number", "12"sv},
    {"empty text", ""sv},
    {"trailing characters", "[] x"sv},
    {"trailing comma", R"([{"id":"g","name":"n","columns":[],"rows":[]},])"sv},
    {"missing rows", R"([{"id":"g","name":"n","columns":[]}])"sv},
    {"missing cells", R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r"}]}])"sv},
    {"missing column name", R"([{"id":"g","name":"n","columns":[{"id":"c"}],"rows":[]}])"sv},
    {"duplicate group field", R"([{"id":"g","id":"h","name":"n","columns":[],"rows":[]}])"sv},
    {"duplicate row field", R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{},"cells":{}}]}])"sv},
    {"duplicate isPassword",
     R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":true,"isPassword":false}],"rows":[]}])"sv},
    {"number as a cell", R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"a":1}}]}])"sv},
    {"null as an id", R"([{"id":null,"name":"n","columns":[],"rows":[]}])"sv},
    {"string as isPassword",
     R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":"yes"}],"rows":[]}])"sv},
    {"cells as a list", R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":["a"]}]}])"sv},
    {"rows as an object", R"([{"id":"g","name":"n","columns":[],"rows":{}}])"sv},
    {"lone leading surrogate", R"([{"id":"\ud83d","name":"n","columns":[],"rows":[]}])"sv},
    {"lone trailing surrogate", R"([{"id":"\ude00","name":"n","columns":[],"rows":[]}])"sv},
    {"bad escape", R"([{"id":"\q","name":"n","columns":[],"rows":[]}])"sv},
    {"invalid UTF-8", "[{\"id\":\"\xff\",\"name\":\"n\",\"columns\":[],\"rows\":[]}]"sv},
    {"invalid UTF-8 in a key",
     "[{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[{\"id\":\"r\",\"cells\":{\"\xc3\":\"v\"}}]}]"sv},
    {"control character", "[{\"id\":\"a\tb\",\"name\":\"n\",\"columns\":[],\"rows\":[]}]"sv},
    {"NUL byte", "[{\"id\":\"a\0b\",\"name\":\"n\",\"columns\":[],\"rows\":[]}]"sv},
    {"key not a string", R"([{id:"g"}])"sv},
    {"missing colon", R"([{"id" "g"}])"sv},
    {"too deep in an unknown member",
     R"([{"x":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]],"id":"g","name":"n","columns":[],"rows":[]}])"sv},
};

TEST(GroupListText, WritesWhatTheRecordsWriteAndRefusesWhatTheyRefuse) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT, so one differing case does not hide the ones after it.
    EXPECT_EQ(through_group_list_text(c.input), through_records(c.input));
  }
}

// Every prefix of a document, and every byte of it replaced by a few others,
// gives the same text or the same fault on both paths: the faults of
// truncation and of each punctuation mark in each place.
TEST(GroupListText, EveryCutAndReplacedByteAgreesWithTheRecords) {
  const std::string_view documents[] = {
      R"([{"id":"g","name":"n\"m","columns":[{"id":"c","name":"x","isPassword":true}],"rows":[{"id":"r","cells":{"c":"v\u00e9","a":"1","c":"w"}}],"u":[1,{"v":false}]}])"sv,
      R"( [ { "rows" : [ { "cells" : { "\"k" : "\ud83d\ude00" } , "id" : "" } ] , "columns" : [ ] , "name" : "" , "id" : "x" } ] )"sv,
  };
  // Besides the JSON marks there is a space, a letter, a digit, a control byte and 0xc3, which
  // opens a two-byte UTF-8 sequence. With only ASCII around it, that byte never finds its second
  // half, so it always makes the text malformed.
  const char replacements[] = {'"', '\\', ',', ':', '{', '}', '[', ']', ' ', 'a', '1', '\x01', '\xc3'};
  for (std::string_view document : documents) {
    // The bound is inclusive: cut 0 tries the empty text and the last cut tries the whole
    // document, the one prefix that is a complete list.
    for (std::size_t cut = 0; cut <= document.size(); ++cut) {
      const std::string_view prefix = document.substr(0, cut);
      // ASSERT stops at the first difference, as one fault in a reader would otherwise be reported
      // for a great many prefixes.
      ASSERT_EQ(through_group_list_text(prefix), through_records(prefix)) << "prefix of " << cut << " bytes";
    }
    for (std::size_t at = 0; at < document.size(); ++at) {
      for (char replacement : replacements) {
        // Each replacement starts from a fresh copy, so exactly one place is altered at a time.
        // Some changes keep the text valid but alter its meaning: putting "a" for the last cell
        // key "c" turns the keys c, a, c into c, a, a, so another key is now the repeated one.
        std::string changed(document);
        changed[at] = replacement;
        ASSERT_EQ(through_group_list_text(changed), through_records(changed)) << changed;
      }
    }
  }
}

// A list already in its compact text can be answered as it stands; any
// white space, escape or other order means it must be written anew.
TEST(GroupListText, StandsCompactOnlyWhenItIsItsOwnCompactText) {
  struct Standing {
    std::string_view input;
    bool stands_compact;
  };
  // After the two lists that stand compact, each input breaks the form in one way: a space before,
  // inside or between groups, an escape, swapped members, a column without isPassword, cells out
  // of order, an unknown member. A new rule for the compact form needs a line of its own here.
  const Standing cases[] = {
      {"[]"sv, true},
      {R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":true}],"rows":[{"id":"r","cells":{"a":"1","c":"v"}}]},{"id":"h","name":"m","columns":[],"rows":[]}])"sv,
       true},
      {" []"sv, false},
      {"[ ]"sv, false},
      {R"([{"id":"g","name":"n","columns":[],"rows":[]} ,{"id":"h","name":"m","columns":[],"rows":[]}])"sv, false},
      {R"([{"id":"g","name":"n\"","columns":[],"rows":[]}])"sv, false},
      {R"([{"name":"n","id":"g","columns":[],"rows":[]}])"sv, false},
      {R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x"}],"rows":[]}])"sv, false},
      {R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"c":"1","a":"2"}}]}])"sv, false},
      {R"([{"id":"g","name":"n","columns":[],"rows":[],"x":1}])"sv, false},
  };
  for (const Standing& c : cases) {
    SCOPED_TRACE(c.input);
    const auto groups = json_read_group_list(c.input);
    // Every input in this table is a valid list, including those that do not stand compact; false
    // means only that the text has to be written anew, not that it is refused.
    ASSERT_TRUE(groups) << groups.error();
    EXPECT_EQ(groups->stands_compact(), c.stands_compact);
    // Standing compact, the text is what would be written. (A text with
    // escapes may be too, but is written anew rather than compared.)
    if (c.stands_compact) {
      EXPECT_EQ(through_group_list_text(c.input), c.input);
    }
  }
}

// Joins the two, so "r" and 7 give "r7". It keeps the ids in the large list distinct.
std::string numbered(std::string_view prefix, int number) {
  std::string text(prefix);
  text.append(std::to_string(number));
  return text;
}

TEST(GroupListText, LargeListIsWrittenLikeTheRecords) {
  std::vector<Group> groups;
  for (int g = 0; g < 20; ++g) {
    // The quote in each group name and the backslash in each "b" cell must be escaped, so written
    // lengths differ from the lengths in memory. The Japanese letters add characters of several
    // bytes, which a size counted in characters would get wrong.
    Group group{numbered("g", g), numbered("グループ\"", g), {{"b", "B", false}, {"a", "A", true}}, {}};
    for (int r = 0; r < 300; ++r) {
      // The "a" values run from pw0 to pw9269, so cells differ in length and the size of the list
      // cannot come from one row multiplied. The cells are given with b before a, out of key
      // order.
      group.rows.push_back({numbered("r", r), {{"b", numbered("x\\", r)}, {"a", numbered("pw", r * 31)}}});
    }
    groups.push_back(std::move(group));
  }
  // The expected text comes straight from the records built above, without a decoding step, so
  // this test does not lean on the records' reader as the others do.
  const std::string compact = json_encode(groups, JsonStyle::Compact);
  const std::string pretty = json_encode(groups, JsonStyle::Pretty);
  EXPECT_EQ(through_group_list_text(compact), compact);
  // The pretty text of the same 20 groups and 6000 rows must shrink to the very bytes of the
  // compact one, which takes the path that writes anew at full size.
  EXPECT_EQ(through_group_list_text(pretty), compact);
}

}  // namespace
}  // namespace tessera
