#include "storage.h"

#include "json.h"
#include "platform/platform_files.h"

namespace tessera {
namespace fs = std::filesystem;

Result<fs::path> data_dir() {
  auto root = platform::application_data_root();
  if (!root) return unexpected(VaultError::other("アプリデータディレクトリの取得に失敗: " + root.error()));
  fs::path folder = *root / kAppIdentifier;
  if (auto created = platform::create_private_directory(folder); !created) {
    return unexpected(VaultError::io(created.error()));
  }
  return folder;
}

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

Status write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  if (auto replaced = platform::replace_file(temporary_path_for(target), target, bytes); !replaced) {
    return unexpected(VaultError::io(replaced.error()));
  }
  return {};
}

Status write_atomic(const fs::path& target, std::string_view text) {
  return write_atomic(target, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool file_exists(const fs::path& path) { return platform::path_exists(path); }

Result<std::string> read_file(const fs::path& path) {
  auto contents = platform::read_whole_file(path);
  if (!contents) return unexpected(VaultError::io(contents.error()));
  return std::move(*contents);
}

Result<bool> password_is_set() {
  auto folder = data_dir();
  if (!folder) return unexpected(std::move(folder).error());
  return file_exists(*folder / kAuthFile);
}

Result<AppSettings> read_settings() {
  auto folder = data_dir();
  if (!folder) return unexpected(std::move(folder).error());
  const fs::path path = *folder / kSettingsFile;
  if (!file_exists(path)) return default_settings();
  auto text = read_file(path);
  if (!text) return unexpected(std::move(text).error());
  auto settings = json_decode<AppSettings>(*text);
  if (!settings) return unexpected(VaultError::invalid_format("設定ファイルの解析に失敗しました: " + settings.error()));
  return std::move(*settings);
}

Status write_settings(const AppSettings& settings) {
  auto folder = data_dir();
  if (!folder) return unexpected(std::move(folder).error());
  return write_atomic(*folder / kSettingsFile, json_encode(settings, JsonStyle::Pretty));
}

}  // namespace tessera
