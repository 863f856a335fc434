/*
 * Implements the file operations for POSIX systems: finding the data folder, creating it, reading
 * a file whole and replacing a file durably. A replacement runs through a PosixFileOps table in a
 * fixed order: write the temporary, sync it, rename it over the target, sync the folder. The other
 * operations call the system directly. Failures become text through describe_errno, so errno must
 * be captured before another call can change it.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "posix_file_ops.h"

namespace tessera::platform {
namespace fs = std::filesystem;

namespace {

// ::open is variadic, so its address does not fit the three-parameter pointer in PosixFileOps;
// this wrapper does.
int open_with_mode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

Unexpected<std::string> system_failure(int error_number) { return unexpected(describe_errno(error_number)); }

// An empty HOME counts as unset and leads to the user database; an empty path means neither source
// knew the folder.
fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // The strings of `entry` lie in this buffer, so pw_dir is turned into a path before the function
  // returns.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return {};
}

// write may take only part of the bytes: if 60 of 100 are accepted, the next round offers the
// remaining 40.
SystemResult write_all(const PosixFileOps& ops, int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ops.write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal arrived before anything was written, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    // Without this a write that makes no progress would loop forever.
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
  // Saved first, because close may overwrite errno.
  const int sync_error = errno;
  ops.close(fd);
  if (result != 0 && sync_error != EINVAL && sync_error != ENOTSUP) return system_failure(sync_error);
  return {};
}

}  // namespace

std::string describe_errno(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

const PosixFileOps& system_file_ops() {
  static constexpr PosixFileOps ops{open_with_mode, ::write, ::fsync, ::rename, ::close};
  return ops;
}

Expected<fs::path, std::string> application_data_root() {
  // Relative values are invalid by the XDG rules and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const fs::path home = home_folder();
  if (home.empty()) return unexpected(std::string("the home folder is unknown (HOME is not set)"));
  return home / ".local" / "share";
}

// stat follows symbolic links, so a link whose target is missing counts as absent.
bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Only the last folder gets mode 0700; missing parents are created with default permissions, and
// an existing folder is left as it is.
SystemResult create_private_directory(const fs::path& path) {
  if (path_exists(path)) return {};
  if (const fs::path parent = path.parent_path(); !parent.empty() && parent != path) {
    if (!path_exists(parent)) {
      std::error_code error;
      fs::create_directories(parent, error);
      // Another process may have created the parent meanwhile; what counts is that it exists now.
      if (error && !path_exists(parent)) return system_failure(error.value());
    }
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return system_failure(errno);
  return {};
}

Expected<std::string, std::string> read_whole_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_failure(errno);
  std::string contents;
  struct stat info {};
  // The size is only a reservation hint; the loop reads until read returns 0, so a file that grows
  // or reports size 0 is still read to its end.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int read_error = errno;
      ::close(fd);
      return system_failure(read_error);
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return contents;
}

SystemResult replace_file_with(const PosixFileOps& ops, const fs::path& temporary, const fs::path& target,
                               std::span<const std::uint8_t> bytes) {
  const int fd = ops.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return system_failure(errno);
  // A temporary left by an earlier failure may carry a wider mode.
  ::fchmod(fd, 0600);

  SystemResult result = write_all(ops, fd, bytes);
  // The contents must reach the disk before the rename, or a crash could leave the target's name
  // on incomplete data.
  if (result && ops.fsync(fd) != 0) result = system_failure(errno);
  if (result && ops.rename(temporary.c_str(), target.c_str()) != 0) result = system_failure(errno);
  // The bytes are already on the disk; a late close error changes nothing.
  ops.close(fd);
  // A bare file name has no parent path, so the current folder is synced. A failure here is
  // reported although the target already holds the new contents.
  if (result) result = sync_folder(ops, target.parent_path().empty() ? fs::path(".") : target.parent_path());
  return result;
}

SystemResult replace_file(const fs::path& temporary, const fs::path& target, std::span<const std::uint8_t> bytes) {
  return replace_file_with(system_file_ops(), temporary, target, bytes);
}

}  // namespace tessera::platform
