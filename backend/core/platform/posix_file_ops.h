#pragma once
// Every system call the POSIX platform layer makes on the data folder, as one
// table. Production uses the system's own calls; tests swap the table to make
// any single step fail (a full disk, a failing flush, stat or rename) or to
// stop the process at that step, as a crash or a power cut would.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tessera::platform {

struct PosixFileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  // Replaces an existing target.
  int (*rename)(const char* from, const char* to);
  // Fails with EEXIST when the target exists.
  int (*rename_noreplace)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*close)(int fd);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*mkdir)(const char* path, mode_t mode);
  int (*flock)(int fd, int operation);
};

const PosixFileOps& system_file_ops();

// The table in force for the whole process.
const PosixFileOps& file_ops();

// Puts a table in force until the object goes; for tests only.
class ScopedFileOps {
 public:
  explicit ScopedFileOps(const PosixFileOps& ops);
  ~ScopedFileOps();
  ScopedFileOps(const ScopedFileOps&) = delete;
  ScopedFileOps& operator=(const ScopedFileOps&) = delete;

 private:
  const PosixFileOps* previous_;
};

// "Permission denied (os error 13)": the form users see in I/O error texts.
std::string describe_errno(int error_number);

}  // namespace tessera::platform
