#include "core/blank_text.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(IsBlank, OnlyUnicodeWhiteSpaceCountsAsBlank) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"   ", true},
      {"\t\n\v\f\r", true},
      {"\u3000\u3000", true},  // ideographic space
      {"\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F", true},
      {" a ", false},
      {"\u200B", false},  // zero width space is not White_Space
      {"\u3000x\u3000", false},
      {"\xff", false},      // malformed UTF-8 is visible
      {"\xe3\x80", false},  // truncated ideographic space
  };
  for (const auto& [text, blank] : cases) {
    EXPECT_EQ(is_blank(text), blank) << text;
  }
}

}  // namespace
}  // namespace tessera
