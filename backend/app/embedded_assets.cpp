/*
 * Finds compiled-in files by path and restores their original bytes. Lookup is a binary search
 * within one pack, or a walk over several packs served under prefixes. Nothing is cached: each
 * call inflates the file again.
 */
#include "app/embedded_assets.h"

#include <zlib.h>

#include <algorithm>

namespace tessera {

const PackedAsset* find_asset(AssetPack pack, std::string_view path) {
  // Gives the first entry not less than `path`, which may be a different file or the end, so both
  // are tested below. An unsorted pack would make files seem missing.
  const auto found = std::lower_bound(pack.assets.begin(), pack.assets.end(), path,
                                      [](const PackedAsset& asset, std::string_view key) { return asset.path < key; });
  if (found == pack.assets.end() || found->path != path) return nullptr;
  return &*found;
}

Expected<std::vector<std::uint8_t>, std::string> inflate_asset(const PackedAsset& asset) {
  std::vector<std::uint8_t> bytes(asset.size);
  auto length = static_cast<uLongf>(asset.size);
  // zlib wants a non-null destination even for an empty file.
  Bytef scratch = 0;
  Bytef* destination = bytes.empty() ? &scratch : bytes.data();
  const int status = uncompress(destination, &length, asset.packed, static_cast<uLong>(asset.packed_size));
  if (status != Z_OK || length != asset.size) {
    return unexpected("compiled-in file " + std::string(asset.path) + " is damaged (zlib status " +
                      std::to_string(status) + ")");
  }
  return bytes;
}

Expected<std::string, std::string> asset_text(AssetPack pack, std::string_view path) {
  const PackedAsset* asset = find_asset(pack, path);
  if (asset == nullptr) return unexpected("compiled-in file " + std::string(path) + " is missing");
  auto bytes = inflate_asset(*asset);
  if (!bytes) return forward_error(std::move(bytes));
  return std::string(bytes->begin(), bytes->end());
}

const PackedAsset* find_served_asset(const std::vector<ServedPack>& packs, std::string_view path) {
  for (const ServedPack& served : packs) {
    // With packs "" and "test/", the path "test/a.js" is first sought whole in the first pack,
    // then as "a.js" in the second. The first hit wins.
    if (!path.starts_with(served.prefix)) continue;
    if (const PackedAsset* asset = find_asset(served.pack, path.substr(served.prefix.size()))) return asset;
  }
  return nullptr;
}

}  // namespace tessera
