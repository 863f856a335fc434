#include "group_store.h"

#include <gtest/gtest.h>

#include "base64.h"
#include "byte_view.h"
#include "json.h"
#include "kdf.h"
#include "payload_cipher.h"
#include "temp_profile.h"
#include "verifier.h"

namespace tessera {
namespace {
using testing::TempProfile;

std::vector<Group> sample_groups() {
  Group group{"g1", "銀行", {{"c1", "名前", false}, {"c2", "暗証番号", true}}, {}};
  group.rows.push_back({"r1", {{"c1", "みずほ"}, {"c2", "1234"}, {"orphan", "kept"}}});
  return {group, Group{"g2", "empty", {}, {}}};
}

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
  EXPECT_EQ(testing::mode_of(profile.file("data.enc")), 0600u);
  EXPECT_EQ(profile.read("data.enc").rfind("{\n  \"version\": 1,\n  \"salt\": \"", 0), 0u);
}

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
  auto bad_plaintext = seal_payload(*key, byte_view("{\"not\":\"a list\"}"));
  ASSERT_TRUE(bad_plaintext);

  struct Case {
    const char* name;
    std::string contents;
    VaultError expected;
  } cases[] = {
      {"empty file", "", VaultError::json("EOF while parsing a value at line 1 column 0")},
      {"not a payload", "[]", VaultError::json("invalid type: sequence, expected struct EncryptedPayload at line 1 column 0")},
      {"sealed under another password", foreign, VaultError::password_mismatch()},
      {"plaintext not a group list", json_encode(*bad_plaintext, JsonStyle::Pretty),
       VaultError::json("invalid type: map, expected a sequence at line 1 column 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile.write("data.enc", c.contents);
    auto loaded = load_groups(*key);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.expected);
    EXPECT_EQ(profile.read("data.enc"), c.contents) << "a damaged file is never replaced";
  }
}

TEST(GroupStore, LeftoverTemporaryIsIgnoredAndOverwritten) {
  TempProfile profile;
  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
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
  const EncryptedPayload payload = stored_payload(profile);
  auto opened = open_with_password("pw", payload);
  ASSERT_TRUE(opened);

  auto key = new_vault_key("pw");
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_groups(*key, sample_groups()));
  auto loaded = load_groups_with_password("pw");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, sample_groups());
  auto wrong = load_groups_with_password("wrong");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), VaultError::password_mismatch());
}

TEST(OpenVaultKey, DerivesFromTheStoredSaltWithoutDecrypting) {
  TempProfile profile;
  auto original = new_vault_key("pw");
  ASSERT_TRUE(original);
  ASSERT_TRUE(store_groups(*original, sample_groups()));
  auto reopened = open_vault_key("pw");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->key, original->key);
  EXPECT_EQ(reopened->salt, original->salt);
  // A foreign password still yields a key; the damage shows when reading.
  auto foreign = open_vault_key("other");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->salt, original->salt);
  EXPECT_FALSE(load_groups(*foreign));
}

TEST(OpenVaultKey, MissingFileCreatesTheStarterVaultUnderANewSalt) {
  TempProfile profile;
  auto key = open_vault_key("pw");
  ASSERT_TRUE(key);
  EXPECT_EQ(stored_payload(profile).salt, base64_encode(key->salt.span()));
  auto loaded = load_groups(*key);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, starter_groups());
}

TEST(OpenVaultKey, UnusableStoredSaltIsACryptoError) {
  TempProfile profile;
  const std::string nonce = base64_encode(std::vector<std::uint8_t>(12, 1));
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
