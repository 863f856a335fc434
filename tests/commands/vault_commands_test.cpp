/*
 * Checks the vault commands against real files in a temporary profile: which checks come first,
 * which file is written first, and what is left behind when a step fails. Tests delete, damage or
 * block auth.json and data.enc between commands, then compare answers and file contents. The rule
 * running through them is that data.enc decides which password is right, and auth.json, the
 * verifier, can be rebuilt from a password that opens it. Second AppState objects stand for other
 * processes that share the files but hold their own session. The last test counts openings of
 * data.enc.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "command_fixture.h"
#include "core/byte_view.h"
#include "json/codec.h"
#include "vault/payload_cipher.h"
#include "vault/starter_data.h"

#ifndef _WIN32
#include "core/platform/posix_file_ops.h"
#endif

namespace tessera {
namespace {
using testing::CommandTest;
using testing::kMismatchText;
using testing::kSessionText;

// Builds a one-field argument object. The password is quoted as JSON, so line breaks and quotes in
// it are fine; the key is inserted as it is and must need no escaping.
std::string password_args(const char* key, const std::string& password) {
  return "{\"" + std::string(key) + "\":" + json_quote(password) + "}";
}

using VaultCommandTest = CommandTest;

TEST_F(VaultCommandTest, SetMasterPasswordRefusesBlankAndKeepsSurroundingSpaces) {
  // Blank means more than empty: ASCII spaces, the ideographic space U+3000, and line breaks or
  // tabs count as well.
  for (const char* blank : {"", "   ", "\u3000", "\n\t"}) {
    EXPECT_EQ(err("set_master_password", password_args("password", blank)), "その他のエラー: パスワードが空です");
  }
  // The refusals above must come before any file is written, or the profile would count as set up.
  EXPECT_FALSE(profile_.has("auth.json"));
  EXPECT_EQ(ok("set_master_password", password_args("password", " a ")), "null");
  EXPECT_EQ(ok("get_groups"), json_encode(starter_groups(), JsonStyle::Compact));
  ok("lock_app");
  // The spaces are part of the password: " a " was stored untrimmed, so "a" is a different one.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "a")), "false");
  EXPECT_EQ(ok("verify_master_password", password_args("password", " a ")), "true");
}

TEST_F(VaultCommandTest, SetMasterPasswordTwiceIsRefusedAndChangesNoFile) {
  ok("set_master_password", password_args("password", "first"));
  // Contents are kept, not just existence, because a refused second set that sealed the same data
  // again would still change the bytes.
  const std::string auth = profile_.read("auth.json");
  const std::string data = profile_.read("data.enc");
  // The already-set test comes before the blank test.
  EXPECT_EQ(err("set_master_password", password_args("password", "")),
            "その他のエラー: マスターパスワードはすでに設定されています");
  EXPECT_EQ(err("set_master_password", password_args("password", "second")),
            "その他のエラー: マスターパスワードはすでに設定されています");
  EXPECT_EQ(profile_.read("auth.json"), auth);
  EXPECT_EQ(profile_.read("data.enc"), data);
}

TEST_F(VaultCommandTest, DataFileWithoutVerifierIsAVaultNotAFirstRun) {
  ok("set_master_password", password_args("password", "pw"));
  const std::string groups = R"([{"id":"g","name":"kept","columns":[],"rows":[]}])";
  ok("save_groups", R"({"groups":)" + groups + "}");
  // The answer is left as a quoted JSON string, ready to be put into rawContent below without
  // quoting it again.
  const std::string backup = ok("export_data", password_args("exportPassword", "b"));
  ok("lock_app");
  // From here data.enc is the sole trace of the vault.
  std::filesystem::remove(profile_.file("auth.json"));
  const std::string data = profile_.read("data.enc");

  EXPECT_EQ(ok("is_master_password_set"), "true") << "the lock screen must come, not the set-up";
  EXPECT_EQ(err("set_master_password", password_args("password", "pw")),
            "その他のエラー: マスターパスワードはすでに設定されています");
  // Not a first-run restore: that would seal a new vault over this one.
  EXPECT_EQ(err("import_data", R"({"importPassword":"b","rawContent":)" + backup + "}"), kSessionText);
  // Without a verifier the password is tried on data.enc. A failed try must neither create
  // auth.json nor touch the data.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "wrong")), "false");
  EXPECT_FALSE(profile_.has("auth.json"));
  EXPECT_EQ(profile_.read("data.enc"), data);

  // The password that opens data.enc unlocks and rebuilds the verifier.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
  EXPECT_EQ(ok("get_groups"), groups);
  ASSERT_TRUE(profile_.has("auth.json"));
  ok("lock_app");
  // This unlock runs with the rebuilt auth.json in place, so it shows that the new verifier fits
  // the password.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
}

TEST_F(VaultCommandTest, SetMasterPasswordKeepsTheVerifierWhenTheDataWriteFails) {
  // A folder under the temporary's name makes opening it as a file fail, which stops the data
  // write without any fake file layer.
  std::filesystem::create_directories(profile_.file("data.tmp"));  // the temporary cannot be opened
  const std::string failure = err("set_master_password", password_args("password", "pw"));
  // Just the prefix is compared, since the rest depends on the system's own error text.
  EXPECT_EQ(failure.rfind("I/Oエラー: ", 0), 0u) << failure;
  // The verifier is written before the data on a first set, so it is there although the command
  // failed, while the session was not opened.
  EXPECT_TRUE(profile_.has("auth.json"));
  EXPECT_EQ(err("get_groups"), kSessionText);
}

TEST_F(VaultCommandTest, VerifyWithoutAnyMasterPasswordAnswersFalse) {
  // With no files at all there is nothing to match, so even an empty password gives false rather
  // than an error.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "")), "false");
  EXPECT_EQ(ok("verify_master_password", password_args("password", "anything")), "false");
}

TEST_F(VaultCommandTest, VerifyRecreatesAMissingDataFileAndRefusesOneItCannotOpen) {
  ok("set_master_password", password_args("password", "pw"));
  ok("lock_app");
  // With the data gone, the verifier alone proves the password, and the unlock writes a new
  // data.enc holding the starter groups.
  std::filesystem::remove(profile_.file("data.enc"));
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
  EXPECT_TRUE(profile_.has("data.enc"));
  EXPECT_EQ(ok("get_groups"), json_encode(starter_groups(), JsonStyle::Compact));

  ok("lock_app");
  std::string damaged = profile_.read("data.enc");
  // The searched text is 15 characters long, so this is the position of the first ciphertext
  // character. It relies on the pretty form, with a space after the colon.
  const std::size_t at = damaged.find("\"ciphertext\": \"") + 15;
  // Four base64 characters stand for three bytes, so the file stays valid JSON and valid base64 of
  // the same length while its content no longer authenticates. The comparison makes sure that the
  // replacement differs from what was there.
  damaged.replace(at, 4, damaged.compare(at, 4, "AAAA") == 0 ? "BBBB" : "AAAA");
  profile_.write("data.enc", damaged);
  // The verifier knows the password: the session opens so that a backup can
  // still replace the damaged file, and every read tells the damage.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
  EXPECT_EQ(err("get_groups"), kMismatchText);
  // The second read gives the same error, not the closed-session text: a failed read leaves the
  // session open.
  EXPECT_EQ(err("get_groups"), kMismatchText);
  // Neither the unlock nor the reads may replace the damaged file, for example with starter data
  // as they do for a missing one.
  EXPECT_EQ(profile_.read("data.enc"), damaged);
}

TEST_F(VaultCommandTest, VerifyWithABadStoredSaltOpensASessionWhoseReadsTellTheSalt) {
  ok("set_master_password", password_args("password", "pw"));
  ok("lock_app");
  // Twelve base64 characters with one padding sign decode to 8 bytes, a salt length that is
  // refused. The file still parses, so the error comes from the salt check.
  profile_.write("data.enc", R"({"version":1,"salt":"AAAAAAAAAAA=","nonce":"AAAAAAAAAAAAAAAA","ciphertext":"AAAA"})");
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
  EXPECT_EQ(err("get_groups"), "暗号化/復号エラー: 不正なソルト長です");
}

TEST_F(VaultCommandTest, ChangeMasterPasswordChecksBlankFirstThenTheCurrentPassword) {
  ok("set_master_password", password_args("password", "pw"));
  // Both passwords are bad here, the new one being an ideographic space, and the answer names the
  // blank one. That fixes the order of the two checks.
  EXPECT_EQ(err("change_master_password", R"({"currentPassword":"wrong","newPassword":"　"})"),
            "その他のエラー: 新しいパスワードが空です");
  EXPECT_EQ(err("change_master_password", R"({"currentPassword":"wrong","newPassword":"next"})"), kMismatchText);
  // The refused changes left the old password in force.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
}

TEST_F(VaultCommandTest, ChangeMasterPasswordWritesDataBeforeTheVerifier) {
  ok("set_master_password", password_args("password", "old"));
  const std::string groups = ok("get_groups");
  ok("lock_app");
  // As with data.tmp, a folder takes the name of the temporary that the verifier write needs.
  std::filesystem::create_directories(profile_.file("auth.tmp"));  // the verifier write will fail
  // Once data.enc is under the new password the change has happened: it
  // answers so, and the session holds the new key.
  EXPECT_EQ(ok("change_master_password", R"({"currentPassword":"old","newPassword":"new"})"), "null");
  EXPECT_EQ(ok("get_groups"), groups);
  // Saving works at once, so the key in the session is the one that data.enc is now sealed under.
  EXPECT_EQ(ok("save_groups", R"({"groups":)" + groups + "}"), "null");
  // The obstacle has to go before the next unlock, which must be able to write auth.json again.
  std::filesystem::remove(profile_.file("auth.tmp"));
  ok("lock_app");
  // data.enc is the authority: the old password no longer opens anything
  // (the stale verifier is gone), the new one unlocks and rebuilds it.
  EXPECT_FALSE(profile_.has("auth.json"));
  // With the verifier gone, the old password is tried on data.enc, which is sealed under the new
  // one.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "old")), "false");
  EXPECT_EQ(err("get_groups"), kSessionText);
  EXPECT_EQ(ok("verify_master_password", password_args("password", "new")), "true");
  // This unlock has put the verifier back, now for the new password.
  EXPECT_TRUE(profile_.has("auth.json"));
  EXPECT_EQ(ok("get_groups"), groups);
  ok("lock_app");
  EXPECT_EQ(ok("verify_master_password", password_args("password", "old")), "false");
  // The rebuilt verifier also serves a further change, sent while the session is locked.
  EXPECT_EQ(ok("change_master_password", R"({"currentPassword":"new","newPassword":"third"})"), "null");
}

TEST_F(VaultCommandTest, ChangeAcceptsACurrentPasswordThatOnlyDataFileStillKnows) {
  ok("set_master_password", password_args("password", "old"));
  const std::string groups = ok("get_groups");
  std::filesystem::remove(profile_.file("auth.json"));
  // The missing verifier does not loosen the check: the current password must then open data.enc.
  EXPECT_EQ(err("change_master_password", R"({"currentPassword":"wrong","newPassword":"new"})"), kMismatchText);
  EXPECT_EQ(ok("change_master_password", R"({"currentPassword":"old","newPassword":"new"})"), "null");
  EXPECT_EQ(ok("get_groups"), groups);
  ok("lock_app");
  EXPECT_EQ(ok("verify_master_password", password_args("password", "old")), "false");
  EXPECT_EQ(ok("verify_master_password", password_args("password", "new")), "true");
}

TEST_F(VaultCommandTest, SessionOpenedBeforeAPasswordChangeElsewhereCannotWrite) {
  ok("set_master_password", password_args("password", "old"));
  // Another process of the user: its own session, the same files.
  AppState other_state;
  // The context is built over the second state, so its commands use that session, while the files
  // are those of the fixture's profile.
  CommandContext other{other_state, shell_, "0.1.6"};
  // The other session has to be open before the change, so that it holds a key that becomes stale.
  ASSERT_EQ(dispatch(other, "verify_master_password", R"({"password":"old"})").body, "true");
  ok("change_master_password", R"({"currentPassword":"old","newPassword":"new"})");
  const std::string after_change = profile_.read("data.enc");

  // The stale key no longer opens data.enc, so the save is refused as if the session were closed.
  // Writing with it would seal the vault under a key that the new password does not give.
  EXPECT_EQ(dispatch(other, "save_groups", R"({"groups":[]})").body, kSessionText);
  EXPECT_EQ(dispatch(other, "get_groups", "{}").body, kSessionText);
  // Just the failure is checked, because "{}" is no backup and the import may fail for that reason
  // alone.
  EXPECT_EQ(dispatch(other, "import_data", R"({"importPassword":"x","rawContent":"{}"})").ok, false);
  // None of the three commands may have touched the file that the change wrote.
  EXPECT_EQ(profile_.read("data.enc"), after_change);
  EXPECT_EQ(ok("get_groups"), json_encode(starter_groups(), JsonStyle::Compact));
}

TEST_F(VaultCommandTest, ChangeMasterPasswordWithoutDataFileStoresTheStarterGroup) {
  ok("set_master_password", password_args("password", "old"));
  // The verifier stays, so the current password can still be checked, but there are no groups to
  // seal again under the new key.
  std::filesystem::remove(profile_.file("data.enc"));
  ok("change_master_password", R"({"currentPassword":"old","newPassword":"new"})");
  EXPECT_EQ(ok("get_groups"), json_encode(starter_groups(), JsonStyle::Compact));
}

TEST_F(VaultCommandTest, SavedGroupsComeBackExactly) {
  ok("set_master_password", password_args("password", "pw"));
  const std::string groups =
      R"([{"id":"g1","name":"銀行","columns":[{"id":"c1","name":"名前","isPassword":false},{"id":"c2","name":"PIN","isPassword":true}],"rows":[{"id":"r1","cells":{"c1":"x\"y\\z\n","c2":"0000"}}]},{"id":"g2","name":"","columns":[],"rows":[]}])";
  // The text has fields in the encoder's order, escaped characters, non-ASCII names and an empty
  // group, so the comparison below also covers how strings are escaped.
  EXPECT_EQ(ok("save_groups", R"({"groups":)" + std::string(groups) + "}"), "null");
  EXPECT_EQ(ok("get_groups"), groups);
  // A column without isPassword and unknown keys are normalised on the way in.
  ok("save_groups", R"({"groups":[{"id":"g","name":"n","color":"red","columns":[{"id":"c","name":"x"}],"rows":[]}]})");
  // "color" is dropped, and the missing isPassword is stored and answered as false.
  EXPECT_EQ(ok("get_groups"),
            R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],"rows":[]}])");
}

TEST_F(VaultCommandTest, ExportRefusesABlankPasswordBeforeLookingAtTheSession) {
  // No password has been set, so the session is closed too. Getting the blank text instead of the
  // session text shows which check comes first.
  EXPECT_EQ(err("export_data", password_args("exportPassword", "   ")),
            "その他のエラー: エクスポート用パスワードが空です");
}

TEST_F(VaultCommandTest, ExportAndImportCarryTheVaultToAFreshProfile) {
  ok("set_master_password", password_args("password", "master"));
  const std::string groups = R"([{"id":"g","name":"n","columns":[],"rows":[]}])";
  ok("save_groups", R"({"groups":)" + groups + "}");
  // The answer is a JSON string; decoding it gives the backup's own text, which is quoted again
  // when it goes into rawContent.
  auto backup = json_decode<std::string>(ok("export_data", password_args("exportPassword", "backup")));
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->rfind("{\n  \"version\": 1,\n  \"salt\": ", 0), 0u);

  // The context names no folder, so it is this newer profile whose files the commands below work
  // on. With a new state as well, it acts as a first run.
  testing::TempProfile fresh;
  AppState fresh_state;
  CommandContext fresh_context{fresh_state, shell_, "0.1.6"};
  const std::string import_args = R"({"importPassword":"backup","rawContent":)" + json_quote(*backup) + "}";
  CommandAnswer imported = dispatch(fresh_context, "import_data", import_args);
  // The answer's body is shown on failure, since it holds the error text.
  ASSERT_TRUE(imported.ok) << imported.body;
  EXPECT_EQ(imported.body, groups);
  EXPECT_EQ(dispatch(fresh_context, "is_master_password_set", "{}").body, "true");
  EXPECT_EQ(dispatch(fresh_context, "get_groups", "{}").body, groups);
  dispatch(fresh_context, "lock_app", "{}");
  // On a first run the import password becomes the master password, so "backup" unlocks here and
  // not "master".
  EXPECT_EQ(dispatch(fresh_context, "verify_master_password", R"({"password":"backup"})").body, "true");
}

TEST_F(VaultCommandTest, ImportIntoALockedVaultDecryptsBeforeConsultingTheSession) {
  ok("set_master_password", password_args("password", "master"));
  auto backup = json_decode<std::string>(ok("export_data", password_args("exportPassword", "backup")));
  ASSERT_TRUE(backup);
  ok("lock_app");
  const std::string data_before = profile_.read("data.enc");
  // The vault is locked in both calls. The wrong password gives the mismatch and the right one the
  // session refusal, so the backup is decrypted before the session is asked for.
  EXPECT_EQ(err("import_data", R"({"importPassword":"wrong","rawContent":)" + json_quote(*backup) + "}"),
            kMismatchText);
  EXPECT_EQ(err("import_data", R"({"importPassword":"backup","rawContent":)" + json_quote(*backup) + "}"),
            kSessionText);
  // A vault already exists, so even the right backup password must not replace it while it is
  // locked.
  EXPECT_EQ(profile_.read("data.enc"), data_before);
}

TEST_F(VaultCommandTest, ImportWithAWrongPasswordOnFirstRunCreatesNothing) {
  ok("set_master_password", password_args("password", "master"));
  auto backup = json_decode<std::string>(ok("export_data", password_args("exportPassword", "backup")));
  ASSERT_TRUE(backup);
  testing::TempProfile fresh;
  AppState fresh_state;
  CommandContext fresh_context{fresh_state, shell_, "0.1.6"};
  CommandAnswer answer =
      dispatch(fresh_context, "import_data", R"({"importPassword":"nope","rawContent":)" + json_quote(*backup) + "}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, kMismatchText);
  // Had a verifier or data file been written before the backup was decrypted, this profile would
  // now count as set up with a mistyped password.
  EXPECT_FALSE(fresh.has("auth.json"));
  EXPECT_FALSE(fresh.has("data.enc"));
}

// The restore password becomes the master password, so set-up's rule and text
// apply to it.
TEST_F(VaultCommandTest, FirstRunRestoreRefusesABlankPasswordAsSetUpDoes) {
  const std::string package = R"({"version":1,"groups":[]})";
  for (const char* blank : {"", "   ", "\u3000"}) {
    SCOPED_TRACE(::testing::PrintToString(blank));
    // The backup is sealed directly, because export_data refuses a blank password. Being really
    // sealed with the blank one, it would decrypt, so the refusal must come from the blank rule
    // and not from a mismatch.
    auto payload = seal_with_password(blank, byte_view(package));
    ASSERT_TRUE(payload);
    const std::string backup = json_encode(*payload, JsonStyle::Pretty);
    const std::string args =
        R"({"importPassword":)" + json_quote(blank) + R"(,"rawContent":)" + json_quote(backup) + "}";
    // The two errors are compared with each other rather than with a fixed text, which ties the
    // restore's wording to that of the set-up.
    EXPECT_EQ(err("import_data", args), err("set_master_password", password_args("password", blank)));
    EXPECT_EQ(ok("is_master_password_set"), "false");
    EXPECT_FALSE(profile_.has("auth.json"));
    EXPECT_FALSE(profile_.has("data.enc"));
  }
}

// The groups an unlock opened are what the first read answers, as long as
// data.enc is still the file they came from. Whatever replaced it meanwhile
// (this session, another process of the user, a deletion), the read must see
// the file as it is now.
TEST_F(VaultCommandTest, FirstReadAfterUnlockSeesADataFileReplacedMeanwhile) {
  // The two texts differ just in the cell, "aaaa" against "bbbb", so a check that looked at the
  // size of data.enc alone would miss the replacement.
  const std::string one_row = R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],)"
                              R"("rows":[{"id":"r","cells":{"c":"aaaa"}}]}])";
  // Same length, so the new data.enc has the old one's size.
  const std::string same_size = R"([{"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],)"
                                R"("rows":[{"id":"r","cells":{"c":"bbbb"}}]}])";
  using Replace = std::function<void(CommandContext & self, CommandContext & other, const testing::TempProfile&)>;
  // The returned function keeps its own copy of the groups, so it does not depend on the reference
  // passed here.
  const auto save_from = [](const std::string& groups) -> Replace {
    return [groups](CommandContext&, CommandContext& other, const testing::TempProfile&) {
      // In a lambda an ASSERT returns from the lambda alone; the case would then go on to the read
      // and may fail there as well.
      ASSERT_EQ(dispatch(other, "save_groups", R"({"groups":)" + groups + "}").body, "null");
    };
  };
  // One way of replacing the file between unlock and first read, with the answer the read must
  // then give.
  struct Case {
    const char* name;
    Replace replace;
    std::string expected;  // the answer of get_groups afterwards
  };
  const Case cases[] = {
      {"another process saves groups of the same size", save_from(same_size), same_size},
      {"this session saves",
       [&](CommandContext& self, CommandContext&, const testing::TempProfile&) {
         ASSERT_EQ(dispatch(self, "save_groups", R"({"groups":)" + same_size + "}").body, "null");
       },
       same_size},
      {"data.enc is deleted",
       [](CommandContext&, CommandContext&, const testing::TempProfile& profile) {
         ASSERT_TRUE(std::filesystem::remove(profile.file("data.enc")));
       },
       json_encode(starter_groups(), JsonStyle::Compact)},
      {"another process changes the password",
       [](CommandContext&, CommandContext& other, const testing::TempProfile&) {
         ASSERT_EQ(dispatch(other, "change_master_password", R"({"currentPassword":"pw","newPassword":"new"})").body,
                   "null");
       },
       kSessionText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new profile and new states for each case keep one replacement from showing up in the next.
    const testing::TempProfile profile;
    AppState state;
    CommandContext self{state, shell_, "0.1.6"};
    ASSERT_EQ(dispatch(self, "set_master_password", R"({"password":"pw"})").body, "null");
    ASSERT_EQ(dispatch(self, "save_groups", R"({"groups":)" + one_row + "}").body, "null");
    // Another process of the user: its own session, the same files.
    AppState other_state;
    CommandContext other{other_state, shell_, "0.1.6"};
    // The other session must be open before the replacement, since its save needs a key.
    ASSERT_EQ(dispatch(other, "verify_master_password", R"({"password":"pw"})").body, "true");

    // The session is open already, but this unlock reads the groups again, and those are what the
    // next read could answer. Without it the replacement would not be tested against groups kept
    // from an unlock.
    ASSERT_EQ(dispatch(self, "verify_master_password", R"({"password":"pw"})").body, "true");
    // The replacement has to fall between the unlock above and the first read below, because a
    // later read opens the file anyway.
    c.replace(self, other, profile);
    EXPECT_EQ(dispatch(self, "get_groups", "{}").body, c.expected);
  }
}

#ifndef _WIN32
// What opens data.enc, counted through the platform's seam.
std::atomic<int> data_file_opens{0};

int counting_open(const char* path, int flags, mode_t mode) {
  const std::size_t length = std::strlen(path);
  // Compares the last 8 characters, so the folder does not matter and data.tmp is not counted. The
  // length test comes first, since a shorter path would put the pointer before its start. The
  // count rises before the open, so a failed open counts too.
  if (length >= 8 && std::strcmp(path + length - 8, "data.enc") == 0) ++data_file_opens;
  // Goes to the system's table, not to the one installed by the test, which would lead back into
  // this function.
  return platform::system_file_ops().open(path, flags, mode);
}

// An unlock opens data.enc to prove the password; the groups it read there
// answer the first read instead of a second opening. Later reads open the
// file again, as does a read after a lock and a new unlock.
TEST_F(VaultCommandTest, UnlockAndTheFirstReadOpenDataFileOnce) {
  ok("set_master_password", password_args("password", "pw"));
  const std::string saved = R"([{"id":"g","name":"n","columns":[],"rows":[]}])";
  ok("save_groups", R"({"groups":)" + saved + "}");
  ok("lock_app");

  // The whole table is copied and one entry replaced, so the other file operations work as before.
  platform::PosixFileOps counting = platform::system_file_ops();
  counting.open = counting_open;
  // The counting table stays in force until this object goes out of scope at the end of the test.
  const platform::ScopedFileOps counted(counting);
  // Reset here, so that the counts below are those of the commands that follow.
  data_file_opens = 0;
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
  EXPECT_EQ(data_file_opens, 1);
  EXPECT_EQ(ok("get_groups"), saved);
  EXPECT_EQ(data_file_opens, 1);
  EXPECT_EQ(ok("get_groups"), saved);
  // The groups kept from the unlock are used up by one read: the first left the count at 1, and
  // this one had to open the file.
  EXPECT_EQ(data_file_opens, 2);

  // A wrong password keeps nothing, and the open session keeps reading.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "wrong")), "false");
  EXPECT_EQ(ok("get_groups"), saved);
  // From 2 to 4: the refused password opened the file once, and the read opened it again because
  // nothing was kept.
  EXPECT_EQ(data_file_opens, 4);

  // Locked in between: nothing of the unlock's reading is left to answer.
  EXPECT_EQ(ok("verify_master_password", password_args("password", "pw")), "true");
  ok("lock_app");
  EXPECT_EQ(err("get_groups"), kSessionText);
  // The unlock made one opening. The read after the lock is refused without touching the file, so
  // the count stops at 5.
  EXPECT_EQ(data_file_opens, 5);
}
#endif

}  // namespace
}  // namespace tessera
