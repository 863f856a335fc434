/*
 * Checks the files packed into the program as zlib streams: the entries of both packs must inflate
 * to their recorded sizes, certain names must be present, and a damaged or misdescribed entry must
 * give an error. The earlier tests read the real packs through find_asset, inflate_asset and
 * asset_text. The last one builds its own entries with deflate_text, so that it can falsify the
 * data and the sizes.
 */
#include "app/embedded_assets.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessera {
namespace {

std::vector<unsigned char> deflate_text(const std::string& text) {
  // compressBound gives the worst-case size; compress2 then overwrites length with the size really
  // used, and the resize below cuts off the slack.
  uLongf length = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> packed(length);
  EXPECT_EQ(compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 9),
            Z_OK);
  packed.resize(length);
  return packed;
}

TEST(EmbeddedAssetsTest, EveryPackedFileInflatesToItsRecordedSize) {
  for (AssetPack pack : {ui_asset_pack(), shell_resource_pack()}) {
    ASSERT_FALSE(pack.assets.empty());
    // is_sorted lets equal neighbours through, but the address check below does not: a lookup can
    // return only one of two entries sharing a path.
    EXPECT_TRUE(std::is_sorted(pack.assets.begin(), pack.assets.end(),
                               [](const PackedAsset& a, const PackedAsset& b) { return a.path < b.path; }));
    for (const PackedAsset& asset : pack.assets) {
      SCOPED_TRACE(std::string(asset.path));
      EXPECT_EQ(find_asset(pack, asset.path), &asset);
      auto bytes = inflate_asset(asset);
      ASSERT_TRUE(bytes) << bytes.error();
      EXPECT_EQ(bytes->size(), asset.size);
    }
  }
}

TEST(EmbeddedAssetsTest, ThePageAndTheShellResourcesArePresent) {
  auto page = asset_text(ui_asset_pack(), "index.html");
  ASSERT_TRUE(page) << page.error();
  EXPECT_NE(page->find("<html"), std::string::npos);
  for (const char* name :
       {"bridge-relay.js", "relay-envelope.js", "link-opener.js", "tray-padlock.png", "window-icon.png"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(find_asset(shell_resource_pack(), name), nullptr);
  }
  EXPECT_EQ(find_asset(ui_asset_pack(), "missing.js"), nullptr);
  EXPECT_FALSE(asset_text(ui_asset_pack(), "missing.js"));
}

// The tray wants a 32x32 8-bit RGBA PNG; its header says so.
TEST(EmbeddedAssetsTest, TheTrayImageIsA32PixelRgbaPng) {
  auto png = asset_text(shell_resource_pack(), "tray-padlock.png");
  ASSERT_TRUE(png) << png.error();
  // The signature takes 8 bytes and the IHDR chunk 25, so every index used below lies inside the
  // string.
  ASSERT_GT(png->size(), 33u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png->substr(12, 4), "IHDR");
  // The casts keep bytes of 0x80 and above from being sign-extended before the shift.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>((*png)[at]) << 24) | (static_cast<unsigned char>((*png)[at + 1]) << 16) |
           (static_cast<unsigned char>((*png)[at + 2]) << 8) | static_cast<unsigned char>((*png)[at + 3]);
  };
  EXPECT_EQ(be32(16), 32u);
  EXPECT_EQ(be32(20), 32u);
  EXPECT_EQ((*png)[24], 8);  // bit depth
  EXPECT_EQ((*png)[25], 6);  // colour type RGBA
}

TEST(EmbeddedAssetsTest, DamagedOrMisdescribedDataIsRefused) {
  const std::string text = "export const answer = 42;\n";
  const auto packed = deflate_text(text);
  const PackedAsset good{"a.js", packed.data(), packed.size(), text.size()};
  auto bytes = inflate_asset(good);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);

  auto damaged = packed;
  damaged[damaged.size() / 2] ^= 0xFF;
  // short.js loses the 4-byte checksum that ends a zlib stream; longer.js and shorter.js have an
  // intact stream but a recorded size one off.
  const PackedAsset cases[] = {
      {"damaged.js", damaged.data(), damaged.size(), text.size()},
      {"short.js", packed.data(), packed.size() - 4, text.size()},
      {"longer.js", packed.data(), packed.size(), text.size() + 1},
      {"shorter.js", packed.data(), packed.size(), text.size() - 1},
  };
  for (const PackedAsset& asset : cases) {
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_FALSE(inflate_asset(asset));
  }
}

}  // namespace
}  // namespace tessera
