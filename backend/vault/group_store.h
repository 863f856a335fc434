#pragma once
// data.enc: every group of the vault, sealed as one piece.

#include <string_view>
#include <vector>

#include "records.h"
#include "vault_error.h"
#include "vault_key.h"

namespace tessera {

// The stored groups, opened with the session's key. A missing data.enc is
// created with the starter group under that key.
Result<std::vector<Group>> load_groups(const VaultKey& key);

// Replaces the whole stored list, sealed under the key and naming its salt.
Status store_groups(const VaultKey& key, const std::vector<Group>& groups);

// The stored groups, opened with a key derived from the password and the salt
// that data.enc names; for callers that hold no session key.
Result<std::vector<Group>> load_groups_with_password(std::string_view password);

// The key with which the existing vault is read after the password was
// checked; derives it from data.enc's salt without decrypting anything.
Result<VaultKey> open_vault_key(std::string_view password);

}  // namespace tessera
