#pragma once
// Backup files: the whole vault sealed under a password of its own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/vault_error.h"
#include "json/records.h"
#include "vault/session_access.h"

namespace tessera {

// The backup text of every group, sealed under the export password.
Result<std::string> export_backup(SessionAccess& session, std::string_view export_password);

// The largest backup text an import reads. A vault of thousands of rows makes
// a backup of a few MiB; the ceiling keeps a hostile or mistaken file from
// costing many times its size in memory while it is decoded.
inline constexpr std::size_t kBackupTextCeiling = std::size_t{32} * 1024 * 1024;

// Refuses a backup text of `length` bytes over the ceiling, with the text the
// user sees.
Status check_backup_text_size(std::size_t length);

// Replaces the vault's groups with those of the backup and returns them. On a
// first run the backup's password becomes the master password and the session
// opens under it.
Result<std::vector<Group>> import_backup(SessionAccess& session, std::string_view import_password,
                                         std::string_view raw_content);

// The two decoding stages of an import, apart for fuzzing: the backup text
// itself, and the package found inside it once decrypted.
Result<EncryptedPayload> decode_backup_text(std::string_view raw_content);
Result<std::vector<Group>> decode_backup_package(std::string_view plaintext);

}  // namespace tessera
