/*
 * Checks how manifest text becomes the entry for one platform, along with two rules beside it:
 * which date-times are valid, and when an offered version counts as newer than the running one. A
 * manifest that cannot be used gives an error, and the tests match a fragment of its text so that
 * each case fails for its own reason.
 */
#include "app/update/update_manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

// Every parse here asks for this platform, so entries for another one are there to be passed over.
constexpr const char* kPlatform = "linux-x86_64";

TEST(UpdateManifestTest, ReadsTheRunningPlatformsEntry) {
  // The Windows entry comes first, so a parser that simply took the first platform would return
  // the wrong url and signature.
  const std::string text = R"({
    "version": "0.2.0", "notes": "修正版", "pub_date": "2025-04-01T12:00:00+09:00",
    "platforms": {
      "windows-x86_64": {"url": "https://example.test/setup.exe", "signature": "d2lu"},
      "linux-x86_64": {"url": "https://example.test/tessera", "signature": "bGludXg="}
    }
  })";
  auto manifest = parse_update_manifest(text, kPlatform);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "0.2.0");
  EXPECT_EQ(manifest->notes, "修正版");
  EXPECT_EQ(manifest->pub_date, "2025-04-01T12:00:00+09:00");
  EXPECT_EQ(manifest->url, "https://example.test/tessera");
  EXPECT_EQ(manifest->signature, "bGludXg=");
  EXPECT_EQ(manifest->raw_json.front(), '{');
  // The kept raw_json must itself be a complete manifest, and parsing it again must reproduce it
  // exactly.
  auto again = parse_update_manifest(manifest->raw_json, kPlatform);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->raw_json, manifest->raw_json);
}

TEST(UpdateManifestTest, NotesAndDateMayBeAbsentOrNull) {
  // A missing field and a null one mean the same: notes become empty text, and the date has no
  // value.
  const char* cases[] = {
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://e.test/a","signature":"c2ln"}}})",
      R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":{"linux-x86_64":{"url":"https://e.test/a","signature":"c2ln"}}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto manifest = parse_update_manifest(text, kPlatform);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->notes, "");
    EXPECT_FALSE(manifest->pub_date);
  }
}

TEST(UpdateManifestTest, UnusableManifestsFailWithAReason) {
  // Faults are placed at different depths, from text that is not an object down to a single field
  // of the platform's entry. "1.0" is refused because a version needs three numbers, and
  // 2025-13-01 because there is no month 13.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "not a JSON object"},
      {"{", "not a JSON object"},
      {R"({"platforms":{}})", "no \"version\""},
      {R"({"version":2,"platforms":{}})", "not text"},
      {R"({"version":"1.0","platforms":{}})", "not a semantic version"},
      {R"({"version":"1.0.0"})", "no \"platforms\""},
      {R"({"version":"1.0.0","platforms":[]})", "not an object"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://e.test/a","signature":"c2ln"}}})",
       "no entry for platform linux-x86_64"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://e.test/a"}}})", "no \"signature\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"c2ln"}}})", "no \"url\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://e.test/a"}})", "not an object"},
      {R"({"version":"1.0.0","notes":5,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", "notes"},
      {R"({"version":"1.0.0","pub_date":"2025-13-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
       "not an RFC 3339 date-time"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto manifest = parse_update_manifest(text, kPlatform);
    ASSERT_FALSE(manifest);
    EXPECT_NE(manifest.error().find(reason), std::string::npos) << manifest.error();
  }
}

// The day is checked against the calendar: 2024 is a leap year, 2025 is not, and 1900 is not
// either, being divisible by 100 but not by 400. Second 60 is accepted in 23:59:60Z, as a leap
// second.
TEST(UpdateManifestTest, DateTimesFollowRfc3339) {
  // The letters may be lower case, but the offset is required and needs its colon, a decimal point
  // needs digits after it, and nothing may follow the end.
  const std::pair<const char*, bool> cases[] = {
      {"2025-01-02T03:04:05Z", true},
      {"2025-01-02t03:04:05z", true},
      {"2025-01-02T03:04:05.123456Z", true},
      {"2025-01-02T03:04:05+09:00", true},
      {"2025-01-02T03:04:05-00:30", true},
      {"2024-02-29T00:00:00Z", true},
      {"2016-12-31T23:59:60Z", true},
      {"2025-02-29T00:00:00Z", false},
      {"1900-02-29T00:00:00Z", false},
      {"2025-04-31T00:00:00Z", false},
      {"2025-01-02 03:04:05Z", false},
      {"2025-01-02T03:04:05", false},
      {"2025-01-02T24:00:00Z", false},
      {"2025-01-02T03:60:00Z", false},
      {"2025-01-02T03:04:05.Z", false},
      {"2025-01-02T03:04:05+0900", false},
      {"2025-01-02T03:04:05+24:00", false},
      {"2025-1-02T03:04:05Z", false},
      {"2025-01-02", false},
      {"", false},
      {"2025-01-02T03:04:05Zjunk", false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_rfc3339_date_time(text), valid);
  }
}

TEST(UpdateManifestTest, OnlyANewerVersionIsAnUpdate) {
  // Each row is offered, running, newer. 0.1.7-beta is newer than 0.1.6 because the three numbers
  // decide first, while 0.1.6+build.9 is not, since build metadata does not count.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"0.1.6", "0.1.6", false}, {"0.1.5", "0.1.6", false},         {"0.1.6-rc.1", "0.1.6", false},
      {"0.1.7", "0.1.6", true},  {"0.1.7-beta", "0.1.6", true},     {"1.0.0", "0.1.6", true},
      {"v0.2.0", "0.1.6", true}, {"0.1.6+build.9", "0.1.6", false},
  };
  for (const auto& [offered, running, newer] : cases) {
    SCOPED_TRACE(std::string(offered) + " vs " + running);
    // The answer has two layers: whether the versions could be compared at all, asserted first,
    // and then the result itself.
    auto answer = offers_newer_version(offered, running);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, newer);
  }
  // This tests the outer layer: "latest" is no version, so the call must fail and not answer "not
  // newer".
  EXPECT_FALSE(offers_newer_version("latest", "0.1.6"));
}

}  // namespace
}  // namespace tessera
