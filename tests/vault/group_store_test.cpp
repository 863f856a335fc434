/*
 * Tests how the vault's group list is saved to and loaded from data.enc, and how a key is obtained
 * from a password and the salt in that file. The salt ties a session to the file: a whole payload
 * with another salt means the vault was re-keyed, and the session is refused. store_groups saves
 * under that rule, rekey_groups replaces a vault under another salt, and create_groups writes only
 * where no vault exists. Several tests write data.enc by hand or read it back raw, to check the
 * exact bytes and that a refusal leaves them alone.
 */
#include "vault/group_store.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/byte_view.h"
#include "json/codec.h"
#include "temp_profile.h"
#include "vault/kdf/kdf.h"
#include "vault/payload_cipher.h"
#include "vault/starter_data.h"
#include "vault/verifier.h"

namespace tessera {
namespace {
using testing::TempProfile;
namespace fs = std::filesystem;

// The row has a value for "orphan", a column the group does not define. It must survive saving and
// loading, as must the group without columns or rows.
std::vector<Group> sample_groups() {
  Group group{"g1", "銀行", {{"c1", "名前", false}, {"c2", "暗証番号", true}}, {}};
  group.rows.push_back({"r1", {{"c1", "みずほ"}, {"c2", "1234"}, {"orphan", "kept"}}});
  return {group, Group{"g2", "empty", {}, {}}};
}

// Returns an empty payload when decoding fails, because ASSERT macros cannot be used in a function
// that returns a value.
EncryptedPayload stored_payload(const TempProfile& profile) {
  auto payload = json_decode<EncryptedPayload>(profile.read("data.enc"));
  EXPECT_TRUE(payload);
  return payload ? *payload : EncryptedPayload{};
}

TEST(GroupStore, StoredGroupsLoadBackUnderTheSameKey) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  auto loaded = load_groups(*key);
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(*loaded, sample_groups());
  EXPECT_EQ(testing::access_of(profile.file("data.enc")), testing::kPrivateFile);
  // rfind with position 0 matches only at the start, so this is a prefix test. The version and
  // salt come first in the file, ahead of the ciphertext.
  EXPECT_EQ(profile.read("data.enc").rfind("{\n  \"version\": 1,\n  \"salt\": \"", 0), 0u);
}

// data.enc is built in one buffer rather than through the payload record; it
// must still be exactly the payload's pretty text, holding the compact group
// list sealed under the session key.
TEST(GroupStore, StoredFileIsThePrettyPayloadOfTheCompactList) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  // Each round saves over the previous file, which is allowed because the salt stays the same.
  for (const auto& groups : {sample_groups(), std::vector<Group>{}, starter_groups()}) {
    ASSERT_TRUE(store_groups(*key, groups));
    const std::string text = profile.read("data.enc");
    const EncryptedPayload payload = stored_payload(profile);
    EXPECT_EQ(json_encode(payload, JsonStyle::Pretty), text);
    EXPECT_EQ(payload.salt, base64_encode(key->salt.span()));
    auto opened = open_payload(key->key.span(), payload);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(text_view(*opened), json_encode(groups, JsonStyle::Compact));
  }
}

// The session key was derived from the salt, so a save that changed the salt would leave a file
// its own key does not match. The new nonce makes the same list under the same key seal to
// different bytes.
TEST(GroupStore, EverySaveKeepsTheSaltAndDrawsANewNonce) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  const EncryptedPayload first = stored_payload(profile);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  const EncryptedPayload second = stored_payload(profile);
  EXPECT_EQ(first.salt, base64_encode(key->salt.span()));
  EXPECT_EQ(first.salt, second.salt);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.ciphertext, second.ciphertext);
}

TEST(GroupStore, MissingFileIsRecreatedWithTheStarterGroupUnderTheSessionKey) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  auto loaded = load_groups(*key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, starter_groups());
  const EncryptedPayload payload = stored_payload(profile);
  // The new file must carry the session's salt; with a salt of its own, the session that created
  // it would be refused at its next load.
  EXPECT_EQ(payload.salt, base64_encode(key->salt.span()));
  auto opened = open_payload(key->key.span(), payload);
  ASSERT_TRUE(opened);
  EXPECT_EQ(text_view(*opened), json_encode(starter_groups(), JsonStyle::Compact));
}

TEST(GroupStore, DamagedOrForeignFilesFailWithTheirKinds) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  auto other = new_vault_key("other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(store_groups(*other, sample_groups()));
  const std::string foreign = profile.read("data.enc");
  // Sealed under the right key, so it opens and fails only when the plaintext is decoded as a
  // list.
  auto bad_plaintext = seal_payload(*key, byte_view("{\"not\":\"a list\"}"));
  ASSERT_TRUE(bad_plaintext);
  // Same salt, another password: only the cipher's tag can tell.
  VaultKey same_salt_other_password = *key;
  same_salt_other_password.key = derive_key(byte_view("other"), key->salt.span());
  auto forged = seal_payload(same_salt_other_password, byte_view("[]"));
  ASSERT_TRUE(forged);

  // The cases fail at successive steps: parsing the file, comparing the salt, opening the
  // ciphertext, decoding the list. A different salt gives session_invalid, while the same salt
  // with a failing tag gives password_mismatch.
  struct Case {
    const char* name;
    std::string contents;
    VaultError expected;
  } cases[] = {
      {"empty file", "", VaultError::json("EOF while parsing a value at line 1 column 0")},
      {"not a payload", "[]",
       VaultError::json("invalid type: sequence, expected struct EncryptedPayload at line 1 column 0")},
      {"re-keyed since the session opened", foreign, VaultError::session_invalid()},
      {"sealed under another password", json_encode(*forged, JsonStyle::Pretty), VaultError::password_mismatch()},
      {"plaintext not a group list", json_encode(*bad_plaintext, JsonStyle::Pretty),
       VaultError::json("invalid type: map, expected a sequence at line 1 column 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile.write("data.enc", c.contents);
    auto loaded = load_groups(*key);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.expected);
    // Loading creates a starter vault only when the file is missing. Doing so for an unreadable
    // file would destroy data that might still be recovered.
    EXPECT_EQ(profile.read("data.enc"), c.contents) << "a damaged file is never replaced";
  }
}

// A save tells a re-keyed data.enc (refused) from a damaged one (replaced)
// whether the salt is found at the start of the file or only in the whole.
TEST(GroupStore, SaveRefusesOnlyAWholePayloadUnderAnotherSalt) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  auto other = new_vault_key("other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  const std::string own = profile.read("data.enc");
  // rekey_groups is needed here: data.enc carries the first key's salt, so store_groups with the
  // other key would be refused.
  ASSERT_TRUE(rekey_groups(*other, sample_groups()));
  const std::string foreign = profile.read("data.enc");
  const EncryptedPayload foreign_payload = stored_payload(profile);
  // The same payload with its fields reversed, so the salt is found only after the whole
  // ciphertext has been passed.
  const std::string foreign_reordered = "{\"ciphertext\":\"" + foreign_payload.ciphertext + "\",\"nonce\":\"" +
                                        foreign_payload.nonce + "\",\"salt\":\"" + foreign_payload.salt +
                                        "\",\"version\":1}";
  // Dropping the last 40 characters loses at least the closing brace, so the text no longer parses
  // as a whole payload.
  const auto cut = [](const std::string& text) { return text.substr(0, text.size() - 40); };

  // Only a payload that is both whole and under another salt is refused. The last case keeps 20
  // characters: the brace, the version line and the next line's indent, which ends just before the
  // salt's name.
  struct Case {
    const char* name;
    std::string contents;
    bool refused;
  } cases[] = {
      {"own salt, whole", own, false},
      {"own salt, cut short", cut(own), false},
      {"own salt after the ciphertext",
       "{\"ciphertext\":\"\",\"nonce\":\"\",\"salt\":\"" + base64_encode(key->salt.span()) + "\",\"version\":1}",
       false},
      {"another salt, whole", foreign, true},
      {"another salt after the ciphertext, whole", foreign_reordered, true},
      {"another salt, cut short", cut(foreign), false},
      {"another salt after the ciphertext, cut short", cut(foreign_reordered), false},
      {"a start and no more", own.substr(0, 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile.write("data.enc", c.contents);
    // Saves an empty list, so an empty result from the load below proves that the old contents
    // were replaced.
    auto saved = store_groups(*key, {});
    if (c.refused) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), VaultError::session_invalid());
      EXPECT_EQ(profile.read("data.enc"), c.contents);
    } else {
      ASSERT_TRUE(saved) << saved.error().text();
      auto loaded = load_groups(*key);
      ASSERT_TRUE(loaded) << loaded.error().text();
      EXPECT_TRUE(loaded->empty());
    }
  }
}

TEST(GroupStore, LeftoverTemporaryIsIgnoredAndOverwritten) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  // Stands for a save that was interrupted. Loading must read data.enc alone, and the next save
  // must leave no temporary behind.
  profile.write("data.tmp", "half a write");
  auto loaded = load_groups(*key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, sample_groups());
  ASSERT_TRUE(store_groups(*key, {}));
  EXPECT_FALSE(profile.has("data.tmp"));
}

TEST(LoadGroupsWithPassword, OpensWithTheStoredSaltOrCreatesTheStarterVault) {
  TempProfile profile;
  auto created = load_groups_with_password("pw");
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, starter_groups());
  // The starter vault made on first use must open with the password alone, using the salt stored
  // in the file.
  const EncryptedPayload payload = stored_payload(profile);
  auto opened = open_with_password("pw", payload);
  ASSERT_TRUE(opened);

  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  // The starter vault has a salt of its own, so putting this key's vault in its place takes
  // rekey_groups, not store_groups.
  ASSERT_TRUE(rekey_groups(*key, sample_groups()));
  auto loaded = load_groups_with_password("pw");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, sample_groups());
  auto wrong = load_groups_with_password("wrong");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), VaultError::password_mismatch());
}

TEST(GroupStore, StaleSessionKeyNeverSealsARekeyedVault) {
  TempProfile profile;
  auto session = new_vault_key("old");
  ASSERT_TRUE(session);
  ASSERT_TRUE(store_groups(*session, sample_groups()));
  // Another process changes the password: data.enc now names another salt.
  auto changed = new_vault_key("new");
  ASSERT_TRUE(changed);
  ASSERT_TRUE(rekey_groups(*changed, starter_groups()));
  const std::string after_change = profile.read("data.enc");

  // Had this save gone through, the file would be sealed under the old password's key and the new
  // password could no longer open it.
  auto stale_save = store_groups(*session, {});
  ASSERT_FALSE(stale_save);
  EXPECT_EQ(stale_save.error(), VaultError::session_invalid());
  auto stale_read = load_groups(*session);
  ASSERT_FALSE(stale_read);
  // Reading reports the stale session too, and not a password mismatch, because the salt is
  // compared before anything is decrypted.
  EXPECT_EQ(stale_read.error(), VaultError::session_invalid());
  EXPECT_EQ(profile.read("data.enc"), after_change);
  auto reachable = load_groups_with_password("new");
  ASSERT_TRUE(reachable);
  EXPECT_EQ(*reachable, starter_groups());
}

// The counterpart of the stale session: text that does not parse names no other salt, so nothing
// shows a re-keyed vault and the save goes ahead.
TEST(GroupStore, DamagedFileMayBeReplacedByTheSessionThatUnlockedIt) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  profile.write("data.enc", "{ half a file");
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  auto loaded = load_groups(*key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, sample_groups());
}

TEST(GroupStore, CreatingTheFirstVaultNeverReplacesOne) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  ASSERT_TRUE(create_groups(*key, sample_groups()));
  const std::string first = profile.read("data.enc");
  // The same key is used again, so the salt cannot be the reason: create_groups fails because the
  // file exists, where store_groups would have overwritten it.
  auto again = create_groups(*key, starter_groups());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), VaultError::Kind::Io);
  EXPECT_EQ(profile.read("data.enc"), first);
}

TEST(OpenVaultKey, OpensTheStoredVaultAndRefusesAPasswordItDoesNotOpen) {
  TempProfile profile;
  auto original = new_vault_key("pw");
  ASSERT_TRUE(original);
  ASSERT_TRUE(store_groups(*original, sample_groups()));
  auto reopened = open_vault_key("pw");
  ASSERT_TRUE(reopened);
  // The password and the stored salt must give back exactly the original key; a new salt would
  // give another one.
  EXPECT_EQ(reopened->key, original->key);
  EXPECT_EQ(reopened->salt, original->salt);
  // No key for a password that cannot read the vault: such a session could
  // only fail.
  auto foreign = open_vault_key("other");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), VaultError::password_mismatch());
  // key_that_opens_data has three outcomes: an error when the password does not open the file, an
  // empty value when there is no file, and the key otherwise.
  auto none = key_that_opens_data("other");
  ASSERT_FALSE(none);
  fs::remove(profile.file("data.enc"));
  auto absent = key_that_opens_data("pw");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  EXPECT_FALSE(profile.has("data.enc")) << "looking for the key never creates a vault";
}

TEST(OpenVaultKey, MissingFileCreatesTheStarterVaultUnderANewSalt) {
  TempProfile profile;
  auto key = open_vault_key("pw");
  ASSERT_TRUE(key);
  // The returned key and the new file must share one salt, or the load below would be refused as a
  // stale session.
  EXPECT_EQ(stored_payload(profile).salt, base64_encode(key->salt.span()));
  auto loaded = load_groups(*key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, starter_groups());
}

TEST(OpenVaultKey, UnusableStoredSaltIsACryptoError) {
  TempProfile profile;
  // A well-formed twelve-byte nonce, so that the salt is the only field at fault.
  const std::string nonce = base64_encode(std::vector<std::uint8_t>(12, 1));
  // The first salt is not base64: symbol 33 is the character code of "!", found at offset 0. The
  // second decodes, but to 8 bytes, which is not a valid salt length.
  const std::pair<std::string, VaultError> cases[] = {
      {"!!", VaultError::crypto("ソルトのデコード失敗: Invalid symbol 33, offset 0.")},
      {base64_encode(std::vector<std::uint8_t>(8, 1)), VaultError::crypto("不正なソルト長です")},
  };
  for (const auto& [salt, expected] : cases) {
    SCOPED_TRACE(salt);
    profile.write("data.enc", json_encode(EncryptedPayload{1, salt, nonce, "AAAA"}, JsonStyle::Pretty));
    auto key = open_vault_key("pw");
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), expected);
  }
}

}  // namespace
}  // namespace tessera
