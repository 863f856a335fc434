#pragma once
// Files compiled into the program (the page, the tray image, the scripts the
// shell injects), stored zlib-compressed by tessera-pack-assets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace tessera {

struct PackedAsset {
  std::string_view path;  // relative, "/"-separated, e.g. "assets/index.js"
  const unsigned char* packed;
  std::size_t packed_size;
  std::size_t size;
};

struct AssetPack {
  std::span<const PackedAsset> assets;  // sorted by path
};

// The packs made at build time.
AssetPack ui_asset_pack();        // the page: the UI's build, or the placeholder
AssetPack shell_resource_pack();  // tray image, window icon, injected scripts

const PackedAsset* find_asset(AssetPack pack, std::string_view path);

// A pack served under a path prefix of the app's origin.
struct ServedPack {
  std::string prefix;  // "" for the page, "test/" for the test program's pages
  AssetPack pack;
};

// The asset a served path names (app_asset_path of the address), or nullptr.
const PackedAsset* find_served_asset(const std::vector<ServedPack>& packs, std::string_view path);

// The asset's original bytes.
Expected<std::vector<std::uint8_t>, std::string> inflate_asset(const PackedAsset& asset);

// For compiled-in files that must exist: the bytes as text, or a description
// of why they are missing or damaged.
Expected<std::string, std::string> asset_text(AssetPack pack, std::string_view path);

}  // namespace tessera
