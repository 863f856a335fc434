#pragma once
// The data folder and its files. Every file is replaced whole through a
// temporary sibling and a rename, so a crash never leaves half a file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/files.h"
#include "core/vault_error.h"
#include "json/records.h"

namespace tessera {

inline constexpr std::string_view kAppIdentifier = "com.mirefold.tessera";
inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kAuthFile = "auth.json";
inline constexpr std::string_view kDataFile = "data.enc";
// Held by every command that writes the folder, so one process of the user
// at a time reads, checks and writes it.
inline constexpr std::string_view kLockFile = "vault.lock";

// The per-user data folder, created (private to the user) when missing.
Result<std::filesystem::path> data_dir();

// Makes data_dir() answer this folder, exactly as given, instead of the
// platform's own (tessera-cmd --data-dir); nullopt goes back to the
// platform's. Called before any command runs, never while one does.
void use_data_dir(std::optional<std::filesystem::path> folder);

// "data.enc" -> "data.tmp"; "name" and ".name" -> "name.tmp", ".name.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// The folder's writer lock. Every write below happens while it is held; the
// holder takes it before the session's lock, never after.
using VaultLock = platform::FileLock;

// How long a writer waits for another holder before it gives up, and how
// long a reader waits before it reads without the lock (a rename is atomic
// under a reader, so reading never depends on the lock).
inline constexpr std::chrono::milliseconds kWriterPatience{5000};
inline constexpr std::chrono::milliseconds kReaderPatience{1000};

// A writer's lock. Another holder past the patience is `Other` with
// messages::kVaultInUse; a lock file that cannot be opened or locked (a
// read-only folder, a symlink, a folder or a foreign file in its place) is
// `Other` naming vault.lock and the system's reason.
Result<VaultLock> lock_vault();

// A reader's hold on vault.lock: the lock when it could be taken, otherwise
// the reason it was not, which any write the reading turns out to need
// answers.
struct ReadingLock {
  std::optional<VaultLock> held;
  std::optional<VaultError> refusal;
  Status writable() const {
    if (held) return {};
    return unexpected(refusal ? *refusal : VaultError::other("vault.lock"));
  }
};
ReadingLock lock_vault_for_reading();

// Replaces the target with exactly these bytes: afterwards it holds either
// its old or its new contents, whatever happens on the way.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
Status write_atomic(const std::filesystem::path& target, std::string_view text);

// Places a file that must not exist yet; an existing one is left untouched
// and the write fails. Fresh data (a starter vault) is created this way, so
// it can never land on a vault that a failed check did not see.
Status write_new(const std::filesystem::path& target, std::string_view text);

// Only "no such file" is false; any other failure to look is `Io`.
Result<bool> file_exists(const std::filesystem::path& path);
Result<std::string> read_file(const std::filesystem::path& path);
Result<platform::StampedContents> read_file_stamped(const std::filesystem::path& path);

// Whether the vault has a master password: a verifier, or an encrypted
// data.enc whose password can rebuild one.
Result<bool> password_is_set();
Result<AppSettings> read_settings();
Status write_settings(const AppSettings& settings);

}  // namespace tessera
