/*
 * Checks PBKDF2-HMAC-SHA256 derivations against published values and against OpenSSL's
 * PKCS5_PBKDF2_HMAC, the reference for single keys and pairs alike. Inputs come from the table of
 * published vectors, a shared password list and generated byte patterns, and keys are compared as
 * hex text so that a failure prints readable bytes. Pairs run on each kernel the processor offers
 * and must also agree with the single form. The last test sets the two iteration loops side by
 * side on raw chaining values, without the HMAC key setup around them.
 */
#include "vault/kdf/kdf.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/byte_view.h"
#include "vault/kdf/kernel_choice.h"
#include "vault/kdf/pbkdf2_loop.h"

namespace tessera {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

// The reference: OpenSSL's generic implementation, at any output length.
Bytes openssl_pbkdf2(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                     std::uint32_t iterations, std::size_t length) {
  Bytes out(length);
  const int ok = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                                   salt.data(), static_cast<int>(salt.size()), static_cast<int>(iterations),
                                   EVP_sha256(), static_cast<int>(length), out.data());
  // EXPECT, because gtest's ASSERT macros return without a value and don't compile in a function
  // that returns one. After a failure the buffer is still handed back and the caller's comparison
  // runs on it.
  EXPECT_EQ(ok, 1);
  return out;
}

std::string u8_text(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

// Bytes that are neither all ASCII nor a repeating short pattern.
Bytes patterned(std::size_t length, std::uint8_t seed) {
  Bytes bytes(length);
  // Multiplying by 131 scatters neighbouring bytes, and i >> 3 adds one more after each eight, so
  // the run doesn't simply repeat after 256 bytes. With seed 0x41 (65) the bytes start 65, 196,
  // 71, and byte 8 is 65 + 1048 + 1 = 1114, which the cast cuts to 90.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 131 + (i >> 3));
  return bytes;
}

// Published PBKDF2-HMAC-SHA256 values: RFC 7914 section 11, and the
// "password"/"salt" family that extends RFC 6070's SHA-1 vectors to SHA-256.
struct PublishedVector {
  std::string_view password;
  std::string_view salt;
  std::uint32_t iterations;
  std::string_view derived_hex;  // at its published length
};

// The length is given because a string_view made from a bare literal stops at the first NUL and
// would hold just "pass". It counts 4 + 1 + 4 bytes here and 2 + 1 + 2 for the salt.
constexpr std::string_view kNulPassword{"pass\0word", 9};
constexpr std::string_view kNulSalt{"sa\0lt", 5};

const PublishedVector kPublishedVectors[] = {
    {"passwd", "salt", 1,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
     "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    {"Password", "NaCl", 80000,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
     "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
    {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
    {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    {kNulPassword, kNulSalt, 4096, "89429c4c3f2482a554f61135661b4741"},
};

TEST(Pbkdf2HmacSha256, MatchesPublishedVectors) {
  for (const PublishedVector& v : kPublishedVectors) {
    SCOPED_TRACE(std::string(v.password) + " / " + std::string(v.salt) + " / c=" + std::to_string(v.iterations));
    const std::size_t published_length = v.derived_hex.size() / 2;

    // The literal itself is checked, so a mistyped vector cannot pass unnoticed.
    EXPECT_EQ(to_hex(openssl_pbkdf2(byte_view(v.password), byte_view(v.salt), v.iterations, published_length)),
              v.derived_hex);

    const DerivedKey key = pbkdf2_hmac_sha256(byte_view(v.password), byte_view(v.salt), v.iterations);
    // A key has 32 bytes, while the table holds outputs of 16, 32, 40 and 64. PBKDF2 computes its
    // output in independent blocks of one hash length, so a longer output begins with the same 32
    // bytes: the 64-byte vectors are compared over 32 bytes, or 64 digits, and the 16-byte one
    // over 16.
    const std::size_t compared = std::min(published_length, key.size());
    EXPECT_EQ(to_hex(std::span(key.data(), compared)), v.derived_hex.substr(0, 2 * compared));
  }
}

// Passwords around the HMAC block size (64: used as is, 65: hashed first),
// salts around the block boundaries of the first iteration's message.
const std::vector<Bytes>& cross_check_passwords() {
  // Built on the first call and then kept, so case_name and the tests see one list in a fixed
  // order, which the index in the test parameters relies on.
  static const std::vector<Bytes> passwords = [] {
    std::vector<Bytes> list;
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 200u}) list.push_back(patterned(length, 0x41));
    const std::string japanese = u8_text(u8"パスワードは秘密です、鍵🔑");
    list.emplace_back(japanese.begin(), japanese.end());
    return list;
  }();
  return passwords;
}

class Pbkdf2AgainstOpenSsl : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t, std::uint32_t>> {};

TEST_P(Pbkdf2AgainstOpenSsl, DerivesTheSameBytes) {
  const auto [password_index, salt_length, iterations] = GetParam();
  const Bytes& password = cross_check_passwords()[password_index];
  const Bytes salt = patterned(salt_length, 0x9c);

  const DerivedKey key = pbkdf2_hmac_sha256(password, salt, iterations);

  EXPECT_EQ(to_hex(key.span()), to_hex(openssl_pbkdf2(password, salt, iterations, key.size())));
}

// gtest accepts only letters, digits and underscores in these names and wants them unique. The
// password's byte length is its label, as in password40_salt16_c1000 for the Japanese text, so two
// passwords of one length would collide.
std::string case_name(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t, std::uint32_t>>& param_info) {
  const auto [password_index, salt_length, iterations] = param_info.param;
  return "password" + std::to_string(cross_check_passwords()[password_index].size()) + "_salt" +
         std::to_string(salt_length) + "_c" + std::to_string(iterations);
}

// Range excludes its end, giving indexes 0 to 6 for the seven passwords; one added to the list is
// not covered until the 7 grows with it. The product is 7 x 6 x 4 = 168 cases. Counts 1 to 3 cover
// a result that is U1 alone and the first chained steps, where a loop running once too often or
// too seldom would show.
INSTANTIATE_TEST_SUITE_P(PasswordSaltIterations, Pbkdf2AgainstOpenSsl,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 7),
                                            ::testing::Values<std::size_t>(0, 1, 16, 64, 65, 130),
                                            ::testing::Values<std::uint32_t>(1, 2, 3, 1000)),
                         case_name);

TEST(DeriveKey, MatchesOpenSslAtTheFullIterationCount) {
  struct Case {
    std::string password;
    Bytes salt;
  };
  const Case cases[] = {
      {u8_text(u8"正しい馬のバッテリー"), patterned(16, 0x10)},
      {"", patterned(16, 0x20)},
      {std::string(100, 'x'), patterned(16, 0x30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("password length " + std::to_string(c.password.size()));
    const DerivedKey key = derive_key(byte_view(c.password), c.salt);
    EXPECT_EQ(to_hex(key.span()), to_hex(openssl_pbkdf2(byte_view(c.password), c.salt, kKdfIterations, key.size())));
  }
}

// The derivation takes the bytes exactly as given; trimming is the callers'
// business, and only for their blank checks.
TEST(DeriveKey, SurroundingSpacesChangeTheKeyAndRepeatsDoNot) {
  const Bytes salt = patterned(16, 0x55);
  const std::string base = "hunter2";
  const DerivedKey base_key = derive_key(byte_view(base), salt);

  // Equal input must give an equal key; without this, the inequalities below would also hold for a
  // derivation that isn't deterministic.
  EXPECT_EQ(derive_key(byte_view(base), salt), base_key);
  for (const std::string& padded : {base + " ", " " + base}) {
    SCOPED_TRACE("'" + padded + "'");
    EXPECT_NE(derive_key(byte_view(padded), salt), base_key);
  }
}

// Both loops, each forced, wherever this processor can run them.
std::vector<kdf_detail::Kernel> available_kernels() {
  std::vector<kdf_detail::Kernel> kernels;
  for (kdf_detail::Kernel kernel : {kdf_detail::Kernel::OpenSslBlockFunction, kdf_detail::Kernel::ShaExtensions}) {
    if (kdf_detail::kernel_available(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

std::string kernel_name(kdf_detail::Kernel kernel) {
  return kernel == kdf_detail::Kernel::ShaExtensions ? "SHA extensions" : "OpenSSL block function";
}

// A pair gives each lane the bytes of its own single derivation and of
// OpenSSL, whatever the other lane holds: the lanes are paired with partners
// of other lengths and iteration-count-equal neighbours from the same table,
// so a lane that read its partner's key, salt or chain would show.
TEST(Pbkdf2Pair, EachLaneEqualsTheSingleDerivationAndOpenSsl) {
  const std::vector<Bytes>& passwords = cross_check_passwords();
  const std::size_t salt_lengths[] = {0, 1, 16, 64, 65, 130};
  struct Lane {
    Bytes password;
    Bytes salt;
  };
  std::vector<Lane> lanes;
  for (std::size_t p = 0; p < passwords.size(); ++p) {
    // Seven passwords meet six salt lengths, so the last one takes length 0 again. Using p as the
    // seed makes the salts differ in their bytes as well as their lengths.
    lanes.push_back({passwords[p], patterned(salt_lengths[p % std::size(salt_lengths)], static_cast<std::uint8_t>(p))});
  }
  for (const PublishedVector& v : kPublishedVectors) {
    if (v.iterations != 4096) continue;
    lanes.push_back({Bytes(v.password.begin(), v.password.end()), Bytes(v.salt.begin(), v.salt.end())});
  }

  for (kdf_detail::Kernel kernel : available_kernels()) {
    for (std::uint32_t iterations : {1u, 2u, 3u, 4096u}) {
      for (std::size_t i = 0; i < lanes.size(); ++i) {
        const Lane& first = lanes[i];
        // The seven passwords and the three 4096-count vectors make ten lanes. A step of 3 around
        // them pairs lane 9 with lane 2 and no lane with itself, and over the whole loop a lane
        // stands once first and once second.
        const Lane& second = lanes[(i + 3) % lanes.size()];
        SCOPED_TRACE(kernel_name(kernel) + ", c=" + std::to_string(iterations) + ", lanes " + std::to_string(i) + "+" +
                     std::to_string((i + 3) % lanes.size()));
        const DerivedKeyPair pair = kdf_detail::pbkdf2_hmac_sha256_pair_on(kernel, {first.password, first.salt},
                                                                           {second.password, second.salt}, iterations);
        EXPECT_EQ(to_hex(pair.first.span()), to_hex(openssl_pbkdf2(first.password, first.salt, iterations, 32)));
        EXPECT_EQ(to_hex(pair.second.span()), to_hex(openssl_pbkdf2(second.password, second.salt, iterations, 32)));
        EXPECT_EQ(pair.first, kdf_detail::pbkdf2_hmac_sha256_on(kernel, first.password, first.salt, iterations));
        EXPECT_EQ(pair.second, kdf_detail::pbkdf2_hmac_sha256_on(kernel, second.password, second.salt, iterations));
      }
    }
  }
}

TEST(Pbkdf2Pair, MatchesPublishedVectorsInEitherLane) {
  for (kdf_detail::Kernel kernel : available_kernels()) {
    for (const PublishedVector& v : kPublishedVectors) {
      SCOPED_TRACE(kernel_name(kernel) + ": " + std::string(v.password) + " / c=" + std::to_string(v.iterations));
      // The partner uses one pattern as both password and salt. The vector sits first in one lane,
      // then in the other, so both positions are held to the published bytes.
      const Bytes other = patterned(16, 0x77);
      const DerivedKeyPair as_first = kdf_detail::pbkdf2_hmac_sha256_pair_on(
          kernel, {byte_view(v.password), byte_view(v.salt)}, {other, other}, v.iterations);
      const DerivedKeyPair as_second = kdf_detail::pbkdf2_hmac_sha256_pair_on(
          kernel, {other, other}, {byte_view(v.password), byte_view(v.salt)}, v.iterations);
      const std::size_t compared = std::min(v.derived_hex.size() / 2, std::size_t{32});
      EXPECT_EQ(to_hex(std::span(as_first.first.data(), compared)), v.derived_hex.substr(0, 2 * compared));
      EXPECT_EQ(to_hex(std::span(as_second.second.data(), compared)), v.derived_hex.substr(0, 2 * compared));
    }
  }
}

// The pair at the full count on the loop every unlock takes, two lanes that
// share a password but not a salt, as a verifier and a data key do.
TEST(DeriveKeyPair, MatchesOpenSslAtTheFullIterationCount) {
  const std::string password = u8_text(u8"正しい馬のバッテリー");
  const Bytes verifier_salt = patterned(16, 0x10);
  const Bytes data_salt = patterned(16, 0x11);
  const DerivedKeyPair pair = derive_key_pair({byte_view(password), verifier_salt}, {byte_view(password), data_salt});
  EXPECT_EQ(to_hex(pair.first.span()), to_hex(openssl_pbkdf2(byte_view(password), verifier_salt, kKdfIterations, 32)));
  EXPECT_EQ(to_hex(pair.second.span()), to_hex(openssl_pbkdf2(byte_view(password), data_salt, kKdfIterations, 32)));
  EXPECT_NE(pair.first, pair.second);
}

#ifdef TESSERA_KDF_SHA_EXTENSIONS
// The derivation takes the SHA-extension kernel wherever the processor has
// one, so the comparisons with OpenSSL above only reach the block-function
// loop on older processors. Both loops must agree on any chaining values.
TEST(Pbkdf2Iterations, ShaExtensionKernelAgreesWithOpenSslBlockFunctionLoop) {
  // The macro decides whether this test is compiled; this check asks the processor at run time,
  // where running the kernel without the instructions would end the whole test program.
  if (!kdf_detail::cpu_has_sha_extensions()) GTEST_SKIP() << "no SHA extensions on this processor";

  std::uint32_t seed = 0x9e3779b9;
  const auto next_word = [&seed] {
    // A 32-bit xorshift step. It maps nonzero values to nonzero values, so the state can't get
    // stuck at 0, and the fixed start makes a failing round repeatable. The state carries on
    // between rounds, so they work on different words.
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (int round = 0; round < 3; ++round) {
    kdf_detail::HmacKeyStates key{};
    std::uint32_t u1[kdf_detail::kStateWords];
    for (std::uint32_t& w : key.inner) w = next_word();
    for (std::uint32_t& w : key.outer) w = next_word();
    for (std::uint32_t& w : u1) w = next_word();

    for (std::uint32_t iterations : {1u, 2u, 3u, 1000u}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", c=" + std::to_string(iterations));
      std::uint32_t via_openssl[kdf_detail::kStateWords];
      std::uint32_t via_sha_extensions[kdf_detail::kStateWords];
      // Both loops turn U1 into the final result in place, so they need separate copies; u1 stays
      // intact for the next count and for the last check.
      std::copy(std::begin(u1), std::end(u1), via_openssl);
      std::copy(std::begin(u1), std::end(u1), via_sha_extensions);

      kdf_detail::iterate_with_openssl(key, iterations, via_openssl);
      kdf_detail::iterate_with_sha_extensions(key, iterations, via_sha_extensions);

      EXPECT_TRUE(std::equal(std::begin(via_openssl), std::end(via_openssl), via_sha_extensions));
      // With one iteration the result is U1 itself, so the buffer must come back unchanged; with
      // more it must have changed. This catches two loops that agree because neither did anything.
      EXPECT_EQ(std::equal(std::begin(via_openssl), std::end(via_openssl), u1), iterations == 1);
    }
  }
}
#endif

}  // namespace
}  // namespace tessera
