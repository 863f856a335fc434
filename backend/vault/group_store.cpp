#include "group_store.h"

#include "base64.h"
#include "byte_view.h"
#include "json.h"
#include "kdf.h"
#include "payload_cipher.h"
#include "storage.h"
#include "verifier.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

Result<fs::path> data_file() {
  auto folder = data_dir();
  if (!folder) return folder;
  return *folder / kDataFile;
}

Result<EncryptedPayload> read_payload(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return unexpected(std::move(text).error());
  auto payload = json_decode<EncryptedPayload>(*text);
  if (!payload) return unexpected(VaultError::json(std::move(payload).error()));
  return std::move(*payload);
}

Result<std::vector<Group>> decode_group_list(const SecretBytes& plaintext) {
  auto groups = json_decode<std::vector<Group>>(text_view(plaintext));
  if (!groups) return unexpected(VaultError::json(std::move(groups).error()));
  return std::move(*groups);
}

WipedString compact_group_list(const std::vector<Group>& groups) {
  return json_encode_wiped(groups, JsonStyle::Compact);
}

Status write_payload(const fs::path& path, const EncryptedPayload& payload) {
  return write_atomic(path, json_encode(payload, JsonStyle::Pretty));
}

}  // namespace

Status store_groups(const VaultKey& key, const std::vector<Group>& groups) {
  auto path = data_file();
  if (!path) return unexpected(std::move(path).error());
  const WipedString plaintext = compact_group_list(groups);
  auto payload = seal_payload(key, byte_view(plaintext));
  if (!payload) return unexpected(std::move(payload).error());
  return write_payload(*path, *payload);
}

Result<std::vector<Group>> load_groups(const VaultKey& key) {
  auto path = data_file();
  if (!path) return unexpected(std::move(path).error());
  if (!file_exists(*path)) {
    std::vector<Group> starter = starter_groups();
    if (auto stored = store_groups(key, starter); !stored) return unexpected(std::move(stored).error());
    return starter;
  }
  auto payload = read_payload(*path);
  if (!payload) return unexpected(std::move(payload).error());
  auto plaintext = open_payload(key.key.span(), *payload);
  if (!plaintext) return unexpected(std::move(plaintext).error());
  return decode_group_list(*plaintext);
}

Result<std::vector<Group>> load_groups_with_password(std::string_view password) {
  auto path = data_file();
  if (!path) return unexpected(std::move(path).error());
  if (!file_exists(*path)) {
    std::vector<Group> starter = starter_groups();
    const WipedString plaintext = compact_group_list(starter);
    auto payload = seal_with_password(password, byte_view(plaintext));
    if (!payload) return unexpected(std::move(payload).error());
    if (auto written = write_payload(*path, *payload); !written) return unexpected(std::move(written).error());
    return starter;
  }
  auto payload = read_payload(*path);
  if (!payload) return unexpected(std::move(payload).error());
  auto plaintext = open_with_password(password, *payload);
  if (!plaintext) return unexpected(std::move(plaintext).error());
  return decode_group_list(*plaintext);
}

Result<VaultKey> open_vault_key(std::string_view password) {
  auto path = data_file();
  if (!path) return unexpected(std::move(path).error());
  if (!file_exists(*path)) {
    auto made = new_vault_key(password);
    if (!made) return made;
    // On failure the new key goes out of scope here and wipes itself.
    if (auto stored = store_groups(*made, starter_groups()); !stored) return unexpected(std::move(stored).error());
    return made;
  }
  auto payload = read_payload(*path);
  if (!payload) return unexpected(std::move(payload).error());
  auto salt = base64_decode(payload->salt);
  if (!salt) return unexpected(VaultError::crypto("ソルトのデコード失敗: " + salt.error()));
  if (salt->size() != kSaltSize) return unexpected(VaultError::crypto("不正なソルト長です"));
  VaultKey key;
  std::copy(salt->begin(), salt->end(), key.salt.data());
  key.key = derive_key(byte_view(password), key.salt.span());
  return key;
}

}  // namespace tessera
