#include "vault/backup.h"

#include <cstdio>

#include "core/blank_text.h"
#include "core/byte_view.h"
#include "json/codec.h"
#include "vault/group_store.h"
#include "vault/messages.h"
#include "vault/payload_cipher.h"
#include "vault/storage.h"
#include "vault/verifier.h"

namespace tessera {
namespace {

WipedString compact_package(const std::vector<Group>& groups) {
  return json_encode_wiped(ExportPackage{1, groups}, JsonStyle::Compact);
}

Result<std::vector<Group>> open_backup(std::string_view password, std::string_view raw_content) {
  auto payload = decode_backup_text(raw_content);
  if (!payload) return forward_error(std::move(payload));
  auto plaintext = open_with_password(password, *payload);
  if (!plaintext) return forward_error(std::move(plaintext));
  return decode_backup_package(text_view(*plaintext));
}

// First run: the backup's password becomes the master password. data.enc
// comes first and never replaces a file: interrupted after it, the vault
// opens with the backup's password, which then rebuilds the verifier. The
// session opens last, so a failure leaves no new key behind. A blank backup
// password would become a master password that set-up itself refuses.
//
// Once data.enc has landed the restore has happened: the backup's password
// opens it, and a verifier that could not be written is rebuilt by the next
// unlock. So that failure is no failure of the restore, which answers its
// groups with the session open.
Status restore_as_first_vault(std::optional<VaultKey>& session, std::optional<DataSeen>& seen,
                              std::string_view password, const std::vector<Group>& groups) {
  if (is_blank(password)) return unexpected(VaultError::other(messages::kMasterPasswordBlank));
  auto made = new_credentials(password);
  if (!made) return forward_error(std::move(made));
  std::optional<DataSeen> written;
  if (auto stored = create_groups(made->key, groups, &written); !stored) return stored;
  if (auto verifier = store_verifier(made->verifier); !verifier) {
    std::fprintf(stderr, "tessera: the restore is in place, but auth.json could not be written: %s\n",
                 verifier.error().text().c_str());
  }
  session = made->key;  // assignment wipes any key held before
  seen = std::move(written);
  return {};
}

}  // namespace

Status check_backup_text_size(std::size_t length) {
  if (length > kBackupTextCeiling) return unexpected(VaultError::invalid_format(messages::kBackupTooLarge));
  return {};
}

Result<EncryptedPayload> decode_backup_text(std::string_view raw_content) {
  auto payload = json_decode<EncryptedPayload>(raw_content);
  if (!payload) return unexpected(VaultError::invalid_format(messages::kBackupFormatInvalid + payload.error()));
  return std::move(*payload);
}

Result<std::vector<Group>> decode_backup_package(std::string_view plaintext) {
  auto package = json_decode<ExportPackage>(plaintext);
  if (!package) return unexpected(VaultError::invalid_format(messages::kBackupDataUnreadable + package.error()));
  return std::move(package->groups);
}

Result<std::string> export_backup(SessionAccess& session, std::string_view export_password) {
  if (is_blank(export_password)) return unexpected(VaultError::other(messages::kExportPasswordBlank));
  // Reading needs no write access: without the lock the export goes ahead,
  // and only a starter vault it would have to create is refused.
  const ReadingLock reading = lock_vault_for_reading();
  std::string backup_text;
  Status done = session.with_session([&](std::optional<VaultKey>& key) -> Status {
    if (!key) return unexpected(VaultError::session_invalid());
    auto groups = load_groups(*key, reading.writable());
    if (!groups) return forward_error(std::move(groups));
    const WipedString plaintext = compact_package(*groups);
    auto payload = seal_with_password(export_password, byte_view(plaintext));
    if (!payload) return forward_error(std::move(payload));
    backup_text = json_encode(*payload, JsonStyle::Pretty);
    return {};
  });
  if (!done) return forward_error(std::move(done));
  return backup_text;
}

Result<std::vector<Group>> import_backup(SessionAccess& session, std::string_view import_password,
                                         std::string_view raw_content) {
  if (auto size_ok = check_backup_text_size(raw_content.size()); !size_ok) return forward_error(std::move(size_ok));
  auto groups = open_backup(import_password, raw_content);
  if (!groups) return groups;
  auto vault_lock = lock_vault();
  if (!vault_lock) return forward_error(std::move(vault_lock));
  auto has_password = password_is_set();
  if (!has_password) return forward_error(std::move(has_password));
  Status done = session.with_session([&](std::optional<VaultKey>& key, std::optional<DataSeen>& seen) -> Status {
    if (!*has_password) return restore_as_first_vault(key, seen, import_password, *groups);
    if (!key) return unexpected(VaultError::session_invalid());
    return store_groups(*key, *groups, seen);
  });
  if (!done) return forward_error(std::move(done));
  return groups;
}

}  // namespace tessera
