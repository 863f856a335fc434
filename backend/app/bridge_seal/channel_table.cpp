/*
 * Keeps the bridge's open channels in a fixed set of slots, each with two keys and a message
 * counter per direction. open takes a free slot, derives its keys and assigns a number; open_box
 * and seal look the slot up by that number and advance its counters; forget_all wipes all slots.
 * Both directions work within one buffer, turning Base64 into a box and text or back without
 * further copies. Channel number 0 marks a free slot, so lookups on behalf of a caller must first
 * rule it out.
 */
#include "app/bridge_seal/channel_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/bridge_seal/box.h"
#include "app/messages.h"
#include "core/base64.h"
#include "core/byte_view.h"
#include "core/random.h"

namespace tessera {
namespace {

// Setting the channel to 0 is what frees the slot for open. The numbering is left alone, so a late
// reply to a forgotten channel cannot reach a newer one in the same slot.
void forget(auto& slot) {
  slot.keys.to_native.wipe();
  slot.keys.to_page.wipe();
  slot.channel = 0;
  slot.received = 0;
  slot.sent = 0;
}

}  // namespace

Expected<BridgeChannelTable::Opened, std::string> BridgeChannelTable::open(std::span<const std::uint8_t> page_point) {
  auto native = BridgeKeyPair::generate();
  if (!native) return unexpected(messages::kBridgeChannelFailed + native.error());
  return open(page_point, *native);
}

// The caller supplies the key pair here; the overload above generates a fresh one for each
// channel.
Expected<BridgeChannelTable::Opened, std::string> BridgeChannelTable::open(std::span<const std::uint8_t> page_point,
                                                                           const BridgeKeyPair& native) {
  Slot* free_slot = find(0);
  if (free_slot == nullptr) return unexpected(std::string(messages::kBridgeTooManyChannels));
  // Must come before the copy of page_point below, which checks no length itself.
  auto shared = native.shared_secret(page_point);
  if (!shared) return unexpected(messages::kBridgePageKeyRefused + shared.error());
  BridgePoint page{};
  std::copy(page_point.begin(), page_point.end(), page.begin());
  // The keys go straight into the slot while its channel is still 0. If the derivation fails, they
  // are wiped and the slot simply stays free.
  if (auto derived = derive_channel_keys(*shared, page, native.public_point(), free_slot->keys); !derived) {
    return unexpected(messages::kBridgeChannelFailed + derived.error());
  }
  free_slot->channel = next_channel_++;
  free_slot->received = 0;
  free_slot->sent = 0;
  return Opened{free_slot->channel, native.public_point()};
}

Expected<WipedString, std::string> BridgeChannelTable::open_box(std::int64_t channel, std::string_view box_base64) {
  // Without the test for a positive number, a request naming channel 0 would match a free slot,
  // whose keys belong to nobody.
  Slot* slot = channel > 0 ? find(channel) : nullptr;
  if (slot == nullptr) return unexpected(std::string(messages::kBridgeUnknownChannel));
  WipedString buffer(box_base64);
  auto decoded = base64_decode_in_place(std::span<char>(buffer.data(), buffer.size()));
  if (!decoded || *decoded < kBoxOverhead) return unexpected(std::string(messages::kBridgeBoxRefused));
  const std::span<std::uint8_t> box(reinterpret_cast<std::uint8_t*>(buffer.data()), *decoded);
  const std::uint64_t counter = bridge_box_counter(box);
  // Strictly one after the other: with received at 4 only 5 is accepted, so a repeated 4 and a
  // skipping 6 are both refused. The test against the maximum keeps the addition from wrapping to
  // 0.
  if (slot->received == std::numeric_limits<std::uint64_t>::max() || counter != slot->received + 1) {
    return unexpected(std::string(messages::kBridgeBoxOutOfOrder));
  }
  if (!open_bridge_box_in_place(slot->keys.to_native, box)) return unexpected(std::string(messages::kBridgeBoxRefused));
  // Advanced only once the box has verified, since the counter was read from unverified bytes. A
  // forged box therefore cannot use up a number and block the genuine one.
  slot->received = counter;
  const std::size_t size = box.size() - kBoxOverhead;
  // Moves the text over the header to the buffer's start. The ranges overlap when the text is
  // longer than the 20-byte header, which memmove allows and memcpy does not.
  std::memmove(buffer.data(), buffer.data() + kBoxHeaderSize, size);
  // What stays beyond the text is wiped with the buffer's whole capacity.
  buffer.resize(size);
  return buffer;
}

Expected<std::string, std::string> BridgeChannelTable::seal(std::int64_t channel, std::string_view text,
                                                            std::string_view prefix, std::string_view suffix) {
  Slot* slot = channel > 0 ? find(channel) : nullptr;
  if (slot == nullptr) return unexpected(std::string(messages::kBridgeUnknownChannel));
  if (slot->sent == std::numeric_limits<std::uint64_t>::max()) {
    return unexpected(std::string(messages::kBridgeBoxOutOfOrder));
  }
  // GCM must not use a nonce twice under one key, so each box draws a new random one, and without
  // randomness nothing is sealed.
  BridgeNonce nonce{};
  if (!fill_random(nonce)) return unexpected(messages::kBridgeChannelFailed + std::string("no random nonce"));
  const std::size_t box_size = text.size() + kBoxOverhead;
  const std::size_t encoded_size = base64_length(box_size);
  std::string out(prefix.size() + encoded_size + suffix.size(), '\0');
  std::copy(prefix.begin(), prefix.end(), out.begin());
  std::copy(suffix.begin(), suffix.end(), out.end() - static_cast<std::ptrdiff_t>(suffix.size()));
  const std::span<char> region(out.data() + prefix.size(), encoded_size);
  // The box is written at the region's end and encoded over itself.
  const std::span<std::uint8_t> box(reinterpret_cast<std::uint8_t*>(region.data() + encoded_size - box_size), box_size);
  if (!seal_bridge_box(slot->keys.to_page, slot->sent + 1, nonce, byte_view(text), box)) {
    return unexpected(messages::kBridgeChannelFailed + std::string("the message could not be sealed"));
  }
  // Counted only after success, so a failed attempt leaves no gap that a receiver expecting
  // consecutive numbers would refuse. The first box of a channel carries 1.
  ++slot->sent;
  base64_encode_in_place(region, box_size);
  return out;
}

// Returns the numbers by value, so a caller can go through them while channels are opened or
// forgotten.
std::vector<std::int64_t> BridgeChannelTable::channels() const {
  std::vector<std::int64_t> open;
  for (const Slot& slot : *slots_) {
    if (slot.channel != 0) open.push_back(slot.channel);
  }
  return open;
}

bool BridgeChannelTable::is_open(std::int64_t channel) const {
  return channel > 0 &&
         std::any_of(slots_->begin(), slots_->end(), [channel](const Slot& slot) { return slot.channel == channel; });
}

void BridgeChannelTable::forget_all() {
  for (Slot& slot : *slots_) forget(slot);
}

// Returns the first match. With 0 it finds a free slot, which open relies on; null then means that
// the table is full.
BridgeChannelTable::Slot* BridgeChannelTable::find(std::int64_t channel) {
  for (Slot& slot : *slots_) {
    if (slot.channel == channel) return &slot;
  }
  return nullptr;
}

}  // namespace tessera
