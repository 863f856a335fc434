/*
 * Checks the password verifier stored in auth.json and the derivation of a new vault key. Tests
 * either let write_verifier() produce the file or write it by hand with damaged fields, then see
 * what check_password() answers. A wrong password, an absent file and unusable field values all
 * give false, while broken JSON gives an error.
 */
#include "vault/verifier.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>

#include "core/base64.h"
#include "core/byte_view.h"
#include "temp_profile.h"
#include "vault/kdf/kdf.h"

namespace tessera {
namespace {
using testing::TempProfile;

// Expects one space after the colon, as the pretty-printed file has it, and returns an empty
// string when nothing matches. Base64 contains no quotes, so stopping at the next one is enough.
std::string field(const std::string& json, const std::string& key) {
  std::smatch match;
  std::regex pattern("\"" + key + "\": \"([^\"]*)\"");
  return std::regex_search(json, match, pattern) ? match[1].str() : std::string();
}

TEST(WriteVerifier, StoresSaltAndThePbkdf2ValueAsPrettyJson) {
  TempProfile profile;
  ASSERT_TRUE(write_verifier("master"));
  const std::string auth = profile.read("auth.json");
  // The lengths follow from base64: 16 salt bytes need 22 characters and two pads, 32 hash bytes
  // need 43 and one.
  EXPECT_TRUE(std::regex_match(auth, std::regex("\\{\n  \"salt\": \"[A-Za-z0-9+/]{22}==\",\n"
                                                "  \"hash\": \"[A-Za-z0-9+/]{43}=\"\n\\}")))
      << auth;
  auto salt = base64_decode(field(auth, "salt"));
  ASSERT_TRUE(salt);
  unsigned char expected[32];
  // OpenSSL is called directly so that the stored value is not checked against the project's own
  // derivation. The file records only salt and hash, so another iteration count or digest would
  // stop existing verifiers from matching.
  ASSERT_EQ(
      PKCS5_PBKDF2_HMAC("master", 6, salt->data(), static_cast<int>(salt->size()), 600000, EVP_sha256(), 32, expected),
      1);
  EXPECT_EQ(field(auth, "hash"), base64_encode(expected));
  EXPECT_EQ(testing::access_of(profile.file("auth.json")), testing::kPrivateFile);
}

TEST(WriteVerifier, EveryWriteDrawsANewSalt) {
  TempProfile profile;
  ASSERT_TRUE(write_verifier("same"));
  const std::string first = profile.read("auth.json");
  ASSERT_TRUE(write_verifier("same"));
  EXPECT_NE(field(first, "salt"), field(profile.read("auth.json"), "salt"));
}

TEST(CheckPassword, MatchesOnlyTheExactPassword) {
  TempProfile profile;
  ASSERT_TRUE(write_verifier(" secret"));
  // The near misses rule out trimming, case folding and an empty password that matches.
  const std::pair<const char*, bool> cases[] = {
      {" secret", true}, {"secret", false}, {" secret ", false}, {" Secret", false}, {"", false}};
  for (const auto& [password, matches] : cases) {
    auto checked = check_password(password);
    ASSERT_TRUE(checked) << password;
    EXPECT_EQ(*checked, matches) << '"' << password << '"';
  }
}

TEST(CheckPassword, NoVerifierMatchesNothing) {
  TempProfile profile;
  auto checked = check_password("anything");
  ASSERT_TRUE(checked);
  EXPECT_FALSE(*checked);
}

TEST(CheckPassword, UnusableVerifierValuesAnswerFalse) {
  TempProfile profile;
  const std::string salt = base64_encode(std::vector<std::uint8_t>(16, 9));
  const DerivedKey real = derive_key(byte_view("pw"), std::vector<std::uint8_t>(16, 9));
  // The first 31 of 32 correct bytes: a comparison that stopped at the shorter length would accept
  // them.
  const std::vector<std::uint8_t> short_hash(real.data(), real.data() + 31);
  const std::pair<std::string, std::string> cases[] = {
      {"!!", base64_encode(real.span())},
      {salt, "!!"},
      {salt, base64_encode(short_hash)},
  };
  for (const auto& [salt_text, hash_text] : cases) {
    SCOPED_TRACE(salt_text + " / " + hash_text);
    profile.write("auth.json", "{\"salt\":\"" + salt_text + "\",\"hash\":\"" + hash_text + "\"}");
    auto checked = check_password("pw");
    ASSERT_TRUE(checked) << checked.error().text();
    EXPECT_FALSE(*checked);
  }
  // With both fields intact the same password matches, so the refusals above come from the damaged
  // values.
  profile.write("auth.json", "{\"salt\":\"" + salt + "\",\"hash\":\"" + base64_encode(real.span()) + "\"}");
  auto good = check_password("pw");
  ASSERT_TRUE(good);
  EXPECT_TRUE(*good);
}

TEST(CheckPassword, DamagedVerifierIsAJsonError) {
  TempProfile profile;
  // The second text ends after 15 characters, 9 up to the value and 6 for "AAAA" with its quotes,
  // hence column 15.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "invalid type: sequence, expected struct PasswordAuthData at line 1 column 0"},
      {"{\"salt\": \"AAAA\"", "EOF while parsing an object at line 1 column 15"},
  };
  for (const auto& [contents, description] : cases) {
    profile.write("auth.json", contents);
    auto checked = check_password("pw");
    ASSERT_FALSE(checked) << contents;
    EXPECT_EQ(checked.error(), VaultError::json(description));
    EXPECT_EQ(checked.error().text(), std::string("JSONシリアライズ/デシリアライズエラー: ") + description);
  }
}

TEST(NewVaultKey, DerivesFromAFreshSalt) {
  auto first = new_vault_key("pw");
  auto second = new_vault_key("pw");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->salt, second->salt);
  // Deriving again from the returned salt must give the same key, or the vault could not be opened
  // later.
  const DerivedKey expected = derive_key(byte_view("pw"), first->salt.span());
  EXPECT_EQ(first->key, expected);
}

}  // namespace
}  // namespace tessera
