/*
 * Makes P-256 key pairs through OpenSSL and derives the secret that a pair shares with a peer's
 * public point. A pair comes either from OpenSSL's generator or from a given scalar, and in both
 * cases its public point is worked out before the object is built, so a finished pair has both
 * halves. Raw scalars and peer points become OpenSSL keys through one import helper. Failures come
 * back as text, and the smart pointers release the OpenSSL objects on early returns.
 */
#include "app/bridge_seal/key_pair.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>

namespace tessera {
namespace {

constexpr char kCurve[] = "prime256v1";

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using BuilderPtr = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;
using GroupPtr = std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)>;
using PointPtr = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;
using NumberPtr = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;

Expected<BridgePoint, std::string> public_point_of(const EVP_PKEY* key) {
  BridgePoint point{};
  std::size_t length = 0;
  // The buffer fits just the uncompressed form, 1 + 32 + 32 = 65 bytes. The length and the leading
  // 0x04 are both checked, so no other encoding is taken for it.
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) != 1 ||
      length != kBridgePointSize || point[0] != 0x04) {
    return unexpected(std::string("the key pair's public point could not be read"));
  }
  return point;
}

// A key of the curve from the parameters `fill` adds to the group's name.
template <class Fill>
KeyPtr key_from_params(int selection, Fill fill) {
  // A failure at any step gives an empty pointer, which the callers turn into their own message.
  BuilderPtr builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) != 1 ||
      !fill(builder.get())) {
    return {nullptr, EVP_PKEY_free};
  }
  // The builder holds only pointers to the number and bytes that `fill` pushed, and this call
  // copies them. What `fill` refers to must therefore live until here, which holds because the
  // callers keep it until this function returns.
  ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
  ContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1) {
    return {nullptr, EVP_PKEY_free};
  }
  return {key, EVP_PKEY_free};
}

// The public point of a private scalar: the import alone does not compute it.
Expected<BridgePoint, std::string> point_of_scalar(const BIGNUM* scalar) {
  GroupPtr group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
  PointPtr point(group ? EC_POINT_new(group.get()) : nullptr, EC_POINT_free);
  BridgePoint bytes{};
  // Multiplies the curve's generator by the scalar. A multiple of the group's order gives the
  // point at infinity, which encodes as one byte instead of 65, so the length comparison refuses
  // it.
  if (!point || EC_POINT_mul(group.get(), point.get(), scalar, nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, bytes.data(), bytes.size(),
                         nullptr) != bytes.size()) {
    return unexpected(std::string("the private scalar is not a key of the curve"));
  }
  return bytes;
}

}  // namespace

Expected<BridgeKeyPair, std::string> BridgeKeyPair::generate() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  if (!key) return unexpected(std::string("no P-256 key pair could be made"));
  auto point = public_point_of(key.get());
  if (!point) return forward_error(std::move(point));
  return BridgeKeyPair(std::move(key), *point);
}

Expected<BridgeKeyPair, std::string> BridgeKeyPair::from_private_scalar(std::span<const std::uint8_t> scalar) {
  if (scalar.size() != kBridgeScalarSize) return unexpected(std::string("a P-256 private scalar is 32 bytes"));
  // The scalar is secret: the number is taken from OpenSSL's secure heap when one is set up, and
  // is cleared when freed.
  NumberPtr number(BN_secure_new(), BN_clear_free);
  if (!number || BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), number.get()) == nullptr ||
      BN_is_zero(number.get()) != 0) {
    return unexpected(std::string("the private scalar is not a key of the curve"));
  }
  auto point = point_of_scalar(number.get());
  if (!point) return forward_error(std::move(point));
  KeyPtr key = key_from_params(EVP_PKEY_KEYPAIR, [&](OSSL_PARAM_BLD* builder) {
    return OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, number.get()) == 1 &&
           OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point->data(), point->size()) == 1;
  });
  if (!key) return unexpected(std::string("the private scalar is not a key of the curve"));
  return BridgeKeyPair(std::move(key), *point);
}

Expected<BridgeSharedSecret, std::string> BridgeKeyPair::shared_secret(std::span<const std::uint8_t> peer_point) const {
  // The size is tested first because an empty span has no byte 0 to read. A 33-byte compressed
  // point is refused here too.
  if (peer_point.size() != kBridgePointSize || peer_point[0] != 0x04) {
    return unexpected(std::string("the peer's key is not an uncompressed P-256 point"));
  }
  KeyPtr peer = key_from_params(EVP_PKEY_PUBLIC_KEY, [&](OSSL_PARAM_BLD* builder) {
    return OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, peer_point.data(), peer_point.size()) ==
           1;
  });
  if (!peer) return unexpected(std::string("the peer's key is not a point of the curve"));
  ContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr), EVP_PKEY_CTX_free);
  BridgeSharedSecret secret;
  // Goes in as the room available and comes back as the bytes written, so the comparison below
  // demands the full 32-byte x coordinate.
  std::size_t length = secret.size();
  // Checking the peer refuses points off the curve (invalid-curve attacks).
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
      EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 1) != 1) {
    return unexpected(std::string("the peer's key is not a point of the curve"));
  }
  if (EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size()) {
    return unexpected(std::string("the shared secret could not be derived"));
  }
  return secret;
}

}  // namespace tessera
