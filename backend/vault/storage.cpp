/*
 * Resolves the vault's data folder and does the locking, reading and writing of files in it.
 * Locking, the password check and the settings functions start from data_dir, which looks the
 * folder up anew and creates it if needed. Writes go through a temporary beside the target.
 * Failures of the platform layer are turned into VaultError here, so callers see one error type.
 */
#include "vault/storage.h"

#include "core/platform/files.h"
#include "json/codec.h"
#include "vault/messages.h"
#include "vault/starter_data.h"

namespace tessera {
namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other files.
std::optional<fs::path>& chosen_data_dir() {
  static std::optional<fs::path> chosen;
  return chosen;
}

}  // namespace

// An empty optional goes back to the platform's application-data folder.
void use_data_dir(std::optional<fs::path> folder) { chosen_data_dir() = std::move(folder); }

Result<fs::path> data_dir() {
  fs::path folder;
  if (const auto& chosen = chosen_data_dir()) {
    folder = *chosen;
  } else {
    auto root = platform::application_data_root();
    if (!root) return unexpected(VaultError::other(messages::kDataFolderUnavailable + root.error()));
    folder = *root / kAppIdentifier;
  }
  // The check comes before the creation, so a refused folder is reported before anything is made
  // on disk.
  if (auto own = platform::check_own_directory(folder); !own) {
    return unexpected(VaultError::other(messages::kDataFolderUnavailable + own.error()));
  }
  if (auto created = platform::create_private_directory(folder); !created) {
    return unexpected(VaultError::io(created.error()));
  }
  return folder;
}

// The temporary lies in the target's own folder, so a rename stays within one file system.
// "data.enc" gives "data.tmp", "notes" gives "notes.tmp" and ".notes" gives ".notes.tmp". Names
// that differ only in their extension share one temporary.
fs::path temporary_path_for(const fs::path& target) {
  fs::path temporary = target;
  // path::extension treats a leading dot as part of the stem, as wanted.
  if (target.has_extension()) {
    temporary.replace_extension("tmp");
  } else {
    temporary += ".tmp";
  }
  return temporary;
}

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Status write_placed(const fs::path& target, std::span<const std::uint8_t> bytes, platform::Placement placement) {
  if (auto written = platform::write_file(temporary_path_for(target), target, bytes, placement); !written) {
    return unexpected(VaultError::io(written.error()));
  }
  return {};
}

}  // namespace

namespace {

// The lock file lies in the data folder, so data_dir must succeed first. A lock still held
// elsewhere gets its own message; other failures carry the system's text.
Result<VaultLock> lock_vault_within(std::chrono::milliseconds patience) {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  auto lock = platform::lock_file(*folder / kLockFile, patience);
  if (lock) return std::move(*lock);
  if (lock.error().reason == platform::LockFailure::Reason::Busy) {
    return unexpected(VaultError::other(messages::kVaultInUse));
  }
  return unexpected(VaultError::other(messages::kLockFileUnusable + lock.error().text));
}

}  // namespace

Result<VaultLock> lock_vault() { return lock_vault_within(kWriterPatience); }

// Does not fail as a whole: the answer holds either the lock or the reason it was refused, and the
// caller decides whether to read without it.
ReadingLock lock_vault_for_reading() {
  ReadingLock reading;
  auto lock = lock_vault_within(kReaderPatience);
  if (lock) {
    reading.held = std::move(*lock);
  } else {
    reading.refusal = std::move(lock).error();
  }
  return reading;
}

Status write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  return write_placed(target, bytes, platform::Placement::Replace);
}

Status write_atomic(const fs::path& target, std::string_view text) { return write_atomic(target, bytes_of(text)); }

Status write_new(const fs::path& target, std::string_view text) {
  return write_placed(target, bytes_of(text), platform::Placement::CreateNew);
}

// A failed lookup is an error, not "absent", so password_is_set does not take an unreachable
// verifier for a new vault.
Result<bool> file_exists(const fs::path& path) {
  auto exists = platform::path_exists(path);
  if (!exists) return unexpected(VaultError::io(std::move(exists).error()));
  return *exists;
}

Result<std::string> read_file(const fs::path& path) {
  auto contents = platform::read_whole_file(path);
  if (!contents) return unexpected(VaultError::io(contents.error()));
  return std::move(*contents);
}

Result<platform::StampedContents> read_file_stamped(const fs::path& path) {
  auto contents = platform::read_whole_file_stamped(path);
  if (!contents) return unexpected(VaultError::io(contents.error()));
  return std::move(*contents);
}

Result<bool> password_is_set() {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  auto has_verifier = file_exists(*folder / kAuthFile);
  // Returns both a lookup error and a found verifier; only a definite absence goes on to data.enc.
  if (!has_verifier || *has_verifier) return has_verifier;
  // A verifier lost to a crash or by hand does not make the vault new again:
  // the lock screen must come, not the set-up that would start afresh.
  return file_exists(*folder / kDataFile);
}

Result<AppSettings> read_settings() {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  const fs::path path = *folder / kSettingsFile;
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  // Only a missing file gives the defaults. One that exists but cannot be read or decoded is an
  // error, so damaged settings are not silently replaced.
  if (!*exists) return default_settings();
  auto text = read_file(path);
  if (!text) return forward_error(std::move(text));
  auto settings = json_decode<AppSettings>(*text);
  if (!settings) return unexpected(VaultError::invalid_format(messages::kSettingsUnreadable + settings.error()));
  return std::move(*settings);
}

Status write_settings(const AppSettings& settings) {
  auto folder = data_dir();
  if (!folder) return forward_error(std::move(folder));
  return write_atomic(*folder / kSettingsFile, json_encode(settings, JsonStyle::Pretty));
}

}  // namespace tessera
