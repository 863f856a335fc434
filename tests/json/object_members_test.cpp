/*
 * Checks how the reader splits one JSON object into its members without decoding them into
 * records. Tables of inputs go through json_object_members, which gives rewritten copies, and
 * json_object_member_views, which gives slices of the input. The outcome is compared with an
 * expected text or with what a sibling function returns for the same input. A result is tested for
 * success before its members are used, and for failure before its error text is read. The tests
 * share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace tessera {
namespace {

using namespace std::string_view_literals;
using MemberTexts = std::vector<std::pair<std::string, std::string>>;

// Keeps the pairs in a vector rather than a map, so that a comparison also checks member order and
// would show a key listed twice. The values are copied by pointer and length into plain strings,
// which gtest can compare and print.
MemberTexts texts_of(const JsonMembers& members) {
  MemberTexts texts;
  for (const JsonMember& member : members)
    texts.emplace_back(member.key, std::string(member.value.data(), member.value.size()));
  return texts;
}

TEST(JsonObjectMembers, ValuesAreRewrittenCompactly) {
  struct Case {
    const char* name;
    std::string_view input;
    MemberTexts expected;
  };
  const Case cases[] = {
      {"every kind of value",
       R"({"password":"p\u0041ss","groups":[{"id":"g"}],"n":-0,"b":true,"f":false,"z":null})"sv,
       {{"password", R"("pAss")"},
        {"groups", R"([{"id":"g"}])"},
        {"n", "-0"},
        {"b", "true"},
        {"f", "false"},
        {"z", "null"}}},
      {"white space dropped", "{ \"a\" :\n [ 1 ,\t{ \"b\" : 2 } , [ ] , { } ]\r\n}"sv, {{"a", R"([1,{"b":2},[],{}])"}}},
      {"numbers kept as written",
       R"({"a":1.50,"b":1E+2,"c":-0.0,"d":18446744073709551616})"sv,
       {{"a", "1.50"}, {"b", "1E+2"}, {"c", "-0.0"}, {"d", "18446744073709551616"}}},
      {"strings re-escaped",
       R"({"a":"\/\u00e9\u001F\"\\\ud83d\ude00","\u006b":"x"})"sv,
       {{"a", "\"/é\\u001f\\\"\\\\😀\""}, {"k", R"("x")"}}},
      {"a repeated key keeps its last value in its first place",
       R"({"a":1,"b":2,"a":{"x":3}})"sv,
       {{"a", R"({"x":3})"}, {"b", "2"}}},
      {"repeated keys inside values reduced too", R"({"a":{"x":1,"y":2,"x":[3]}})"sv, {{"a", R"({"x":[3],"y":2})"}}},
      {"empty object", " {} "sv, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto members = json_object_members(c.input);
    // The ASSERT ends the whole test at the first failing row, since a failed result has no
    // members for the next line to read.
    ASSERT_TRUE(members) << members.error();
    EXPECT_EQ(texts_of(*members), c.expected);
  }
}

TEST(JsonObjectMembers, MemberValuesDecodeAsRecords) {
  const auto members = json_object_members(
      R"({"settings": {"theme": "dark", "language": "en", "auto_lock_enabled": false, "auto_lock_time": 10},
          "password": "秘密\n"})");
  ASSERT_TRUE(members) << members.error();
  ASSERT_EQ(members->size(), 2u);
  const WipedString& settings_text = (*members)[0].value;
  // The braces build a string view over the member's own buffer, so `members` has to stay alive
  // and unchanged while the text is decoded. Each member text is a full JSON document in itself:
  // an object here, a quoted string for the password further down.
  const auto settings = json_decode<AppSettings>({settings_text.data(), settings_text.size()});
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(*settings, (AppSettings{"dark", "en", false, 10}));
  const WipedString& password_text = (*members)[1].value;
  const auto password = json_decode<SecretString>({password_text.data(), password_text.size()});
  ASSERT_TRUE(password) << password.error();
  EXPECT_EQ(password->view(), "秘密\n");
}

TEST(JsonObjectMembers, Faults) {
  struct Case {
    std::string_view input;
    const char* expected;
  };
  // Columns count the bytes read on the line. A wrong scalar is reported after it has been read
  // (`-1.5` gives column 4), a list before its bracket (` [1]` gives column 1), and an unexpected
  // byte at that byte: in `{"a":1,}` the brace is the eighth. Faults inside nested values keep
  // their position in the whole input, not in the member.
  const Case cases[] = {
      {""sv, "EOF while parsing a value at line 1 column 0"},
      {"  "sv, "EOF while parsing a value at line 1 column 2"},
      {"[]"sv, "invalid type: sequence, expected a map at line 1 column 0"},
      {" [1]"sv, "invalid type: sequence, expected a map at line 1 column 1"},
      {R"("x")"sv, "invalid type: string \"x\", expected a map at line 1 column 3"},
      {"5"sv, "invalid type: integer `5`, expected a map at line 1 column 1"},
      {"-1.5"sv, "invalid type: floating point `-1.5`, expected a map at line 1 column 4"},
      {"null"sv, "invalid type: null, expected a map at line 1 column 4"},
      {"true"sv, "invalid type: boolean `true`, expected a map at line 1 column 4"},
      {"{} x"sv, "trailing characters at line 1 column 4"},
      {"{}{}"sv, "trailing characters at line 1 column 3"},
      {"{"sv, "EOF while parsing an object at line 1 column 1"},
      {R"({"a")"sv, "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)"sv, "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1,)"sv, "EOF while parsing a value at line 1 column 7"},
      {R"({"a":1,})"sv, "trailing comma at line 1 column 8"},
      {R"({"a":[1,]})"sv, "trailing comma at line 1 column 9"},
      {R"({"a":[1 2]})"sv, "expected `,` or `]` at line 1 column 9"},
      {R"({"a":{"b":1,}})"sv, "trailing comma at line 1 column 13"},
      {R"({"a":1e999})"sv, "number out of range at line 1 column 10"},
      {R"({"a":01})"sv, "invalid number at line 1 column 7"},
      {R"({"a":"\ud800"})"sv, "unexpected end of hex escape at line 1 column 13"},
      {"{\"a\":\"\xff\"}"sv, "invalid unicode code point at line 1 column 8"},
      {"{\"a\":\"x\x01\"}"sv, "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{1:2}"sv, "key must be a string at line 1 column 2"},
      {R"({"a" 1})"sv, "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})"sv, "expected `,` or `}` at line 1 column 8"},
      {R"({"a":tru})"sv, "expected ident at line 1 column 9"},
      {R"({"a":x})"sv, "expected value at line 1 column 6"},
      {R"({"a":{"b":[1,{"c":nul}]}})"sv, "expected ident at line 1 column 22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto members = json_object_members(c.input);
    ASSERT_FALSE(members);
    EXPECT_EQ(members.error(), c.expected);
  }
}

TEST(JsonObjectMemberViews, ValuesAreTheWrittenTextItselfAndReadLikeTheCopies) {
  const std::string_view inputs[] = {
      R"({"password":"p\u0041ss", "groups" : [ {"id":"g"} ],"n":-0})"sv,
      R"({"a":1,"b":2,"a":{"x":3}})"sv,
      R"({"a":{"x":1,"x":[3]}})"sv,
      " {} "sv,
      // Faults: every one the copying form reports, at the same place.
      ""sv,
      "[]"sv,
      "{} x"sv,
      R"({"a":1,})"sv,
      R"({"a":[1 2]})"sv,
      R"({"a":1e999})"sv,
      "{\"a\":\"\xff\"}"sv,
      R"({"a" 1})"sv,
      R"({"a":{"b":[1,{"c":nul}]}})"sv,
  };
  for (const std::string_view input : inputs) {
    SCOPED_TRACE(input);
    const auto views = json_object_member_views(input);
    const auto copies = json_object_members_as_written(input);
    ASSERT_EQ(static_cast<bool>(views), static_cast<bool>(copies));
    if (!views) {
      EXPECT_EQ(views.error(), copies.error());
      continue;
    }
    MemberTexts view_texts;
    for (const JsonMemberView& member : *views) {
      // A view into the input, not a copy of it.
      EXPECT_GE(member.text.data(), input.data());
      // The end may equal the end of the input but not pass it. With the check on the start this
      // holds the whole slice inside the caller's buffer, so the views are usable just as long as
      // that buffer lives.
      EXPECT_LE(member.text.data() + member.text.size(), input.data() + input.size());
      view_texts.emplace_back(member.key, std::string(member.text));
    }
    EXPECT_EQ(view_texts, texts_of(*copies));
  }
  const auto views = json_object_member_views(R"({"a":1,"b":"x","a":[2]})");
  ASSERT_TRUE(views);
  ASSERT_NE(find_member(*views, "a"), nullptr);
  // Of the two `a` members the last value is kept, so the lookup gives `[2]` and not `1`. An
  // absent key gives a null pointer, which is why the pointer is asserted before use.
  EXPECT_EQ(find_member(*views, "a")->text, "[2]");
  EXPECT_EQ(find_member(*views, "c"), nullptr);
}

// A value left to its own reader is only delimited. Whatever that
// reading accepts, a whole reading accepts with the same members, except
// where the fault lies inside that value alone; anything else gets the
// whole reading's answer.
TEST(JsonObjectMemberViews, ValueLeftToItsReaderIsDelimitedAndTheRestReadWhole) {
  struct Case {
    std::string_view input;
    bool left_unchecked;  // the member "g" is left to its reader
  };
  // Finding the end of `g` has to honour strings: in the first row the `\"]}` inside the text must
  // close neither the string nor the list. A number or null as `g`, a repeated `g`, mismatched
  // brackets or a fault outside `g` send the input to the whole reading, whose answer is then
  // expected unchanged.
  const Case cases[] = {
      {R"({"a":1,"g":[{"x":"y\"]}"},[]],"b":"c"})"sv, true},
      {R"({"g":"text \\"})"sv, true},
      {R"({"g":{"k":[1,2,{"z":null}]}})"sv, true},
      {" { \"g\" : [ ] , \"h\" : 2 } "sv, true},
      // Faults inside the value alone are left to its reader.
      {R"({"g":[1,,2],"b":true})"sv, true},
      {"{\"g\":[\"\xff\"]}"sv, true},
      // Anything else: the whole reading.
      {R"({"g":[}]})"sv, false},
      {R"({"g":[[[[]]]]]})"sv, false},
      {R"({"g":1})"sv, false},
      {R"({"g":null,"h":[]})"sv, false},
      {R"({"g":[],"g":[]})"sv, false},
      {R"({"g":[],"h":1,"g":"x"})"sv, false},
      {R"({"g":"x","h":1,"g":[]})"sv, false},
      {R"({"g":[1,],"b":tru})"sv, false},
      {R"({"b":tru,"g":[]})"sv, false},
      {R"({"g":[],"b":tru})"sv, false},
      {R"({"g":[1})"sv, false},
      {R"({"g":"abc)"sv, false},
      {R"({"g":"abc\"})"sv, false},
      {R"({"g":[]} x)"sv, false},
      {R"({"g":[],})"sv, false},
      {"[]"sv, false},
      {""sv, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto left = json_object_member_views(c.input, "g");
    const auto whole = json_object_member_views(c.input);
    if (!c.left_unchecked) {
      ASSERT_EQ(static_cast<bool>(left), static_cast<bool>(whole));
      if (!whole) {
        EXPECT_EQ(left.error(), whole.error());
        continue;
      }
      ASSERT_EQ(left->size(), whole->size());
      for (std::size_t i = 0; i < whole->size(); ++i) {
        EXPECT_EQ((*left)[i].key, (*whole)[i].key);
        EXPECT_EQ((*left)[i].text, (*whole)[i].text);
        EXPECT_TRUE((*left)[i].checked);
      }
      continue;
    }
    ASSERT_TRUE(left) << left.error();
    const JsonMemberView* g = find_member(*left, "g");
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->checked);
    // The view is the value as written, and with it well-formed the whole
    // reading finds the same members.
    const auto g_alone = json_object_member_views("{\"g\":" + std::string(g->text) + "}");
    // Wrapped alone in an object, `g` is the one thing that can fail, so its success must match
    // the whole reading's: `[1,,2]` fails both. Nothing but success is read from g_alone, because
    // its views point into a temporary string that is gone once that statement ends.
    EXPECT_EQ(static_cast<bool>(whole), static_cast<bool>(g_alone));
    if (!whole) continue;
    ASSERT_EQ(left->size(), whole->size());
    for (std::size_t i = 0; i < whole->size(); ++i) {
      EXPECT_EQ((*left)[i].key, (*whole)[i].key);
      EXPECT_EQ((*left)[i].text, (*whole)[i].text);
      EXPECT_EQ((*left)[i].checked, (*left)[i].key != "g");
    }
  }
}

// The outer object is level 1, so 126 brackets reach level 127 and pass. With 127 brackets the
// last opening one is level 128 and is refused as it is read: 5 bytes of `{"a":` plus 127 gives
// column 132.
TEST(JsonObjectMembers, NestingOf127LevelsIsAcceptedAnd128Refused) {
  const auto nest = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const auto accepted = json_object_members("{\"a\":" + nest(126) + "}");
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(texts_of(*accepted), (MemberTexts{{"a", nest(126)}}));
  const auto refused = json_object_members("{\"a\":" + nest(127) + "}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 132");
}

}  // namespace
}  // namespace tessera
