/*
 * Calls backend commands by name with JSON argument text and pins down their exact answers, error
 * texts included. Calls go through the fixture's call, ok and err, on a vault that stays locked
 * until a test runs set_master_password. A save_groups whose arguments are accepted therefore
 * still answers the session text, which the tests use as the sign that reading succeeded. Argument
 * faults must come before that text. The rest covers commands that work while locked, the data
 * folder and settings file they touch, and the request handed to the shell.
 */
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/arguments.h"
#include "json/codec.h"
#include "json/group_list_text.h"

namespace tessera {
namespace {
using testing::CommandTest;
using namespace std::string_view_literals;

using DispatchTest = CommandTest;

TEST_F(DispatchTest, UnknownCommandIsRefusedByName) {
  // A near miss, an empty name and a different case: names must match exactly.
  for (const char* name : {"get_group", "", "GET_GROUPS"}) {
    CommandAnswer answer = call(name);
    EXPECT_FALSE(answer.ok);
    // The backticks make the check mean something for the empty name: it looks for two adjacent
    // backticks, whereas an empty string would be found in any text.
    EXPECT_NE(answer.body.find(std::string("`") + name + "`"), std::string::npos) << answer.body;
  }
  EXPECT_FALSE(profile_.has("")) << "no backend step runs for an unknown command";
}

// Positions inside an argument are counted from the start of its own value, not of the arguments:
// "x" with its quotes is three characters, hence column 3, and null ends at column 4. A missing
// argument has no position to give.
TEST_F(DispatchTest, MalformedArgumentsNameKeyCommandAndReaderFault) {
  struct Case {
    const char* command;
    const char* arguments;
    const char* expected;
  } cases[] = {
      {"save_groups", R"({"groups":"x"})",
       "argument `groups` of command `save_groups` is invalid: invalid type: string \"x\", expected a sequence at line "
       "1 column 3"},
      {"save_groups", "{}", "command `save_groups` is missing its required argument `groups`"},
      {"set_master_password", R"({"password":null})",
       "argument `password` of command `set_master_password` is invalid: invalid type: null, expected a string at line "
       "1 column 4"},
      {"save_settings", R"({"settings":{"theme":"dark","language":"en","auto_lock_enabled":true}})",
       "argument `settings` of command `save_settings` is invalid: missing field `auto_lock_time` at line 1 column 57"},
      {"import_data", R"({"importPassword":"p"})",
       "command `import_data` is missing its required argument `rawContent`"},
      {"change_master_password", R"({"newPassword":"n"})",
       "command `change_master_password` is missing its required argument `currentPassword`"},
      {"get_groups", "[]",
       "arguments of command `get_groups` are invalid: invalid type: sequence, expected a map at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(err(c.command, c.arguments), c.expected);
  }
}

// An argument is read as a document of its own, exactly as the same record
// would be from a file: what save_groups takes, data.enc gives back.
std::string nested_group_list(std::size_t levels_inside_list) {
  // The list and the group make two levels; a skipped key holds the rest.
  const std::size_t extra = levels_inside_list - 2;
  // For 127 levels, extra is 125: that many nested arrays inside the list and the group. The count
  // must be at least 2, or the unsigned subtraction wraps round.
  return R"([{"id":"g","name":"n","columns":[],"rows":[],"deep":)" + std::string(extra, '[') + std::string(extra, ']') +
         "}]";
}

TEST_F(DispatchTest, ArgumentsFollowTheRecordReadingRules) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string expected;  // empty: accepted (the vault is locked, so the session text)
  } cases[] = {
      {"a repeated field inside a record is refused",
       R"({"groups":[{"id":"g","id":"h","name":"n","columns":[],"rows":[]}]})",
       "argument `groups` of command `save_groups` is invalid: duplicate field `id` at line 1 column 15"},
      {"a repeated field with white space and lines",
       "{\"groups\":\n  [\n    {\"id\": \"g\",\n     \"name\": \"n\", \"name\": \"m\", \"columns\": [], \"rows\": "
       "[]}]}",
       "argument `groups` of command `save_groups` is invalid: duplicate field `name` at line 3 column 24"},
      {"127 levels counted from the argument's own value", R"({"groups":)" + nested_group_list(127) + "}", ""},
      {"128 levels are refused", R"({"groups":)" + nested_group_list(128) + "}",
       "arguments of command `save_groups` are invalid: recursion limit exceeded at line 1 column 188"},
      {"a repeated argument keeps its last value", R"({"groups":"x","groups":[]})", ""},
      {"a trailing comma under a key a group skips",
       R"({"groups":[{"id":"g","name":"n","columns":[],"rows":[],"x":[1,]}]})",
       "arguments of command `save_groups` are invalid: trailing comma at line 1 column 63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err("save_groups", c.arguments), c.expected.empty() ? testing::kSessionText : c.expected);
  }
}

// save_groups reads its group list once, with the list's own reader. Its
// answers stay those of a whole reading of the arguments first: that
// reading's fault, else the list's, else (locked) the session text, for
// every prefix of a document and every byte of it replaced.
std::string answer_after_whole_reading(std::string_view arguments) {
  // The shortest prefix tried below is empty. It counts as an empty object, so the expected answer
  // is the missing `groups` argument.
  auto whole = Arguments::parse("save_groups", arguments.empty() ? "{}"sv : arguments);
  if (!whole) return whole.error();
  auto groups = whole->get<GroupListText>("groups");
  if (!groups) return groups.error();
  return testing::kSessionText;
}

TEST_F(DispatchTest, GroupListReadOnceAnswersAsAWholeReadingFirst) {
  // The first document puts skipped keys on both sides of the list, and an escaped quote, a
  // bracket and a backslash inside strings. The second has white space throughout, an escaped
  // character and a repeated `groups`.
  const std::string_view documents[] = {
      R"({"x":[1,{"y":null}],"groups":[{"id":"g","name":"n\"]","columns":[{"id":"c","name":"x","isPassword":true}],"rows":[{"id":"r","cells":{"c":"v\\"}}]}],"z":"t"})"sv,
      R"( { "groups" : [ { "rows" : [ ] , "columns" : [ ] , "name" : "" , "id" : "\u00e9" } ] , "groups" : [ ] } )"sv,
  };
  // JSON's structural characters, a space, a letter, a digit, a control character and the first
  // byte of a two-byte UTF-8 sequence without its second.
  const char replacements[] = {'"', '\\', ',', ':', '{', '}', '[', ']', ' ', 'a', '1', '\x01', '\xc3'};
  for (std::string_view document : documents) {
    // The upper bound is included, so the undamaged document is compared too.
    for (std::size_t cut = 0; cut <= document.size(); ++cut) {
      const std::string_view prefix = document.substr(0, cut);
      ASSERT_EQ(err("save_groups", prefix), answer_after_whole_reading(prefix)) << prefix;
    }
    for (std::size_t at = 0; at < document.size(); ++at) {
      for (char replacement : replacements) {
        // Each change starts from a fresh copy, so exactly one position is ever replaced.
        std::string changed(document);
        changed[at] = replacement;
        ASSERT_EQ(err("save_groups", changed), answer_after_whole_reading(changed)) << changed;
      }
    }
  }
}

TEST_F(DispatchTest, ArgumentFaultStopsTheCallBeforeTheSessionIsConsulted) {
  // Locked vault: a session check would answer the session text instead.
  EXPECT_NE(err("save_groups", R"({"groups":{"id":"g"}})").find("argument `groups`"), std::string::npos);
}

TEST_F(DispatchTest, UnknownArgumentKeysAreIgnored) {
  EXPECT_EQ(ok("get_app_version", R"({"extra":[1,2,{"deep":null}]})"), "\"0.1.6\"");
  EXPECT_EQ(ok("is_master_password_set", R"({"password":"ignored"})"), "false");
}

TEST_F(DispatchTest, VersionIsAnsweredLockedAndUnlocked) {
  EXPECT_EQ(ok("get_app_version"), "\"0.1.6\"");
  ok("set_master_password", R"({"password":"pw"})");
  // Empty argument text is accepted just like the default, here with the vault opened by the line
  // above.
  EXPECT_EQ(ok("get_app_version", ""), "\"0.1.6\"");
}

TEST_F(DispatchTest, FirstQuestionCreatesTheDataFolder) {
  ASSERT_FALSE(std::filesystem::exists(profile_.folder()));
  EXPECT_EQ(ok("is_master_password_set"), "false");
  EXPECT_TRUE(std::filesystem::is_directory(profile_.folder()));
}

TEST_F(DispatchTest, SettingsWorkWhileLocked) {
  EXPECT_EQ(ok("get_settings"), R"({"theme":"system","language":"ja","auto_lock_enabled":true,"auto_lock_time":5})");
  // Reading the defaults must not write them to disk.
  EXPECT_FALSE(profile_.has("settings.json"));
  const std::string chosen = R"({"theme":"dark","language":"en","auto_lock_enabled":false,"auto_lock_time":30})";
  EXPECT_EQ(ok("save_settings", R"({"settings":)" + chosen + "}"), "null");
  EXPECT_EQ(ok("get_settings"), chosen);
}

TEST_F(DispatchTest, DamagedSettingsFileIsReportedWithItsText) {
  // The column in the expected text is counted in the file: the 1 is its eleventh character.
  profile_.write("settings.json", "{\"theme\": 1}");
  EXPECT_EQ(err("get_settings"),
            "データフォーマットが無効です: 設定ファイルの解析に失敗しました: invalid type: integer `1`, expected a "
            "string at line 1 column 11");
}

TEST_F(DispatchTest, RelaunchIsHandedToTheShell) {
  // The test shell refuses the request, so the answer is an error; the count shows that it was
  // asked exactly once.
  EXPECT_EQ(err("relaunch_app"), "その他のエラー: relaunch refused in tests");
  EXPECT_EQ(shell_.relaunch_requests, 1);
}

}  // namespace
}  // namespace tessera
