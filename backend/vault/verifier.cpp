/*
 * Turns a master password into a salted hash kept as Base64 in auth.json, and later tests a
 * password by deriving again under the stored salt and comparing. write_verifier derives and
 * writes in one go, while new_credentials only builds the verifier in memory, along with the data
 * key, and leaves the writing to store_verifier. Checking goes through read_verifier, which sorts
 * the file into usable, faulty or neither, and then verifier_matches.
 */
#include "vault/verifier.h"

#include "core/base64.h"
#include "core/byte_view.h"
#include "core/platform/files.h"
#include "core/random.h"
#include "json/codec.h"
#include "vault/storage.h"

namespace tessera {

Status store_verifier(const PasswordAuthData& verifier) {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  return write_atomic(*folder / kAuthFile, json_encode(verifier, JsonStyle::Pretty));
}

Status remove_verifier() {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  if (auto removed = platform::remove_file(*folder / kAuthFile); !removed) {
    return unexpected(VaultError::io(removed.error()));
  }
  return {};
}

Status write_verifier(std::string_view password) {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  SecretArray<kSaltSize> salt;
  if (auto drawn = fill_random(salt.span()); !drawn) return drawn;
  PasswordAuthData auth;
  {
    // The inner block ends the raw derived bytes' lifetime before the file write; only their
    // Base64 text goes on.
    const DerivedKey verifier = derive_key(byte_view(password), salt.span());
    auth.salt = base64_encode(salt.span());
    auth.hash = base64_encode(verifier.span());
  }
  return write_atomic(*folder / kAuthFile, json_encode(auth, JsonStyle::Pretty));
}

Result<NewCredentials> new_credentials(std::string_view password) {
  SecretArray<kSaltSize> verifier_salt;
  NewCredentials made;
  if (auto drawn = fill_random(verifier_salt.span()); !drawn) return forward_error(std::move(drawn));
  if (auto drawn = fill_random(made.key.salt.span()); !drawn) return forward_error(std::move(drawn));
  // Argument order fixes the roles: first comes from the verifier's salt, second from the data
  // key's. Swapping them below would put the data key into auth.json.
  const DerivedKeyPair derived =
      derive_key_pair({byte_view(password), verifier_salt.span()}, {byte_view(password), made.key.salt.span()});
  made.verifier.salt = base64_encode(verifier_salt.span());
  made.verifier.hash = base64_encode(derived.first.span());
  made.key.key = derived.second;
  return made;
}

Result<VerifierFile> read_verifier() {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  const auto path = *folder / kAuthFile;
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  VerifierFile found;
  if (!*exists) return found;
  auto text = read_file(path);
  if (!text) return forward_error(std::move(text));
  auto auth = json_decode<PasswordAuthData>(*text);
  if (!auth) {
    // Handed back inside a successful result, so a caller can tell a malformed file from one that
    // could not be read.
    found.fault = VaultError::json(std::move(auth).error());
    return found;
  }
  auto salt = base64_decode(auth->salt);
  if (!salt) return found;
  auto stored = base64_decode(auth->hash);
  if (!stored) return found;
  found.usable = StoredVerifier{std::move(*salt), std::move(*stored)};
  return found;
}

bool verifier_matches(const StoredVerifier& verifier, const DerivedKey& derived) {
  // The stored hash comes from a file and may have any length; this keeps the loop's index inside
  // it.
  if (verifier.hash.size() != derived.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < derived.size(); ++i)
    difference |= static_cast<std::uint8_t>(verifier.hash[i] ^ derived.data()[i]);
  return difference == 0;
}

Result<bool> check_password(std::string_view password) {
  auto verifier = read_verifier();
  if (!verifier) return forward_error(std::move(verifier));
  // Must come before the usable test: a faulty file has no usable verifier either and would pass
  // for a wrong password.
  if (verifier->fault) return unexpected(*verifier->fault);
  if (!verifier->usable) return false;
  const DerivedKey derived = derive_key(byte_view(password), verifier->usable->salt);
  return verifier_matches(*verifier->usable, derived);
}

}  // namespace tessera
