#include "vault/verifier.h"

#include "core/base64.h"
#include "core/byte_view.h"
#include "core/random.h"
#include "json/codec.h"
#include "vault/kdf/kdf.h"
#include "vault/storage.h"

namespace tessera {
namespace {

// Looks at every byte pair whatever the contents, so the time taken says
// nothing about where the first difference lies.
bool equal_in_constant_time(std::span<const std::uint8_t> stored, const DerivedKey& derived) {
  if (stored.size() != derived.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < derived.size(); ++i)
    difference |= static_cast<std::uint8_t>(stored[i] ^ derived.data()[i]);
  return difference == 0;
}

}  // namespace

Status write_verifier(std::string_view password) {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  SecretArray<kSaltSize> salt;
  if (auto drawn = fill_random(salt.span()); !drawn) return drawn;
  PasswordAuthData auth;
  {
    const DerivedKey verifier = derive_key(byte_view(password), salt.span());
    auth.salt = base64_encode(salt.span());
    auth.hash = base64_encode(verifier.span());
  }
  return write_atomic(*folder / kAuthFile, json_encode(auth, JsonStyle::Pretty));
}

Result<bool> check_password(std::string_view password) {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  const auto path = *folder / kAuthFile;
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) return false;
  auto text = read_file(path);
  if (!text) return forward_error(std::move(text));
  auto auth = json_decode<PasswordAuthData>(*text);
  if (!auth) return unexpected(VaultError::json(std::move(auth).error()));

  auto salt = base64_decode(auth->salt);
  if (!salt) return false;
  auto stored = base64_decode(auth->hash);
  if (!stored) return false;
  const DerivedKey derived = derive_key(byte_view(password), *salt);
  return equal_in_constant_time(*stored, derived);
}
}  // namespace tessera
