#pragma once
// The master-password verifier in auth.json.

#include <optional>
#include <string_view>

#include "core/secret.h"
#include "core/vault_error.h"
#include "json/records.h"
#include "vault/kdf/kdf.h"
#include "vault/vault_key.h"

namespace tessera {

// Stores a fresh verifier for the password as auth.json, replacing any other.
Status write_verifier(std::string_view password);

// True when the password matches auth.json; false when it does not or when
// there is no usable verifier.
Result<bool> check_password(std::string_view password);

// The verifier as stored: the salt to derive with and the bytes to compare.
struct StoredVerifier {
  SecretBytes salt;
  SecretBytes hash;
};

// auth.json as found. `usable` is empty when there is no file, when it is
// not a verifier at all (`fault` then holds the reading fault, `Json`) or
// when its salt or hash is not Base64: no password can match any of those,
// and data.enc decides. An unreadable file is `Io`.
struct VerifierFile {
  std::optional<StoredVerifier> usable;
  std::optional<VaultError> fault;
};
Result<VerifierFile> read_verifier();

// Whether the key derived under the verifier's salt is its hash. Looks at
// every byte pair, so the time says nothing about where a difference lies.
bool verifier_matches(const StoredVerifier& verifier, const DerivedKey& derived);

// A master password's two secrets, each under a fresh salt and derived
// together: the verifier for auth.json and the data key for data.enc.
struct NewCredentials {
  VaultKey key;
  PasswordAuthData verifier;
};
Result<NewCredentials> new_credentials(std::string_view password);

// Stores the verifier as auth.json, replacing any other.
Status store_verifier(const PasswordAuthData& verifier);

// Removes auth.json, so that data.enc alone decides which password opens the
// vault (and the next unlock rebuilds it).
Status remove_verifier();

}  // namespace tessera
