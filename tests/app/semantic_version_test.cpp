/*
 * Pins down the version parser and the ordering of what it returns. One table separates texts that
 * parse from texts that give no value, a sorted list is compared neighbour by neighbour, and a
 * last table holds pairs that must rank as equal.
 */
#include "app/update/semantic_version.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessera {
namespace {

TEST(SemanticVersionTest, ParsesOnlyStrictVersions) {
  // A lower-case v may lead, but V or a surrounding space may not. "1.0.0-01" fails for its
  // leading zero, while "0A" passes because a letter makes it a word. The twenty-digit number
  // exceeds 64 bits and must fail, not wrap.
  const std::pair<const char*, bool> cases[] = {
      {"0.1.6", true},
      {"v0.1.6", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0+build.5", true},
      {"1.0.0-rc.1+sha.abc", true},
      {"10.20.30", true},
      {"1.0.0-0A.is.legal", true},
      {"1.0", false},
      {"1.0.0.0", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.0-01", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-a..b", false},
      {"1.0.0-a_b", false},
      {"", false},
      {"v", false},
      {"V1.0.0", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"-1.0.0", false},
      {"99999999999999999999.0.0", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_semantic_version(text).has_value(), valid);
  }
}

// Numeric identifiers compare as numbers, so beta.2 is below beta.11 although text order says
// otherwise. A number ranks below a word, and a pre-release below its release.
TEST(SemanticVersionTest, PrecedenceFollowsTheSemanticVersioningOrder) {
  // Each is lower than the next.
  const std::vector<const char*> ascending = {
      "0.1.5",      "0.1.6-rc.1",   "0.1.6",         "0.1.7",
      "0.2.0",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "2.0.0",        "2.1.0",         "2.1.1",
      "10.0.0",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    const auto lower = parse_semantic_version(ascending[i]);
    const auto higher = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher);
    EXPECT_TRUE(compare_precedence(*lower, *higher) < 0);
    // Asking in reverse catches a comparison that answers "less" both ways.
    EXPECT_TRUE(compare_precedence(*higher, *lower) > 0);
  }
}

TEST(SemanticVersionTest, BuildMetadataAndThePrefixDoNotCount) {
  const std::pair<const char*, const char*> equal[] = {
      {"1.0.0+a", "1.0.0+b"}, {"v0.1.6", "0.1.6"}, {"1.0.0-rc.1+x", "1.0.0-rc.1"}};
  for (const auto& [a, b] : equal) {
    SCOPED_TRACE(std::string(a) + " == " + b);
    EXPECT_TRUE(compare_precedence(*parse_semantic_version(a), *parse_semantic_version(b)) == 0);
  }
}

}  // namespace
}  // namespace tessera
