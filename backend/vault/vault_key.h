#pragma once

#include <cstddef>
#include <string_view>

#include "core/secret.h"
#include "core/vault_error.h"

namespace tessera {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kSaltSize = 16;

// The key material of an open vault: the data key and the salt it was
// derived from. Both are wiped when the key is dropped or replaced.
struct VaultKey {
  SecretArray<kKeySize> key;
  SecretArray<kSaltSize> salt;
};

// A key derived from the password under a fresh random salt.
Result<VaultKey> new_vault_key(std::string_view password);

}  // namespace tessera
