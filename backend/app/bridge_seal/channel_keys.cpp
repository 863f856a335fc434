/*
 * Derives a channel's two box keys from the secret agreed between page and native end.
 * derive_channel_keys joins both public points into a salt and runs hkdf_sha256 twice, changing
 * only the info text, so each direction gets its own key. The results are written directly into
 * the caller's storage, and a failure of either run wipes both.
 */
#include "app/bridge_seal/channel_keys.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>

#include <array>
#include <memory>
#include <string_view>

namespace tessera {
namespace {

// These texts are input to the derivation, so the page has to use the same bytes. A change on one
// side alone gives different keys, and no box would open.
constexpr std::string_view kToNativeInfo = "tessera-bridge page to native";
constexpr std::string_view kToPageInfo = "tessera-bridge native to page";

using KdfPtr = std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)>;
using KdfContextPtr = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;

bool hkdf_sha256(const BridgeSharedSecret& shared, std::span<const std::uint8_t> salt, std::string_view info,
                 BridgeBoxKey& out) {
  // If the fetch fails, the context stays null too, so the single test below covers both.
  KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  KdfContextPtr context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr, EVP_KDF_CTX_free);
  if (!context) return false;
  // OSSL_PARAM takes non-const pointers; none of these is written to.
  char digest[] = "SHA256";
  // The parameters point at the buffers without copying them, so those must live until the derive
  // call. A size of 0 for the digest name makes OpenSSL measure the string itself, and the end
  // entry stops its scan of the array.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(shared.data()), shared.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  return EVP_KDF_derive(context.get(), out.data(), out.size(), params) == 1;
}

}  // namespace

Expected<void, std::string> derive_channel_keys(const BridgeSharedSecret& shared, const BridgePoint& page_point,
                                                const BridgePoint& native_point, BridgeChannelKeys& keys) {
  // The page's point goes first whichever side computes; swapping the halves would change both
  // keys. With both points in the salt, the keys are bound to this one exchange.
  std::array<std::uint8_t, 2 * kBridgePointSize> salt{};
  std::copy(page_point.begin(), page_point.end(), salt.begin());
  std::copy(native_point.begin(), native_point.end(), salt.begin() + kBridgePointSize);
  // The second run is skipped when the first fails. When only the second fails, the first key is
  // already written, hence both are wiped.
  if (!hkdf_sha256(shared, salt, kToNativeInfo, keys.to_native) ||
      !hkdf_sha256(shared, salt, kToPageInfo, keys.to_page)) {
    keys.to_native.wipe();
    keys.to_page.wipe();
    return unexpected(std::string("the channel's keys could not be derived"));
  }
  return {};
}

}  // namespace tessera
