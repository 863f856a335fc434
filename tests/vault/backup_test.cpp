/*
 * Checks export_backup and import_backup against real vault files in a temporary profile, with a
 * fake session in place of the command layer. Each test creates its TempProfile before it touches
 * the vault, because the vault functions find their folder through that selection and not through
 * an argument. An empty session key stands for a locked vault. Failures are compared by their full
 * text or kind, and the files and the session's take count show how far an operation got before it
 * stopped.
 */
#include "vault/backup.h"

#include <gtest/gtest.h>

#include "core/byte_view.h"
#include "json/codec.h"
#include "temp_profile.h"
#include "vault/group_store.h"
#include "vault/payload_cipher.h"
#include "vault/starter_data.h"
#include "vault/verifier.h"

namespace tessera {
namespace {
using testing::TempProfile;

// The session as the backup operations see it, without the command layer.
class FakeSession : public SessionAccess {
 public:
  // Passes the key on even when it is empty, so refusing a locked vault is left to the action. The
  // action gets references and may set the key, which is how a first import opens the session.
  Status with_session(const Action& action) override {
    // Counted before the action runs, so zero proves that an operation stopped before it asked for
    // the session.
    ++takes;
    return action(key, seen);
  }
  using SessionAccess::with_session;
  std::optional<VaultKey> key;
  std::optional<DataSeen> seen;
  int takes = 0;
};

// The value x"y holds a quote, so a round trip also covers JSON escaping.
std::vector<Group> sample_groups() {
  return {Group{"g", "仕事", {{"c", "ID", false}, {"p", "PW", true}}, {{"r", {{"c", "a@b"}, {"p", "x\"y"}}}}}};
}

// An unlocked vault holding the sample groups under master password "master".
void set_up_unlocked_vault(FakeSession& session) {
  // The verifier (auth.json) and the groups (data.enc) are separate files, and a set-up vault
  // needs both. The function returns void because the ASSERT macros require it.
  ASSERT_TRUE(write_verifier("master"));
  auto key = new_vault_key("master");
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  session.key = *key;
}

// Seals any text, not just a valid package, so that tests can build backups which decrypt well but
// hold the wrong content.
std::string backup_of(const std::string& package_json, std::string_view password) {
  auto payload = seal_with_password(password, byte_view(package_json));
  EXPECT_TRUE(payload);
  return json_encode(*payload, JsonStyle::Pretty);
}

TEST(ExportBackup, BlankPasswordIsRefusedBeforeTheSessionIsTaken) {
  TempProfile profile;
  FakeSession session;
  // U+3000 is the ideographic space, so the blank rule has to cover more than ASCII whitespace.
  for (const char* blank : {"", "   ", "\u3000\u3000", "\t\n"}) {
    auto exported = export_backup(session, blank);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().text(), "その他のエラー: エクスポート用パスワードが空です");
  }
  EXPECT_EQ(session.takes, 0);
}

TEST(ExportBackup, LockedVaultFailsWithTheSessionText) {
  TempProfile profile;
  FakeSession session;
  auto exported = export_backup(session, "backup");
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().text(), "認証セッションが無効またはロックされています");
  // Loading groups creates a missing data.enc, so its absence shows that the lock was checked
  // before any load.
  EXPECT_FALSE(profile.has("data.enc"));
}

TEST(ExportBackup, BackupIsAPrettyPayloadHoldingTheCompactPackage) {
  TempProfile profile;
  FakeSession session;
  set_up_unlocked_vault(session);
  auto first = export_backup(session, "backup pw");
  auto second = export_backup(session, "backup pw");
  ASSERT_TRUE(first && second);
  auto payload = json_decode<EncryptedPayload>(*first);
  ASSERT_TRUE(payload);
  // Encoding the decoded payload again must give the same text, which pins the field order and
  // layout as well as the values.
  EXPECT_EQ(*first, json_encode(*payload, JsonStyle::Pretty));
  auto plaintext = open_with_password("backup pw", *payload);
  ASSERT_TRUE(plaintext);
  EXPECT_EQ(text_view(*plaintext), json_encode(ExportPackage{1, sample_groups()}, JsonStyle::Compact));

  auto other = json_decode<EncryptedPayload>(*second);
  ASSERT_TRUE(other);
  // A new salt as well as a new nonce: every export derives its own key, even for a repeated
  // password.
  EXPECT_NE(payload->salt, other->salt);
  EXPECT_NE(payload->nonce, other->nonce);
  EXPECT_NE(payload->ciphertext, other->ciphertext);
  for (const std::string* backup : {&*first, &*second}) {
    auto imported = import_backup(session, "backup pw", *backup);
    ASSERT_TRUE(imported) << imported.error().text();
    EXPECT_EQ(*imported, sample_groups());
  }
}

TEST(ExportBackup, MissingDataFileExportsTheStarterGroup) {
  TempProfile profile;
  FakeSession session;
  set_up_unlocked_vault(session);
  std::filesystem::remove(profile.file("data.enc"));
  auto exported = export_backup(session, "pw");
  ASSERT_TRUE(exported);
  // Checked before the import below, which writes data.enc itself and would hide whether the
  // export had created it.
  EXPECT_TRUE(profile.has("data.enc"));
  auto imported = import_backup(session, "pw", *exported);
  ASSERT_TRUE(imported);
  EXPECT_EQ(*imported, starter_groups());
}

TEST(ImportBackup, UnreadableBackupsFailWithTheirTexts) {
  TempProfile profile;
  FakeSession session;
  // Decrypts correctly under "pw" but holds a bare list, so it reaches the last step, decoding the
  // package.
  const std::string not_a_package = backup_of("[{\"id\":\"g\"}]", "pw");
  struct Case {
    const char* name;
    std::string raw;
    std::string password;
    std::string expected;
  } cases[] = {
      {"not JSON", "hello", "pw",
       "データフォーマットが無効です: 無効なバックアップファイル形式です: expected value at line 1 column 1"},
      {"bare group list", json_encode(sample_groups(), JsonStyle::Compact), "pw",
       "データフォーマットが無効です: 無効なバックアップファイル形式です: invalid type: sequence, expected struct "
       "EncryptedPayload at line 1 column 0"},
      {"wrong password", backup_of("{\"version\":1,\"groups\":[]}", "right"), "wrong",
       "マスターパスワードが一致しません"},
      {"bad salt", "{\"version\":1,\"salt\":\"AAAA\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"ciphertext\":\"AAAA\"}", "pw",
       "暗号化/復号エラー: 不正なソルト長です"},
      {"package of another shape", not_a_package, "pw",
       "データフォーマットが無効です: データの解析に失敗しました: invalid type: sequence, expected struct "
       "ExportPackage at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto imported = import_backup(session, c.password, c.raw);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().text(), c.expected);
    EXPECT_FALSE(profile.has("auth.json"));
    EXPECT_FALSE(profile.has("data.enc"));
    // The profile has no vault, so an import that got past decryption would count as a first run
    // and create both files. Zero takes shows that decryption comes before the session.
    EXPECT_EQ(session.takes, 0);
  }
}

TEST(ImportBackup, ATextOverTheCeilingIsRefusedBeforeDecoding) {
  TempProfile profile;
  FakeSession session;
  const std::string payload_start = R"({"version":1,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAAAAAAAAAAAAAA",)";
  std::string text = payload_start + R"("ciphertext":")";
  // Leaves room for the two closing characters and goes one over: the text is ceiling - 1 long
  // after this append, and ceiling + 1 after the quote and brace.
  text.append(kBackupTextCeiling - text.size() - 2 + 1, 'A');
  text += "\"}";
  ASSERT_EQ(text.size(), kBackupTextCeiling + 1);
  auto imported = import_backup(session, "pw", text);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().text(), "データフォーマットが無効です: バックアップファイルが大きすぎます (上限 32 MiB)");
  EXPECT_EQ(session.takes, 0);
  EXPECT_FALSE(profile.has("auth.json"));

  // One byte less is read as a backup (and fails as one).
  text.erase(text.size() - 3, 1);
  auto read = import_backup(session, "pw", text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text().find("大きすぎます"), std::string::npos) << read.error().text();
}

TEST(ImportBackup, FirstRunMakesTheBackupPasswordTheMasterPassword) {
  TempProfile profile;
  FakeSession session;
  // Version 2 is imported like version 1. The spaces around the password must survive, since they
  // are part of what the key is derived from.
  const std::string backup =
      backup_of(json_encode(ExportPackage{2, sample_groups()}, JsonStyle::Compact), "  restore ");
  auto imported = import_backup(session, "  restore ", backup);
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(*imported, sample_groups());
  ASSERT_TRUE(session.key.has_value());
  auto matches = check_password("  restore ");
  ASSERT_TRUE(matches);
  EXPECT_TRUE(*matches);
  // Deriving the key again from the stored salt must give the session's key, or the next unlock
  // could not read what this session saved.
  auto reopened = open_vault_key("  restore ");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->key, session.key->key);
  auto loaded = load_groups(*session.key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, sample_groups());
}

TEST(ImportBackup, FirstRunRefusesABlankBackupPasswordAndCreatesNothing) {
  const std::string package = json_encode(ExportPackage{1, sample_groups()}, JsonStyle::Compact);
  for (const char* blank : {"", " ", "\u3000", "\n\t "}) {
    SCOPED_TRACE(::testing::PrintToString(blank));
    // A new profile for each password keeps every round a first run.
    TempProfile profile;
    FakeSession session;
    // Sealed under the same blank password, so decryption succeeds and the refusal can only come
    // from the blank rule.
    auto imported = import_backup(session, blank, backup_of(package, blank));
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().text(), "その他のエラー: パスワードが空です");
    EXPECT_FALSE(session.key.has_value());
    EXPECT_FALSE(profile.has("auth.json"));
    EXPECT_FALSE(profile.has("data.enc"));
  }
}

// Only the master password has the blank rule: a blank-password backup may
// still replace the groups of an unlocked vault.
TEST(ImportBackup, UnlockedVaultAcceptsABlankBackupPassword) {
  TempProfile profile;
  FakeSession session;
  set_up_unlocked_vault(session);
  const std::vector<Group> replacement{Group{"h", "home", {}, {}}};
  auto imported =
      import_backup(session, " ", backup_of(json_encode(ExportPackage{1, replacement}, JsonStyle::Compact), " "));
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(*imported, replacement);
  // The backup's password opens the backup only; the master password stays as it was.
  auto matches = check_password("master");
  ASSERT_TRUE(matches);
  EXPECT_TRUE(*matches);
}

TEST(ImportBackup, LockedVaultWithAPasswordDecryptsFirstThenRefuses) {
  TempProfile profile;
  FakeSession session;
  set_up_unlocked_vault(session);
  // Locks the vault in memory only; auth.json and data.enc stay, so this is not a first run.
  session.key.reset();
  const std::string stored_before = profile.read("data.enc");
  const std::string backup = backup_of("{\"version\":1,\"groups\":[]}", "pw");

  // The two errors show the order: a wrong password is reported as a mismatch even while locked,
  // and only a backup that opens gets as far as the session error.
  auto wrong = import_backup(session, "not pw", backup);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), VaultError::password_mismatch());
  auto locked = import_backup(session, "pw", backup);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), VaultError::session_invalid());
  EXPECT_EQ(profile.read("data.enc"), stored_before);
}

TEST(ImportBackup, UnlockedVaultIsReplacedWholeUnderTheSessionKey) {
  TempProfile profile;
  FakeSession session;
  set_up_unlocked_vault(session);
  const std::string auth_before = profile.read("auth.json");
  const VaultKey key_before = *session.key;
  // The fields are in the reverse of the usual order, which the decoder must accept.
  auto imported = import_backup(session, "other", backup_of("{\"groups\":[],\"version\":1}", "other"));
  ASSERT_TRUE(imported);
  EXPECT_TRUE(imported->empty());
  auto loaded = load_groups(*session.key);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->empty());
  // The imported groups are sealed under the existing key, so neither the session nor auth.json
  // may change.
  EXPECT_EQ(session.key->key, key_before.key);
  EXPECT_EQ(profile.read("auth.json"), auth_before);
}

}  // namespace
}  // namespace tessera
