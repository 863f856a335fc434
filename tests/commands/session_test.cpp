/*
 * Checks when the shared session opens, closes and refuses, by sending commands through the
 * fixture and comparing their answers. The small helpers set a password, try one, and look
 * straight into the state for a held key. The last two tests break the session by throwing out of
 * an action that holds it, then follow what still works: a lock can wipe the key, yet commands
 * that need the session stay refused. Files written before such a refusal stay written.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "command_fixture.h"
#include "json/codec.h"
#include "vault/starter_data.h"

namespace tessera {
namespace {
using testing::CommandTest;
using testing::kBrokenText;
using testing::kSessionText;

class SessionTest : public CommandTest {
 protected:
  // An ASSERT here leaves just this helper, so after a failure the calling test still goes on.
  void set_password(const std::string& password) {
    ASSERT_EQ(ok("set_master_password", R"({"password":)" + json_quote(password) + "}"), "null");
  }
  // Returns the JSON text "true" or "false". A wrong password is a successful answer, not an
  // error, so it passes through ok().
  std::string verify(const std::string& password) {
    return ok("verify_master_password", R"({"password":)" + json_quote(password) + "}");
  }
  // Looks at the held key without sending a command. On a broken session with_session fails, which
  // is recorded as a test failure, and the result is false.
  bool session_is_open() {
    bool open = false;
    EXPECT_TRUE(state_.with_session([&open](std::optional<VaultKey>& key) -> Status {
      open = key.has_value();
      return {};
    }));
    return open;
  }
};

TEST_F(SessionTest, NothingIsReadableBeforeTheFirstUnlock) {
  EXPECT_EQ(err("get_groups"), kSessionText);
  EXPECT_EQ(err("save_groups", R"({"groups":[]})"), kSessionText);
  EXPECT_EQ(err("export_data", R"({"exportPassword":"x"})"), kSessionText);
}

TEST_F(SessionTest, RightPasswordOpensAndReopensWrongPasswordChangesNothing) {
  set_password("master");
  ok("lock_app");
  EXPECT_FALSE(session_is_open());
  EXPECT_EQ(verify("wrong"), "false");
  EXPECT_FALSE(session_is_open());
  EXPECT_EQ(verify("master"), "true");
  // A right password on an already open session is accepted as well.
  EXPECT_EQ(verify("master"), "true");
  const std::string groups = ok("get_groups");
  EXPECT_EQ(groups, json_encode(starter_groups(), JsonStyle::Compact));
  EXPECT_EQ(verify("wrong"), "false");
  EXPECT_EQ(ok("get_groups"), groups) << "an open session stays open after a wrong password";
}

TEST_F(SessionTest, LockClosesTheSessionAndCanBeRepeated) {
  set_password("master");
  EXPECT_EQ(ok("lock_app"), "null");
  EXPECT_EQ(err("get_groups"), kSessionText);
  EXPECT_EQ(ok("lock_app"), "null");
}

TEST_F(SessionTest, PasswordChangeWhileLockedLeavesTheSessionOpenUnderTheNewKey) {
  set_password("old");
  const std::string saved = R"([{"id":"g","name":"n","columns":[],"rows":[]}])";
  ok("save_groups", R"({"groups":)" + saved + "}");
  ok("lock_app");
  // The change was sent while locked, yet the next read succeeds without a verify: changing the
  // password opens the session under the new key.
  EXPECT_EQ(ok("change_master_password", R"({"currentPassword":"old","newPassword":"new"})"), "null");
  EXPECT_EQ(ok("get_groups"), saved);
  ok("lock_app");
  EXPECT_EQ(verify("old"), "false");
  EXPECT_EQ(verify("new"), "true");
  EXPECT_EQ(ok("get_groups"), saved);
}

TEST_F(SessionTest, BrokenSessionRefusesEveryTakeYetALockWipesIt) {
  set_password("master");
  ASSERT_TRUE(state_.holds_secrets());
  // A fault escaping an action while the lock is held.
  EXPECT_THROW((void)state_.with_session([](std::optional<VaultKey>&) -> Status { throw std::runtime_error("fault"); }),
               std::runtime_error);
  // These five calls need the session. The password given is the right one, so the refusals come
  // from the broken state and not from a mismatch.
  const std::pair<const char*, const char*> calls[] = {
      {"get_groups", "{}"},
      {"save_groups", R"({"groups":[]})"},
      {"export_data", R"({"exportPassword":"x"})"},
      {"verify_master_password", R"({"password":"master"})"},
      {"change_master_password", R"({"currentPassword":"master","newPassword":"next"})"},
  };
  for (const auto& [command, arguments] : calls) {
    EXPECT_EQ(err(command, arguments), kBrokenText) << command;
  }
  EXPECT_TRUE(state_.holds_secrets()) << "the fault itself wipes nothing";
  EXPECT_EQ(ok("lock_app"), "null");
  EXPECT_FALSE(state_.holds_secrets()) << "a lock after the fault left the key in memory";
  // The lock removes the secrets but does not mend the session.
  EXPECT_EQ(err("get_groups"), kBrokenText);
  // The password change wrote its files before failing to open the session.
  EXPECT_EQ(err("verify_master_password", R"({"password":"next"})"), kBrokenText);
  // The password is judged before the session is taken. "next" fits the files and then fails on
  // the broken session, whereas "master" no longer fits and answers false without getting that
  // far.
  EXPECT_EQ(ok("verify_master_password", R"({"password":"master"})"), "false");
}

TEST_F(SessionTest, BrokenSessionRefusesAFirstSetAfterWritingItsFiles) {
  // An int is thrown, so the session must break on exceptions outside std::exception too.
  EXPECT_THROW((void)state_.with_session([](std::optional<VaultKey>&) -> Status { throw 42; }), int);
  EXPECT_EQ(err("set_master_password", R"({"password":"pw"})"), kBrokenText);
  // Both files exist although the command failed: they are written before the session is opened.
  EXPECT_TRUE(profile_.has("auth.json"));
  EXPECT_TRUE(profile_.has("data.enc"));
}

}  // namespace
}  // namespace tessera
