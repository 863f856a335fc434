#pragma once
// The data folder and its files. Every file is replaced whole through a
// temporary sibling and a rename, so a crash never leaves half a file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "records.h"
#include "vault_error.h"

namespace tessera {

inline constexpr std::string_view kAppIdentifier = "com.mirefold.tessera";
inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kAuthFile = "auth.json";
inline constexpr std::string_view kDataFile = "data.enc";

// The per-user data folder, created (private to the user) when missing.
Result<std::filesystem::path> data_dir();

// "data.enc" -> "data.tmp"; "name" and ".name" -> "name.tmp", ".name.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
Status write_atomic(const std::filesystem::path& target, std::string_view text);

bool file_exists(const std::filesystem::path& path);
Result<std::string> read_file(const std::filesystem::path& path);

Result<bool> password_is_set();
Result<AppSettings> read_settings();
Status write_settings(const AppSettings& settings);

}  // namespace tessera
