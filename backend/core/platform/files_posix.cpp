#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/posix_file_ops.h"

namespace tessera::platform {
namespace fs = std::filesystem;

namespace {

int open_with_mode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// Moves only where nothing is in the way. File systems without
// RENAME_NOREPLACE get the same promise from link(), which never replaces.
int rename_without_replacing(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

int stat_path(const char* path, struct stat* info) { return ::stat(path, info); }
int lstat_path(const char* path, struct stat* info) { return ::lstat(path, info); }

constexpr PosixFileOps kSystemOps{
    .open = open_with_mode,
    .read = ::read,
    .write = ::write,
    .fsync = ::fsync,
    .fchmod = ::fchmod,
    .rename = ::rename,
    .rename_noreplace = rename_without_replacing,
    .unlink = ::unlink,
    .close = ::close,
    .stat = stat_path,
    .lstat = lstat_path,
    .mkdir = ::mkdir,
    .flock = ::flock,
};

std::atomic<const PosixFileOps*> active_ops{&kSystemOps};

Unexpected<std::string> system_failure(int error_number) { return unexpected(describe_errno(error_number)); }

fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return {};
}

SystemResult write_all(const PosixFileOps& ops, int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ops.write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (written == 0) return unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Makes the rename itself durable. File systems that cannot sync a folder
// say so with EINVAL; there is nothing more to do on those.
SystemResult sync_folder(const PosixFileOps& ops, const fs::path& folder) {
  const int fd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return system_failure(errno);
  const int result = ops.fsync(fd);
  const int sync_error = errno;
  ops.close(fd);
  if (result != 0 && sync_error != EINVAL && sync_error != ENOTSUP) return system_failure(sync_error);
  return {};
}

// Whether the descriptor's file is still the one at the path.
bool still_named(const PosixFileOps& ops, int fd, const fs::path& path) {
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0) return true;  // nothing known against it
  if (ops.lstat(path.c_str(), &named) != 0) return errno != ENOENT;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Exclusive creation, so two writers can never share one temporary file. A
// temporary that already exists was left by a crash (writers hold the
// folder's lock), so it is removed and the creation tried once more.
Expected<int, std::string> create_temporary(const PosixFileOps& ops, const fs::path& temporary) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ops.open(temporary.c_str(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST) {
    if (ops.unlink(temporary.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
    fd = ops.open(temporary.c_str(), kFlags, 0600);
  }
  if (fd < 0) return system_failure(errno);
  return fd;
}

}  // namespace

std::string describe_errno(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

const PosixFileOps& system_file_ops() { return kSystemOps; }
const PosixFileOps& file_ops() { return *active_ops.load(); }

ScopedFileOps::ScopedFileOps(const PosixFileOps& ops) : previous_(active_ops.exchange(&ops)) {}
ScopedFileOps::~ScopedFileOps() { active_ops.store(previous_); }

Expected<fs::path, std::string> application_data_root() {
  // Relative values are invalid by the XDG rules and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const fs::path home = home_folder();
  if (home.empty()) return unexpected(std::string("the home folder is unknown (HOME is not set)"));
  return home / ".local" / "share";
}

Expected<bool, std::string> path_exists(const fs::path& path) {
  const PosixFileOps& ops = file_ops();
  struct stat info {};
  if (ops.stat(path.c_str(), &info) == 0) return true;
  const int stat_error = errno;
  if (stat_error != ENOENT) return system_failure(stat_error);
  // stat follows symlinks: a link whose target is gone is still an entry,
  // and something else's data may be meant to be there.
  if (ops.lstat(path.c_str(), &info) == 0) return system_failure(ENOENT);
  return false;
}

Expected<void, std::string> check_own_directory(const fs::path& path) {
  struct stat info {};
  // Nothing there to judge (absent, or out of reach): making it reports why.
  if (file_ops().stat(path.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode)) return unexpected(path.string() + " is not a directory");
  // Another user's folder could be read or swapped under us by its owner.
  if (info.st_uid != ::geteuid()) {
    return unexpected(path.string() + " belongs to user " + std::to_string(info.st_uid) + ", not to this user");
  }
  return {};
}

SystemResult create_private_directory(const fs::path& path) {
  auto exists = path_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (*exists) {
    // A folder made earlier by hand or by another tool may be open to the
    // group or others; it holds the vault, so it is narrowed to the owner.
    struct stat info {};
    if (file_ops().stat(path.c_str(), &info) != 0) return system_failure(errno);
    // A read-only file system (as after ext4 remounts itself on disk
    // errors) cannot be narrowed, and must still be readable.
    if (S_ISDIR(info.st_mode) && (info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0 && errno != EROFS) {
      return system_failure(errno);
    }
    return {};
  }
  if (const fs::path parent = path.parent_path(); !parent.empty() && parent != path) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return system_failure(error.value());
  }
  if (file_ops().mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};
    return system_failure(errno);
  }
  // The new folder's entry in its parent is on the disk before anything is
  // written into it.
  const fs::path parent = path.parent_path();
  return sync_folder(file_ops(), parent.empty() ? fs::path(".") : parent);
}

namespace {

FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

}  // namespace

namespace {

// The whole file into `contents`, and its stamp when it looked the same
// before and after the read.
template <class Text>
Expected<FileStamp, std::string> read_whole_into(const fs::path& path, Text& contents) {
  const PosixFileOps& ops = file_ops();
  const int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return system_failure(errno);
  struct stat info {};
  const bool stamped = ::fstat(fd, &info) == 0;
  if (stamped && info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ops.read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int read_error = errno;
      ops.close(fd);
      return system_failure(read_error);
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  // The stamp counts only when the file looked the same before and after
  // the read. Without one the contents can still be used; they only never
  // match a later stamp, which is the safe way to be wrong.
  FileStamp stamp;
  struct stat after {};
  if (stamped && ::fstat(fd, &after) == 0 && stamp_of(info) == stamp_of(after) &&
      static_cast<std::uint64_t>(info.st_size) == contents.size()) {
    stamp = stamp_of(info);
  }
  ops.close(fd);
  return stamp;
}

}  // namespace

Expected<StampedContents, std::string> read_whole_file_stamped(const fs::path& path) {
  StampedContents read;
  auto stamp = read_whole_into(path, read.contents);
  if (!stamp) return forward_error(std::move(stamp));
  read.stamp = *stamp;
  return read;
}

Expected<std::string, std::string> read_whole_file(const fs::path& path) {
  std::string contents;
  auto stamp = read_whole_into(path, contents);
  if (!stamp) return forward_error(std::move(stamp));
  return contents;
}

Expected<std::string, std::string> read_file_start(const fs::path& path, std::size_t limit) {
  const PosixFileOps& ops = file_ops();
  const int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return system_failure(errno);
  std::string start(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ops.read(fd, start.data() + filled, limit - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int read_error = errno;
      ops.close(fd);
      return system_failure(read_error);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ops.close(fd);
  start.resize(filled);
  return start;
}

namespace {

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
SystemResult read_at(int fd, std::uint64_t offset, std::size_t count, std::string& into) {
  into.assign(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::pread(fd, into.data() + filled, count - filled, static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  into.resize(filled);
  return {};
}

}  // namespace

Expected<std::optional<FileEnds>, std::string> read_file_ends(const fs::path& path, std::size_t head,
                                                              std::size_t tail) {
  const PosixFileOps& ops = file_ops();
  const int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<FileEnds>();
    return system_failure(errno);
  }
  std::optional<FileEnds> ends(std::in_place);
  struct stat info {};
  SystemResult result = ::fstat(fd, &info) == 0 ? SystemResult() : system_failure(errno);
  if (result) {
    ends->size = static_cast<std::uint64_t>(info.st_size);
    result = read_at(fd, 0, head, ends->head);
  }
  if (result) {
    const std::uint64_t from = ends->size > tail ? ends->size - tail : 0;
    result = read_at(fd, from, tail, ends->tail);
  }
  ops.close(fd);
  if (!result) return forward_error(std::move(result));
  return ends;
}

SystemResult remove_file(const fs::path& path) {
  if (file_ops().unlink(path.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
  return {};
}

SystemResult keep_under_second_name(const fs::path& from, const fs::path& to) {
  const PosixFileOps& ops = file_ops();
  if (::link(from.c_str(), to.c_str()) != 0) {
    // File systems without hard links get a copy, placed without replacing.
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK) return system_failure(errno);
    auto contents = read_whole_file(from);
    if (!contents) return forward_error(std::move(contents));
    fs::path temporary = to;
    temporary += ".tmp";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents->data());
    return write_file(temporary, to, {bytes, contents->size()}, Placement::CreateNew);
  }
  // Only the user may read what is kept, whatever mode the file came with.
  ::chmod(to.c_str(), 0600);
  return sync_folder(ops, to.parent_path().empty() ? fs::path(".") : to.parent_path());
}

Expected<std::optional<FileStamp>, std::string> file_stamp(const fs::path& path) {
  struct stat info {};
  if (file_ops().stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::optional<FileStamp>();
    return system_failure(errno);
  }
  return std::optional<FileStamp>(stamp_of(info));
}

SystemResult write_file(const fs::path& temporary, const fs::path& target, std::span<const std::uint8_t> bytes,
                        Placement placement) {
  const PosixFileOps& ops = file_ops();
  auto created = create_temporary(ops, temporary);
  if (!created) return forward_error(std::move(created));
  const int fd = *created;
  // umask may only narrow the mode; this makes it exactly the user's.
  ops.fchmod(fd, 0600);

  SystemResult result = write_all(ops, fd, bytes);
  if (result && ops.fsync(fd) != 0) result = system_failure(errno);
  if (result && !still_named(ops, fd, temporary)) {
    // Another writer that did not see our lock (a lock file deleted while
    // held) took the name: its file is not ours to move into place.
    ops.close(fd);
    return unexpected(std::string("the temporary file was replaced by another process"));
  }
  if (result) {
    const int moved = placement == Placement::Replace ? ops.rename(temporary.c_str(), target.c_str())
                                                      : ops.rename_noreplace(temporary.c_str(), target.c_str());
    if (moved != 0) result = system_failure(errno);
  }
  // The bytes are already on the disk; a late close error changes nothing.
  ops.close(fd);
  if (!result) {
    // Left behind, a temporary would hold on to the space a full disk needs.
    ops.unlink(temporary.c_str());
    return result;
  }
  // The new file is in place and every reader sees it: a folder that cannot
  // be flushed makes the change less durable, not undone, so it is no
  // failure of the write.
  if (auto synced = sync_folder(ops, target.parent_path().empty() ? fs::path(".") : target.parent_path()); !synced) {
    std::fprintf(stderr, "tessera: %s was replaced, but its folder could not be flushed: %s\n",
                 target.filename().c_str(), synced.error().c_str());
  }
  return {};
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

void FileLock::release() {
  if (handle_ == kNone) return;
  // Closing the descriptor drops the lock.
  file_ops().close(static_cast<int>(handle_));
  handle_ = kNone;
}

namespace {

LockFailure unusable_lock(int error_number) { return {LockFailure::Reason::Unusable, describe_errno(error_number)}; }

}  // namespace

Expected<FileLock, LockFailure> lock_file(const fs::path& path, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const PosixFileOps& ops = file_ops();
  const Clock::time_point deadline = Clock::now() + patience;
  for (;;) {
    const int fd = ops.open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return unexpected(unusable_lock(errno));
    // Never an unbounded wait: a holder stopped by a signal, a debugger or
    // a hung disk must not stop every other process with it.
    while (ops.flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int lock_error = errno;
      if (lock_error == EINTR) continue;
      if (lock_error != EWOULDBLOCK || Clock::now() >= deadline) {
        ops.close(fd);
        if (lock_error != EWOULDBLOCK) return unexpected(unusable_lock(lock_error));
        return unexpected(LockFailure{LockFailure::Reason::Busy, {}});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A lock on a file no longer at the path excludes nobody who opens the
    // path now.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0) {
      const int stat_error = errno;
      ops.close(fd);
      return unexpected(unusable_lock(stat_error));
    }
    if (ops.lstat(path.c_str(), &named) != 0) {
      const int stat_error = errno;
      ops.close(fd);
      if (stat_error != ENOENT) return unexpected(unusable_lock(stat_error));
    } else if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return FileLock(fd);
    } else {
      ops.close(fd);
    }
    if (Clock::now() >= deadline) return unexpected(LockFailure{LockFailure::Reason::Busy, {}});
  }
}

}  // namespace tessera::platform
