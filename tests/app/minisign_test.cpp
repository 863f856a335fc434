/*
 * Checks the reading and verifying of minisign signatures, and the BLAKE2b-512 digest they are
 * made over. The fixture has the minisign tool create two key pairs and sign a file in a scratch
 * folder; the tests then parse the resulting text, often after editing one line, and verify it
 * against a key and a digest. Parsing and verifying are separate steps: malformed text must fail
 * in the first, while well-formed but wrong signatures must pass it and fail in the second. The
 * digest also has a test of its own that needs no tool.
 */
#include "app/update/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base64.h"
#include "scratch_folder.h"

namespace tessera {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

// Each byte gives two digits, high half first: 0xBA becomes "ba".
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// The span only borrows the string. A temporary may be passed, but its span is good only until the
// end of that full expression.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Blake2b512Digest digest_of(const std::string& content) {
  Blake2b512 hash;
  EXPECT_TRUE(hash.update(bytes_of(content)));
  auto digest = hash.finish();
  EXPECT_TRUE(digest);
  // EXPECT does not leave the function, so a failed finish falls back to a zeroed digest instead
  // of reading an absent value.
  return digest ? *digest : Blake2b512Digest{};
}

// Lines count from 0: in a signature file 0 is the untrusted comment, 1 the signature, 2 the
// trusted comment and 3 the global signature. The newline stays in place. The text must hold at
// least index newlines, because a failed find gives npos, and npos + 1 wraps to 0, back to the
// first line.
std::string replace_line(std::string text, std::size_t index, const std::string& line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start);
  return text.replace(start, end - start, line);
}

// Walks the lines as replace_line does and returns one without its newline; a last line with no
// newline is returned up to the end.
std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Key pairs and signatures come from Debian's minisign, made afresh in each
// run, so the verifier is checked against an independent implementation.
class MinisignTest : public ::testing::Test {
 protected:
  // A fatal failure here, even one inside run, makes GoogleTest skip the test body, so no test
  // works with missing keys.
  void SetUp() override {
    ASSERT_EQ(std::system("command -v minisign >/dev/null 2>&1"), 0) << "minisign is not installed (scripts/setup.sh)";
    make_key("trusted");
    make_key("stranger");
    write_file(folder_ / "update.bin", content_);
  }

  // -W creates the key without a password; otherwise minisign would stop and ask for one.
  void make_key(const std::string& name) { run("minisign -G -W -p " + name + ".pub -s " + name + ".key >/dev/null"); }

  std::string sign(const std::string& key, const std::string& flags = "") {
    // Tests sign the same file several times. Removing the old signature first means a failed
    // command cannot leave an earlier key's signature to be read as the new one.
    std::filesystem::remove(folder_ / "update.bin.minisig");
    run("minisign -S " + flags + " -s " + key + ".key -m update.bin -t 'tessera 0.2.0' >/dev/null");
    return read_file(folder_ / "update.bin.minisig");
  }

  // ASSERT_EQ returns from the function it stands in and so needs a void one; after a failure the
  // caller carries on.
  void run(const std::string& command) {
    const std::string line = "cd '" + folder_.path().string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }

  MinisignPublicKey key(const std::string& name) {
    auto parsed = parse_minisign_public_key(read_file(folder_ / (name + ".pub")));
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : MinisignPublicKey{};
  }

  ScratchFolder folder_;
  // 100022 bytes, many times the 128-byte block of BLAKE2b.
  const std::string content_ = std::string(100000, 'x') + "tessera update payload";
};

TEST_F(MinisignTest, AGoodSignatureVerifiesInBothItsForms) {
  const std::string signature_text = sign("trusted");
  auto signature = parse_minisign_signature(signature_text);
  ASSERT_TRUE(signature) << signature.error();
  // The parsed comment comes without its "trusted comment: " prefix.
  EXPECT_EQ(signature->trusted_comment, "tessera 0.2.0");
  EXPECT_TRUE(verify_minisign(key("trusted"), *signature, digest_of(content_)));

  // The manifest's and the build settings' form: Base64 of the whole file.
  auto from_base64 = parse_minisign_signature_base64(base64_encode(bytes_of(signature_text)));
  ASSERT_TRUE(from_base64) << from_base64.error();
  auto public_key = parse_minisign_public_key_base64(base64_encode(bytes_of(read_file(folder_ / "trusted.pub"))));
  ASSERT_TRUE(public_key) << public_key.error();
  EXPECT_TRUE(verify_minisign(*public_key, *from_base64, digest_of(content_)));
}

TEST_F(MinisignTest, EveryTamperingIsRefusedButTheUnsignedComment) {
  const std::string good = sign("trusted");
  const std::string stranger = sign("stranger");
  const std::string legacy = sign("trusted", "-l");

  // Another key's signature wearing the trusted key's id.
  auto stranger_line = base64_decode(line_of(stranger, 1));
  ASSERT_TRUE(stranger_line);
  const MinisignPublicKey trusted_key = key("trusted");
  // The decoded line holds a 2-byte algorithm tag, the 8-byte key id and the 64-byte signature.
  // Overwriting the id at offset 2 gets past the key id comparison, so only the signature check
  // itself can refuse the result.
  std::copy(trusted_key.key_id.begin(), trusted_key.key_id.end(), stranger_line->begin() + 2);
  const std::string disguised = replace_line(stranger, 1, base64_encode(*stranger_line));

  std::string flipped = content_;
  // A single changed bit gives another digest.
  flipped[flipped.size() / 2] ^= 0x01;

  struct Case {
    const char* name;
    std::string signature;
    std::string content;
    const char* failure;  // nullptr: verifies
  };
  // The failure text is searched for in the error, so each row also pins which check refused it.
  // The untrusted comment is covered by no signature and may change freely. The trusted comment is
  // covered by the global signature, so editing it fails even though the file still matches.
  const Case cases[] = {
      {"good", good, content_, nullptr},
      {"edited untrusted comment", replace_line(good, 0, "untrusted comment: anything at all"), content_, nullptr},
      {"CRLF line ends",
       [&] {
         std::string crlf;
         for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       content_, nullptr},
      {"flipped byte in the file", good, flipped, "does not match the file"},
      {"signed by another key", stranger, content_, "another key"},
      {"another key's signature with our key id", disguised, content_, "does not match the file"},
      {"edited trusted comment", replace_line(good, 2, "trusted comment: tessera 9.9.9"), content_, "trusted comment"},
      {"legacy signature over the raw file", legacy, content_, "prehashed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto signature = parse_minisign_signature(c.signature);
    // Every row must parse, even the bad ones; the refusal has to come from verify_minisign.
    ASSERT_TRUE(signature) << signature.error();
    auto verified = verify_minisign(trusted_key, *signature, digest_of(c.content));
    if (c.failure == nullptr) {
      EXPECT_TRUE(verified) << verified.error();
    } else {
      ASSERT_FALSE(verified);
      EXPECT_NE(verified.error().find(c.failure), std::string::npos) << verified.error();
    }
  }
}

// The comment alone is judged before a download, so it must hold on its own.
TEST_F(MinisignTest, TheTrustedCommentVerifiesWithoutTheFile) {
  const std::string good = sign("trusted");
  const std::string legacy = sign("trusted", "-l");
  const std::string stranger = sign("stranger");
  const std::pair<const char*, std::string> refused[] = {
      {"edited trusted comment", replace_line(good, 2, "trusted comment: tessera 9.9.9")},
      {"signed by another key", stranger},
      {"legacy signature", legacy},
  };
  const MinisignPublicKey trusted_key = key("trusted");
  auto signature = parse_minisign_signature(good);
  ASSERT_TRUE(signature) << signature.error();
  // No digest is passed: the global signature covers the file signature and the trusted comment,
  // which are both in the parsed text.
  auto vouched = verify_minisign_comment(trusted_key, *signature);
  EXPECT_TRUE(vouched) << vouched.error();
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    auto parsed = parse_minisign_signature(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_FALSE(verify_minisign_comment(trusted_key, *parsed));
  }
}

TEST_F(MinisignTest, MalformedFilesAreRefusedWhenRead) {
  const std::string good = sign("trusted");
  const std::string public_text = read_file(folder_ / "trusted.pub");
  auto short_line = base64_decode(line_of(good, 1));
  ASSERT_TRUE(short_line);
  // Leaves 73 of the 74 bytes, so the line is still valid Base64 but has the wrong length.
  short_line->pop_back();

  // For the three-line case, rfind starts before the final newline and so finds the one ending the
  // third line; what follows it is cut off. "AAA" fails because its length is not a multiple of
  // four.
  const std::pair<const char*, std::string> signatures[] = {
      {"empty", ""},
      {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
      {"no untrusted comment", replace_line(good, 0, "comment: x")},
      {"no trusted comment", replace_line(good, 2, "comment: x")},
      {"signature line not Base64", replace_line(good, 1, "!!!!")},
      {"signature line one byte short", replace_line(good, 1, base64_encode(*short_line))},
      {"global signature not Base64", replace_line(good, 3, "AAA")},
  };
  for (const auto& [name, text] : signatures) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_minisign_signature(text));
  }
  EXPECT_FALSE(parse_minisign_signature_base64("not base64!"));

  auto key_line = base64_decode(line_of(public_text, 1));
  ASSERT_TRUE(key_line);
  auto other_algorithm = *key_line;
  // The key line begins with the two letters "Ed"; this makes them "EX" and leaves the length and
  // the rest as they were.
  other_algorithm[1] = 'X';
  const std::pair<const char*, std::string> keys[] = {
      {"empty", ""},
      {"key line only", line_of(public_text, 1) + "\n"},
      {"extra line", public_text + "extra\n"},
      {"key line not Base64", replace_line(public_text, 1, "%%%")},
      {"not an Ed25519 key", replace_line(public_text, 1, base64_encode(other_algorithm))},
  };
  for (const auto& [name, text] : keys) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_minisign_public_key(text));
  }
  // The unedited text is accepted, so the refusals above come from the edits.
  EXPECT_TRUE(parse_minisign_public_key(public_text));
}

// Published BLAKE2b-512 vectors (RFC 7693 for "abc").
TEST(Blake2b512Test, KnownAnswersAndChunkedInput) {
  const std::pair<std::string, const char*> cases[] = {
      {"",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b90"
       "3a685b1448b755d56f701afe9be2ce"},
      {"abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc95"
       "18d38aa8dbf1925ab92386edd4009923"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(hex(digest_of(input)), expected);
  }
  // The same input in pieces must give the digest of "abc"; the empty piece must be accepted and
  // change nothing.
  Blake2b512 chunked;
  for (const char* piece : {"a", "", "bc"}) ASSERT_TRUE(chunked.update(bytes_of(piece)));
  auto digest = chunked.finish();
  ASSERT_TRUE(digest);
  EXPECT_EQ(hex(*digest), cases[1].second);
  // A hash can be finished only once; a second call gives an error, not the digest again.
  EXPECT_FALSE(chunked.finish());
}

}  // namespace
}  // namespace tessera
