/*
 * Pins the exact JSON text that json_encode and json_quote produce, then checks that json_decode
 * turns such text back into equal values. The first tests compare against hand-written literals,
 * so a change in key order, spacing or escaping fails here even if encoder and decoder still
 * agree. The in-place writer is then held to json_encode's compact output, and the round trips at
 * the end cover awkward strings and extreme numbers in both styles. Each test builds its own
 * inputs and shares no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "json/records.h"
#include "vault/starter_data.h"

namespace tessera {
namespace {

using namespace std::string_view_literals;

// Columns come out in list order (service, user, password, note), while the keys inside cells come
// out sorted (note, password, service, user). Both orders are part of the expected text, so
// reordering the starter columns or changing how cells are ordered breaks this test.
TEST(JsonWriter, StarterGroupsCompactKeepRecordOrder) {
  EXPECT_EQ(json_encode(starter_groups(), JsonStyle::Compact),
            "[{\"id\":\"default-group\",\"name\":\"メイン\",\"columns\":["
            "{\"id\":\"col-service\",\"name\":\"サービス名\",\"isPassword\":false},"
            "{\"id\":\"col-user\",\"name\":\"ユーザー名 / ID\",\"isPassword\":false},"
            "{\"id\":\"col-password\",\"name\":\"パスワード\",\"isPassword\":true},"
            "{\"id\":\"col-note\",\"name\":\"備考\",\"isPassword\":false}],"
            "\"rows\":[{\"id\":\"row-sample\",\"cells\":{"
            "\"col-note\":\"セルクリックでコピーできます\","
            "\"col-password\":\"Sample#Pass2024\","
            "\"col-service\":\"Tessera Sample\","
            "\"col-user\":\"sample.user@example.com\"}}]}]");
}

TEST(JsonWriter, RecordsInBothStyles) {
  struct Case {
    const char* name;
    // The encoded texts are owned strings because json_encode's results are stored past the
    // expression that makes them; the expected texts can be views, since they point at literals.
    std::string compact;
    std::string pretty;
    std::string_view expected_compact;
    std::string_view expected_pretty;
  };
  const AppSettings settings = default_settings();
  const PasswordAuthData auth{"c2JsnDOngXMyZKg1d5YikY==", "aGFzaA=="};
  const EncryptedPayload payload{1, "AAAAAAAAAAAAAAAAAAAAAA==", "AAAAAAAAAAAAAAAA", "Y2lwaGVy"};
  const Group empty_group{"g", "空", {}, {}};
  // Row r has no cells and row s has one, so the same text shows an empty object staying as {} in
  // pretty style and a filled one opening onto indented lines, two spaces per level.
  const ExportPackage package{1, {Group{"g", "n", {{"c", "x", true}}, {{"r", {}}, {"s", {{"c", "v"}}}}}}};
  const std::vector<Group> no_groups;
  const Case cases[] = {
      {"settings", json_encode(settings, JsonStyle::Compact), json_encode(settings, JsonStyle::Pretty),
       R"({"theme":"system","language":"ja","auto_lock_enabled":true,"auto_lock_time":5})",
       "{\n  \"theme\": \"system\",\n  \"language\": \"ja\",\n  \"auto_lock_enabled\": true,\n"
       "  \"auto_lock_time\": 5\n}"},
      {"auth", json_encode(auth, JsonStyle::Compact), json_encode(auth, JsonStyle::Pretty),
       R"({"salt":"c2FsdHNhbHRzYWx0c2FsdA==","hash":"aGFzaA=="})",
       "{\n  \"salt\": \"c2JsnDOngXMyZKg1d5YikY==\",\n  \"hash\": \"aGFzaA==\"\n}"},
      {"payload", json_encode(payload, JsonStyle::Compact), json_encode(payload, JsonStyle::Pretty),
       R"({"version":1,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAAAAAAAAAAAAAA","ciphertext":"Y2lwaGVy"})",
       "{\n  \"version\": 1,\n  \"salt\": \"AAAAAAAAAAAAAAAAAAAAAA==\",\n  \"nonce\": \"AAAAAAAAAAAAAAAA\",\n"
       "  \"ciphertext\": \"Y2lwaGVy\"\n}"},
      {"group with empty lists", json_encode(empty_group, JsonStyle::Compact),
       json_encode(empty_group, JsonStyle::Pretty), R"({"id":"g","name":"空","columns":[],"rows":[]})",
       "{\n  \"id\": \"g\",\n  \"name\": \"空\",\n  \"columns\": [],\n  \"rows\": []\n}"},
      {"package with nested lists", json_encode(package, JsonStyle::Compact), json_encode(package, JsonStyle::Pretty),
       R"({"version":1,"groups":[{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":true}],)"
       R"("rows":[{"id":"r","cells":{}},{"id":"s","cells":{"c":"v"}}]}]})",
       "{\n"
       "  \"version\": 1,\n"
       "  \"groups\": [\n"
       "    {\n"
       "      \"id\": \"g\",\n"
       "      \"name\": \"n\",\n"
       "      \"columns\": [\n"
       "        {\n"
       "          \"id\": \"c\",\n"
       "          \"name\": \"x\",\n"
       "          \"isPassword\": true\n"
       "        }\n"
       "      ],\n"
       "      \"rows\": [\n"
       "        {\n"
       "          \"id\": \"r\",\n"
       "          \"cells\": {}\n"
       "        },\n"
       "        {\n"
       "          \"id\": \"s\",\n"
       "          \"cells\": {\n"
       "            \"c\": \"v\"\n"
       "          }\n"
       "        }\n"
       "      ]\n"
       "    }\n"
       "  ]\n"
       "}"},
      {"empty group list", json_encode(no_groups, JsonStyle::Compact), json_encode(no_groups, JsonStyle::Pretty), "[]",
       "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.compact, c.expected_compact);
    EXPECT_EQ(c.pretty, c.expected_pretty);
  }
}

TEST(JsonWriter, StringsUseShortEscapesAndRawUtf8) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {""sv, R"("")"sv},
      {"plain"sv, R"("plain")"sv},
      {"\"quoted\""sv, R"("\"quoted\"")"sv},
      {"back\\slash"sv, R"("back\\slash")"sv},
      {"a/b"sv, R"("a/b")"sv},
      {"\b\f\n\r\t"sv, R"("\b\f\n\r\t")"sv},
      {"\0"sv, R"("\u0000")"sv},
      {"\x01\x0b\x0e\x1a\x1f"sv, R"("\u0001\u000b\u000e\u001a\u001f")"sv},
      {"\x7f"sv, "\"\x7f\""sv},
      {"日本語 テキスト"sv, "\"日本語 テキスト\""sv},
      {"\xf0\x9f\x98\x80"sv, "\"\xf0\x9f\x98\x80\""sv},
      {"\xe2\x80\xa8"sv, "\"\xe2\x80\xa8\""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(json_quote(c.text), c.quoted);
    const auto decoded = json_decode<std::string>(c.quoted);
    // Stops the test before the dereference below when decoding fails, and prints the decoder's
    // error.
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, c.text);
  }
}

TEST(JsonWriter, RecordTextsAreEscapedWhereverTheyStand) {
  // Every text position holds a character that needs escaping: group id and name, column id and
  // name, row id, and both key and value of a cell.
  const Group group{"id\"1", "名前\n2", {{"c\t", "\x01", false}}, {{"r\\", {{"c\t", "\x1f値"}}}}};
  EXPECT_EQ(json_encode(group, JsonStyle::Compact),
            "{\"id\":\"id\\\"1\",\"name\":\"名前\\n2\",\"columns\":[{\"id\":\"c\\t\",\"name\":\"\\u0001\","
            "\"isPassword\":false}],\"rows\":[{\"id\":\"r\\\\\",\"cells\":{\"c\\t\":\"\\u001f値\"}}]}");
}

// Encodes the value in each style, decodes it as T and compares values rather than text, so T
// needs operator==. A failed ASSERT returns from this helper only; the calling test goes on to its
// next value.
template <class T>
void expect_round_trip(const T& value) {
  for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    SCOPED_TRACE(style == JsonStyle::Compact ? "compact" : "pretty");
    const auto decoded = json_decode<T>(json_encode(value, style));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, value);
  }
}

// A group list sized first and then written straight into a buffer of that
// size is json_encode's compact text, escapes and all; a buffer of another
// size is refused, never written past.
TEST(JsonWriter, GroupListsSizedThenWrittenInPlaceAreTheCompactText) {
  // Built through a string_view because the text starts with a NUL; from a plain literal the first
  // 13 bytes would be lost.
  const std::string awkward = std::string("\0\x01\x1f\x7f \"\\/\b\f\n\r\t"sv) + "日本語😀";
  const std::vector<std::vector<Group>> lists = {
      {},
      starter_groups(),
      {Group{
           awkward, awkward, {{awkward, "", true}, {"", awkward, false}}, {{awkward, {{awkward, awkward}, {"", ""}}}}},
       Group{"g", "", {}, {}}},
  };
  for (const auto& groups : lists) {
    const std::string expected = json_encode(groups, JsonStyle::Compact);
    SCOPED_TRACE(expected);
    // The buffers below are all sized from this length, so a mismatch ends the test here.
    ASSERT_EQ(json_compact_size(groups), expected.size());
    std::string exact(expected.size(), '#');
    EXPECT_TRUE(json_write_compact(groups, exact));
    EXPECT_EQ(exact, expected);

    std::string longer(expected.size() + 1, '#');
    EXPECT_FALSE(json_write_compact(groups, longer));
    // The shortest expected text is "[]", two bytes, so subtracting one cannot wrap around.
    std::string shorter(expected.size() - 1, '#');
    // The span covers all but the last byte of guarded. Compact list text ends in ']', so a writer
    // that ran on to its full length would replace the '!' while still inside the string's own
    // memory.
    std::string guarded = shorter + "!";
    EXPECT_FALSE(json_write_compact(groups, std::span<char>(guarded.data(), shorter.size())));
    EXPECT_EQ(guarded.back(), '!');
  }
}

TEST(JsonWriter, WrittenRecordsReadBackEqual) {
  const std::string awkward = std::string("\0\x01\x1f\x7f \"\\/\b\f\n\r\t"sv) + "日本語😀";
  expect_round_trip(starter_groups());
  // The type is spelled out because T cannot be deduced from a bare {}.
  expect_round_trip(std::vector<Group>{});
  expect_round_trip(Group{awkward,
                          awkward,
                          {{awkward, "", true}, {"", awkward, false}},
                          {{awkward, {{awkward, awkward}, {"", ""}}}, {"", {}}}});
  // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; a detour through a signed 32-bit
  // integer would not bring it back intact.
  expect_round_trip(AppSettings{awkward, "", false, 4294967295u});
  expect_round_trip(AppSettings{"light", "en", true, 0});
  expect_round_trip(PasswordAuthData{awkward, ""});
  expect_round_trip(EncryptedPayload{255, awkward, "", "x"});
  expect_round_trip(EncryptedPayload{0, "", "", ""});
  expect_round_trip(ExportPackage{4294967295u, starter_groups()});
  expect_round_trip(ExportPackage{1, {}});
}

}  // namespace
}  // namespace tessera
