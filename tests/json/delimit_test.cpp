#include "json/delimit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace tessera::json_detail {
namespace {

// The plain reading: quotes found one by one, each counted as escaped by an
// odd run of backslashes before it, brackets counted outside strings.
std::size_t reference_end(std::string_view text, std::size_t start) {
  std::size_t depth = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t opened = i + 1;
      std::size_t from = opened;
      for (;;) {
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos) return std::string_view::npos;
        std::size_t backslashes = 0;
        while (quote - backslashes > opened && text[quote - backslashes - 1] == '\\') ++backslashes;
        from = quote + 1;
        if (backslashes % 2 == 0) break;
      }
      i = from - 1;
    } else if (c == '[' || c == '{') {
      ++depth;
      continue;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return std::string_view::npos;
      --depth;
    } else {
      continue;
    }
    if (depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

TEST(JsonDelimit, KnownValues) {
  struct Case {
    std::string_view text;
    std::size_t start;
    std::size_t end;
  };
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {R"("abc",1)", 0, 5},
      {R"("a\"b",1)", 0, 6},
      {R"("a\\"b")", 0, 5},
      {R"(["]",[1,{"}":2}]],"x")", 0, 17},
      {R"(x:{"a":[1,2]} )", 2, 13},
      {R"([{]})", 0, 4},  // kinds of bracket are not told apart here
      {R"([1,2)", 0, none},
      {R"("open)", 0, none},
      {R"("ends in a backslash\")", 0, none},
      {"", 0, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delimited_end(c.text, c.start), c.end) << c.text;
    EXPECT_EQ(reference_end(c.text, c.start), c.end) << c.text;
  }
}

// Long values cross the 64-byte blocks that are passed over whole, so every
// kind of byte is tried at every place in a block and across a block's edge.
TEST(JsonDelimit, AgreesWithThePlainReadingOnRandomText) {
  std::mt19937 random(20261218);
  const std::string_view alphabet = "\"\"\\[]{}a ,";
  const std::string_view openers = "\"[{";
  for (int round = 0; round < 20000; ++round) {
    std::string text(1, openers[random() % openers.size()]);
    const std::size_t length = random() % 400;
    // Mostly plain bytes, so that values of several blocks close at all.
    for (std::size_t i = 0; i < length; ++i) {
      text += random() % 4 == 0 ? alphabet[random() % alphabet.size()] : 'a';
    }
    ASSERT_EQ(delimited_end(text, 0), reference_end(text, 0)) << text;
  }
}

TEST(JsonDelimit, AgreesOnAGroupListOfManyBlocks) {
  std::string list = "[";
  for (int row = 0; row < 2000; ++row) {
    if (row > 0) list += ',';
    list += R"({"id":"r)" + std::to_string(row) + R"(","cells":{"c1":"a\"b\\","c2":"[{x}]"}})";
  }
  list += "]";
  const std::string text = list + R"(,"next":1})";
  EXPECT_EQ(delimited_end(text, 0), list.size());
  EXPECT_EQ(reference_end(text, 0), list.size());
  // Cut short anywhere, it never ends early.
  for (std::size_t cut = 1; cut < list.size(); cut += 97) {
    EXPECT_EQ(delimited_end(std::string_view(list).substr(0, cut), 0), std::string_view::npos) << cut;
  }
}

}  // namespace
}  // namespace tessera::json_detail
