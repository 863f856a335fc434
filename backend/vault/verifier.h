#pragma once
// The master-password verifier in auth.json.

#include <string_view>

#include "core/vault_error.h"
#include "vault/vault_key.h"

namespace tessera {

// Stores a fresh verifier for the password as auth.json, replacing any other.
Status write_verifier(std::string_view password);

// True when the password matches auth.json; false when it does not or when
// there is no usable verifier.
Result<bool> check_password(std::string_view password);

}  // namespace tessera
