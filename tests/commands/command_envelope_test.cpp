// The runner's lines and the bridge's requests are read once: the envelope
// only delimits its arguments and the commands check them. Every answer must
// stay the one a whole reading of the envelope before dispatch gave, whatever
// the text: the envelope's fault first, else dispatch's answer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/command_line_protocol.h"
#include "app/command_request.h"
#include "command_fixture.h"
#include "json/codec.h"

namespace tessera {
namespace {
using testing::CommandTest;
using namespace std::string_view_literals;

class CommandEnvelopeTest : public CommandTest {
 protected:
  // The envelope checked whole and its arguments copied, then dispatched.
  std::string answer_after_whole_reading(std::string_view line) {
    auto request = read_command_request(line, false);
    if (!request) return err_reply(request.error());
    return reply_to(dispatch(context_, request->name, request->arguments_text()));
  }
};

TEST_F(CommandEnvelopeTest, DelimitedArgumentsAnswerAsAWholeReadingForEveryPrefixAndByte) {
  // Locked: nothing a line can do changes the profile between the two
  // readings, so both answer from the same state.
  const std::string_view lines[] = {
      R"({"cmd":"save_groups","args":{"x":[1,{"y":null}],"groups":[{"id":"g","name":"n\"]","columns":[{"id":"c","name":"x","isPassword":true}],"rows":[{"id":"r","cells":{"c":"v\\"}}]}]}})"sv,
      R"( { "args" : { "groups" : [ ] , "groups" : [ { "rows":[],"columns":[],"name":"","id":"\u00e9" } ] } , "cmd" : "save_groups" } )"sv,
      R"({"cmd":"verify_master_password","args":{"password":"p\u0041","extra":{"a":[true,false]}}})"sv,
      R"({"cmd":"get_settings","args":{},"cmd":"get_app_version"})"sv,
  };
  const char replacements[] = {'"', '\\', ',', ':', '{', '}', '[', ']', ' ', 'a', '1', '\x01', '\xc3'};
  for (std::string_view line : lines) {
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      const std::string_view prefix = line.substr(0, cut);
      ASSERT_EQ(answer_command_line(context_, prefix), answer_after_whole_reading(prefix)) << prefix;
    }
    for (std::size_t at = 0; at < line.size(); ++at) {
      for (char replacement : replacements) {
        std::string changed(line);
        changed[at] = replacement;
        ASSERT_EQ(answer_command_line(context_, changed), answer_after_whole_reading(changed)) << changed;
      }
    }
  }
}

TEST_F(CommandEnvelopeTest, EnvelopeFaultsComeBeforeTheCommandsOwn) {
  struct Case {
    const char* name;
    std::string line;
    std::string expected;
  } cases[] = {
      {"a fault deep in the arguments of an unknown command", R"({"cmd":"nope","args":{"a":[1,,2]}})",
       R"({"err": "the request is not a JSON object: expected value at line 1 column 30"})"},
      {"no command beside broken arguments", R"({"args":{"a":[1,,2]}})",
       R"({"err": "the request is not a JSON object: expected value at line 1 column 17"})"},
      {"a command name that is not text beside broken arguments", R"({"cmd":1,"args":{"a":tru}})",
       R"({"err": "the request is not a JSON object: expected ident at line 1 column 25"})"},
      {"arguments that are not an object", R"({"cmd":"lock_app","args":"x"})",
       R"({"err": "arguments of command `lock_app` are invalid: invalid type: string \"x\", expected a map at line 1 )"
       R"(column 3"})"},
      {"an argument counted as a document of its own",
       R"({"cmd":"lock_app","args":{"a":)" + std::string(127, '[') + std::string(127, ']') + "}}", R"({"ok": null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer_command_line(context_, c.line), answer_after_whole_reading(c.line));
    EXPECT_EQ(answer_command_line(context_, c.line), c.expected);
  }
}

TEST_F(CommandEnvelopeTest, ASaveSealsTheListItWasGivenByteForByte) {
  ok("set_master_password", R"({"password":"pw"})");
  const std::string list =
      R"([{"id":"g","name":"メイン","columns":[{"id":"c","name":"x","isPassword":true}],"rows":[{"id":"r","cells":{"c":"v\"\u00e9"}}]}])";
  const std::string line = R"({ "cmd" : "save_groups", "args" : { "groups" : )" + list + " } }";
  EXPECT_EQ(answer_command_line(context_, line), R"({"ok": null})");
  auto reread = json_decode<std::vector<Group>>(list);
  ASSERT_TRUE(reread);
  EXPECT_EQ(ok("get_groups"), json_encode(*reread, JsonStyle::Compact));
}

}  // namespace
}  // namespace tessera
