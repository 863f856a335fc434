/*
 * Checks the sealing and opening of AES-256-GCM payloads whose salt, nonce and ciphertext are held
 * as base64 text, with the tag at the end of the ciphertext. Payloads are opened with a raw key,
 * with a password, or in place within one buffer, and the copying and in-place forms must agree on
 * plaintexts and errors. The error tables also fix the order of the checks, since several rows
 * have more than one fault. Published vectors and, outside Windows, Python's cryptography package
 * supply results from other implementations.
 */
#include "vault/payload_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/byte_view.h"
#include "temp_profile.h"
#include "vault/kdf/kdf.h"

namespace tessera {
namespace {

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  // Testing i + 1 keeps substr at two digits and leaves out an odd last one. An empty string gives
  // no bytes, as the first vector below needs.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string as_text(const SecretBytes& bytes) { return std::string(text_view(bytes)); }

VaultKey fixed_key(std::uint8_t fill) {
  VaultKey key;
  // Fill 1 gives key bytes 1 to 32. Keys made with different fills differ in each byte, while the
  // salt below is the same for all of them.
  for (std::size_t i = 0; i < kKeySize; ++i) key.key.data()[i] = static_cast<std::uint8_t>(fill + i);
  for (std::size_t i = 0; i < kSaltSize; ++i) key.salt.data()[i] = static_cast<std::uint8_t>(0xA0 + i);
  return key;
}

std::vector<std::uint8_t> decoded(const std::string& base64) {
  auto bytes = base64_decode(base64);
  EXPECT_TRUE(bytes) << base64;
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

// AES-256-GCM test cases 13 to 15 of the GCM submission (McGrew and Viega).
TEST(OpenPayload, DecryptsPublishedAesGcmVectors) {
  struct Vector {
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
  } vectors[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
       "530f8afbc74536b9a963b4f1c4cb738b"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de65"
       "7ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0"
       "abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.ciphertext);
    const auto key = from_hex(v.key);
    std::vector<std::uint8_t> sealed = from_hex(v.ciphertext);
    const auto tag = from_hex(v.tag);
    // open_payload expects the tag right after the ciphertext in one base64 field, so the vector's
    // two parts are joined first. For the empty plaintext the tag is the whole field.
    sealed.insert(sealed.end(), tag.begin(), tag.end());
    const EncryptedPayload payload{1, "", base64_encode(from_hex(v.nonce)), base64_encode(sealed)};
    auto opened = open_payload(std::span<const std::uint8_t, kKeySize>(key.data(), kKeySize), payload);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), from_hex(v.plaintext));
  }
}

TEST(SealPayload, SameKeyKeepsTheSaltAndDrawsAFreshNonce) {
  const VaultKey key = fixed_key(1);
  auto first = seal_payload(key, byte_view("same bytes"));
  auto second = seal_payload(key, byte_view("same bytes"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->version, 1);
  EXPECT_EQ(first->salt, base64_encode(key.salt.span()));
  EXPECT_EQ(first->salt, second->salt);
  EXPECT_NE(first->nonce, second->nonce);
  EXPECT_NE(first->ciphertext, second->ciphertext);
  // Twelve nonce bytes make four base64 groups of four characters. The ciphertext below is 10
  // bytes of text plus 16 of tag, 26 in all.
  EXPECT_EQ(first->nonce.size(), 16u);
  EXPECT_EQ(decoded(first->ciphertext).size(), std::string_view("same bytes").size() + kTagSize);
  auto opened = open_payload(key.key.span(), *second);
  ASSERT_TRUE(opened);
  EXPECT_EQ(as_text(*opened), "same bytes");
}

TEST(SealPayload, EmptyPlaintextIsTheTagAlone) {
  const VaultKey key = fixed_key(2);
  auto sealed = seal_payload(key, {});
  ASSERT_TRUE(sealed);
  // Sixteen tag bytes need six base64 groups, the last one padded: 24 characters.
  EXPECT_EQ(sealed->ciphertext.size(), 24u);
  auto opened = open_payload(key.key.span(), *sealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(OpenPayload, AnySingleFlippedBitIsAPasswordMismatch) {
  const VaultKey key = fixed_key(3);
  auto sealed = seal_payload(key, byte_view("secret text"));
  ASSERT_TRUE(sealed);
  for (const bool in_nonce : {true, false}) {
    const auto original = decoded(in_nonce ? sealed->nonce : sealed->ciphertext);
    // Flips 96 bits for the 12 nonce bytes, then 216 for the 27 ciphertext bytes, the last 128 of
    // them in the tag. Bit 13, for instance, is mask 0x20 in byte 1.
    for (std::size_t bit = 0; bit < original.size() * 8; ++bit) {
      auto altered = original;
      altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EncryptedPayload tampered = *sealed;
      (in_nonce ? tampered.nonce : tampered.ciphertext) = base64_encode(altered);
      auto opened = open_payload(key.key.span(), tampered);
      ASSERT_FALSE(opened) << (in_nonce ? "nonce" : "ciphertext") << " bit " << bit;
      EXPECT_EQ(opened.error(), VaultError::password_mismatch());
    }
  }
  const VaultKey other = fixed_key(4);
  auto wrong_key = open_payload(other.key.span(), *sealed);
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error(), VaultError::password_mismatch());
}

TEST(OpenPayload, ChecksComeInOrderWithTheirTexts) {
  const VaultKey key = fixed_key(5);
  const std::string nonce12 = base64_encode(std::vector<std::uint8_t>(12, 7));
  const std::string nonce16 = base64_encode(std::vector<std::uint8_t>(16, 7));
  const std::string cipher15 = base64_encode(std::vector<std::uint8_t>(15, 7));
  const std::string cipher40 = base64_encode(std::vector<std::uint8_t>(40, 7));
  // The rows settle which fault is reported when there are several: both fields are decoded, nonce
  // first, before the nonce's length is checked, and a ciphertext too short to hold a tag counts
  // as a password mismatch. The numbers in the texts are character codes and offsets: 33 is '!',
  // and in "QR==" the R, 82, sets bits for which the single decoded byte has no room.
  struct Case {
    const char* name;
    EncryptedPayload payload;
    VaultError expected;
  } cases[] = {
      {"nonce not base64",
       {1, "", "!!!!", "QQ=="},
       VaultError::crypto("ノンスのデコード失敗: Invalid symbol 33, offset 0.")},
      {"ciphertext not base64", {1, "", nonce12, "QQ"}, VaultError::crypto("暗号文のデコード失敗: Invalid padding")},
      {"ciphertext fault wins over nonce length",
       {1, "", nonce16, "QR=="},
       VaultError::crypto("暗号文のデコード失敗: Invalid last symbol 82, offset 1.")},
      {"nonce of 16 bytes", {1, "", nonce16, cipher40}, VaultError::crypto("不正なノンス長です")},
      {"ciphertext shorter than a tag", {1, "", nonce12, cipher15}, VaultError::password_mismatch()},
      {"salt is not looked at", {9, "!!", nonce12, cipher40}, VaultError::password_mismatch()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_payload(key.key.span(), c.payload);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.expected);
    // The opening that decodes and decrypts within one buffer checks alike.
    EncryptedPayload taken = c.payload;
    // This form changes the payload it is given, so it gets a copy and the const table row stays
    // as it was.
    auto opened_in_place = open_payload_taking(key.key.span(), taken);
    ASSERT_FALSE(opened_in_place);
    EXPECT_EQ(opened_in_place.error(), c.expected);
  }
}

// Sealing and opening within one buffer give the bytes of the copying forms:
// the in-place sealing under the nonce seal_payload drew is seal_payload's
// ciphertext, and it opens in place to the plaintext, but not once any bit of
// it is flipped, and then it leaves nothing of a plaintext behind.
TEST(SealInPlace, MatchesTheCopyingFormsAndRefusesAnyChange) {
  const VaultKey key = fixed_key(6);
  for (const std::string_view plaintext : {std::string_view(""), std::string_view("secret text, 秘密")}) {
    SCOPED_TRACE(plaintext);
    auto sealed = seal_payload(key, byte_view(plaintext));
    ASSERT_TRUE(sealed);
    // GCM is deterministic for a given key, nonce and plaintext, so reusing the drawn nonce makes
    // the two ciphertexts comparable byte by byte.
    const auto nonce = decoded(sealed->nonce);
    ASSERT_EQ(nonce.size(), kNonceSize);

    std::vector<std::uint8_t> buffer(plaintext.begin(), plaintext.end());
    // seal_in_place needs the plaintext at the front and kTagSize spare bytes behind it, where the
    // tag goes.
    buffer.resize(plaintext.size() + kTagSize);
    ASSERT_TRUE(
        seal_in_place(key.key.span(), std::span<const std::uint8_t, kNonceSize>(nonce.data(), kNonceSize), buffer));
    EXPECT_EQ(buffer, decoded(sealed->ciphertext));

    EncryptedPayload taken = *sealed;
    auto opened = open_payload_taking(key.key.span(), taken);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(as_text(*opened), plaintext);
    EXPECT_TRUE(taken.ciphertext.empty());

    // A step of 7 is shorter than a byte, so no byte is skipped, and the bit position shifts as it
    // goes: 0, 7, 14 and 21 are bits 0, 7, 6 and 5 of bytes 0, 0, 1 and 2. That makes 19 flips for
    // the empty text's 16 bytes and 40 for the other text's 35.
    for (std::size_t bit = 0; bit < buffer.size() * 8; bit += 7) {
      std::vector<std::uint8_t> altered = buffer;
      altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      const auto status = open_in_place(key.key.span(), nonce, altered);
      ASSERT_FALSE(status) << "bit " << bit;
      EXPECT_EQ(status.error(), VaultError::password_mismatch());
      // The range ends before the tag, so just the plaintext area has to be zero. For the empty
      // text the range is empty and the check holds by itself.
      EXPECT_TRUE(std::all_of(altered.begin(), altered.end() - kTagSize, [](std::uint8_t b) { return b == 0; }));
    }
  }
}

TEST(PasswordSealing, OpensWithThePasswordAndWithTheDerivedKey) {
  auto sealed = seal_with_password(" パスワード ", byte_view("backup contents"));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->salt.size(), 24u);
  EXPECT_EQ(sealed->nonce.size(), 16u);

  auto opened = open_with_password(" パスワード ", *sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(as_text(*opened), "backup contents");

  // Password sealing amounts to derive_key on the untrimmed password and the payload's own salt,
  // so a key derived once opens the payload without the password.
  const DerivedKey key = derive_key(byte_view(" パスワード "), decoded(sealed->salt));
  auto with_key = open_payload(key.span(), *sealed);
  ASSERT_TRUE(with_key);
  EXPECT_EQ(as_text(*with_key), "backup contents");

  EncryptedPayload other_version = *sealed;
  other_version.version = 9;
  EXPECT_TRUE(open_with_password(" パスワード ", other_version));

  // Without the surrounding spaces it is another password. GCM can't tell a wrong key from altered
  // data, hence the same error as for a flipped bit.
  auto wrong = open_with_password("パスワード", *sealed);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), VaultError::password_mismatch());
}

TEST(PasswordSealing, TwoSealingsDrawDifferentSaltsAndNonces) {
  auto first = seal_with_password("pw", byte_view("x"));
  auto second = seal_with_password("pw", byte_view("x"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->salt, second->salt);
  EXPECT_NE(first->nonce, second->nonce);
}

TEST(PasswordOpening, ChecksComeInOrderWithTheirTexts) {
  const std::string salt16 = base64_encode(std::vector<std::uint8_t>(16, 1));
  const std::string salt15 = base64_encode(std::vector<std::uint8_t>(15, 1));
  const std::string nonce12 = base64_encode(std::vector<std::uint8_t>(12, 2));
  const std::string nonce11 = base64_encode(std::vector<std::uint8_t>(11, 2));
  const std::string cipher20 = base64_encode(std::vector<std::uint8_t>(20, 3));
  // The order is: decode salt, nonce and ciphertext, check the salt length, then the nonce length,
  // then decrypt. The first four rows have later faults as well: in the fourth, a 15-byte salt and
  // an 11-byte nonce are both too short, and the salt is named.
  struct Case {
    const char* name;
    EncryptedPayload payload;
    VaultError expected;
  } cases[] = {
      {"salt not base64",
       {1, "!!", "@@", "##"},
       VaultError::crypto("ソルトのデコード失敗: Invalid symbol 33, offset 0.")},
      {"nonce not base64", {1, salt15, "Q", "##"}, VaultError::crypto("ノンスのデコード失敗: Invalid input length: 1")},
      {"ciphertext not base64",
       {1, salt15, nonce11, "QQ="},
       VaultError::crypto("暗号文のデコード失敗: Invalid padding")},
      {"salt length before nonce length", {1, salt15, nonce11, cipher20}, VaultError::crypto("不正なソルト長です")},
      {"nonce length", {1, salt16, nonce11, cipher20}, VaultError::crypto("不正なノンス長です")},
      {"wrong password", {1, salt16, nonce12, cipher20}, VaultError::password_mismatch()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = open_with_password("pw", c.payload);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.expected);
  }
}

TEST(SealPayload, PlaintextBoundIsTwoToThe36Bytes) {
  // Only a number is passed, so the bound and the first value beyond it can be tried without a
  // buffer of that size.
  EXPECT_TRUE(check_plaintext_size(kLargestPlaintext));
  auto too_large = check_plaintext_size(kLargestPlaintext + 1);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind(), VaultError::Kind::Crypto);
}

#ifndef _WIN32
// An independent implementation (Python's cryptography and hashlib) opens what
// we seal and seals what we open. The Windows build is checked the same way
// from the Linux side, on files its runner wrote (tests/interop).
class PythonInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running. The probe and run() name the same
    // interpreter by its full path, so a package found here is there for the scripts too.
    if (std::system("/usr/bin/python3 -c 'import cryptography.hazmat.primitives.ciphers.aead' 2>/dev/null") != 0) {
      GTEST_SKIP() << "python3-cryptography is not installed";
    }
  }
  std::string run(const std::string& script) {
    const std::string path = (profile_.root() / "interop.py").string();
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts. Going through a file also spares the scripts, with their quotes
    // and line breaks, any shell quoting.
    std::ofstream(path) << script;
    std::string output;
    FILE* pipe = popen(("/usr/bin/python3 " + path).c_str(), "r");
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) pclose(pipe);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }
  testing::TempProfile profile_;
};

TEST_F(PythonInterop, OurPasswordSealingOpensInPython) {
  auto sealed = seal_with_password("pässwörd 鍵", byte_view("{\"version\":1,\"groups\":[]}"));
  ASSERT_TRUE(sealed);
  // Base64 text has no quotes or backslashes, so it can be pasted into the Python literals. The
  // 600000 must match the count behind seal_with_password; otherwise the keys differ, decrypt
  // raises an exception and nothing is printed. None means no associated data.
  const std::string plaintext =
      run("import base64, hashlib\n"
          "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
          "salt = base64.b64decode('" +
          sealed->salt +
          "')\n"
          "key = hashlib.pbkdf2_hmac('sha256', 'pässwörd 鍵'.encode(), salt, 600000, 32)\n"
          "print(AESGCM(key).decrypt(base64.b64decode('" +
          sealed->nonce + "'), base64.b64decode('" + sealed->ciphertext + "'), None).decode())\n");
  EXPECT_EQ(plaintext, "{\"version\":1,\"groups\":[]}");
}

TEST_F(PythonInterop, PythonSealingOpensWithOurCode) {
  const std::string lines =
      run("import base64, hashlib, os\n"
          "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
          "salt, nonce = os.urandom(16), os.urandom(12)\n"
          "key = hashlib.pbkdf2_hmac('sha256', 'パスワード'.encode(), salt, 600000, 32)\n"
          "sealed = AESGCM(key).encrypt(nonce, 'こんにちは'.encode(), None)\n"
          "print(base64.b64encode(salt).decode()); print(base64.b64encode(nonce).decode())\n"
          "print(base64.b64encode(sealed).decode())\n");
  const auto first = lines.find('\n');
  const auto second = lines.find('\n', first + 1);
  // This also catches output without a line break: the first find returns npos, npos + 1 wraps to
  // 0, and the second search finds nothing either.
  ASSERT_NE(second, std::string::npos) << lines;
  // The salt's 24 characters and the nonce's 16 put the line breaks at 24 and 41, so the nonce is
  // 41 - 24 - 1 = 16 characters from 25. run() has removed the final break, so the rest is exactly
  // the ciphertext.
  const EncryptedPayload payload{1, lines.substr(0, first), lines.substr(first + 1, second - first - 1),
                                 lines.substr(second + 1)};
  auto opened = open_with_password("パスワード", payload);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(as_text(*opened), "こんにちは");
}

#endif

}  // namespace
}  // namespace tessera
