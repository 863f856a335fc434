#pragma once
// The page's open sealed channels: their keys and counters, kept in pages of
// their own that are locked into RAM, left out of core dumps and wiped when
// the channels are forgotten. A box is accepted only when it verifies and
// its counter is exactly one more than the last accepted in its direction;
// a refused box changes nothing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge_seal/channel_keys.h"
#include "app/bridge_seal/key_pair.h"
#include "core/expected.h"
#include "core/secret.h"
#include "core/secret_box.h"

namespace tessera {

class BridgeChannelTable {
 public:
  static constexpr std::size_t kMaxChannels = 8;

  struct Opened {
    std::int64_t channel;
    BridgePoint native_point;
  };

  BridgeChannelTable() = default;
  BridgeChannelTable(const BridgeChannelTable&) = delete;
  BridgeChannelTable& operator=(const BridgeChannelTable&) = delete;
  ~BridgeChannelTable() { forget_all(); }

  // A channel to the page that sent `page_point`, with a fresh native pair.
  Expected<Opened, std::string> open(std::span<const std::uint8_t> page_point);
  // The same with the native pair given (known answers).
  Expected<Opened, std::string> open(std::span<const std::uint8_t> page_point, const BridgeKeyPair& native);

  // The text of a box the page sent on `channel` (its Base64), in a buffer
  // of its own that is wiped when released.
  Expected<WipedString, std::string> open_box(std::int64_t channel, std::string_view box_base64);
  // `prefix` ‖ Base64 of the box of `text` for the page on `channel` ‖
  // `suffix`, built in one buffer (a reply may be a whole vault).
  Expected<std::string, std::string> seal(std::int64_t channel, std::string_view text, std::string_view prefix,
                                          std::string_view suffix);

  std::vector<std::int64_t> channels() const;
  bool is_open(std::int64_t channel) const;
  // Wipes every channel's keys; their numbers are never used again.
  void forget_all();

 private:
  struct Slot {
    std::int64_t channel = 0;  // 0: free
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    BridgeChannelKeys keys;
  };
  using Slots = std::array<Slot, kMaxChannels>;

  Slot* find(std::int64_t channel);

  SecretBox<Slots> slots_;
  std::int64_t next_channel_ = 1;
};

}  // namespace tessera
