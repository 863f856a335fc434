#pragma once
// One side's ECDH P-256 key pair for a sealed bridge channel. It lives only
// while its channel is being opened: the keys derived from it are what the
// channel keeps.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/expected.h"
#include "core/secret.h"

namespace tessera {

// An uncompressed P-256 point: 0x04 ‖ x ‖ y.
inline constexpr std::size_t kBridgePointSize = 65;
using BridgePoint = std::array<std::uint8_t, kBridgePointSize>;
inline constexpr std::size_t kBridgeScalarSize = 32;
using BridgeSharedSecret = SecretArray<32>;

class BridgeKeyPair {
 public:
  // A fresh pair from OpenSSL's generator.
  static Expected<BridgeKeyPair, std::string> generate();
  // The pair of a given private scalar (big-endian), for known answers.
  static Expected<BridgeKeyPair, std::string> from_private_scalar(std::span<const std::uint8_t> scalar);

  const BridgePoint& public_point() const { return public_point_; }
  // The x coordinate of the shared point; refuses a peer point that is not
  // an uncompressed point of the curve.
  Expected<BridgeSharedSecret, std::string> shared_secret(std::span<const std::uint8_t> peer_point) const;

 private:
  using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  BridgeKeyPair(KeyPtr key, const BridgePoint& point) : key_(std::move(key)), public_point_(point) {}

  KeyPtr key_;
  BridgePoint public_point_;
};

}  // namespace tessera
