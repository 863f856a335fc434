#pragma once
// The few operating-system calls the vault needs, behind one small interface
// so that nothing above it knows which system it runs on. Failures carry the
// system's own description of the error.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "expected.h"

namespace tessera::platform {

using SystemResult = Expected<void, std::string>;

// The per-user application-data folder that holds every program's folder
// (Linux: $XDG_DATA_HOME or ~/.local/share; Windows: roaming AppData).
Expected<std::filesystem::path, std::string> application_data_root();

// True when the system gives the path's metadata; any failure counts as absent.
bool path_exists(const std::filesystem::path& path);

// Creates the folder and its missing parents; the folder itself is private
// to the user.
SystemResult create_private_directory(const std::filesystem::path& path);

Expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// Writes the bytes to `temporary` (created, truncated, private to the user),
// flushes them to the disk and renames it over `target`, so `target` is
// always either its old or its new contents. The temporary file stays when a
// step fails.
SystemResult replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                          std::span<const std::uint8_t> bytes);

}  // namespace tessera::platform
