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
// open_payload for a vault-sized payload: its ciphertext member is taken
// (left empty) and decoded and decrypted within one wiping buffer. Checks
// and faults are open_payload's, in its order.
Result<SecretBytes> open_payload_taking(std::span<const std::uint8_t, kKeySize> key, EncryptedPayload& payload);

// open_payload_taking for a ciphertext left in data.enc's own text
// (json_decode_payload_in_text): `ciphertext` is its Base64 in that text,
// decoded and decrypted there; the plaintext is the span's front, answered.
// The caller wipes the text. Checks and faults are open_payload's, in its
// order.
Result<std::span<const std::uint8_t>> open_payload_within(std::span<const std::uint8_t, kKeySize> key,
                                                          const EncryptedPayload& payload, std::span<char> ciphertext);

Result<EncryptedPayload> seal_with_password(std::string_view password, std::span<const std::uint8_t> plaintext);
Result<SecretBytes> open_with_password(std::string_view password, const EncryptedPayload& payload);

// Sealing and opening within one buffer, for a vault-sized text that is
// placed straight into the file's own buffer. `sealed` is the plaintext
// followed by room for the tag; afterwards it holds the encrypted bytes and
// the tag, exactly what seal_payload's ciphertext decodes to.
Status seal_in_place(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t, kNonceSize> nonce,
                     std::span<std::uint8_t> sealed);
// The reverse: the encrypted bytes and tag become the plaintext, which is
// the span's front (all but the last kTagSize bytes). Fails as open_payload
// does once the members are decoded; on failure nothing of a plaintext is
// left in the span.
Status open_in_place(std::span<const std::uint8_t, kKeySize> key, std::span<const std::uint8_t> nonce,
                     std::span<std::uint8_t> sealed);

// The cipher's own size check, apart so that it can be tested without
// allocating 64 GiB.
Status check_plaintext_size(std::uint64_t size);

}  // namespace tessera
