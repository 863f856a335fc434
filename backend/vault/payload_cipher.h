#pragma once
// AES-256-GCM sealing of every encrypted byte string the program stores:
// 12-byte fresh nonce, no associated data, 16-byte tag after the ciphertext.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/secret.h"
#include "core/vault_error.h"
#include "json/records.h"
#include "vault/vault_key.h"

namespace tessera {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::uint64_t kLargestPlaintext = std::uint64_t{1} << 36;

Result<EncryptedPayload> seal_payload(const VaultKey& key, std::span<const std::uint8_t> plaintext);
Result<SecretBytes> open_payload(std::span<const std::uint8_t, kKeySize> key, const EncryptedPayload& payload);

Result<EncryptedPayload> seal_with_password(std::string_view password, std::span<const std::uint8_t> plaintext);
Result<SecretBytes> open_with_password(std::string_view password, const EncryptedPayload& payload);

// The cipher's own size check, apart so that it can be tested without
// allocating 64 GiB.
Status check_plaintext_size(std::uint64_t size);

}  // namespace tessera
