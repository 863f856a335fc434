#pragma once
// The master-password verifier in auth.json and the making of new data keys.

#include <string_view>

#include "vault_error.h"
#include "vault_key.h"

namespace tessera {

// Stores a fresh verifier for the password as auth.json, replacing any other.
Status write_verifier(std::string_view password);

// True when the password matches auth.json; false when it does not or when
// there is no usable verifier.
Result<bool> check_password(std::string_view password);

// A key derived from the password under a fresh random salt.
Result<VaultKey> new_vault_key(std::string_view password);

}  // namespace tessera
