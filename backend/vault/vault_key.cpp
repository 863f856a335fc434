/*
 * Draws the salt first and derives the key from it; a failed draw returns before any derivation is
 * paid for.
 */
#include "vault/vault_key.h"

#include "core/byte_view.h"
#include "core/random.h"
#include "vault/kdf/kdf.h"

namespace tessera {

Result<VaultKey> new_vault_key(std::string_view password) {
  VaultKey made;
  if (auto drawn = fill_random(made.salt.span()); !drawn) return forward_error(std::move(drawn));
  made.key = derive_key(byte_view(password), made.salt.span());
  return made;
}

}  // namespace tessera
