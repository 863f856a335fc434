#pragma once
// The few operating-system calls the vault needs, behind one small interface
// so that nothing above it knows which system it runs on. Failures carry the
// system's own description of the error.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "core/secret.h"

namespace tessera::platform {

using SystemResult = Expected<void, std::string>;

// The per-user application-data folder that holds every program's folder
// (Linux: $XDG_DATA_HOME or ~/.local/share; Windows: roaming AppData).
Expected<std::filesystem::path, std::string> application_data_root();

// Whether the path names an entry. Only "no such file" means absent: a
// permission or I/O fault, a symlink loop or a symlink to nowhere is an
// error, because treating it as absent would let a caller create a fresh
// file over data it merely failed to see.
Expected<bool, std::string> path_exists(const std::filesystem::path& path);

// Creates the folder and its missing parents; the folder itself is private
// to the user.
SystemResult create_private_directory(const std::filesystem::path& path);

// Whether an existing entry at `path`, once links are followed, may serve as
// a private folder: a directory the user owns. One that cannot be looked at
// (absent, or out of reach) is left to its making. Fails with the reason
// otherwise.
Expected<void, std::string> check_own_directory(const std::filesystem::path& path);

Expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// At most the first `limit` bytes of the file: less only when it is shorter.
Expected<std::string, std::string> read_file_start(const std::filesystem::path& path, std::size_t limit);

// What tells one version of a file from another: which file it is on which
// device, its size and its last change. Every write here creates a new file
// and renames it into place, so a rewritten file differs in identity and
// change time even when its size stays the same.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// The whole file, with the stamp of the very file that was read, in a
// wiping buffer: data.enc's text is opened where it lies (vault-sized, in
// pages of their own; core/secret.h).
struct StampedContents {
  WipedString contents;
  FileStamp stamp;
};
Expected<StampedContents, std::string> read_whole_file_stamped(const std::filesystem::path& path);

// A file's size, its first `head` bytes and its last `tail` bytes (fewer when
// it is shorter; the two overlap on a short file); nothing when there is no
// such file.
struct FileEnds {
  std::uint64_t size = 0;
  std::string head;
  std::string tail;
};
Expected<std::optional<FileEnds>, std::string> read_file_ends(const std::filesystem::path& path, std::size_t head,
                                                              std::size_t tail);

// Gives the file at `from` a second name `to` (a hard link, or a private copy
// where the file system has none) without ever replacing an existing `to`,
// and flushes the folder.
SystemResult keep_under_second_name(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file; one already gone is no failure.
SystemResult remove_file(const std::filesystem::path& path);

// The stamp of the file at the path now; nothing when there is no such file.
Expected<std::optional<FileStamp>, std::string> file_stamp(const std::filesystem::path& path);

// How the finished temporary file takes the target's place.
enum class Placement {
  Replace,    // over whatever the target holds
  CreateNew,  // only where the target does not exist yet; an existing one is an error
};

// Writes the bytes to `temporary` (created exclusively, private to the user),
// flushes them to the disk and moves it onto `target`, so `target` is always
// either its old or its new contents. A temporary left by an earlier crash is
// removed first; on any failure the temporary is removed again. Callers hold
// the folder's FileLock, which is what makes the fixed temporary name safe.
SystemResult write_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                        std::span<const std::uint8_t> bytes, Placement placement);

// An exclusive advisory lock on a file, shared by every process of the user
// (flock on POSIX, LockFileEx on Windows); released when the object goes.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  bool held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  void release();
  std::intptr_t handle_ = kNone;
};

// Why a lock was not taken: another holder kept it for the whole wait, or the
// file cannot be opened or locked at all (the system's description).
struct LockFailure {
  enum class Reason { Busy, Unusable };
  Reason reason = Reason::Unusable;
  std::string text;
};

// Waits at most `patience` until no other holder has the lock, creating the
// file (private to the user) when it is missing. The lock counts only when
// the file locked is still the one at the path afterwards: a lock file
// deleted or replaced meanwhile is opened and locked again.
Expected<FileLock, LockFailure> lock_file(const std::filesystem::path& path, std::chrono::milliseconds patience);

#ifdef _WIN32
// The security descriptor a private folder (`folder`) or file is created
// with, in SDDL: a protected DACL for the current user and SYSTEM only. For
// checking where the system keeps no DACLs to read back (wine).
Expected<std::string, std::string> private_security_sddl(bool folder);

// The owner half of check_own_directory, SIDs as text: a folder is the
// user's own when its owner is the user, or the owner the user's token gives
// what it creates (the Administrators group, for an elevated administrator).
Expected<void, std::string> judge_folder_owner(const std::filesystem::path& path, std::string_view owner,
                                               std::string_view user, std::string_view default_owner);
#endif

}  // namespace tessera::platform
