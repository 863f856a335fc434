#pragma once
// One sealed message of the bridge: counter (8 bytes, big-endian) ‖ nonce
// (12 bytes) ‖ AES-256-GCM ciphertext ‖ tag (16 bytes), the counter bytes
// authenticated as additional data. The counter's order is the channel's
// business (bridge_seal/channel_table.h); here a box only seals and opens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/bridge_seal/channel_keys.h"

namespace tessera {

inline constexpr std::size_t kBoxCounterSize = 8;
inline constexpr std::size_t kBoxNonceSize = 12;
inline constexpr std::size_t kBoxTagSize = 16;
inline constexpr std::size_t kBoxHeaderSize = kBoxCounterSize + kBoxNonceSize;
inline constexpr std::size_t kBoxOverhead = kBoxHeaderSize + kBoxTagSize;
using BridgeNonce = std::array<std::uint8_t, kBoxNonceSize>;

// Writes the box of `plaintext` into `box`, which is exactly kBoxOverhead
// bytes longer and does not overlap it. False only when OpenSSL fails.
bool seal_bridge_box(const BridgeBoxKey& key, std::uint64_t counter, const BridgeNonce& nonce,
                     std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> box);

// The counter a box claims, before anything is verified; `box` holds at
// least kBoxOverhead bytes.
std::uint64_t bridge_box_counter(std::span<const std::uint8_t> box);

// Verifies the box and decrypts it where it lies: the plaintext then fills
// box[kBoxHeaderSize, size - kBoxTagSize). False when it does not verify
// (or is shorter than a box); whatever was decrypted is wiped then.
bool open_bridge_box_in_place(const BridgeBoxKey& key, std::span<std::uint8_t> box);

}  // namespace tessera
