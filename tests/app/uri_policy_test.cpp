/*
 * Runs tables of literal addresses through the address rules and compares each answer with the one
 * written beside it. The first table puts every address through both is_app_uri and
 * app_asset_path, so one row ties the verdict on the origin to the asset named for it. The failed
 * expectations do not stop a loop, so one run reports each row that is wrong.
 */
#include "app/uri_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessera {
namespace {

struct AddressCase {
  const char* uri;
  bool app;
  std::optional<std::string> asset;
};

TEST(UriPolicyTest, OnlyTheAppOriginIsShownAndNamesItsAssets) {
  // Query and fragment are cut off before the asset is named, and an empty path means index.html.
  // The host must match whole, so a longer host, a port, or localhost standing before an @ makes
  // the origin foreign.
  const AddressCase cases[] = {
      {"tessera://localhost/", true, "index.html"},
      {"tessera://localhost", true, "index.html"},
      {"tessera://localhost/index.html", true, "index.html"},
      {"tessera://localhost/assets/index-abc.js?v=1#top", true, "assets/index-abc.js"},
      {"TESSERA://LOCALHOST/index.html", true, "index.html"},
      {"tessera://localhost/../etc/passwd", true, std::nullopt},
      {"tessera://localhost/a%2Fb.js", true, std::nullopt},
      {"tessera://localhost.evil.test/index.html", false, std::nullopt},
      {"tessera://localhost:8080/index.html", false, std::nullopt},
      {"tessera://localhost@evil.test/", false, std::nullopt},
      {"tessera://other/index.html", false, std::nullopt},
      {"https://localhost/index.html", false, std::nullopt},
      {"about:blank", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_uri(c.uri), c.app);
    EXPECT_EQ(app_asset_path(c.uri), c.asset);
  }
}

TEST(UriPolicyTest, BlobAddressesCountOnlyWhenThePageMadeThem) {
  const std::pair<const char*, bool> cases[] = {
      {"blob:tessera://localhost/5b0f1c9e-0000-4000-8000-000000000000", true},
      {"BLOB:tessera://localhost/abc", true},
      {"blob:tessera://localhost/", false},
      {"blob:https://evil.test/abc", false},
      {"blob:tessera://localhost.evil.test/abc", false},
      {"tessera://localhost/abc", false},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(is_app_blob_uri(uri), expected);
  }
}

TEST(UriPolicyTest, OnlyWebMailAndPhoneAddressesGoToTheDesktop) {
  // The scheme must match whole, up to its colon, so httpx: fails, as do a missing scheme
  // (//example.test/) and an empty one (:https).
  const std::pair<const char*, bool> cases[] = {
      {"https://example.test/x", true},
      {"http://example.test/", true},
      {"HTTPS://EXAMPLE.TEST", true},
      {"mailto:someone@example.test", true},
      {"tel:+81000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"tessera://localhost/", false},
      {"ftp://example.test/", false},
      {"httpx://example.test/", false},
      {"//example.test/", false},
      {"", false},
      {":https", false},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(is_handed_to_desktop(uri), expected);
  }
}

}  // namespace
}  // namespace tessera
