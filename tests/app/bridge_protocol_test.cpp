/*
 * Feeds request texts to read_bridge_request and checks the route, command name, rid and argument
 * text it returns, or the reason it gives for refusing. The texts built for replies, events and
 * the session lock are compared with exact literals, since the page receives them as text.
 * KeptPageState is tested as a single object taken through a series of accepted and refused
 * states.
 */
#include "app/bridge_protocol.h"
#include "app/kept_page_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessera {
namespace {

TEST(BridgeProtocolTest, RequestsAreRoutedByName) {
  struct Case {
    const char* text;
    BridgeRoute route;
    const char* name;
    std::int64_t rid;
  };
  // An unknown name still takes the Command route, so reading the request does not refuse it. The
  // expected rid is 0 on rows that carry none. The update_release row puts args before cmd and
  // adds an extra member, and neither may matter.
  const Case cases[] = {
      {R"({"cmd":"get_groups","args":{}})", BridgeRoute::Command, "get_groups", 0},
      {R"({"cmd":"no_such_command"})", BridgeRoute::Command, "no_such_command", 0},
      {R"({"cmd":"update_check","args":{}})", BridgeRoute::UpdateCheck, "update_check", 0},
      {R"({"cmd":"update_download_and_install","args":{"rid":7}})", BridgeRoute::UpdateDownloadAndInstall,
       "update_download_and_install", 7},
      {R"({"args":{"rid":12,"extra":true},"cmd":"update_release"})", BridgeRoute::UpdateRelease, "update_release", 12},
      {R"({"cmd":"clipboard_copy_secret","args":{"text":"x"}})", BridgeRoute::ClipboardCopySecret,
       "clipboard_copy_secret", 0},
      {R"({"cmd":"page_state_keep","args":{"state":{}}})", BridgeRoute::PageStateKeep, "page_state_keep", 0},
      {R"({"cmd":"page_state_take","args":{}})", BridgeRoute::PageStateTake, "page_state_take", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = read_bridge_request(c.text);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->route, c.route);
    EXPECT_EQ(request->command.name, c.name);
    EXPECT_EQ(request->rid, c.rid);
  }
}

TEST(BridgeProtocolTest, MalformedRequestsAreRefusedWithTheirReason) {
  // Each reason is a fragment looked up in the error, so the wording around it may change. A rid
  // given as the text "7" or as 1.5 is refused: it has to be a whole number.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not a JSON object"},
      {"[]", "not a JSON object"},
      {R"({"args":{}})", "names no command"},
      {R"({"cmd":5})", "not text"},
      {R"({"cmd":"update_release"})", "missing its required argument `rid`"},
      {R"({"cmd":"update_release","args":[]})", "are invalid"},
      {R"({"cmd":"update_download_and_install","args":{"rid":"7"}})", "argument `rid`"},
      {R"({"cmd":"update_download_and_install","args":{"rid":1.5}})", "argument `rid`"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto request = read_bridge_request(text);
    ASSERT_FALSE(request);
    EXPECT_NE(request.error().find(reason), std::string::npos) << request.error();
  }
}

TEST(BridgeProtocolTest, ArgumentsTravelExactlyAsWritten) {
  // Read once, by the commands, with the records' rules: a repeated field and
  // deep nesting inside an argument are the commands' to judge.
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  // The argument text runs from its opening brace to its closing one. In the second row the space
  // before the brace is dropped, but the line breaks and spaces inside stay. The deep row nests
  // 127 arrays inside the args object, itself inside the request object. A request without args
  // yields an empty object.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"save_groups","args":{"groups":[{"id":"g","id":"h"}]}})", R"({"groups":[{"id":"g","id":"h"}]})"},
      {"{\"cmd\":\"save_groups\",\"args\": {\n \"groups\" : []\n}}", "{\n \"groups\" : []\n}"},
      {R"({"cmd":"save_groups","args":{"groups":)" + deep + "}}", R"({"groups":)" + deep + "}"},
      {R"({"cmd":"lock_app"})", "{}"},
  };
  for (const auto& [text, arguments] : cases) {
    SCOPED_TRACE(text);
    auto request = read_bridge_request(text);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->command.arguments_text(), arguments);
  }
}

TEST(BridgeProtocolTest, RepliesAndEventsAreJsonText) {
  // One form for the page and the runner's lines alike.
  EXPECT_EQ(ok_reply("null"), R"({"ok": null})");
  // The payload is inserted as it stands, without the space that follows the colon of the wrapper.
  // An error text is instead quoted and escaped, with its Japanese characters left unescaped.
  EXPECT_EQ(ok_reply(R"({"a":[1]})"), R"({"ok": {"a":[1]}})");
  EXPECT_EQ(err_reply("その他のエラー: \"x\""), R"({"err": "その他のエラー: \"x\""})");
  // The event travels as a string literal inside the script, hence the escaped quotes: a listener
  // finds JSON text in detail, not an object.
  EXPECT_EQ(bridge_event_script(R"({"event":"e"})"),
            R"(document.dispatchEvent(new CustomEvent("tessera-bridge-event", { detail: "{\"event\":\"e\"}" }));)");
}

TEST(BridgeProtocolTest, TheSessionLockedEventNamesWhyTheBackendLocked) {
  const std::pair<LockReason, const char*> cases[] = {
      {LockReason::PageReloaded, "page-reloaded"},
      {LockReason::PageProcessEnded, "page-process-ended"},
      {LockReason::ScreenLocked, "screen-locked"},
      {LockReason::Suspending, "suspending"},
  };
  for (const auto& [reason, name] : cases) {
    // The event keeps the same shape for each reason, with rid 0 and the name under data.
    EXPECT_EQ(session_locked_event(reason),
              std::string(R"({"event":"session-locked","rid":0,"data":{"reason":")") + name + "\"}}");
  }
}

TEST(KeptPageStateTest, KeepsTheLastObjectAsWrittenAndRefusesAnythingElse) {
  KeptPageState kept;
  EXPECT_EQ(kept.json(), "null") << "the program's first page finds nothing";
  const std::string first = R"({"passwordSet":true,"selectedGroupId":"g-1","language":"ja"})";
  ASSERT_TRUE(kept.keep(R"({"state":)" + first + "}"));
  EXPECT_EQ(kept.json(), first);
  // The last row's state holds kKeptPageStateLimit characters of padding plus 14 for the member
  // around them, so it is just over the limit. The row before it breaks off in the middle of the
  // object.
  const std::pair<std::string, const char*> refused[] = {
      {R"({})", "under `state`"},
      {R"({"state":null})", "under `state`"},
      {R"({"state":"text"})", "under `state`"},
      {R"({"state":[1]})", "under `state`"},
      {R"({"state":{"a":)", "not a JSON object"},
      {R"({"state":{"padding":")" + std::string(kKeptPageStateLimit, 'x') + R"("}})", "too large"},
  };
  for (const auto& [arguments, failure] : refused) {
    // Shortened because the oversized row would otherwise flood the failure output.
    SCOPED_TRACE(arguments.substr(0, 40));
    auto result = kept.keep(arguments);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(failure), std::string::npos) << result.error();
    EXPECT_EQ(kept.json(), first) << "a refused state replaced the kept one";
  }
  // Has fewer members than the first state, so an exact match shows that keeping replaces the old
  // object and does not merge into it. It also shows that earlier refusals do not block a later
  // valid state.
  const std::string second = R"({"passwordSet":false})";
  ASSERT_TRUE(kept.keep(R"({"state":)" + second + "}"));
  EXPECT_EQ(kept.json(), second);
}

}  // namespace
}  // namespace tessera
