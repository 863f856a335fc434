// An implementation outside this code base, fed the password as Unicode code
// points, so that both the derivation and our UTF-8 handling are checked
// against something that shares neither.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/byte_view.h"
#include "vault/kdf/kdf.h"
#include "vault/kdf/kernel_choice.h"

namespace tessera {
namespace {

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

// Only the shell's exit status counts: command -v ends with 0 when it finds the program. Both
// output streams are discarded, so the probe adds nothing to the test log.
bool python_available() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// Runs a shell command and returns its standard output without the final
// line break; empty when the command fails.
std::string command_output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) output += chunk.data();
  // The exit status is known only once the pipe is closed. A Python error thus turns whatever was
  // already read into an empty string, which the callers catch by its length.
  if (pclose(pipe) != 0) return {};
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// Builds a one-line Python program, in double quotes for the shell and with single quotes for
// Python's own strings. The shell leaves a backslash before u or U alone there, so the escapes
// reach Python, which turns them into characters. The arguments are pasted in unescaped and so
// must hold no double quote, dollar sign or backquote.
std::string python_pbkdf2_hex(std::string_view python_string_literal, std::string_view salt_hex,
                              std::uint32_t iterations) {
  const std::string program = "import hashlib; print(hashlib.pbkdf2_hmac('sha256', " +
                              std::string(python_string_literal) + ".encode('utf-8'), bytes.fromhex('" +
                              std::string(salt_hex) + "'), " + std::to_string(iterations) + ", 32).hex())";
  return command_output("python3 -c \"" + program + "\"");
}

std::string u8_text(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

std::array<std::uint8_t, 16> salt_of(std::string_view hex) {
  std::array<std::uint8_t, 16> salt{};
  for (std::size_t i = 0; i < salt.size(); ++i) {
    // Reads digits 2i and 2i + 1, so the "0f" at i = 15 of the first salt below becomes 15. The
    // text needs 32 digits; once it runs out, substr or stoi throws.
    salt[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  }
  return salt;
}

TEST(DeriveKeyInterop, MatchesPythonHashlibForNonAsciiPasswords) {
  if (!python_available()) GTEST_SKIP() << "python3 is not installed";

  struct Case {
    std::u8string_view password;
    std::string_view python_literal;  // the same text spelled as code points
    std::string_view salt_hex;
    std::uint32_t iterations;
  };
  // Raw strings keep the backslashes for Python to read. The key emoji lies above U+FFFF, so it
  // needs the eight-digit \U form and takes four bytes in UTF-8, where the kana take three.
  const Case cases[] = {
      {u8"パスワード🔑", R"('\u30d1\u30b9\u30ef\u30fc\u30c9\U0001f511')", "000102030405060708090a0b0c0d0e0f",
       kKdfIterations},
      {u8"Grüße, Jürgen — 鍵", R"('Gr\u00fc\u00dfe, J\u00fcrgen \u2014 \u9375')", "f0e1d2c3b4a5968778695a4b3c2d1e0f",
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.python_literal);
    const std::string password = u8_text(c.password);
    const std::array<std::uint8_t, 16> salt = salt_of(c.salt_hex);

    // derive_key takes no count, so it can serve only the row that asks for kKdfIterations; the
    // 4096 row passes its count explicitly.
    const DerivedKey key = c.iterations == kKdfIterations ? derive_key(byte_view(password), salt)
                                                          : pbkdf2_hmac_sha256(byte_view(password), salt, c.iterations);

    const std::string expected = python_pbkdf2_hex(c.python_literal, c.salt_hex, c.iterations);
    ASSERT_EQ(expected.size(), 64u) << "python3 gave: " << expected;
    EXPECT_EQ(to_hex(key.span()), expected);
  }
}

// Two derivations computed together, on each loop this processor can run, give
// hashlib's bytes in both lanes.
TEST(DeriveKeyInterop, PairMatchesPythonHashlibOnEveryKernel) {
  if (!python_available()) GTEST_SKIP() << "python3 is not installed";

  constexpr std::uint32_t kIterations = 4096;
  const std::string first = u8_text(u8"パスワード🔑");
  const std::string second = u8_text(u8"Grüße, Jürgen — 鍵");
  const auto first_salt = salt_of("000102030405060708090a0b0c0d0e0f");
  const auto second_salt = salt_of("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  // Computed once, before the loop, since the expected bytes don't depend on the kernel and each
  // call starts a Python process.
  const std::string expected_first = python_pbkdf2_hex(R"('\u30d1\u30b9\u30ef\u30fc\u30c9\U0001f511')",
                                                       "000102030405060708090a0b0c0d0e0f", kIterations);
  const std::string expected_second = python_pbkdf2_hex(R"('Gr\u00fc\u00dfe, J\u00fcrgen \u2014 \u9375')",
                                                        "f0e1d2c3b4a5968778695a4b3c2d1e0f", kIterations);
  ASSERT_EQ(expected_first.size(), 64u) << "python3 gave: " << expected_first;
  ASSERT_EQ(expected_second.size(), 64u) << "python3 gave: " << expected_second;

  for (kdf_detail::Kernel kernel : {kdf_detail::Kernel::OpenSslBlockFunction, kdf_detail::Kernel::ShaExtensions}) {
    if (!kdf_detail::kernel_available(kernel)) continue;
    SCOPED_TRACE(kernel == kdf_detail::Kernel::ShaExtensions ? "SHA extensions" : "OpenSSL block function");
    // The lanes differ in both password and salt, so results returned in swapped order would fail
    // both comparisons.
    const DerivedKeyPair pair = kdf_detail::pbkdf2_hmac_sha256_pair_on(kernel, {byte_view(first), first_salt},
                                                                       {byte_view(second), second_salt}, kIterations);
    EXPECT_EQ(to_hex(pair.first.span()), expected_first);
    EXPECT_EQ(to_hex(pair.second.span()), expected_second);
  }
}

}  // namespace
}  // namespace tessera
