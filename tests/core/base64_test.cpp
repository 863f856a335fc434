/*
 * Pins the Base64 coder down from several sides: published vectors, exact text lengths, round
 * trips, a table of refusals with their full fault text, and the in-place functions compared with
 * OpenSSL and with the copying decoder. Decoding gives back either a value or a fault text, so the
 * tests assert which one they hold before they read it. The in-place functions share one buffer
 * between input and output, so where the bytes stand in it is part of what is tested.
 */
#include "core/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string text_of(const SecretBytes& bytes) { return {bytes.begin(), bytes.end()}; }

// RFC 4648, section 10.
TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string_view plain;
    std::string_view encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    // The trace names the case in a failure message, since all the cases fail at the same source
    // lines.
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded);
    const auto decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(text_of(*decoded), c.plain);
  }
}

TEST(Base64, AlphabetAndLengthsOfStoredValues) {
  // The bits 11111011 11111111 10111111 split into sixes as 62, 63, 62, 63, so this one group uses
  // both symbols beyond letters and digits.
  const std::vector<std::uint8_t> high{0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(high), "+/+/");
  struct Case {
    std::size_t bytes;
    std::size_t characters;
  };
  // Every started group of three bytes takes four characters: 16 bytes make 6 groups and 24
  // characters, 12 make 4 and 16, 32 make 11 and 44. The three sizes leave 1, 0 and 2 bytes over,
  // so each form of padding occurs.
  for (const Case c : {Case{16, 24}, Case{12, 16}, Case{32, 44}}) {
    SCOPED_TRACE(c.bytes);
    const std::vector<std::uint8_t> value(c.bytes, 0xa5);
    const std::string encoded = base64_encode(value);
    EXPECT_EQ(encoded.size(), c.characters);
    const auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), value.begin(), value.end()));
  }
}

TEST(Base64, EveryByteValueRoundTripsAtEveryAlignment) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Dropping 0, 1 or 2 leading bytes moves the rest to another place in their groups of three, and
  // gives lengths 256, 255 and 254, which leave 1, 0 and 2 bytes over.
  for (std::size_t drop = 0; drop < 3; ++drop) {
    SCOPED_TRACE(drop);
    const std::vector<std::uint8_t> value(all.begin() + static_cast<std::ptrdiff_t>(drop), all.end());
    const auto decoded = base64_decode(base64_encode(value));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), value.begin(), value.end()));
  }
}

TEST(Base64, DecodingAcceptsOnlyTheCanonicalForm) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // The fault texts also fix which fault wins. A bad symbol comes before a bad length: "!" reports
  // the symbol although one character can never be a group. In "QR==" the R is 17, or 010001, and
  // its low four bits belong to no byte, so they must be zero.
  const Case cases[] = {
      {"!AAA", "Invalid symbol 33, offset 0."},
      {"!", "Invalid symbol 33, offset 0."},
      {"Q===", "Invalid symbol 61, offset 1."},
      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"=", "Invalid symbol 61, offset 0."},
      {"====", "Invalid symbol 61, offset 0."},
      {"QQ==\n", "Invalid symbol 10, offset 4."},
      {"QQ== ", "Invalid symbol 32, offset 4."},
      {" QQ==", "Invalid symbol 32, offset 0."},
      {"QUJD\nQUJD", "Invalid symbol 10, offset 4."},
      {"AAAA!AAA", "Invalid symbol 33, offset 4."},
      {"AA!A", "Invalid symbol 33, offset 2."},
      {"Q!==", "Invalid symbol 33, offset 1."},
      {"Q=!=", "Invalid symbol 61, offset 1."},
      {"QQ=Q", "Invalid symbol 61, offset 2."},
      {"QQ=!", "Invalid symbol 61, offset 2."},
      {"QQQ=QQQQ", "Invalid symbol 61, offset 3."},
      {"QQ===", "Invalid symbol 61, offset 2."},
      {"-_==", "Invalid symbol 45, offset 0."},
      {"Q", "Invalid input length: 1"},
      {"QQQQQ", "Invalid input length: 5"},
      {"Zm9vYmFyQ", "Invalid input length: 9"},
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QQQ", "Invalid padding"},
      {"Zm9vYg", "Invalid padding"},
      {"Zm9vYmE", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto decoded = base64_decode(c.input);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.expected);
  }
}

// Vault-sized texts are encoded and decoded within one buffer. Checked against
// OpenSSL's own Base64 block coder at every length up to a few groups past
// any boundary, with bytes that differ at every position.
TEST(Base64, InPlaceCodingMatchesOpenSslAtEveryLength) {
  for (std::size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> bytes(length);
    // As 167 is odd, its multiples stay distinct modulo 256 for up to 256 positions, so no byte
    // value repeats within these 200.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 167 + length * 31 + 7);
    // EVP_EncodeBlock ends its text with a NUL that its return value does not count: 4 bytes need
    // 8 characters and a ninth place. The resize below drops it.
    std::string reference(base64_length(length) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), bytes.data(), static_cast<int>(length));
    reference.resize(static_cast<std::size_t>(written));

    std::string buffer(base64_length(length), '\0');
    // The raw bytes go at the end of a buffer already as long as the encoded text. For 4 bytes
    // that is offsets 4 to 7 of 8, which leaves the front free for output.
    std::copy(bytes.begin(), bytes.end(), buffer.end() - static_cast<std::ptrdiff_t>(length));
    base64_encode_in_place(buffer, length);
    EXPECT_EQ(buffer, reference);
    EXPECT_EQ(base64_encode(bytes), reference);

    auto decoded = base64_decode_in_place(buffer);
    ASSERT_TRUE(decoded) << decoded.error();
    // The comparison below reads this many bytes from the front of the buffer, so a wrong count
    // has to end the test first.
    ASSERT_EQ(*decoded, length);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(buffer.data())));
  }
}

// Decoding in place refuses with the same text as decoding into a copy,
// wherever the fault lies among groups already decoded over themselves.
TEST(Base64, InPlaceDecodingRefusesAsTheCopyingDecoderDoes) {
  for (std::string_view input : {"AAAA!AAA", "QUJDQUJD\nQUJD", "Zm9vYmFyQ", "Zm9vYmF=", "QUJDQQ=Q", "QUJD===="}) {
    SCOPED_TRACE(input);
    // Decoding in place writes over its input, so it gets a copy and the copying decoder still
    // sees the original text.
    std::string buffer(input);
    const auto in_place = base64_decode_in_place(buffer);
    const auto copied = base64_decode(input);
    ASSERT_FALSE(in_place);
    ASSERT_FALSE(copied);
    EXPECT_EQ(in_place.error(), copied.error());
  }
}

}  // namespace
}  // namespace tessera
