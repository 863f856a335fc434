#pragma once
// The system calls behind replace_file on POSIX systems, as a table so that
// tests can make a single step fail (a full disk, a failing flush or rename)
// without needing a real broken file system.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform_files.h"

namespace tessera::platform {

struct PosixFileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*close)(int fd);
};

const PosixFileOps& system_file_ops();

SystemResult replace_file_with(const PosixFileOps& ops, const std::filesystem::path& temporary,
                               const std::filesystem::path& target,
                               std::span<const std::uint8_t> bytes);

// "Permission denied (os error 13)": the form users see in I/O error texts.
std::string describe_errno(int error_number);

}  // namespace tessera::platform
