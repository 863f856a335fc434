#pragma once
// The two AES-256-GCM keys of a sealed bridge channel, one per direction, so
// that a box can never be reflected back to its sender.

#include <cstdint>
#include <span>
#include <string>

#include "app/bridge_seal/key_pair.h"
#include "core/expected.h"
#include "core/secret.h"

namespace tessera {

using BridgeBoxKey = SecretArray<32>;

struct BridgeChannelKeys {
  BridgeBoxKey to_native;
  BridgeBoxKey to_page;
};

// HKDF-SHA256 of the shared secret with salt = page point ‖ native point and
// one info text per direction, written straight into `keys` (which may live
// in locked pages); `keys` is wiped on failure.
Expected<void, std::string> derive_channel_keys(const BridgeSharedSecret& shared, const BridgePoint& page_point,
                                                const BridgePoint& native_point, BridgeChannelKeys& keys);

}  // namespace tessera
