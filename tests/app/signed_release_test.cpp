/*
 * Covers the two steps from a signed comment to an accepted release. parse_signed_release() turns
 * tab-separated name:value text into fields, and check_signed_release() holds those fields against
 * the offered version, the running version, the platform and the time of the running build.
 * Refusals by the second step are matched by a fragment of their error text, so a case passes only
 * when the release was refused for the expected reason.
 */
#include "app/update/signed_release.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

// Serves both as a valid comment and as the base for several bad ones, which differ from it only
// by what is appended.
const std::string kGood = "timestamp:1767225600\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64\tsize:4096";

TEST(SignedReleaseTest, TheReleaseFieldsAreReadInAnyOrder) {
  // The second comment holds the same fields in reverse, so one set of expectations fits both.
  const std::string comments[] = {
      kGood,
      "size:4096\ttarget:linux-x86_64\tversion:0.2.0\tproduct:tessera\ttimestamp:1767225600",
  };
  for (const std::string& comment : comments) {
    SCOPED_TRACE(comment);
    auto release = parse_signed_release(comment);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->timestamp, 1767225600U);
    EXPECT_EQ(release->product, "tessera");
    EXPECT_EQ(release->version, "0.2.0");
    EXPECT_EQ(release->target, "linux-x86_64");
    EXPECT_EQ(release->size, 4096U);
  }
}

TEST(SignedReleaseTest, AnyOtherCommentIsRefused) {
  // The five fields must each appear exactly once. Refusing a repeated one means that an appended
  // version:9.9.9 cannot override the 0.2.0 before it. Numbers are plain decimal digits, so 4k,
  // -1, 0100 and a value past 64 bits all fail.
  const std::pair<const char*, std::string> cases[] = {
      {"minisign's default comment", "timestamp:1767225600\tfile:tessera\thashed"},
      {"free text", "tessera 0.2.0"},
      {"empty", ""},
      {"a field missing", "timestamp:1\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64"},
      {"an unknown field", kGood + "\tchannel:beta"},
      {"a repeated field", kGood + "\tversion:9.9.9"},
      {"spaces for tabs", "timestamp:1 product:tessera version:0.2.0 target:linux-x86_64 size:4096"},
      {"a trailing tab", kGood + "\t"},
      {"size not a number", "timestamp:1\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64\tsize:4k"},
      {"negative size", "timestamp:1\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64\tsize:-1"},
      {"size with a leading zero", "timestamp:1\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64\tsize:0100"},
      {"size past 64 bits",
       "timestamp:1\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64\tsize:99999999999999999999"},
      {"timestamp not a number", "timestamp:today\tproduct:tessera\tversion:0.2.0\ttarget:linux-x86_64\tsize:1"},
  };
  for (const auto& [name, comment] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_signed_release(comment));
  }
}

TEST(SignedReleaseTest, OnlyANewerReleaseOfThisProductForThisPlatformIsAccepted) {
  // This is 600 seconds before the timestamp of the good release, which therefore passes the time
  // check. The edge cases use this exact second, still accepted, and the one before it, refused.
  constexpr std::uint64_t kBuilt = 1767225000;
  const SignedRelease good{1767225600, "tessera", "0.2.0", "linux-x86_64", 4096};
  struct Case {
    const char* name;
    SignedRelease release;
    // The offered version is separate from the signed one in release. With 0.1.0 signed and 9.9.9
    // offered, the mismatch is refused, so an old build cannot pass under a new number.
    const char* offered;
    const char* failure;  // nullptr: accepted
  };
  // The change is applied to a copy, so good stays intact and each case built this way differs
  // from it in one field.
  const auto with = [&](auto change) {
    SignedRelease release = good;
    change(release);
    return release;
  };
  const Case cases[] = {
      {"good", good, "0.2.0", nullptr},
      {"largest size", with([](SignedRelease& r) { r.size = kProgramSizeCeiling; }), "0.2.0", nullptr},
      {"another product", with([](SignedRelease& r) { r.product = "other"; }), "0.2.0", "not \"tessera\""},
      {"another platform", with([](SignedRelease& r) { r.target = "windows-x86_64"; }), "0.2.0", "platform"},
      {"an old build offered as newer", with([](SignedRelease& r) { r.version = "0.1.0"; }), "9.9.9",
       "not the offered"},
      {"the running version", with([](SignedRelease& r) { r.version = "0.1.6"; }), "0.1.6", "not newer"},
      {"an older version", with([](SignedRelease& r) { r.version = "0.1.5"; }), "0.1.5", "not newer"},
      {"a pre-release of the running version", with([](SignedRelease& r) { r.version = "0.1.6-rc.1"; }), "0.1.6-rc.1",
       "not newer"},
      {"not a version", with([](SignedRelease& r) { r.version = "latest"; }), "latest", "not a semantic version"},
      {"empty file", with([](SignedRelease& r) { r.size = 0; }), "0.2.0", "signed size"},
      {"over the ceiling", with([](SignedRelease& r) { r.size = kProgramSizeCeiling + 1; }), "0.2.0", "signed size"},
      {"signed the moment the build was made", with([](SignedRelease& r) { r.timestamp = kBuilt; }), "0.2.0", nullptr},
      {"signed a second before the build was made", with([](SignedRelease& r) { r.timestamp = kBuilt - 1; }), "0.2.0",
       "before the running build"},
      {"signed long before", with([](SignedRelease& r) { r.timestamp = 1; }), "0.2.0", "before the running build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running version is 0.1.6 in every case, which is why 0.1.6-rc.1 counts as not newer: a
    // pre-release ranks below its release.
    auto checked = check_signed_release(c.release, c.offered, "0.1.6", "linux-x86_64", kBuilt);
    if (c.failure == nullptr) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      // This must stop the test on failure, because the next line reads the error.
      ASSERT_FALSE(checked);
      EXPECT_NE(checked.error().find(c.failure), std::string::npos) << checked.error();
    }
  }
}

}  // namespace
}  // namespace tessera
